// Code loaded at run time: the window shell on Linux is a module of its own, so that the dry run
// never loads GTK and WebKitGTK. (macOS links its shell in; nothing there uses this.)
#pragma once

#include <filesystem>
#include <string>

#include "grundlage/fehler.hpp"
#include "plattform/fd.hpp"

namespace vilm::plattform {

// The running program's executable file, links resolved.
Resultat<std::filesystem::path, SystemFehler> eigenes_programm();

// Loads a shared object for the rest of the process's life and finds one symbol in it. The error
// text is the loader's own (missing file, missing library, unresolved symbol).
Resultat<void*, std::string> modul_symbol(const std::filesystem::path& datei, const char* name);

}  // namespace vilm::plattform
