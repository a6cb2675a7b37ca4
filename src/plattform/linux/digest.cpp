// Linux: OpenSSL's EVP interface.
#include "plattform/digest.hpp"

#include <openssl/evp.h>

#include <new>

#include "grundlage/utf8.hpp"

namespace vilm::plattform {

struct Digest::Zustand {
  EVP_MD_CTX* ctx = nullptr;
  ~Zustand() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(Algorithmus a) : z_(std::make_unique<Zustand>()) {
  z_->ctx = EVP_MD_CTX_new();
  const EVP_MD* md = a == Algorithmus::Sha1     ? EVP_sha1()
                     : a == Algorithmus::Sha256 ? EVP_sha256()
                                                : EVP_sha512();
  if (!z_->ctx || EVP_DigestInit_ex(z_->ctx, md, nullptr) != 1) {
    // Only allocation can fail here; treat it like any other allocation failure.
    throw std::bad_alloc();
  }
}

Digest::~Digest() = default;

void Digest::dazu(const void* daten, std::size_t laenge) {
  EVP_DigestUpdate(z_->ctx, daten, laenge);
}

std::string Digest::fertig() {
  unsigned char wert[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(z_->ctx, wert, &n);
  return als_hex(wert, n);
}

}  // namespace vilm::plattform
