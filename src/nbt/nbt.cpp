#include "nbt/nbt.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "grundlage/utf8.hpp"

namespace vilm::nbt {

namespace {

constexpr std::string_view UNGUELTIGES_MUTF8 = "ungültiges modifiziertes UTF-8";
constexpr std::string_view EINZELNES_SURROGAT = "einzelnes Surrogat im Text";
// Texts in memory are UTF-8; anything else cannot be written faithfully.
constexpr std::string_view UNGUELTIGES_UTF8 = "ungültiges UTF-8 im Text";

std::string unbekannter_typ(unsigned typ) {
  return "unbekannter Tag-Typ " + std::to_string(typ);
}

bool ist_hoch(std::uint32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool ist_tief(std::uint32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

void einheit_anhaengen(std::vector<std::uint8_t>& raus, std::uint32_t u) {
  if (u >= 0x01 && u < 0x80) {
    raus.push_back(static_cast<std::uint8_t>(u));
  } else if (u < 0x800) {
    raus.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
    raus.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
  } else {
    raus.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
    raus.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
    raus.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
  }
}

// ---------------------------------------------------------------- reading

class Leser {
 public:
  explicit Leser(std::span<const std::uint8_t> daten) : daten_(daten) {}

  std::string ursache;

  bool wurzel(Wurzel& w) {
    std::uint8_t typ = 0;
    if (!byte(typ)) return false;
    if (typ != static_cast<std::uint8_t>(Typ::Compound))
      return scheitern("Wurzel ist Tag " + std::to_string(typ) + ", erwartet Compound (10)");
    if (!text(w.name)) return false;
    return compound(w.wert, 0);
  }

 private:
  std::span<const std::uint8_t> daten_;
  std::size_t pos_ = 0;

  std::size_t rest() const { return daten_.size() - pos_; }

  bool scheitern(std::string_view text) {
    ursache = text;
    return false;
  }

  bool byte(std::uint8_t& b) {
    if (rest() < 1) return scheitern(DATEN_ENDE);
    b = daten_[pos_++];
    return true;
  }

  template <class T>
  bool zahl(T& wert) {
    using U = std::make_unsigned_t<
        std::conditional_t<std::is_floating_point_v<T>,
                           std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    if (rest() < sizeof(U)) return scheitern(DATEN_ENDE);
    U u = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) u = static_cast<U>((u << 8) | daten_[pos_ + i]);
    pos_ += sizeof(U);
    wert = std::bit_cast<T>(u);
    return true;
  }

  // Counts of arrays and lists: never more than there are bytes left.
  bool anzahl(std::size_t& n) {
    std::int32_t wert = 0;
    if (!zahl(wert)) return false;
    if (wert < 0) return scheitern("negative Länge");
    if (static_cast<std::size_t>(wert) > rest()) return scheitern("Länge größer als die Datei");
    n = static_cast<std::size_t>(wert);
    return true;
  }

  bool text(std::string& raus) {
    std::uint16_t laenge = 0;
    if (!zahl(laenge)) return false;
    if (laenge > rest()) return scheitern("Text länger als die Datei");
    auto r = mutf8_lesen(daten_.subspan(pos_, laenge));
    if (!r) return scheitern(r.error());
    raus = std::move(*r);
    pos_ += laenge;
    return true;
  }

  template <class T>
  bool feld(std::vector<T>& v) {
    std::size_t n = 0;
    if (!anzahl(n)) return false;
    v.reserve(std::min(n, MAX_VORAB));
    for (std::size_t i = 0; i < n; ++i) {
      T x{};
      if (!zahl(x)) return false;
      v.push_back(x);
    }
    return true;
  }

  bool compound(Compound& c, int tiefe) {
    for (;;) {
      std::uint8_t typ = 0;
      if (!byte(typ)) return false;
      if (typ == 0) return true;
      Eintrag& e = c.eintraege.emplace_back();
      if (!text(e.name)) return false;
      if (!nutzlast(typ, tiefe + 1, e.wert)) return false;
    }
  }

  bool liste(Liste& l, int tiefe) {
    if (!byte(l.element_typ)) return false;
    std::size_t n = 0;
    if (!anzahl(n)) return false;
    l.elemente.reserve(std::min(n, MAX_VORAB));
    for (std::size_t i = 0; i < n; ++i) {
      if (!nutzlast(l.element_typ, tiefe + 1, l.elemente.emplace_back())) return false;
    }
    return true;
  }

  bool nutzlast(std::uint8_t typ, int tiefe, Tag& tag) {
    if (tiefe > MAX_TIEFE) return scheitern("zu tief verschachtelt");
    switch (static_cast<Typ>(typ)) {
      case Typ::Byte: {
        std::int8_t x = 0;
        if (!zahl(x)) return false;
        tag.wert = x;
        return true;
      }
      case Typ::Short: {
        std::int16_t x = 0;
        if (!zahl(x)) return false;
        tag.wert = x;
        return true;
      }
      case Typ::Int: {
        std::int32_t x = 0;
        if (!zahl(x)) return false;
        tag.wert = x;
        return true;
      }
      case Typ::Long: {
        std::int64_t x = 0;
        if (!zahl(x)) return false;
        tag.wert = x;
        return true;
      }
      case Typ::Float: {
        float x = 0;
        if (!zahl(x)) return false;
        tag.wert = x;
        return true;
      }
      case Typ::Double: {
        double x = 0;
        if (!zahl(x)) return false;
        tag.wert = x;
        return true;
      }
      case Typ::ByteArray: {
        std::size_t n = 0;
        if (!anzahl(n)) return false;
        const auto* anfang = reinterpret_cast<const std::int8_t*>(daten_.data() + pos_);
        tag.wert = ByteArray(anfang, anfang + n);
        pos_ += n;
        return true;
      }
      case Typ::String:
        return text(tag.wert.emplace<std::string>());
      case Typ::List:
        return liste(tag.wert.emplace<Liste>(), tiefe);
      case Typ::Compound:
        return compound(tag.wert.emplace<Compound>(), tiefe);
      case Typ::IntArray:
        return feld(tag.wert.emplace<IntArray>());
      case Typ::LongArray:
        return feld(tag.wert.emplace<LongArray>());
      default:
        return scheitern(unbekannter_typ(typ));
    }
  }
};

// ---------------------------------------------------------------- writing

class Schreiber {
 public:
  std::vector<std::uint8_t> raus;
  std::string ursache;

  bool byte(std::uint8_t b) {
    raus.push_back(b);
    return true;
  }

  template <class T>
  void zahl(T wert) {
    using U = std::make_unsigned_t<
        std::conditional_t<std::is_floating_point_v<T>,
                           std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    U u = std::bit_cast<U>(wert);
    for (int i = static_cast<int>(sizeof(U)) - 1; i >= 0; --i)
      raus.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }

  bool anzahl(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      ursache = "zu lang";
      return false;
    }
    zahl(static_cast<std::int32_t>(n));
    return true;
  }

  bool text(std::string_view t) {
    // Length first, bytes after: encode in place behind a placeholder.
    const std::size_t start = raus.size();
    raus.push_back(0);
    raus.push_back(0);
    if (!mutf8_kodieren(t)) return false;
    const std::size_t laenge = raus.size() - start - 2;
    if (laenge > 0xFFFF) {
      ursache = "Text länger als 65535 Bytes";
      return false;
    }
    raus[start] = static_cast<std::uint8_t>(laenge >> 8);
    raus[start + 1] = static_cast<std::uint8_t>(laenge);
    return true;
  }

  bool mutf8_kodieren(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n) {
      // Runs of plain ASCII (the bulk of any servers.dat) are copied at once.
      std::size_t ende = i;
      while (ende < n && p[ende] >= 0x01 && p[ende] < 0x80) ++ende;
      if (ende > i) {
        raus.insert(raus.end(), p + i, p + ende);
        i = ende;
        continue;
      }
      const unsigned char b = p[i];
      std::uint32_t cp = 0;
      std::size_t laenge = 0;
      if (b == 0) {
        cp = 0;
        laenge = 1;
      } else if (b >= 0xC2 && b <= 0xDF) {
        cp = b & 0x1Fu;
        laenge = 2;
      } else if (b >= 0xE0 && b <= 0xEF) {
        cp = b & 0x0Fu;
        laenge = 3;
      } else if (b >= 0xF0 && b <= 0xF4) {
        cp = b & 0x07u;
        laenge = 4;
      } else {
        return ungueltig();
      }
      if (n - i < laenge) return ungueltig();
      for (std::size_t k = 1; k < laenge; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return ungueltig();
        cp = (cp << 6) | (p[i + k] & 0x3Fu);
      }
      // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
      if ((laenge == 3 && cp < 0x800) || (laenge == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
          (cp >= 0xD800 && cp <= 0xDFFF))
        return ungueltig();
      i += laenge;
      if (cp >= 0x10000) {
        const std::uint32_t v = cp - 0x10000;
        einheit_anhaengen(raus, 0xD800 + (v >> 10));
        einheit_anhaengen(raus, 0xDC00 + (v & 0x3FF));
      } else {
        einheit_anhaengen(raus, cp);
      }
    }
    return true;
  }

  bool nutzlast(const Tag& tag) {
    return std::visit([this](const auto& w) { return wert(w); }, tag.wert);
  }

  bool compound(const Compound& c) { return wert(c); }

 private:
  bool ungueltig() {
    ursache = UNGUELTIGES_UTF8;
    return false;
  }

  template <class T>
  requires std::is_arithmetic_v<T>
  bool wert(T x) {
    zahl(x);
    return true;
  }

  template <class T>
  bool wert(const std::vector<T>& v) {
    if (!anzahl(v.size())) return false;
    if constexpr (sizeof(T) == 1) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
      raus.insert(raus.end(), p, p + v.size());
    } else {
      for (T x : v) zahl(x);
    }
    return true;
  }

  bool wert(const std::string& s) { return text(s); }

  bool wert(const Liste& l) {
    std::uint8_t typ = l.element_typ;
    if (!l.elemente.empty()) {
      typ = l.elemente.front().typ_id();
      for (const Tag& e : l.elemente) {
        if (e.typ_id() != typ) {
          ursache = "Liste mit gemischten Typen";
          return false;
        }
      }
    }
    byte(typ);
    if (!anzahl(l.elemente.size())) return false;
    for (const Tag& e : l.elemente)
      if (!nutzlast(e)) return false;
    return true;
  }

  bool wert(const Compound& c) {
    for (const Eintrag& e : c.eintraege) {
      byte(e.wert.typ_id());
      if (!text(e.name) || !nutzlast(e.wert)) return false;
    }
    byte(0);
    return true;
  }
};

// The written size when every text is ASCII or uses 2- and 3-byte forms only: reserving it
// up front saves the copies and fresh pages of a growing buffer.
std::size_t geschaetzte_groesse(const Tag& tag);

std::size_t geschaetzte_groesse(const Compound& c) {
  std::size_t n = 1;
  for (const Eintrag& e : c.eintraege) n += 3 + e.name.size() + geschaetzte_groesse(e.wert);
  return n;
}

std::size_t geschaetzte_groesse(const Tag& tag) {
  return std::visit(
      [](const auto& w) -> std::size_t {
        using T = std::decay_t<decltype(w)>;
        if constexpr (std::is_arithmetic_v<T>) {
          return sizeof(T);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return 2 + w.size();
        } else if constexpr (std::is_same_v<T, Liste>) {
          std::size_t n = 5;
          for (const Tag& e : w.elemente) n += geschaetzte_groesse(e);
          return n;
        } else if constexpr (std::is_same_v<T, Compound>) {
          return geschaetzte_groesse(w);
        } else {
          return 4 + w.size() * sizeof(typename T::value_type);
        }
      },
      tag.wert);
}

template <class T>
bool gleich(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    return std::bit_cast<U>(a) == std::bit_cast<U>(b);
  } else {
    return a == b;
  }
}

}  // namespace

bool operator==(const Tag& a, const Tag& b) {
  if (a.wert.index() != b.wert.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return gleich(x, std::get<T>(b.wert));
      },
      a.wert);
}

bool operator==(const Liste& a, const Liste& b) {
  return a.element_typ == b.element_typ && a.elemente == b.elemente;
}

bool operator==(const Compound& a, const Compound& b) {
  return a.eintraege == b.eintraege;
}

Resultat<std::string, std::string> mutf8_lesen(std::span<const std::uint8_t> bytes) {
  std::string raus;
  raus.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // A high surrogate waiting for its partner; 0 when none.
  std::uint32_t offen = 0;
  while (i < n) {
    if (offen == 0) {
      std::size_t ende = i;
      while (ende < n && bytes[ende] < 0x80) ++ende;
      if (ende > i) {
        raus.append(reinterpret_cast<const char*>(bytes.data() + i), ende - i);
        i = ende;
        continue;
      }
    }
    const std::uint8_t b = bytes[i];
    std::uint32_t u = 0;
    if (b < 0x80) {
      u = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      if (n - i < 2 || (bytes[i + 1] & 0xC0) != 0x80)
        return fehlschlag(std::string(UNGUELTIGES_MUTF8));
      u = ((b & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      if (n - i < 3 || (bytes[i + 1] & 0xC0) != 0x80 || (bytes[i + 2] & 0xC0) != 0x80)
        return fehlschlag(std::string(UNGUELTIGES_MUTF8));
      u = ((b & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
      i += 3;
    } else {
      return fehlschlag(std::string(UNGUELTIGES_MUTF8));
    }
    if (offen != 0) {
      if (!ist_tief(u)) return fehlschlag(std::string(EINZELNES_SURROGAT));
      utf8_anhaengen(raus, 0x10000 + ((offen - 0xD800) << 10) + (u - 0xDC00));
      offen = 0;
    } else if (ist_hoch(u)) {
      offen = u;
    } else if (ist_tief(u)) {
      return fehlschlag(std::string(EINZELNES_SURROGAT));
    } else {
      utf8_anhaengen(raus, u);
    }
  }
  if (offen != 0) return fehlschlag(std::string(EINZELNES_SURROGAT));
  return raus;
}

Resultat<std::vector<std::uint8_t>, std::string> mutf8_schreiben(std::string_view text) {
  Schreiber s;
  if (!s.mutf8_kodieren(text)) return fehlschlag(std::move(s.ursache));
  return std::move(s.raus);
}

Resultat<Wurzel, std::string> lesen(std::span<const std::uint8_t> daten) {
  Leser l(daten);
  Wurzel w;
  if (!l.wurzel(w)) return fehlschlag(std::move(l.ursache));
  return w;
}

NbtResultat schreiben(std::string_view name, const Tag& wert) {
  Schreiber s;
  s.raus.reserve(3 + name.size() + geschaetzte_groesse(wert));
  s.byte(wert.typ_id());
  if (!s.text(name) || !s.nutzlast(wert)) return fehlschlag(std::move(s.ursache));
  return std::move(s.raus);
}

NbtResultat schreiben(std::string_view name, const Compound& wert) {
  // Same bytes as a Compound tag, without copying the tree.
  Schreiber s;
  s.raus.reserve(3 + name.size() + geschaetzte_groesse(wert));
  s.byte(static_cast<std::uint8_t>(Typ::Compound));
  if (!s.text(name) || !s.compound(wert)) return fehlschlag(std::move(s.ursache));
  return std::move(s.raus);
}

const Tag* get(const Compound& c, std::string_view name) {
  for (const Eintrag& e : c.eintraege)
    if (e.name == name) return &e.wert;
  return nullptr;
}

Tag* get(Compound& c, std::string_view name) {
  return const_cast<Tag*>(get(std::as_const(c), name));
}

const Tag* get(const Tag& c, std::string_view name) {
  const auto* comp = std::get_if<Compound>(&c.wert);
  return comp ? get(*comp, name) : nullptr;
}

Tag* get(Tag& c, std::string_view name) {
  return const_cast<Tag*>(get(std::as_const(c), name));
}

}  // namespace vilm::nbt
