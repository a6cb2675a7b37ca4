// File primitives every floor above shares: whole reads and writes on descriptors, and the
// random part of our temporary names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "grundlage/fehler.hpp"

namespace vilm::plattform {

// Writes all of `bytes`, repeating short and interrupted writes; 0 or the errno of the failure.
int alles_schreiben(int fd, std::string_view bytes);

// The whole content of a regular file. A folder fails with EISDIR, anything else that is not a
// regular file (a pipe, a device) with EINVAL, without blocking on it.
Resultat<std::string, std::error_code> ganz_lesen(const std::filesystem::path& datei);

// Six letters and digits, drawn afresh from the system every time: forked processes must not
// share a generator's state.
std::string einmaliger_teil();

}  // namespace vilm::plattform
