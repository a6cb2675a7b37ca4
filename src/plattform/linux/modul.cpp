// Linux: the program's own file from /proc, modules through the dynamic loader.
#include "plattform/modul.hpp"

#include <dlfcn.h>

#include <system_error>

namespace vilm::plattform {

Resultat<std::filesystem::path, SystemFehler> eigenes_programm() {
  const std::filesystem::path selbst = "/proc/self/exe";
  std::error_code f;
  auto pfad = std::filesystem::read_symlink(selbst, f);
  if (f) return fehlschlag(SystemFehler{selbst, f});
  return pfad;
}

Resultat<void*, std::string> modul_symbol(const std::filesystem::path& datei, const char* name) {
  // Everything resolved now: a module that misses a library fails here, not in the middle of
  // drawing the window. It stays loaded: the program holds objects made by its code.
  void* modul = ::dlopen(datei.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!modul) {
    const char* grund = ::dlerror();
    return fehlschlag(std::string(grund ? grund : datei.string() + ": nicht ladbar"));
  }
  ::dlerror();
  void* symbol = ::dlsym(modul, name);
  if (!symbol) {
    const char* grund = ::dlerror();
    return fehlschlag(std::string(grund ? grund : datei.string() + ": " + name + " fehlt"));
  }
  return symbol;
}

}  // namespace vilm::plattform
