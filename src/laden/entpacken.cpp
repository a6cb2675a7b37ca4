#include "laden/entpacken.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "grundlage/utf8.hpp"
#include "plattform/fd.hpp"

namespace vilm {

namespace {

namespace fs = std::filesystem;

enum class Format { Zip, TarGz };

using Art = EntpackFehler::Art;

// The steps of a name that stays inside, without empty ones and ".".
std::vector<std::string> teile_von(std::string_view name) {
  std::vector<std::string> teile;
  while (!name.empty()) {
    const auto ende = name.find('/');
    const auto teil = name.substr(0, ende);
    if (!teil.empty() && teil != ".") teile.emplace_back(teil);
    if (ende == std::string_view::npos) break;
    name.remove_prefix(ende + 1);
  }
  return teile;
}

struct Leser {
  archive* a = archive_read_new();
  ~Leser() { archive_read_free(a); }
};

std::string meldung(archive* a) {
  const char* m = archive_error_string(a);
  return m ? std::string(m) : std::string("unbekannter Fehler");
}

// Warnings of the readers that leave every entry's name, kind, link, data and permissions as
// recorded: they concern only what is never written here (owner names, ACLs, extended
// attributes, Mac metadata, a volume label). Every other warning (a name that could not be
// converted, ignored pax attributes, sizes or CRCs that disagree, damaged headers) may put data
// under a wrong name or leave it short, and fails the unpack.
bool harmlose_warnung(std::string_view m) {
  static constexpr std::array<std::string_view, 9> HARMLOS = {
      "Uname can't be converted",        "Gname can't be converted",
      "Malformed Solaris ACL attribute", "Unreasonably large ACL",
      "Unreasonably large xattr",        "Ignoring unreasonably large security.selinux attribute",
      "Mac metadata is too large",       "Redundant 'V' header",
      "Ignoring malformed pax mtime",
  };
  return std::any_of(HARMLOS.begin(), HARMLOS.end(),
                     [&](std::string_view h) { return m.starts_with(h); });
}

// The folder to unpack into, made where missing.
Resultat<void, std::string> ziel_anlegen(const fs::path& ziel) {
  std::error_code ec;
  fs::create_directories(ziel, ec);
  if (!ec && !fs::is_directory(ziel, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) return fehlschlag(ec.message());
  return {};
}

Resultat<Format, std::string> format_von(const fs::path& archiv) {
  std::string name = archiv.filename().string();
  if (utf8_fehlerstelle(name)) name.clear();
  if (name.ends_with(".zip")) return Format::Zip;
  if (name.ends_with(".tar.gz") || name.ends_with(".tgz")) return Format::TarGz;
  return fehlschlag("unbekanntes Archivformat: " + name);
}

// Reads the archive from `fd` in its format; an error text from libarchive otherwise.
Resultat<void, std::string> lesen_beginnen(archive* leser, int fd, Format format) {
  if (format == Format::Zip) {
    archive_read_support_format_zip_seekable(leser);
  } else {
    archive_read_support_filter_gzip(leser);
    archive_read_support_format_tar(leser);
  }
  if (archive_read_open_fd(leser, fd, 64 * 1024) != ARCHIVE_OK) return fehlschlag(meldung(leser));
  if (format == Format::TarGz && archive_filter_code(leser, 0) != ARCHIVE_FILTER_GZIP) {
    return fehlschlag(std::string("keine gzip-Daten"));
  }
  return {};
}

// Writes the entries below the folder open as `basis`, each step by descriptor and never
// through a link: a link from the archive is never followed, and once the folder is removed
// nothing below it can be made again.
class Schreiber {
 public:
  Schreiber(int basis, fs::path basis_pfad, const plattform::Abbruch* abbruch)
      : basis_(basis), basis_pfad_(std::move(basis_pfad)), abbruch_(abbruch) {}

  Resultat<void, EntpackFehler> eintrag(archive* leser, archive_entry* e) {
    const char* roh = archive_entry_pathname(e);
    if (!roh) return archiv("Eintrag ohne Namen");
    pfad_ = roh;
    if (!bleibt_drinnen(pfad_, Pfadregel::locker))
      return archiv(pfad_ + ": Pfad führt aus dem Ziel");
    // A tar hard link carries no file type of its own, so it is recognised by its target.
    const char* harter_link = archive_entry_hardlink(e);
    const auto typ = archive_entry_filetype(e);
    // Every entry is written or the unpack fails: a runtime is made of folders, files and
    // links; devices and pipes have no business in one.
    if (!harter_link && typ != AE_IFREG && typ != AE_IFDIR && typ != AE_IFLNK) {
      return archiv(pfad_ + ": weder Ordner noch Datei noch Link");
    }
    auto teile = teile_von(pfad_);
    if (teile.empty()) return {};  // the target itself
    const std::string name = teile.back();
    teile.pop_back();
    VILM_HOLEN(const plattform::Fd ordner, ordner_oeffnen(teile, true));
    const int dir = ordner.get();
    if (harter_link) return hart_verlinken(harter_link, dir, name);
    if (typ == AE_IFDIR) return ordner_schreiben(dir, name, archive_entry_perm(e));
    if (typ == AE_IFLNK) {
      const char* ziel = archive_entry_symlink(e);
      if (!ziel) return archiv(pfad_ + ": Link ohne Ziel");
      VILM_PRUEFEN(platz_machen(dir, name));
      if (::symlinkat(ziel, dir, name.c_str()) != 0) return datei(errno);
      return {};
    }
    return datei_schreiben(leser, e, dir, name);
  }

 private:
  Resultat<void, EntpackFehler> archiv(std::string text) const {
    return fehlschlag(EntpackFehler{Art::Archiv, std::move(text)});
  }
  Resultat<void, EntpackFehler> datei(int nummer) const {
    return fehlschlag(EntpackFehler{
        Art::Datei,
        mit_ursache(anzeige(basis_pfad_ / pfad_), plattform::fehlernummer(nummer).message())});
  }
  bool abgebrochen() const { return abbruch_ && abbruch_->gesetzt(); }

  // The folder `teile` names below the target, through folders only; missing ones are made
  // when `anlegen`. ELOOP and ENOTDIR: a link or a file stands in the way.
  Resultat<plattform::Fd, EntpackFehler> ordner_oeffnen(const std::vector<std::string>& teile,
                                                        bool anlegen) const {
    plattform::Fd ordner(::fcntl(basis_, F_DUPFD_CLOEXEC, 0));
    if (!ordner) return fehlschlag(datei(errno).error());
    for (const auto& teil : teile) {
      constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int fd = ::openat(ordner.get(), teil.c_str(), FLAGS);
      if (fd < 0 && errno == ENOENT && anlegen) {
        if (::mkdirat(ordner.get(), teil.c_str(), 0755) != 0 && errno != EEXIST) {
          return fehlschlag(datei(errno).error());
        }
        fd = ::openat(ordner.get(), teil.c_str(), FLAGS);
      }
      if (fd < 0) {
        const int nummer = errno;
        if (nummer == ELOOP || nummer == ENOTDIR || nummer == ENOENT) {
          return fehlschlag(EntpackFehler{Art::Archiv, pfad_ + ": Pfad führt nicht durch Ordner"});
        }
        return fehlschlag(datei(nummer).error());
      }
      ordner = plattform::Fd(fd);
    }
    return ordner;
  }

  // An entry of the same name goes first; a folder there stays and fails the entry.
  Resultat<void, EntpackFehler> platz_machen(int dir, const std::string& name) const {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return {};
      return datei(errno);
    }
    if (S_ISDIR(st.st_mode)) return archiv(pfad_ + ": an seiner Stelle steht ein Ordner");
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return datei(errno);
    return {};
  }

  Resultat<void, EntpackFehler> ordner_schreiben(int dir, const std::string& name,
                                                 mode_t modus) const {
    // Our own folder stays writable for us, whatever it records.
    const mode_t rechte = (modus & 0777) | S_IRWXU;
    if (::mkdirat(dir, name.c_str(), rechte) == 0) {
      // mkdir applies the umask; the recorded bits count.
      if (::fchmodat(dir, name.c_str(), rechte, 0) != 0) return datei(errno);
      return {};
    }
    if (errno != EEXIST) return datei(errno);
    plattform::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return archiv(pfad_ + ": an seiner Stelle steht kein Ordner");
    if (::fchmod(fd.get(), rechte) != 0) return datei(errno);
    return {};
  }

  // A hard link to a regular file below the target, reached through real folders only: it may
  // not reach out by way of a symbolic link, nor name a link, a folder or something missing.
  Resultat<void, EntpackFehler> hart_verlinken(const std::string& quelle, int dir,
                                               const std::string& name) {
    if (!bleibt_drinnen(quelle, Pfadregel::locker))
      return archiv(quelle + ": Link führt aus dem Ziel");
    auto teile = teile_von(quelle);
    const std::string nicht_da = pfad_ + ": Link zeigt auf keine Datei im Ziel";
    if (teile.empty()) return archiv(nicht_da);
    const std::string quell_name = teile.back();
    teile.pop_back();
    // A way there that is no way through folders means there is nothing to link to.
    VILM_HOLEN(const plattform::Fd quell_ordner,
               ordner_oeffnen(teile, false).map_error([&](EntpackFehler f) {
                 if (f.art == Art::Archiv) f.text = nicht_da;
                 return f;
               }));
    struct stat st {};
    if (::fstatat(quell_ordner.get(), quell_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      return archiv(nicht_da);
    }
    struct stat schon {};
    if (::fstatat(dir, name.c_str(), &schon, AT_SYMLINK_NOFOLLOW) == 0 &&
        schon.st_dev == st.st_dev && schon.st_ino == st.st_ino) {
      return {};
    }
    VILM_PRUEFEN(platz_machen(dir, name));
    if (::linkat(quell_ordner.get(), quell_name.c_str(), dir, name.c_str(), 0) != 0) {
      return datei(errno);
    }
    return {};
  }

  // The entry's data, all of it or a failure: a write that stores less than it was given (a
  // full disk, a file size limit) fails the entry.
  Resultat<void, EntpackFehler> datei_schreiben(archive* leser, archive_entry* e, int dir,
                                                const std::string& name) {
    VILM_PRUEFEN(platz_machen(dir, name));
    plattform::Fd fd(
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return datei(errno);
    la_int64_t ende = 0;
    la_int64_t stelle = 0;
    for (;;) {
      if (abgebrochen()) return fehlschlag(EntpackFehler{Art::Abgebrochen, "abgebrochen"});
      const void* block = nullptr;
      std::size_t groesse = 0;
      la_int64_t versatz = 0;
      const int r = archive_read_data_block(leser, &block, &groesse, &versatz);
      if (r == ARCHIVE_EOF) break;
      // A warning here is about the data itself (a bad CRC, a short block).
      if (r != ARCHIVE_OK) return archiv(meldung(leser));
      if (versatz != stelle) {
        if (::lseek(fd.get(), versatz, SEEK_SET) < 0) return datei(errno);
      }
      if (auto f = plattform::alles_schreiben(
              fd.get(), std::string_view(static_cast<const char*>(block), groesse));
          !f) {
        return datei(f.error().ec.value());
      }
      stelle = versatz + static_cast<la_int64_t>(groesse);
      ende = std::max(ende, stelle);
    }
    // A sparse file may end in a hole.
    if (archive_entry_size_is_set(e) && archive_entry_size(e) > ende) ende = archive_entry_size(e);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return datei(errno);
    if (st.st_size < ende && ::ftruncate(fd.get(), ende) != 0) return datei(errno);
    if (::fchmod(fd.get(), archive_entry_perm(e) & 0777) != 0) return datei(errno);
    if (archive_entry_mtime_is_set(e)) {
      const struct timespec zeiten[2] = {{0, UTIME_OMIT},
                                         {archive_entry_mtime(e), archive_entry_mtime_nsec(e)}};
      (void)::futimens(fd.get(), zeiten);  // the time is a nicety
    }
    // On some file systems a write that found no room shows only here.
    if (auto f = fd.schliessen(); !f) return datei(f.error().ec.value());
    return {};
  }

  int basis_;
  fs::path basis_pfad_;
  const plattform::Abbruch* abbruch_;
  std::string pfad_;  // the entry being written, as the archive names it
};

}  // namespace

Resultat<void, EntpackFehler> entpacken(const fs::path& archiv, const fs::path& ziel,
                                        plattform::Abbruch* abbruch) {
  const auto archivfehler = [](std::string text) {
    return EntpackFehler{Art::Archiv, std::move(text)};
  };
  const auto fehler = [&](std::string text) { return fehlschlag(archivfehler(std::move(text))); };
  // Nothing is made once the run is aborted, and while we write, the closing side does not
  // remove the run's folder under us.
  plattform::Abbruch::Arbeit arbeit;
  if (abbruch) {
    arbeit = abbruch->arbeit_beginnen();
    if (!arbeit) return fehlschlag(EntpackFehler{Art::Abgebrochen, "abgebrochen"});
  }
  VILM_PRUEFEN(ziel_anlegen(ziel).map_error(archivfehler));
  auto datei = plattform::oeffnen(archiv, O_RDONLY);
  if (!datei) return fehler(datei.error().ec.message());
  VILM_HOLEN(const Format format, format_von(archiv).map_error(archivfehler));
  // What the reader found wrong is named with its format.
  const std::string vorsatz = format == Format::Zip ? "zip: " : "tar: ";
  const auto mit_vorsatz = [&](EntpackFehler f) {
    if (f.art == Art::Archiv) f.text = vorsatz + f.text;
    return f;
  };
  const auto kaputt = [&](const std::string& m) { return fehler(vorsatz + m); };
  auto basis = plattform::oeffnen(ziel, O_RDONLY | O_DIRECTORY);
  if (!basis) return fehler(basis.error().ec.message());

  Leser leser;
  if (!leser.a) return kaputt("kein Speicher");
  VILM_PRUEFEN(
      lesen_beginnen(leser.a, datei->get(), format).map_error(archivfehler).map_error(mit_vorsatz));
  Schreiber schreiber(basis->get(), ziel, abbruch);
  for (;;) {
    if (abbruch && abbruch->gesetzt()) {
      return fehlschlag(EntpackFehler{Art::Abgebrochen, "abgebrochen"});
    }
    archive_entry* eintrag = nullptr;
    const int r = archive_read_next_header(leser.a, &eintrag);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN || (r == ARCHIVE_WARN && !harmlose_warnung(meldung(leser.a)))) {
      return kaputt(meldung(leser.a));
    }
    VILM_PRUEFEN(schreiber.eintrag(leser.a, eintrag).map_error(mit_vorsatz));
  }
  return {};
}

}  // namespace vilm
