// HTTPS fetches: small texts into memory, files streamed to disk with a digest check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "grundlage/fehler.hpp"
#include "grundlage/konfiguration.hpp"
#include "grundlage/protokoll.hpp"
#include "grundlage/pruefsumme.hpp"
#include "plattform/abbruch.hpp"
#include "plattform/fd.hpp"

namespace vilm {

struct LadeFehler {
  enum class Art { Netz, Pruefsumme, Datei };
  Art art;
  std::string technik;   // Netz, Datei: "{}: {}"
  std::string erwartet;  // Pruefsumme
  std::string bekommen;  // Pruefsumme

  friend bool operator==(const LadeFehler&, const LadeFehler&) = default;
};

// One per run; reuses its connection between fetches. Not for concurrent use.
class HttpClient;
struct HttpClientLoescher {
  void operator()(HttpClient* c) const;
};
using HttpClientPtr = std::unique_ptr<HttpClient, HttpClientLoescher>;

using BeimLaden = std::function<void(std::uint64_t geladen, std::optional<std::uint64_t> gesamt)>;

// A text answer larger than this is refused as a Netz failure before it fills the memory.
inline constexpr std::size_t TEXT_HOECHSTENS = 1024 * 1024;
// A technik text shows at most this many bytes of an answer that could not be used.
inline constexpr std::size_t ZITAT_HOECHSTENS = 200;

// With `abbruch`, every transfer stops within about a second of it being set (a Netz failure).
// It must outlive the client. Every fetch goes into `protokoll`: its URL when it starts, then
// size, digest and result.
Resultat<HttpClientPtr> client_bauen(const Konfiguration& k,
                                     const plattform::Abbruch* abbruch = nullptr,
                                     Protokoll& protokoll = kein_protokoll());
Resultat<std::string, LadeFehler> text_holen(HttpClient& c, const std::string& url);
// The first ZITAT_HOECHSTENS bytes of a text at most, ending on a whole UTF-8 character.
std::string_view antwort_anfang(std::string_view text);
Resultat<void, LadeFehler> datei_holen(HttpClient& c, const std::string& url,
                                       const std::filesystem::path& ziel,
                                       const SollPruefsumme& soll, const BeimLaden& beim_laden);
// Lower-case hex digest of a regular file on disk, read in 64 KiB blocks; a link is not
// followed (ELOOP), anything but a regular file fails without blocking.
Resultat<std::string, plattform::SystemFehler> datei_pruefsumme(
    const std::filesystem::path& datei, Algorithmus algorithmus = Algorithmus::Sha512);
Fehler ladefehler_als_fehler(std::string_view was, const LadeFehler& f);

}  // namespace vilm
