#include "profile/profil_datei.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/datei.hpp"

namespace vilm::profil {

namespace {

// The writer and the comparison recurse; files nested deeper than this are refused as damaged
// instead of exhausting a worker thread's stack.
constexpr std::size_t MAX_TIEFE = 512;

// A number the writer would spell differently from the file (beyond 64 bits, "-0", "1.50",
// "1E5", "1e400") is held as its text, in a binary value of this subtype: JSON text never
// makes binary values, so nothing else can be taken for it.
constexpr std::uint64_t ZAHL_ALS_TEXT = 0x5A48;

bool zahl_zeichen(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Builds the document like nlohmann's own DOM parser, but finds repeated keys through a hash
// index once an object grows: its ordered map searches linearly, which made reading a file
// with many profiles quadratic. Repeated keys keep their first place and their last value.
class Aufbau {
 public:
  using string_t = Dokument::string_t;
  using number_integer_t = Dokument::number_integer_t;
  using number_unsigned_t = Dokument::number_unsigned_t;
  using number_float_t = Dokument::number_float_t;
  using binary_t = Dokument::binary_t;
  using Eintraege = std::vector<std::pair<const std::string, Dokument>>;

  // `text` is what the parser reads; numbers take their spelling from it.
  Aufbau(Dokument& wurzel, std::string_view text) : wurzel_(wurzel), text_(text) {}

  bool null() { return setzen(nullptr); }
  bool boolean(bool b) { return setzen(b); }
  bool number_integer(number_integer_t v) { return ganzzahl(v); }
  bool number_unsigned(number_unsigned_t v) { return ganzzahl(v); }
  bool number_float(number_float_t v, const string_t& geschrieben) {
    naechste_zahl();
    Dokument wert(v);
    if (wert.dump() == geschrieben) return setzen(std::move(wert));
    return setzen(als_text(geschrieben));
  }
  bool string(string_t& v) { return setzen(std::move(v)); }
  bool binary(binary_t& v) { return setzen(Dokument::binary(std::move(v))); }

  bool start_object(std::size_t) { return oeffnen(Dokument::object()); }
  bool start_array(std::size_t) { return oeffnen(Dokument::array()); }
  bool end_object() { return schliessen(); }
  bool end_array() { return schliessen(); }

  bool key(string_t& k) {
    Ebene& e = stapel_.back();
    auto& obj = static_cast<Eintraege&>(e.wert->get_ref<Dokument::object_t&>());
    if (!e.index.empty() || obj.size() >= 16) {
      if (e.index.empty())
        for (std::size_t i = 0; i < obj.size(); ++i) e.index.emplace(obj[i].first, i);
      auto [it, neu] = e.index.emplace(k, obj.size());
      if (!neu) {
        ziel_ = &obj[it->second].second;
        return true;
      }
    } else {
      for (auto& [name, wert] : obj)
        if (name == k) {
          ziel_ = &wert;
          return true;
        }
    }
    obj.emplace_back(std::move(k), nullptr);
    ziel_ = &obj.back().second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (meldung_.empty()) meldung_ = ex.what();
    return false;
  }

  const std::string& meldung() const { return meldung_; }

 private:
  struct Ebene {
    Dokument* wert;
    std::unordered_map<std::string, std::size_t> index;
  };

  // The parser hands over integers without their text; the only one it would spell
  // differently is "-0", so the text is found by walking to the next number outside a string.
  // Numbers come in the order of the text, so the walk stays in step with the parser.
  std::string_view naechste_zahl() {
    while (stelle_ < text_.size()) {
      const char c = text_[stelle_];
      if (c == '"') {
        for (++stelle_; stelle_ < text_.size() && text_[stelle_] != '"'; ++stelle_) {
          if (text_[stelle_] == '\\') ++stelle_;
        }
        ++stelle_;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const std::size_t anfang = stelle_;
        while (stelle_ < text_.size() && zahl_zeichen(text_[stelle_])) ++stelle_;
        return text_.substr(anfang, stelle_ - anfang);
      } else {
        ++stelle_;
      }
    }
    return {};
  }
  template <class T>
  bool ganzzahl(T v) {
    const std::string_view geschrieben = naechste_zahl();
    if (geschrieben.empty() || geschrieben == std::to_string(v)) return setzen(v);
    return setzen(als_text(geschrieben));
  }
  static Dokument als_text(std::string_view geschrieben) {
    return Dokument::binary(std::vector<std::uint8_t>(geschrieben.begin(), geschrieben.end()),
                            ZAHL_ALS_TEXT);
  }

  Dokument* einsetzen(Dokument&& v) {
    if (stapel_.empty()) {
      wurzel_ = std::move(v);
      return &wurzel_;
    }
    Dokument& oben = *stapel_.back().wert;
    if (oben.is_array()) {
      auto& arr = oben.get_ref<Dokument::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    *ziel_ = std::move(v);
    return ziel_;
  }
  template <class T>
  bool setzen(T&& v) {
    einsetzen(Dokument(std::forward<T>(v)));
    return true;
  }
  bool oeffnen(Dokument&& leer) {
    if (stapel_.size() >= MAX_TIEFE) {
      meldung_ = "mehr als " + std::to_string(MAX_TIEFE) + " Ebenen verschachtelt";
      return false;
    }
    stapel_.push_back({einsetzen(std::move(leer)), {}});
    return true;
  }
  bool schliessen() {
    stapel_.pop_back();
    return true;
  }

  Dokument& wurzel_;
  std::string_view text_;
  std::size_t stelle_ = 0;
  std::vector<Ebene> stapel_;
  Dokument* ziel_ = nullptr;
  std::string meldung_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the useful part.
std::string ohne_kennung(const char* meldung) {
  std::string_view m(meldung);
  if (m.starts_with("[json.exception.")) {
    const auto ende = m.find("] ");
    if (ende != std::string_view::npos) m.remove_prefix(ende + 2);
  }
  return std::string(m);
}

std::string_view einzug(std::size_t tiefe) {
  static const std::string leer(2 * (MAX_TIEFE + 1), ' ');
  return std::string_view(leer).substr(0, std::min(2 * tiefe, leer.size()));
}

// Everything but the layout and the numbers kept as text is nlohmann's own spelling.
void einzeln(std::string& aus, const Dokument& wert) {
  aus += wert.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Two spaces per level, "name": value, one member or element per line, {} and [] when empty.
void schreiben(std::string& aus, const Dokument& wert, std::size_t tiefe) {
  switch (wert.type()) {
    case Dokument::value_t::object:
    case Dokument::value_t::array: {
      const bool objekt = wert.is_object();
      if (wert.empty()) {
        aus += objekt ? "{}" : "[]";
        return;
      }
      aus += objekt ? "{\n" : "[\n";
      for (auto it = wert.begin(); it != wert.end(); ++it) {
        if (it != wert.begin()) aus += ",\n";
        aus += einzug(tiefe + 1);
        if (objekt) {
          einzeln(aus, Dokument(it.key()));
          aus += ": ";
        }
        schreiben(aus, it.value(), tiefe + 1);
      }
      aus += '\n';
      aus += einzug(tiefe);
      aus += objekt ? '}' : ']';
      return;
    }
    case Dokument::value_t::binary: {
      const auto& bytes = wert.get_binary();
      if (bytes.has_subtype() && bytes.subtype() == ZAHL_ALS_TEXT) {
        aus.append(bytes.begin(), bytes.end());
        return;
      }
      einzeln(aus, wert);
      return;
    }
    default:
      einzeln(aus, wert);
  }
}

void setzen(Dokument& profil, const char* name, std::string wert) {
  profil[name] = std::move(wert);
}

}  // namespace

Resultat<Dokument, std::string> pruefen(std::string_view text) {
  if (auto stelle = utf8_fehlerstelle(text))
    return fehlschlag("kein gültiges UTF-8 (Byte " + std::to_string(*stelle) + ")");
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.starts_with(bom)) text.remove_prefix(bom.size());
  Dokument doc;
  try {
    Aufbau aufbau(doc, text);
    if (!Dokument::sax_parse(text.begin(), text.end(), &aufbau))
      return fehlschlag("kein gültiges JSON: " + ohne_kennung(aufbau.meldung().c_str()));
  } catch (const std::exception& e) {
    return fehlschlag("kein gültiges JSON: " + std::string(e.what()));
  }
  if (!doc.is_object()) return fehlschlag(std::string("oberste Ebene ist kein Objekt"));
  auto it = doc.find("profiles");
  if (it != doc.end() && !it->is_object())
    return fehlschlag(std::string("„profiles“ ist kein Objekt"));
  return doc;
}

Resultat<Dokument> lesen(const fs::path& datei) {
  auto bytes = plattform::ganz_lesen(datei);
  if (!bytes)
    return fehlschlag(
        fehler::profil_datei_durcheinander(mit_ursache(anzeige(datei), bytes.error().message())));
  auto doc = pruefen(*bytes);
  if (!doc)
    return fehlschlag(fehler::profil_datei_durcheinander(mit_ursache(anzeige(datei), doc.error())));
  return std::move(*doc);
}

void eintragen(Dokument& doc, const ProfilWerte& werte) {
  // lesen only hands out objects; anything else is left alone rather than thrown at.
  if (!doc.is_object()) return;
  Dokument& profile = doc["profiles"];
  if (!profile.is_object()) profile = Dokument::object();
  Dokument& profil = profile[std::string(PROFIL_SCHLUESSEL)];
  if (!profil.is_object()) profil = Dokument::object();
  if (!profil.contains("created")) setzen(profil, "created", werte.zeitstempel);
  setzen(profil, "icon", "data:image/png;base64," + werte.icon_base64);
  setzen(profil, "lastUsed", werte.zeitstempel);
  setzen(profil, "lastVersionId", std::string(NEOFORGE_VERSIONS_ID));
  setzen(profil, "name", std::string(PROFIL_NAME));
  setzen(profil, "type", "custom");
  setzen(profil, "gameDir", werte.spielordner);
  setzen(profil, "javaArgs", werte.java_args);
}

bool austragen(Dokument& doc) {
  if (!doc.is_object()) return false;
  auto it = doc.find("profiles");
  if (it == doc.end() || !it->is_object()) return false;
  return it->erase(std::string(PROFIL_SCHLUESSEL)) > 0;
}

std::string als_json(const Dokument& doc) {
  // Texts from lesen are valid UTF-8; replacing keeps the writer from ever throwing.
  std::string text;
  schreiben(text, doc, 0);
  text.push_back('\n');
  return text;
}

std::string zeitstempel_jetzt() {
  return zeitstempel(std::chrono::system_clock::now());
}

std::string zeitstempel(std::chrono::system_clock::time_point t_punkt) {
  using namespace std::chrono;
  const auto jetzt = floor<milliseconds>(t_punkt);
  const auto sekunden = floor<seconds>(jetzt);
  const auto milli = (jetzt - sekunden).count();
  const std::time_t t = system_clock::to_time_t(sekunden);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(milli));
  return puffer;
}

}  // namespace vilm::profil
