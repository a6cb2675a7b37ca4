#include "grundlage/base64.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vilm {
namespace {

std::string kodiert(std::string_view s) {
  return base64(std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size()));
}

// The examples of RFC 4648, section 10, and bytes with the high bit set.
TEST(Base64, StandardVectorsAndPadding) {
  const std::pair<std::string_view, std::string_view> faelle[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE\xFD", "//79"},
      {"\xFB\xFF", "+/8="},
      {"\x80", "gA=="},
  };
  for (const auto& [roh, erwartet] : faelle) EXPECT_EQ(kodiert(roh), erwartet) << roh;
}

TEST(Base64, EveryByteValue) {
  std::vector<unsigned char> alle(256);
  std::iota(alle.begin(), alle.end(), 0);
  EXPECT_EQ(base64(alle),
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
            "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9"
            "fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8"
            "vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7"
            "/P3+/w==");
}

}  // namespace
}  // namespace vilm
