#include "profile/atomar.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "grundlage/utf8.hpp"

namespace vilm {

namespace {

Fehler speicherfehler(const std::filesystem::path& wo, int fehlernummer) {
  return fehler::nichts_gespeichert(
      mit_ursache(anzeige(wo), std::system_category().message(fehlernummer)));
}

}  // namespace

std::filesystem::path temp_pfad(const std::filesystem::path& ziel) {
  // stem() keeps a leading dot as part of the name, as the extension rule wants.
  std::string name = ziel.stem().native();
  name += ".vilm-tronk.tmp";
  return ziel.parent_path() / name;
}

Resultat<void> atomar_schreiben(const std::filesystem::path& ziel, std::string_view bytes) {
  const std::filesystem::path temp = temp_pfad(ziel);

  // The new file gets the old one's permission bits: profile files may hold account data.
  struct stat alt {};
  const bool alt_da = ::stat(ziel.c_str(), &alt) == 0 && S_ISREG(alt.st_mode);

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fehlschlag(speicherfehler(temp, errno));
  if (alt_da) (void)::fchmod(fd, alt.st_mode & 07777);

  std::size_t geschrieben = 0;
  while (geschrieben < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fehlschlag(speicherfehler(temp, e));
    }
    geschrieben += static_cast<std::size_t>(r);
  }
  // On disk before the rename, so a crash cannot leave an empty file under the real name.
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return fehlschlag(speicherfehler(temp, e));
  }
  if (::close(fd) != 0) return fehlschlag(speicherfehler(temp, errno));

  if (::rename(temp.c_str(), ziel.c_str()) != 0) {
    const int e = errno;
    (void)::unlink(temp.c_str());
    return fehlschlag(speicherfehler(ziel, e));
  }
  return ok();
}

}  // namespace vilm
