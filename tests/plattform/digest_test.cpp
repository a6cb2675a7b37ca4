// The system's digests against the published test vectors, fed whole and in uneven pieces.
#include "plattform/digest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#if defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hilfen.hpp"
#endif

namespace vilm {
namespace {

using plattform::Digest;

std::string einmal(Algorithmus a, std::string_view daten) {
  Digest d(a);
  d.dazu(daten.data(), daten.size());
  return d.fertig();
}

struct Fall {
  Algorithmus algorithmus;
  std::string daten;
  std::string_view hex;
};

const std::string ABC56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string MILLION_A(1000000, 'a');

const Fall FAELLE[] = {
    {Algorithmus::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {Algorithmus::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {Algorithmus::Sha1, ABC56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {Algorithmus::Sha1, MILLION_A, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {Algorithmus::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {Algorithmus::Sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Algorithmus::Sha256, ABC56,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {Algorithmus::Sha256, MILLION_A,
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {Algorithmus::Sha512, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877ee"
     "c2"
     "f63b931bd47417a81a538327af927da3e"},
    {Algorithmus::Sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "b"
     "bd454d4423643ce80e2a9ac94fa54ca49f"},
    {Algorithmus::Sha512, ABC56,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789"
     "c"
     "a031ad85c7a71dd70354ec631238ca3445"},
    {Algorithmus::Sha512, MILLION_A,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c"
     "3"
     "1beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

TEST(Digest, PublishedVectorsInOnePiece) {
  for (const auto& f : FAELLE)
    EXPECT_EQ(einmal(f.algorithmus, f.daten), f.hex) << f.daten.size() << " Bytes";
}

// Pieces that end inside, on and across the 64- and 128-byte blocks, and empty ones.
TEST(Digest, UnevenPiecesGiveTheSameDigest) {
  const std::size_t stuecke[] = {0, 1, 63, 64, 65, 0, 127, 128, 129, 4095, 65536};
  for (const auto& f : FAELLE) {
    Digest d(f.algorithmus);
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < f.daten.size(); ++i) {
      const std::size_t n = std::min(stuecke[i % std::size(stuecke)], f.daten.size() - pos);
      d.dazu(f.daten.data() + pos, n);
      pos += n;
    }
    EXPECT_EQ(d.fertig(), f.hex) << f.daten.size() << " Bytes";
  }
}

#if defined(__APPLE__)
// CommonCrypto takes at most 4 GiB - 1 per call; one piece of 4 GiB + 1 zero bytes must be
// split, not cut. The piece is a sparse file mapped into memory: its pages cost no disk, and
// the system may drop them again as soon as they are read.
TEST(Digest, PieceLargerThanFourGiB) {
  test::Testordner t;
  const std::size_t laenge = (std::size_t{1} << 32) + 1;
  const int fd = ::open((t / "leer").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(laenge)), 0);
  void* p = ::mmap(nullptr, laenge, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(p, MAP_FAILED);
  Digest d(Algorithmus::Sha256);
  d.dazu(p, laenge);
  ::munmap(p, laenge);
  EXPECT_EQ(d.fertig(), "fbb82f7b353676bb562eb82157fcf0ea42c36492ca13ee56dbf82c08b6802c5c");
}
#endif

}  // namespace
}  // namespace vilm
