#include "plattform/datei.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "grundlage/utf8.hpp"

namespace vilm::plattform {

Resultat<RegulaereDatei, SystemFehler> regulaer_oeffnen(const std::filesystem::path& datei,
                                                        int flags) {
  VILM_HOLEN(Fd fd, oeffnen(datei, O_RDONLY | flags));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fehlschlag(SystemFehler{datei, letzter_fehler()});
  if (!S_ISREG(st.st_mode))
    return fehlschlag(SystemFehler{datei, fehlernummer(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)});
  return RegulaereDatei{std::move(fd), static_cast<std::uint64_t>(st.st_size),
                        static_cast<mode_t>(st.st_mode & 07777)};
}

Resultat<std::string, SystemFehler> ganz_lesen(const std::filesystem::path& datei, Verweis verweis,
                                               std::size_t hoechstens) {
  // Without blocking: a pipe or a device would never end, or not open at all.
  VILM_HOLEN(
      const RegulaereDatei r,
      regulaer_oeffnen(datei, O_NONBLOCK | (verweis == Verweis::nicht_folgen ? O_NOFOLLOW : 0)));
  const Fd& fd = r.fd;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(r.groesse, hoechstens)));
  char puffer[1 << 16];
  while (bytes.size() < hoechstens) {
    VILM_HOLEN(const std::size_t n,
               fd_lesen(fd.get(), puffer, std::min(sizeof puffer, hoechstens - bytes.size()))
                   .map_error(bei(datei)));
    if (n == 0) break;
    bytes.append(puffer, n);
  }
  return bytes;
}

Resultat<NeuerEintrag, SystemFehler> einmalig_anlegen(
    const std::function<std::filesystem::path(int versuch)>& name, Eintrag art, mode_t modus,
    int versuche) {
  std::filesystem::path p;
  for (int versuch = 0; versuch < versuche; ++versuch) {
    p = name(versuch);
    if (art == Eintrag::Datei) {
      auto fd = oeffnen(p, O_WRONLY | O_CREAT | O_EXCL, modus);
      if (fd) return NeuerEintrag{p, std::move(*fd)};
      if (fd.error().ec.value() != EEXIST) return fehlschlag(std::move(fd).error());
    } else {
      if (::mkdir(p.c_str(), 0777) == 0) return NeuerEintrag{p, Fd()};
      if (errno != EEXIST) return fehlschlag(SystemFehler{p, letzter_fehler()});
    }
  }
  return fehlschlag(SystemFehler{p, fehlernummer(EEXIST)});
}

std::string einmaliger_teil() {
  static constexpr std::string_view ZEICHEN =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t zahl = 0;
  if (::getentropy(&zahl, sizeof zahl) != 0) {
    // Not expected; O_EXCL still keeps writers apart, this only makes clashes rare.
    static std::atomic<std::uint64_t> zaehler{0};
    zahl = (std::uint64_t(::getpid()) << 32) ^ zaehler.fetch_add(0x9E3779B97F4A7C15) ^
           std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  std::string s;
  for (int i = 0; i < 6; ++i) {
    s += ZEICHEN[zahl % ZEICHEN.size()];
    zahl /= ZEICHEN.size();
  }
  return s;
}

std::optional<Eigner> eigner_von(const std::filesystem::path& p, Verweis verweis) {
  struct stat st {};
  const int r = verweis == Verweis::folgen ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
  if (r != 0) return std::nullopt;
  return Eigner{st.st_uid, st.st_gid};
}

Resultat<void, SystemFehler> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                      const std::filesystem::path& nach) {
  return umbenennen_ohne_ersetzen_mit(umbenennen_ohne_ersetzen_system, von, nach);
}

Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_mit(Umbenennen system,
                                                          const std::filesystem::path& von,
                                                          const std::filesystem::path& nach) {
  auto r = system(von, nach);
  if (r) return r;
  const int e = r.error().ec.value();
  if (e != OHNE_ERSETZEN_FEHLT && e != ENOSYS) return r;
  return umbenennen_ohne_ersetzen_ersatz(von, nach);
}

Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_ersatz(const std::filesystem::path& von,
                                                             const std::filesystem::path& nach) {
  const auto gescheitert = [&](int e) { return fehlschlag(umbenennen_fehler(von, nach, e)); };
  // link() never replaces: the new name exists only if it was free.
  if (::link(von.c_str(), nach.c_str()) == 0) {
    if (::unlink(von.c_str()) == 0) return {};
    const int e = errno;
    (void)::unlink(nach.c_str());
    return gescheitert(e);
  }
  if (errno == EEXIST) return gescheitert(EEXIST);
  // A folder, or a file system without hard links: look, then rename. Only a name appearing in
  // between could still be replaced.
  struct stat st {};
  if (::lstat(nach.c_str(), &st) == 0) return gescheitert(EEXIST);
  if (errno != ENOENT) return gescheitert(errno);
  if (::rename(von.c_str(), nach.c_str()) != 0) return gescheitert(errno);
  return {};
}

SystemFehler umbenennen_fehler(const std::filesystem::path& von, const std::filesystem::path& nach,
                               int e) {
  return {e == EEXIST ? nach : von, fehlernummer(e)};
}

}  // namespace vilm::plattform
