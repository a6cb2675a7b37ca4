// What travels between the page and the window shell: the injected bridge script, the messages
// the page posts, the script that carries answers and events back, and the page files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "befehle/befehle.hpp"
#include "grundlage/eingebettet.hpp"

namespace vilm {

// Name of the script message handler: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view BRUECKEN_KANAL = "vilm";
// The global object the page uses.
inline constexpr std::string_view BRUECKEN_OBJEKT = "vilmBruecke";

// Runs at document start, before the page's own script.
std::string bruecken_skript();

// One message from the page: a command call, or a subscription to an event.
struct Nachricht {
  std::uint64_t id = 0;
  bool abonnieren = false;
  std::string name;  // command or event
  nlohmann::json args;
};
// Anything malformed is nullopt: the page's own bridge never sends it.
std::optional<Nachricht> nachricht_lesen(std::string_view text);

// Script text for evaluation on the page. Every value travels inside one JSON string literal.
std::string antwort_skript(std::uint64_t id, const Antwort& a);
std::string ereignis_skript(std::string_view ereignis, std::string_view payload_json);

// Page files by request path ("/index.html" or "index.html"); nullptr when not embedded.
const EingebetteteDatei* datei_finden(std::span<const EingebetteteDatei> dateien,
                                      std::string_view pfad);
// MIME type by file suffix.
std::string_view inhaltstyp(std::string_view pfad);

inline constexpr std::string_view SEITEN_CSP =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:";

}  // namespace vilm
