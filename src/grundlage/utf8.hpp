// UTF-8 checks for text that comes from the file system or from files we read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vilm {

// Offset of the first byte that does not start a well-formed sequence; none for valid text.
std::optional<std::size_t> utf8_fehlerstelle(std::string_view s);

// Each maximal ill-formed subpart becomes U+FFFD; valid text is copied unchanged.
std::string utf8_ersetzt(std::string_view s);

// ASCII A-Z to a-z, every other byte as it is.
std::string ascii_klein(std::string_view s);

// `s` followed by spaces up to `breite` characters (UTF-8 characters counted, not bytes).
std::string links_buendig(std::string_view s, std::size_t breite);

// Text form of a path for records, files and reports: invalid UTF-8 becomes U+FFFD.
std::string anzeige(const std::filesystem::path& p);

}  // namespace vilm
