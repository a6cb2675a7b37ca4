#include "plattform/atomar.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plattform/datei.hpp"
#include "plattform/fd.hpp"

namespace vilm::plattform {

namespace fs = std::filesystem;

namespace {

// After a rename the new name lives only in the folder's entry: sync it, or a power cut may
// bring back the old entry (or none at all) although the call succeeded.
Resultat<void, SystemFehler> ordner_syncen(const fs::path& ordner) {
  const fs::path o = ordner.empty() ? fs::path(".") : ordner;
  auto fd = oeffnen(o, O_RDONLY | O_DIRECTORY);
  if (!fd) return {};  // a folder we may write but not list: there is nothing to sync through
  if (::fsync(fd->get()) != 0 && errno != EINVAL)  // EINVAL: no such sync there
    return fehlschlag(SystemFehler{ordner, letzter_fehler()});
  return {};
}

// Writes what goes into the temp file; a failure names where it happened.
using Fuellen = std::function<Resultat<void, SystemFehler>(int fd, const fs::path& temp)>;

// `modus`: the mode the file is to have, set on the private temp file; without it the temp file
// is created the way any new file is (0666 less the umask).
Resultat<void, SystemFehler> ersetzen(const fs::path& ziel, std::optional<mode_t> modus,
                                      const Fuellen& fuellen) {
  // A unique name: two writers never share a temp file.
  VILM_HOLEN(auto neu, einmalig_anlegen([&](int) { return temp_pfad(ziel, einmaliger_teil()); },
                                        Eintrag::Datei, modus ? 0600 : 0666));
  const fs::path temp = neu.pfad;
  Fd fd = std::move(neu.fd);

  auto umbenannt = [&]() -> Resultat<void, SystemFehler> {
    if (modus) (void)::fchmod(fd.get(), *modus);
    VILM_PRUEFEN(fuellen(fd.get(), temp));
    // On disk before the rename, so a crash cannot leave an empty file under the real name.
    if (::fsync(fd.get()) != 0) return fehlschlag(SystemFehler{temp, letzter_fehler()});
    VILM_PRUEFEN(fd.schliessen().map_error(bei(temp)));
    if (::rename(temp.c_str(), ziel.c_str()) != 0)
      return fehlschlag(SystemFehler{ziel, letzter_fehler()});
    return {};
  }();
  // Every way out that is not success takes the temp file away again.
  if (!umbenannt) {
    (void)fd.schliessen();
    (void)::unlink(temp.c_str());
    return umbenannt;
  }
  return ordner_syncen(ziel.parent_path());
}

// The rest of a file, from its descriptor into the temp file.
Resultat<void, SystemFehler> kopieren(int quelle_fd, const fs::path& quelle, int fd,
                                      const fs::path& temp) {
  std::array<char, 64 * 1024> puffer;
  while (true) {
    VILM_HOLEN(const std::size_t r,
               fd_lesen(quelle_fd, puffer.data(), puffer.size()).map_error(bei(quelle)));
    if (r == 0) return {};
    VILM_PRUEFEN(alles_schreiben(fd, {puffer.data(), r}).map_error(bei(temp)));
  }
}

}  // namespace

fs::path temp_pfad(const fs::path& ziel, std::string_view einmalig) {
  // stem() keeps a leading dot as part of the name, as the extension rule wants.
  std::string name = ziel.stem().native();
  name += '.';
  name += einmalig;
  name += TEMP_ENDUNG;
  return ziel.parent_path() / name;
}

fs::path endziel(const fs::path& ziel) {
  fs::path p = ziel;
  // As many hops as the system follows itself; a longer chain is left to fail on its own.
  for (int sprung = 0; sprung < 40; ++sprung) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
    fs::path weiter = fs::read_symlink(p, ec);
    if (ec) break;
    p = weiter.is_absolute() ? weiter : p.parent_path() / weiter;
  }
  return p;
}

Resultat<void> atomar_schreiben(const fs::path& ziel, std::string_view bytes, Verweis verweis) {
  const fs::path wohin = verweis == Verweis::folgen ? endziel(ziel) : ziel;
  // The new file gets the old one's permission bits: profile files may hold account data.
  std::optional<mode_t> modus;
  struct stat alt {};
  if (::lstat(wohin.c_str(), &alt) == 0 && S_ISREG(alt.st_mode)) modus = alt.st_mode & 07777;

  VILM_PRUEFEN(ersetzen(wohin, modus, [bytes](int fd, const fs::path& temp) {
                 return alles_schreiben(fd, bytes).map_error(bei(temp));
               }).map_error([](const SystemFehler& f) { return f.als_fehler(); }));
  return ok();
}

Resultat<void, SystemFehler> atomar_kopieren(const fs::path& quelle, const fs::path& ziel) {
  VILM_HOLEN(const RegulaereDatei q, regulaer_oeffnen(quelle, 0));
  return ersetzen(ziel, q.modus, [&](int ziel_fd, const fs::path& temp) {
    return kopieren(q.fd.get(), quelle, ziel_fd, temp);
  });
}

void temp_reste_entfernen(const fs::path& ordner) {
  // Collected first: removing entries while the folder is being read may skip others.
  std::vector<fs::path> reste;
  std::error_code ec;
  for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    std::error_code egal;
    if (it->path().filename().native().ends_with(TEMP_ENDUNG) &&
        fs::is_regular_file(it->symlink_status(egal)))
      reste.push_back(it->path());
  }
  for (const auto& p : reste) fs::remove(p, ec);
}

}  // namespace vilm::plattform
