// A JSON document read and written without loss, as the launcher's files need it: members in the
// order of the file, every number with the text it was written in, a lone surrogate escape
// ("\ud83d") held in the generalised UTF-8 form (three bytes, ED A0 BD) and written back as its
// escape. Its only text form is als_json.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "grundlage/fehler.hpp"

namespace vilm::profil {

class Dokument {
 public:
  struct Mitglied;

  Dokument() = default;  // null
  Dokument(std::nullptr_t);
  Dokument(bool b);
  Dokument(std::string s);
  Dokument(std::string_view s);
  Dokument(const char* s);
  template <std::integral T>
  requires(!std::same_as<T, bool>) Dokument(T zahl);
  static Dokument objekt();
  static Dokument feld();

  bool ist_objekt() const;
  bool ist_feld() const;
  // The string; none for any other value.
  const std::string* text() const;
  // A whole number within 64 signed bits; none for anything else.
  std::optional<std::int64_t> ganzzahl() const;
  // Members or elements; 0 for any other value.
  std::size_t groesse() const;

  // The member's value; none when it is missing or this is no object.
  const Dokument* finden(std::string_view name) const;
  Dokument* finden(std::string_view name);
  // Replaces the member's value in place or appends the member; a value that is no object
  // becomes one first.
  Dokument& setzen(std::string_view name, Dokument wert);
  // True when the member was there; the members after it keep their order.
  bool entfernen(std::string_view name);
  // An object's members in order; empty for any other value.
  std::span<const Mitglied> mitglieder() const;

  // An array's elements; a value that is no array becomes one first.
  void anhaengen(Dokument wert);
  std::span<const Dokument> elemente() const;

  // Numbers compare by value, as read; one held only as its text equals only the same text.
  friend bool operator==(const Dokument& a, const Dokument& b);

 private:
  friend class Aufbau;
  friend class Schreiber;

  struct Zahl {
    std::string text;  // as written; what als_json writes
    // The value, when a JSON writer gives back the same text; else none.
    std::variant<std::monostate, std::int64_t, std::uint64_t, double> wert;
    static bool gleich(const Zahl& a, const Zahl& b);
    friend bool operator==(const Zahl& a, const Zahl& b) { return gleich(a, b); }
  };
  template <class T>
  static Zahl ganz(T zahl) {
    if constexpr (std::signed_integral<T>) {
      if (zahl < 0) return {std::to_string(zahl), static_cast<std::int64_t>(zahl)};
    }
    return {std::to_string(zahl), static_cast<std::uint64_t>(zahl)};
  }

  std::variant<std::nullptr_t, bool, Zahl, std::string, std::vector<Dokument>,
               std::vector<Mitglied>>
      wert_;
};

struct Dokument::Mitglied {
  std::string name;
  Dokument wert;
  friend bool operator==(const Mitglied&, const Mitglied&) = default;
};

// Defined once Mitglied is complete: a constructor may have to destroy the value again.
inline Dokument::Dokument(std::nullptr_t) {}
inline Dokument::Dokument(bool b) : wert_(b) {}
inline Dokument::Dokument(std::string s) : wert_(std::move(s)) {}
inline Dokument::Dokument(std::string_view s) : wert_(std::string(s)) {}
inline Dokument::Dokument(const char* s) : wert_(std::string(s)) {}
template <std::integral T>
requires(!std::same_as<T, bool>) Dokument::Dokument(T zahl) : wert_(ganz(zahl)) {}

// JSON text as the standard has it; repeated names keep their first place and their last value.
// `versatz`: bytes before `text` in the file, for the positions in the description of an error.
Resultat<Dokument, std::string> json_lesen(std::string_view text, std::size_t versatz = 0);

// Two spaces per level, "name": value, one member or element per line, {} and [] when empty,
// strings escaped only where JSON requires it, one line feed at the end. Never fails: a byte that
// is no UTF-8 (set in code) becomes U+FFFD.
std::string als_json(const Dokument& doc);

}  // namespace vilm::profil
