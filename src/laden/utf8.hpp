// UTF-8 checks for text that comes from outside (bodies, file names).
#pragma once

#include <string>
#include <string_view>

namespace vilm {

// Every invalid sequence becomes U+FFFD, one per maximal invalid subpart.
std::string utf8_ersetzt(std::string_view s);
bool ist_utf8(std::string_view s);

}  // namespace vilm
