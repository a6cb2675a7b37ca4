// The one error record that reaches the user, its catalogue, and the result type that carries it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace vilm {

struct Fehler {
  std::string titel;
  std::string text;
  std::string technik;

  friend bool operator==(const Fehler&, const Fehler&) = default;
};

// "Value or error", refused silently by nobody: every caller has to look at it.
template <class T, class E = Fehler>
class [[nodiscard]] Resultat : public tl::expected<T, E> {
 public:
  using tl::expected<T, E>::expected;
  Resultat(const tl::expected<T, E>& e) : tl::expected<T, E>(e) {}
  Resultat(tl::expected<T, E>&& e) : tl::expected<T, E>(std::move(e)) {}
};

template <class E>
tl::unexpected<std::decay_t<E>> fehlschlag(E&& e) {
  return tl::unexpected<std::decay_t<E>>(std::forward<E>(e));
}

// Success without a value.
inline Resultat<void> ok() {
  return {};
}

// Hands the failure of the expression up to the caller unchanged; a failure of another type is
// converted on the way with map_error: VILM_PRUEFEN(f().map_error(umwandeln)).
#define VILM_PRUEFEN(...)                                          \
  do {                                                             \
    if (auto vilm_pruefen_ = (__VA_ARGS__); !vilm_pruefen_)        \
      return ::vilm::fehlschlag(std::move(vilm_pruefen_).error()); \
  } while (false)

// `ziel` (a declaration such as `auto x`, or a name declared before) takes the value of the
// expression; its failure goes up as with VILM_PRUEFEN. A statement of its own: inside an `if`
// without braces it would leave its last part outside.
#define VILM_HOLEN(ziel, ...) VILM_HOLEN_MIT_(VILM_NAME_(vilm_holen_, __LINE__), ziel, __VA_ARGS__)
#define VILM_HOLEN_MIT_(r, ziel, ...)                      \
  auto r = (__VA_ARGS__);                                  \
  if (!r) return ::vilm::fehlschlag(std::move(r).error()); \
  ziel = std::move(*r)
#define VILM_NAME_(a, b) VILM_NAME_VERBINDEN_(a, b)
#define VILM_NAME_VERBINDEN_(a, b) a##b

namespace fehler {

// One constructor per catalogued kind; `was` is "Java", "NeoForge" or "AutoModpack".
Fehler laeuft_schon();
Fehler launcher_nicht_gefunden(std::string technik);
Fehler launcher_offen();
Fehler profil_datei_durcheinander(std::string technik);
Fehler java_nicht_vorbereitet(std::string technik);
Fehler keine_verbindung(std::string_view was, std::string technik);
Fehler download_beschaedigt(std::string_view was, std::string technik);
Fehler neoforge_nicht_eingerichtet(std::string technik);
Fehler schiefgegangen(std::string technik);
Fehler nichts_gespeichert(std::string technik);
// `technik` names what was looked for (on macOS the application, on Linux the commands tried).
Fehler launcher_ging_nicht_auf(std::string technik);
// The Minecraft folder's path is not text, so the profile could not name the game folder.
Fehler ordnername_unbrauchbar(std::string technik);
// Started as root (sudo) on a folder of another user: `technik` names the folder and its owner.
Fehler fremder_ordner(std::string technik);

}  // namespace fehler

// "{}: {}" framing for technik texts that carry a foreign message.
std::string mit_ursache(std::string_view wo, std::string_view meldung);

}  // namespace vilm
