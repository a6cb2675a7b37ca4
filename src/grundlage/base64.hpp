#pragma once

#include <span>
#include <string>

namespace vilm {

// Standard alphabet, '=' padding, no line breaks.
std::string base64(std::span<const unsigned char> daten);

}  // namespace vilm
