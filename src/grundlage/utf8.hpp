// The text primitives: UTF-8 checks, Unicode white space, hex digests and the safe form of foreign
// text for terminals and logs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vilm {

// Offset of the first byte that does not start a well-formed sequence; none for valid text.
std::optional<std::size_t> utf8_fehlerstelle(std::string_view s);

inline bool utf8_gueltig(std::string_view s) {
  return !utf8_fehlerstelle(s);
}

// Each maximal ill-formed subpart becomes U+FFFD; valid text is copied unchanged.
std::string utf8_ersetzt(std::string_view s);

// The code point `c` as UTF-8 at the end of `aus`; a surrogate goes in the generalised form
// (three bytes, as if it were a character), which only a JSON reader keeping lone escapes wants.
void utf8_anhaengen(std::string& aus, char32_t c);

// Byte length of the Unicode white space character (White_Space property) at the start or at the
// end of `s`; 0 when there is none.
std::size_t leerraum_vorne(std::string_view s);
std::size_t leerraum_hinten(std::string_view s);

// `s` without Unicode white space at either end.
std::string_view ohne_leerraum(std::string_view s);

// Two hex digits per byte, a-f unless asked for A-F.
enum class HexSchrift { klein, gross };
std::string als_hex(const unsigned char* d, std::size_t n, HexSchrift schrift = HexSchrift::klein);

// Every byte a hex digit, in either case (true for the empty text).
bool nur_hex(std::string_view s);

// A digest as written in a pin or a checksum file: surrounding white space gone, A-F as a-f.
std::string hex_normalisiert(std::string_view hex);

// The value of one hex digit (0-9, a-f, A-F); none for any other byte.
std::optional<unsigned> hex_wert(char c);

// Foreign text (answers of servers, file contents, a child's output) made safe to print and to
// log: a control character becomes visible text instead of reaching the terminal. C0 controls
// and DEL become "\x1b" (two lower-case hex digits), C1 controls and the bidirectional
// formatting characters "\u009b"; tab stays (stack traces indent with it), and so does every
// other valid character, the backslash included. Invalid UTF-8 becomes U+FFFD as in
// utf8_ersetzt. sichtbar_mit_zeilen keeps line feeds, for text that is printed as several lines.
std::string sichtbar(std::string_view s);
std::string sichtbar_mit_zeilen(std::string_view s);

// ASCII A-Z to a-z, every other byte as it is.
std::string ascii_klein(std::string_view s);

// `s` as a JSON string literal, in double quotes with backslash escapes; invalid UTF-8 becomes
// U+FFFD. With JsonSchrift::ascii every non-ASCII character is escaped as well, for script text
// in which U+2028 and U+2029 would end a line.
enum class JsonSchrift { utf8, ascii };
std::string json_zeichenkette(std::string_view s, JsonSchrift schrift = JsonSchrift::utf8);
// `j` as JSON text on one line, its members in their order; invalid UTF-8 becomes U+FFFD.
std::string json_kompakt(const nlohmann::ordered_json& j);

// `s` followed by spaces up to `breite` characters (UTF-8 characters counted, not bytes).
std::string links_buendig(std::string_view s, std::size_t breite);

// A relative '/'-separated name that never climbs above its folder: no leading '/', no "..".
// Pfadregel::streng also refuses the empty name and empty, "." or NUL-holding pieces, for a name
// that must say exactly where a file lies; Pfadregel::locker takes them as steps that stay put,
// as archives write "./bin/java" and "lib//x".
enum class Pfadregel { locker, streng };
bool bleibt_drinnen(std::string_view pfad, Pfadregel regel);

// Text form of a path for records, files and reports: invalid UTF-8 becomes U+FFFD.
std::string anzeige(const std::filesystem::path& p);

}  // namespace vilm
