// NBT as servers.dat holds it: big-endian, uncompressed, texts in Java's modified UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "grundlage/fehler.hpp"

namespace vilm::nbt {

// Type ids as they appear in the file; 0 only closes a compound.
enum class Typ : std::uint8_t {
  Ende = 0,
  Byte = 1,
  Short = 2,
  Int = 3,
  Long = 4,
  Float = 5,
  Double = 6,
  ByteArray = 7,
  String = 8,
  List = 9,
  Compound = 10,
  IntArray = 11,
  LongArray = 12,
};

struct Tag;
struct Eintrag;

using ByteArray = std::vector<std::int8_t>;
using IntArray = std::vector<std::int32_t>;
using LongArray = std::vector<std::int64_t>;

struct Liste {
  // Only matters while the list is empty; otherwise the elements decide.
  std::uint8_t element_typ = 0;
  std::vector<Tag> elemente;
};

// Entries in file order; names may repeat.
struct Compound {
  std::vector<Eintrag> eintraege;
};

struct Tag {
  // The alternative's index plus one is the type id.
  std::variant<std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double, ByteArray,
               std::string, Liste, Compound, IntArray, LongArray>
      wert;

  std::uint8_t typ_id() const { return static_cast<std::uint8_t>(wert.index() + 1); }

  // Floats compare by their bits, so a read-back NaN equals itself.
  friend bool operator==(const Tag& a, const Tag& b);
};

struct Eintrag {
  std::string name;
  Tag wert;

  friend bool operator==(const Eintrag&, const Eintrag&) = default;
};

bool operator==(const Liste& a, const Liste& b);
bool operator==(const Compound& a, const Compound& b);

struct Wurzel {
  std::string name;
  Compound wert;

  friend bool operator==(const Wurzel&, const Wurzel&) = default;
};

// Errors are the German text of the failed check.
using NbtResultat = Resultat<std::vector<std::uint8_t>, std::string>;

inline constexpr int MAX_TIEFE = 512;
inline constexpr std::size_t MAX_VORAB = 4096;
// Running out of data anywhere while reading.
inline constexpr std::string_view DATEN_ENDE = "unerwartetes Ende der Daten";

// The whole file; bytes after the root compound are ignored.
Resultat<Wurzel, std::string> lesen(std::span<const std::uint8_t> daten);

// The whole file; on error nothing partial is returned.
NbtResultat schreiben(std::string_view name, const Tag& wert);
NbtResultat schreiben(std::string_view name, const Compound& wert);

// First entry of that name (byte-wise); nullptr when missing or when `c` is no Compound.
const Tag* get(const Compound& c, std::string_view name);
Tag* get(Compound& c, std::string_view name);
const Tag* get(const Tag& c, std::string_view name);
Tag* get(Tag& c, std::string_view name);

// Modified UTF-8 for one String payload (without the length); exposed for the tests.
Resultat<std::string, std::string> mutf8_lesen(std::span<const std::uint8_t> bytes);
Resultat<std::vector<std::uint8_t>, std::string> mutf8_schreiben(std::string_view text);

}  // namespace vilm::nbt
