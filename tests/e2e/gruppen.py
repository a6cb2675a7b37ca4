#!/usr/bin/env python3
"""Prints, separated by semicolons, the classes of an end-to-end file that hold test methods: each
is one ctest group. Read from the syntax tree, so nothing of the file runs at configure time."""
import ast
import sys

baum = ast.parse(open(sys.argv[1], encoding="utf-8").read(), sys.argv[1])
gruppen = [k.name for k in baum.body if isinstance(k, ast.ClassDef) and any(
    isinstance(f, ast.FunctionDef) and f.name.startswith("test") for f in k.body)]
print(";".join(gruppen), end="")
