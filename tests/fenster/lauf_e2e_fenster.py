#!/usr/bin/env python3
"""A full install through the window: the end-to-end HTTPS server on loopback, the test CA and
the stand-in Java runtime of tests/e2e, the test build, and lauf_test.sh driving the real page.

  lauf_e2e_fenster.py <lauf_test.sh> <picture folder> [erfolg|mitten|signal]
"mitten" closes the window while the stand-in installer sleeps in its step (and has started a
helper process), "signal" sends SIGTERM instead; lauf_test.sh checks processes, profile files and
the log, this script the temp folder.
Needs the VILM_E2E_* variables that tests/e2e/e2e_umgebung.py needs."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_umgebung as e2e  # noqa: E402

skript, bilder = sys.argv[1], sys.argv[2]
szenario = sys.argv[3] if len(sys.argv) > 3 else "erfolg"
e2e.setUpModule()
try:
    ordner = tempfile.mkdtemp(prefix="fenster-", dir=e2e.WURZEL)
    tmp, home, inhalt = (os.path.join(ordner, n) for n in ("tmp", "home", "server"))
    for o in (tmp, home, inhalt):
        os.makedirs(o)
    angebot = e2e.Angebot(inhalt, verhalten="schlafen\nhelfer\n" if szenario != "erfolg" else "")
    e2e.SERVER.inhalt = inhalt
    vorlage = os.path.join(ordner, "vorlage")
    e2e.ordner_bauen(vorlage)
    if szenario != "erfolg":
        # In the form the program writes: a restored file must equal the old bytes.
        with open(os.path.join(vorlage, "launcher_profiles_microsoft_store.json"), "w") as f:
            f.write('{\n  "settings": {\n    "locale": "de-DE"\n  },\n  "version": 3\n}\n')
    umgebung = angebot.umgebung(tmp, home)
    umgebung["VILM_TEST_MC_VORLAGE"] = vorlage
    r = subprocess.run([skript, e2e.TESTBAU, bilder, szenario], env=umgebung, timeout=600)
    if r.returncode != 0:
        sys.exit(r.returncode)
    if szenario == "erfolg":
        angefragt = set(e2e.SERVER.anfragen)
        fehlend = {e2e.ADOPTIUM_PFAD, e2e.INSTALLER_PFAD, e2e.AUTOMODPACK_PFAD} - angefragt
        if fehlend:
            sys.exit(f"the run never fetched {sorted(fehlend)}")
    if os.listdir(tmp):
        sys.exit(f"the run left its temporary files: {os.listdir(tmp)}")
    print(f"window {szenario} against the loopback servers: passed")
finally:
    e2e.tearDownModule()
