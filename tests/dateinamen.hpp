// File names the file system may refuse, for the tests that use them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace vilm::test {

// Whether the file system of `ordner` takes this file name. APFS refuses names that are not
// valid UTF-8 with EILSEQ; Linux file systems take any bytes but '/' and NUL.
inline bool nimmt_namen(const std::filesystem::path& ordner, const std::string& name) {
  const std::filesystem::path p = ordner / name;
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno != EILSEQ;
  ::close(fd);
  ::unlink(p.c_str());
  return true;
}
inline constexpr const char* KEIN_UTF8_NAME =
    "this file system refuses names that are not valid UTF-8 (EILSEQ)";

}  // namespace vilm::test
