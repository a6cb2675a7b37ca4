#include "befehle/bruecke.hpp"

#include <array>
#include <utility>

#include "grundlage/utf8.hpp"

namespace vilm {

namespace {

// U+2028/U+2029 and everything else non-ASCII stay out of the script text.
std::string als_literal(std::string_view text) {
  return json_zeichenkette(text, JsonSchrift::ascii);
}

std::string empfang_aufruf(const std::string& umschlag) {
  return "window.__vilmEmpfang(" + als_literal(umschlag) + ");";
}

// Largest integer a page number holds exactly.
constexpr std::uint64_t MAX_ID = (std::uint64_t{1} << 53) - 1;

}  // namespace

std::string bruecken_skript() {
  return R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers[)JS" +
         als_literal(BRUECKEN_KANAL) + R"JS(];
  if (!handler) return;
  let naechste = 1;
  const offen = new Map();
  const hoerer = new Map();
  const senden = (nachricht) => new Promise((erfuellen, ablehnen) => {
    const id = naechste++;
    offen.set(id, {erfuellen, ablehnen});
    try {
      handler.postMessage(JSON.stringify(Object.assign({id}, nachricht)));
    } catch (e) {
      offen.delete(id);
      ablehnen(String((e && e.message) || e));
    }
  });
  const empfang = (text) => {
    const m = JSON.parse(text);
    if (typeof m.ereignis === 'string') {
      for (const h of hoerer.get(m.ereignis) || []) {
        try { h({payload: m.payload}); } catch (e) { console.error(e); }
      }
      return;
    }
    const p = offen.get(m.id);
    if (!p) return;
    offen.delete(m.id);
    (m.ok ? p.erfuellen : p.ablehnen)(m.wert);
  };
  const bruecke = Object.freeze({
    aufruf(befehl, args) {
      return senden({befehl: String(befehl), args: args === undefined ? {} : args});
    },
    abonniere(ereignis, handler) {
      const name = String(ereignis);
      if (!hoerer.has(name)) hoerer.set(name, []);
      hoerer.get(name).push(handler);
      return senden({abonniere: name}).then(() => undefined);
    },
  });
  const fest = {enumerable: false, configurable: false, writable: false};
  Object.defineProperty(window, )JS" +
         als_literal(BRUECKEN_OBJEKT) + R"JS(, Object.assign({value: bruecke}, fest));
  Object.defineProperty(window, '__vilmEmpfang', Object.assign({value: empfang}, fest));
})();
)JS";
}

std::optional<Nachricht> nachricht_lesen(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto id = j.find("id");
  if (id == j.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0 ||
      id->get<std::uint64_t>() > MAX_ID) {
    return std::nullopt;
  }
  Nachricht n;
  n.id = id->get<std::uint64_t>();
  if (auto b = j.find("befehl"); b != j.end() && b->is_string()) {
    n.name = b->get<std::string>();
    auto a = j.find("args");
    n.args = a == j.end() ? nlohmann::json::object() : std::move(*a);
    return n;
  }
  if (auto e = j.find("abonniere"); e != j.end() && e->is_string()) {
    n.abonnieren = true;
    n.name = e->get<std::string>();
    return n;
  }
  return std::nullopt;
}

std::string antwort_skript(std::uint64_t id, const Antwort& a) {
  // The value is already JSON text from the command handler; only its frame is built here.
  std::string umschlag = "{\"id\":" + std::to_string(id) +
                         ",\"ok\":" + (a.erfolg ? "true" : "false") + ",\"wert\":" + a.json + "}";
  return empfang_aufruf(umschlag);
}

std::string ereignis_skript(std::string_view ereignis, std::string_view payload_json) {
  std::string umschlag = "{\"ereignis\":";
  umschlag += json_zeichenkette(ereignis);
  umschlag += ",\"payload\":";
  umschlag += payload_json;
  umschlag += "}";
  return empfang_aufruf(umschlag);
}

const EingebetteteDatei* datei_finden(std::span<const EingebetteteDatei> dateien,
                                      std::string_view pfad) {
  if (!pfad.empty() && pfad.front() == '/') pfad.remove_prefix(1);
  for (const auto& d : dateien) {
    if (d.pfad == pfad) return &d;
  }
  return nullptr;
}

std::string_view inhaltstyp(std::string_view pfad) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> TYPEN{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
  }};
  const auto punkt = pfad.rfind('.');
  const auto strich = pfad.rfind('/');
  if (punkt != std::string_view::npos && (strich == std::string_view::npos || punkt > strich)) {
    const auto endung = pfad.substr(punkt);
    for (const auto& [e, typ] : TYPEN) {
      if (endung == e) return typ;
    }
  }
  return "application/octet-stream";
}

}  // namespace vilm
