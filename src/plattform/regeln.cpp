#include <algorithm>

#include "grundlage/utf8.hpp"
#include "plattform/plattform.hpp"

namespace vilm::plattform {

std::optional<fs::path> heimordner_waehlen(
    const char* home_variable, const std::function<std::optional<fs::path>()>& datenbank) {
  if (home_variable != nullptr && *home_variable != '\0') return fs::path(home_variable);
  auto aus_db = datenbank ? datenbank() : std::nullopt;
  if (aus_db && !aus_db->empty()) return aus_db;
  return std::nullopt;
}

fs::path cache_ordner_unter(System s, const fs::path& heim, const char* xdg_cache_home) {
  if (s == System::Macos) return heim / "Library" / "Caches";
  if (xdg_cache_home != nullptr && *xdg_cache_home == '/') return fs::path(xdg_cache_home);
  return heim / ".cache";
}

std::optional<fs::path> protokoll_ordner_waehlen(System s, const std::optional<fs::path>& heim,
                                                 const char* xdg_state_home) {
  if (s == System::Macos) {
    if (!heim) return std::nullopt;
    return *heim / "Library" / "Logs" / "Vilm-Tronk";
  }
  // A relative value is no place at all (XDG base directories).
  if (xdg_state_home != nullptr && *xdg_state_home == '/')
    return fs::path(xdg_state_home) / "vilm-tronk";
  if (!heim) return std::nullopt;
  return *heim / ".local" / "state" / "vilm-tronk";
}

std::string dateiname_von(std::string_view pfad) {
  constexpr std::string_view geloescht = " (deleted)";
  if (pfad.size() > geloescht.size() && pfad.ends_with(geloescht))
    pfad.remove_suffix(geloescht.size());
  const auto schnitt = pfad.rfind('/');
  if (schnitt != std::string_view::npos) pfad.remove_prefix(schnitt + 1);
  return std::string(pfad);
}

bool liegt_in(const fs::path& wo, const fs::path& ordner) {
  auto w = wo.begin();
  for (auto o = ordner.begin(); o != ordner.end(); ++o) {
    if (o->empty()) continue;  // a trailing separator
    if (w == wo.end() || *w != *o) return false;
    ++w;
  }
  return true;
}

}  // namespace vilm::plattform
