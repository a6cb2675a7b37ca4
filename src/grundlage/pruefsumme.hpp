// Expected digests of downloads and files.
#pragma once

#include <string>

namespace vilm {

enum class Algorithmus { Sha256, Sha512 };

// Expected digest: hex may be upper or lower case with white space around it.
struct SollPruefsumme {
  Algorithmus algorithmus = Algorithmus::Sha256;
  std::string hex;

  friend bool operator==(const SollPruefsumme&, const SollPruefsumme&) = default;
};

}  // namespace vilm
