// macOS: CommonCrypto, part of the system; no library to ship.
#include "plattform/digest.hpp"

#include <CommonCrypto/CommonDigest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "grundlage/utf8.hpp"

namespace vilm::plattform {

struct Digest::Zustand {
  Algorithmus algorithmus;
  CC_SHA1_CTX sha1;
  CC_SHA256_CTX sha256;
  CC_SHA512_CTX sha512;
};

Digest::Digest(Algorithmus a) : z_(std::make_unique<Zustand>()) {
  z_->algorithmus = a;
  switch (a) {
    case Algorithmus::Sha1:
      CC_SHA1_Init(&z_->sha1);
      break;
    case Algorithmus::Sha256:
      CC_SHA256_Init(&z_->sha256);
      break;
    case Algorithmus::Sha512:
      CC_SHA512_Init(&z_->sha512);
      break;
  }
}

Digest::~Digest() = default;

void Digest::dazu(const void* daten, std::size_t laenge) {
  // CC_LONG is 32 bits wide: larger pieces go in several calls.
  const auto* p = static_cast<const unsigned char*>(daten);
  while (laenge > 0) {
    const auto stueck =
        static_cast<CC_LONG>(std::min<std::size_t>(laenge, std::numeric_limits<CC_LONG>::max()));
    switch (z_->algorithmus) {
      case Algorithmus::Sha1:
        CC_SHA1_Update(&z_->sha1, p, stueck);
        break;
      case Algorithmus::Sha256:
        CC_SHA256_Update(&z_->sha256, p, stueck);
        break;
      case Algorithmus::Sha512:
        CC_SHA512_Update(&z_->sha512, p, stueck);
        break;
    }
    p += stueck;
    laenge -= stueck;
  }
}

std::string Digest::fertig() {
  unsigned char wert[CC_SHA512_DIGEST_LENGTH];
  switch (z_->algorithmus) {
    case Algorithmus::Sha1:
      CC_SHA1_Final(wert, &z_->sha1);
      return als_hex(wert, CC_SHA1_DIGEST_LENGTH);
    case Algorithmus::Sha256:
      CC_SHA256_Final(wert, &z_->sha256);
      return als_hex(wert, CC_SHA256_DIGEST_LENGTH);
    case Algorithmus::Sha512:
      break;
  }
  CC_SHA512_Final(wert, &z_->sha512);
  return als_hex(wert, CC_SHA512_DIGEST_LENGTH);
}

}  // namespace vilm::plattform
