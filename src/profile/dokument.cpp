#include "profile/dokument.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "grundlage/utf8.hpp"

namespace vilm::profil {

namespace {

// The writer and the comparison recurse; files nested deeper than this are refused as damaged
// instead of exhausting a worker thread's stack.
constexpr std::size_t MAX_TIEFE = 512;

}  // namespace

// Builds the document, finding repeated keys through a hash index once an object grows: a linear
// search made reading a file with many profiles quadratic. Repeated keys keep their first place
// and their last value.
class Aufbau {
 public:
  using Mitglieder = std::vector<Dokument::Mitglied>;

  explicit Aufbau(Dokument& wurzel) : wurzel_(wurzel) {}

  void null() { einsetzen(Dokument()); }
  void boolean(bool b) { einsetzen(Dokument(b)); }
  void string(std::string v) { einsetzen(Dokument(std::move(v))); }

  // `geschrieben` is the number as the file spells it; `ganz` when it has no fraction and no
  // exponent. It gets a value only when a JSON writer gives back the same text.
  void zahl(std::string_view geschrieben, bool ganz) {
    Dokument::Zahl z{std::string(geschrieben), std::monostate{}};
    const char* anfang = geschrieben.data();
    const char* ende = anfang + geschrieben.size();
    if (ganz) {
      if (geschrieben.front() == '-') {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(anfang, ende, v);
        if (ec == std::errc() && p == ende && std::to_string(v) == geschrieben) z.wert = v;
      } else {
        std::uint64_t v = 0;
        auto [p, ec] = std::from_chars(anfang, ende, v);
        if (ec == std::errc() && p == ende && std::to_string(v) == geschrieben) z.wert = v;
      }
    } else {
      // nlohmann reads it (libc++ has no from_chars for double); beyond a double it refuses.
      auto wert = nlohmann::json::parse(anfang, ende, nullptr, false);
      if (wert.is_number_float() && wert.dump() == geschrieben) z.wert = wert.get<double>();
    }
    Dokument d;
    d.wert_ = std::move(z);
    einsetzen(std::move(d));
  }

  bool start_object() { return oeffnen(Dokument::objekt()); }
  bool start_array() { return oeffnen(Dokument::feld()); }
  void ende() { stapel_.pop_back(); }

  void key(std::string k) {
    Ebene& e = stapel_.back();
    auto& obj = std::get<Mitglieder>(e.wert->wert_);
    if (!e.index.empty() || obj.size() >= 16) {
      if (e.index.empty())
        for (std::size_t i = 0; i < obj.size(); ++i) e.index.emplace(obj[i].name, i);
      auto [it, neu] = e.index.emplace(k, obj.size());
      if (!neu) {
        ziel_ = &obj[it->second].wert;
        return;
      }
    } else {
      for (auto& m : obj)
        if (m.name == k) {
          ziel_ = &m.wert;
          return;
        }
    }
    obj.push_back({std::move(k), Dokument()});
    ziel_ = &obj.back().wert;
  }

 private:
  struct Ebene {
    Dokument* wert;
    std::unordered_map<std::string, std::size_t> index;
  };

  Dokument* einsetzen(Dokument&& v) {
    if (stapel_.empty()) {
      wurzel_ = std::move(v);
      return &wurzel_;
    }
    if (auto* feld = std::get_if<std::vector<Dokument>>(&stapel_.back().wert->wert_)) {
      feld->push_back(std::move(v));
      return &feld->back();
    }
    *ziel_ = std::move(v);
    return ziel_;
  }
  bool oeffnen(Dokument&& leer) {
    if (stapel_.size() >= MAX_TIEFE) return false;
    stapel_.push_back({einsetzen(std::move(leer)), {}});
    return true;
  }

  Dokument& wurzel_;
  std::vector<Ebene> stapel_;
  Dokument* ziel_ = nullptr;
};

namespace {

// JSON text as the standard has it, into an Aufbau. Our own reader because the common ones
// refuse two things the standard allows and a launcher file may hold: numbers beyond a double
// ("1e400") and escapes of lone surrogates ("\ud83d"). Such a surrogate is held in the
// generalised UTF-8 form (three bytes, as if it were a character), which the writer turns
// back into its escape.
class Leser {
 public:
  // `versatz`: bytes before `text` in the file, for the positions in messages.
  Leser(std::string_view text, std::size_t versatz, Aufbau& aufbau)
      : text_(text), versatz_(versatz), aufbau_(aufbau) {}

  bool lesen() {
    leer();
    if (!wert()) return false;
    leer();
    if (i_ < text_.size()) return ungueltig("Text nach dem Wert");
    return true;
  }
  const std::string& meldung() const { return meldung_; }

 private:
  // Keeps the first cause with its place; false, so that every caller can return it.
  bool ungueltig(std::string_view was) {
    if (meldung_.empty()) {
      meldung_ = std::string(was);
      meldung_ += i_ < text_.size() ? " bei Byte " + std::to_string(versatz_ + i_)
                                    : std::string(" am Ende");
    }
    return false;
  }
  void leer() {
    while (i_ < text_.size() &&
           (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r'))
      ++i_;
  }
  bool ist(char c) const { return i_ < text_.size() && text_[i_] == c; }
  bool ziffer() const { return i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9'; }

  bool wert() {
    if (i_ >= text_.size()) return ungueltig("Wert fehlt");
    switch (text_[i_]) {
      case '{':
        return objekt();
      case '[':
        return feld();
      case '"': {
        std::string s;
        if (!zeichenkette(s)) return false;
        aufbau_.string(std::move(s));
        return true;
      }
      case 't':
        return wort("true", [&] { aufbau_.boolean(true); });
      case 'f':
        return wort("false", [&] { aufbau_.boolean(false); });
      case 'n':
        return wort("null", [&] { aufbau_.null(); });
      default:
        return zahl();
    }
  }

  template <class F>
  bool wort(std::string_view w, F&& f) {
    if (text_.substr(i_, w.size()) != w) return ungueltig("unbekanntes Wort");
    i_ += w.size();
    f();
    return true;
  }

  bool tiefer(bool geoeffnet) {
    if (geoeffnet) return true;
    return ungueltig("mehr als " + std::to_string(MAX_TIEFE) + " Ebenen verschachtelt");
  }

  // After the opening bracket: values (with names in an object) up to the closing one.
  bool folge(char schluss, bool objekt) {
    ++i_;
    leer();
    if (ist(schluss)) {
      ++i_;
      aufbau_.ende();
      return true;
    }
    for (;;) {
      leer();
      if (objekt) {
        if (!ist('"')) return ungueltig("Name erwartet");
        std::string name;
        if (!zeichenkette(name)) return false;
        leer();
        if (!ist(':')) return ungueltig("„:“ erwartet");
        ++i_;
        leer();
        aufbau_.key(std::move(name));
      }
      if (!wert()) return false;
      leer();
      if (ist(',')) {
        ++i_;
        continue;
      }
      if (ist(schluss)) {
        ++i_;
        aufbau_.ende();
        return true;
      }
      return ungueltig(objekt ? "„,“ oder „}“ erwartet" : "„,“ oder „]“ erwartet");
    }
  }
  bool objekt() { return tiefer(aufbau_.start_object()) && folge('}', true); }
  bool feld() { return tiefer(aufbau_.start_array()) && folge(']', false); }

  bool zahl() {
    const std::size_t anfang = i_;
    bool ganz = true;
    if (ist('-')) ++i_;
    if (ist('0')) {
      ++i_;
    } else if (ziffer()) {
      while (ziffer()) ++i_;
    } else {
      return ungueltig("unerwartetes Zeichen");
    }
    if (ist('.')) {
      ganz = false;
      ++i_;
      if (!ziffer()) return ungueltig("Ziffer erwartet");
      while (ziffer()) ++i_;
    }
    if (ist('e') || ist('E')) {
      ganz = false;
      ++i_;
      if (ist('+') || ist('-')) ++i_;
      if (!ziffer()) return ungueltig("Ziffer erwartet");
      while (ziffer()) ++i_;
    }
    aufbau_.zahl(text_.substr(anfang, i_ - anfang), ganz);
    return true;
  }

  // Four hex digits after "\u".
  bool vier_hex(char32_t& c) {
    if (i_ + 4 > text_.size()) return ungueltig("Escape-Folge abgeschnitten");
    c = 0;
    for (int k = 0; k < 4; ++k) {
      const auto ziffer = hex_wert(text_[i_ + k]);
      if (!ziffer) return ungueltig("ungültige Escape-Folge");
      c = (c << 4) | *ziffer;
    }
    i_ += 4;
    return true;
  }

  // The text is valid UTF-8 (checked before); only escapes and control characters matter here.
  bool zeichenkette(std::string& aus) {
    ++i_;
    for (;;) {
      const std::size_t lauf = i_;
      while (i_ < text_.size() && text_[i_] != '"' && text_[i_] != '\\' &&
             static_cast<unsigned char>(text_[i_]) >= 0x20)
        ++i_;
      aus.append(text_.substr(lauf, i_ - lauf));
      if (i_ >= text_.size()) return ungueltig("Zeichenkette nicht geschlossen");
      if (text_[i_] == '"') {
        ++i_;
        return true;
      }
      if (text_[i_] != '\\') return ungueltig("Steuerzeichen in einer Zeichenkette");
      if (i_ + 1 >= text_.size()) return ungueltig("Escape-Folge abgeschnitten");
      const char e = text_[i_ + 1];
      constexpr std::string_view EINFACH = "\"\\/bfnrt";
      constexpr std::string_view BEDEUTET = "\"\\/\b\f\n\r\t";
      if (auto k = EINFACH.find(e); k != std::string_view::npos) {
        aus += BEDEUTET[k];
        i_ += 2;
        continue;
      }
      if (e != 'u') return ungueltig("ungültige Escape-Folge");
      i_ += 2;
      char32_t c1 = 0;
      if (!vier_hex(c1)) return false;
      // A high surrogate and a low one right after it are one character.
      if (c1 >= 0xD800 && c1 <= 0xDBFF && text_.substr(i_, 2) == "\\u") {
        const std::size_t merken = i_;
        i_ += 2;
        char32_t c2 = 0;
        if (!vier_hex(c2)) return false;
        if (c2 >= 0xDC00 && c2 <= 0xDFFF) {
          utf8_anhaengen(aus, 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00));
          continue;
        }
        i_ = merken;
      }
      utf8_anhaengen(aus, c1);
    }
  }

  std::string_view text_;
  std::size_t versatz_;
  Aufbau& aufbau_;
  std::size_t i_ = 0;
  std::string meldung_;
};

std::string_view einzug(std::size_t tiefe) {
  static const std::string leer(2 * (MAX_TIEFE + 1), ' ');
  return std::string_view(leer).substr(0, std::min(2 * tiefe, leer.size()));
}

// Bytes of the valid UTF-8 character at the start of `s`, 0 when there is none.
std::size_t utf8_laenge(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  const std::size_t n = b < 0x80           ? 1
                        : (b >> 5) == 0x6  ? 2
                        : (b >> 4) == 0xE  ? 3
                        : (b >> 3) == 0x1E ? 4
                                           : 0;
  if (n == 0 || s.size() < n || utf8_fehlerstelle(s.substr(0, n))) return 0;
  return n;
}

// A string as JSON: escaped only where JSON requires it, other text as UTF-8. A lone surrogate
// (held in the generalised form) goes back to its escape; any other byte that is not UTF-8
// becomes U+FFFD, so that writing never fails.
void zeichenkette(std::string& aus, std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto escape = [&](unsigned wert) {
    aus += "\\u";
    for (int k = 12; k >= 0; k -= 4) aus += HEX[(wert >> k) & 0xF];
  };
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  auto schlicht = [&](std::size_t k) {
    const unsigned char c = byte(k);
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  };
  aus += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = byte(i);
    if (schlicht(i)) {
      // Runs of plain ASCII (the icons' Base64) go in at once.
      const std::size_t anfang = i;
      while (i < s.size() && schlicht(i)) ++i;
      aus.append(s.substr(anfang, i - anfang));
    } else if (b < 0x80) {  // a quotation mark, a backslash or a control character
      constexpr std::string_view KURZ = "\"\\\b\f\n\r\t";
      constexpr std::string_view ALS = "\"\\bfnrt";
      if (auto k = KURZ.find(static_cast<char>(b)); k != std::string_view::npos) {
        aus += '\\';
        aus += ALS[k];
      } else {
        escape(b);
      }
      ++i;
    } else if (b == 0xED && i + 2 < s.size() && (byte(i + 1) & 0xE0) == 0xA0 &&
               (byte(i + 2) & 0xC0) == 0x80) {
      escape(0xD000 | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu));
      i += 3;
    } else if (const std::size_t n = utf8_laenge(s.substr(i)); n > 0) {
      aus.append(s.substr(i, n));
      i += n;
    } else {
      aus += "\xEF\xBF\xBD";
      ++i;
    }
  }
  aus += '"';
}

}  // namespace

class Schreiber {
 public:
  // Two spaces per level, "name": value, one member or element per line, {} and [] when empty.
  static void wert(std::string& aus, const Dokument& d, std::size_t tiefe) {
    const auto& w = d.wert_;
    if (const auto* s = std::get_if<std::string>(&w)) {
      zeichenkette(aus, *s);
    } else if (const auto* z = std::get_if<Dokument::Zahl>(&w)) {
      aus += z->text;
    } else if (const auto* o = std::get_if<std::vector<Dokument::Mitglied>>(&w)) {
      folge(aus, *o, "{}", tiefe, [&](const Dokument::Mitglied& m) {
        zeichenkette(aus, m.name);
        aus += ": ";
        wert(aus, m.wert, tiefe + 1);
      });
    } else if (const auto* f = std::get_if<std::vector<Dokument>>(&w)) {
      folge(aus, *f, "[]", tiefe, [&](const Dokument& e) { wert(aus, e, tiefe + 1); });
    } else if (const auto* b = std::get_if<bool>(&w)) {
      aus += *b ? "true" : "false";
    } else {
      aus += "null";
    }
  }

 private:
  template <class Liste, class F>
  // `klammern`: the opening and the closing bracket.
  static void folge(std::string& aus, const Liste& liste, std::string_view klammern,
                    std::size_t tiefe, F&& eines) {
    const char auf = klammern[0], zu = klammern[1];
    aus += auf;
    if (liste.empty()) {
      aus += zu;
      return;
    }
    aus += '\n';
    for (std::size_t i = 0; i < liste.size(); ++i) {
      if (i > 0) aus += ",\n";
      aus += einzug(tiefe + 1);
      eines(liste[i]);
    }
    aus += '\n';
    aus += einzug(tiefe);
    aus += zu;
  }
};

Dokument Dokument::objekt() {
  Dokument d;
  d.wert_ = std::vector<Mitglied>();
  return d;
}

Dokument Dokument::feld() {
  Dokument d;
  d.wert_ = std::vector<Dokument>();
  return d;
}

bool Dokument::ist_objekt() const {
  return std::holds_alternative<std::vector<Mitglied>>(wert_);
}

bool Dokument::ist_feld() const {
  return std::holds_alternative<std::vector<Dokument>>(wert_);
}

const std::string* Dokument::text() const {
  return std::get_if<std::string>(&wert_);
}

std::optional<std::int64_t> Dokument::ganzzahl() const {
  const auto* z = std::get_if<Zahl>(&wert_);
  if (!z) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&z->wert)) return *i;
  if (const auto* u = std::get_if<std::uint64_t>(&z->wert);
      u && *u <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

std::size_t Dokument::groesse() const {
  if (const auto* o = std::get_if<std::vector<Mitglied>>(&wert_)) return o->size();
  if (const auto* f = std::get_if<std::vector<Dokument>>(&wert_)) return f->size();
  return 0;
}

const Dokument* Dokument::finden(std::string_view name) const {
  for (const auto& m : mitglieder())
    if (m.name == name) return &m.wert;
  return nullptr;
}

Dokument* Dokument::finden(std::string_view name) {
  return const_cast<Dokument*>(std::as_const(*this).finden(name));
}

Dokument& Dokument::setzen(std::string_view name, Dokument wert) {
  if (Dokument* da = finden(name)) {
    *da = std::move(wert);
    return *da;
  }
  if (!ist_objekt()) wert_ = std::vector<Mitglied>();
  auto& o = std::get<std::vector<Mitglied>>(wert_);
  o.push_back({std::string(name), std::move(wert)});
  return o.back().wert;
}

bool Dokument::entfernen(std::string_view name) {
  auto* o = std::get_if<std::vector<Mitglied>>(&wert_);
  if (!o) return false;
  auto it = std::find_if(o->begin(), o->end(), [&](const Mitglied& m) { return m.name == name; });
  if (it == o->end()) return false;
  o->erase(it);
  return true;
}

std::span<const Dokument::Mitglied> Dokument::mitglieder() const {
  if (const auto* o = std::get_if<std::vector<Mitglied>>(&wert_)) return *o;
  return {};
}

void Dokument::anhaengen(Dokument wert) {
  if (!ist_feld()) wert_ = std::vector<Dokument>();
  std::get<std::vector<Dokument>>(wert_).push_back(std::move(wert));
}

std::span<const Dokument> Dokument::elemente() const {
  if (const auto* f = std::get_if<std::vector<Dokument>>(&wert_)) return *f;
  return {};
}

// As nlohmann's json compares numbers, which held them before: whole numbers of either sign and
// fractions by value, with the same conversions.
bool Dokument::Zahl::gleich(const Zahl& a, const Zahl& b) {
  const auto& x = a.wert;
  const auto& y = b.wert;
  if (std::holds_alternative<std::monostate>(x) || std::holds_alternative<std::monostate>(y))
    return std::holds_alternative<std::monostate>(x) && std::holds_alternative<std::monostate>(y) &&
           a.text == b.text;
  return std::visit(
      [](auto p, auto q) -> bool {
        using P = decltype(p);
        using Q = decltype(q);
        if constexpr (std::is_same_v<P, std::monostate> || std::is_same_v<Q, std::monostate>)
          return false;
        else if constexpr (std::is_same_v<P, Q>)
          return p == q;
        else if constexpr (std::is_same_v<P, double>)
          return p == static_cast<double>(q);
        else if constexpr (std::is_same_v<Q, double>)
          return static_cast<double>(p) == q;
        else
          return static_cast<std::int64_t>(p) == static_cast<std::int64_t>(q);
      },
      x, y);
}

bool operator==(const Dokument& a, const Dokument& b) {
  return a.wert_ == b.wert_;
}

Resultat<Dokument, std::string> json_lesen(std::string_view text, std::size_t versatz) {
  Dokument doc;
  try {
    Aufbau aufbau(doc);
    Leser leser(text, versatz, aufbau);
    if (!leser.lesen()) return fehlschlag(leser.meldung());
  } catch (const std::exception& e) {
    return fehlschlag(std::string(e.what()));
  }
  return doc;
}

std::string als_json(const Dokument& doc) {
  std::string text;
  Schreiber::wert(text, doc, 0);
  text.push_back('\n');
  return text;
}

}  // namespace vilm::profil
