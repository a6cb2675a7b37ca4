#include "laden/entpacken.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>
#include <utility>

#include "grundlage/utf8.hpp"
#include "plattform/fd.hpp"

namespace vilm {

namespace {

namespace fs = std::filesystem;

enum class Format { Zip, TarGz };

// Relative, and no step climbs above the start.
bool bleibt_innen(std::string_view name) {
  if (name.starts_with('/')) return false;
  while (!name.empty()) {
    const auto ende = name.find('/');
    const auto teil = name.substr(0, ende);
    if (teil == "..") return false;
    if (ende == std::string_view::npos) break;
    name.remove_prefix(ende + 1);
  }
  return true;
}

struct Leser {
  archive* a = archive_read_new();
  ~Leser() { archive_read_free(a); }
};
struct Schreiber {
  archive* a = archive_write_disk_new();
  ~Schreiber() { archive_write_free(a); }
};
// True when `name` (already known to stay inside) is a regular file below the folder open as
// `basis_fd`, reached through real folders only: a hard link may not reach out by way of a
// symbolic link, nor name a link, a folder or something still missing.
bool datei_im_ziel(int basis_fd, std::string_view name) {
  plattform::Fd ordner(::dup(basis_fd));
  if (!ordner) return false;
  for (;;) {
    while (name.starts_with('/')) name.remove_prefix(1);
    const auto ende = name.find('/');
    const std::string teil(name.substr(0, ende));
    std::string_view rest = ende == std::string_view::npos ? "" : name.substr(ende + 1);
    while (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.empty()) {
      struct stat st {};
      return !teil.empty() && teil != "." &&
             ::fstatat(ordner.get(), teil.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(st.st_mode);
    }
    if (teil != ".") {
      // openat: each step below the one before, never through a link.
      plattform::Fd tiefer(
          ::openat(ordner.get(), teil.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!tiefer) return false;
      ordner = std::move(tiefer);
    }
    name = rest;
  }
}

std::string meldung(archive* a) {
  const char* m = archive_error_string(a);
  return m ? std::string(m) : std::string("unbekannter Fehler");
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

// Checks one entry and points it below `basis`: its name and a hard link's target stay inside,
// and it is a folder, a file or a link.
Resultat<void, std::string> eintrag_einordnen(archive_entry* eintrag, const fs::path& basis,
                                              int basis_fd) {
  const char* roh = archive_entry_pathname(eintrag);
  if (!roh) return fehlschlag(std::string("Eintrag ohne Namen"));
  const std::string pfad = roh;  // the entry's own copy is replaced below
  if (!bleibt_innen(pfad)) return fehlschlag(pfad + ": Pfad führt aus dem Ziel");
  // A tar hard link carries no file type of its own, so it is recognised by its target.
  const char* harter_link = archive_entry_hardlink(eintrag);
  const auto typ = archive_entry_filetype(eintrag);
  // Every entry is written or the unpack fails: a runtime is made of folders, files and
  // links; devices and pipes have no business in one.
  if (!harter_link && typ != AE_IFREG && typ != AE_IFDIR && typ != AE_IFLNK) {
    return fehlschlag(pfad + ": weder Ordner noch Datei noch Link");
  }
  archive_entry_copy_pathname(eintrag, (basis / pfad).c_str());
  if (harter_link) {
    if (!bleibt_innen(harter_link)) {
      return fehlschlag(std::string(harter_link) + ": Link führt aus dem Ziel");
    }
    if (!datei_im_ziel(basis_fd, harter_link)) {
      return fehlschlag(pfad + ": Link zeigt auf keine Datei im Ziel");
    }
    archive_entry_copy_hardlink(eintrag, (basis / harter_link).c_str());
  }
  archive_entry_set_perm(eintrag, archive_entry_perm(eintrag) & 0777);
  return {};
}

// Writes the entry whose header was just read, with its data.
Resultat<void, std::string> eintrag_schreiben(archive* leser, archive* schreiber,
                                              archive_entry* eintrag) {
  // A refused entry (say, one that would be written through a link) fails the whole run.
  if (archive_write_header(schreiber, eintrag) < ARCHIVE_WARN) {
    return fehlschlag(meldung(schreiber));
  }
  for (;;) {
    const void* block = nullptr;
    std::size_t groesse = 0;
    la_int64_t versatz = 0;
    const int r = archive_read_data_block(leser, &block, &groesse, &versatz);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return fehlschlag(meldung(leser));
    if (archive_write_data_block(schreiber, block, groesse, versatz) < ARCHIVE_WARN) {
      return fehlschlag(meldung(schreiber));
    }
  }
  if (archive_write_finish_entry(schreiber) < ARCHIVE_WARN) return fehlschlag(meldung(schreiber));
  return {};
}

}  // namespace

Resultat<void, std::string> entpacken(const fs::path& archiv, const fs::path& ziel) {
  if (auto z = ziel_anlegen(ziel); !z) return z;
  auto datei = plattform::oeffnen(archiv, O_RDONLY);
  if (!datei) return fehlschlag(datei.error().message());
  auto format = format_von(archiv);
  if (!format) return fehlschlag(format.error());
  const std::string vorsatz = *format == Format::Zip ? "zip: " : "tar: ";
  const auto kaputt = [&](const std::string& m) { return fehlschlag(vorsatz + m); };
  // Entries are written under an absolute prefix free of symbolic links, so the link check
  // only ever sees links that came out of the archive.
  std::error_code ec;
  const fs::path basis = fs::canonical(ziel, ec);
  if (ec) return fehlschlag(ec.message());
  auto basis_fd = plattform::oeffnen(basis, O_RDONLY | O_DIRECTORY);
  if (!basis_fd) return fehlschlag(basis_fd.error().message());

  Leser leser;
  Schreiber schreiber;
  if (!leser.a || !schreiber.a) return kaputt("kein Speicher");
  if (auto r = lesen_beginnen(leser.a, datei->get(), *format); !r) return kaputt(r.error());
  // Permissions as recorded (no umask, no set-id bits), never the owner; no writing through
  // links and no climbing out.
  archive_write_disk_set_options(schreiber.a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  for (;;) {
    archive_entry* eintrag = nullptr;
    const int r = archive_read_next_header(leser.a, &eintrag);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return kaputt(meldung(leser.a));
    if (auto e = eintrag_einordnen(eintrag, basis, basis_fd->get()); !e) return kaputt(e.error());
    if (auto e = eintrag_schreiben(leser.a, schreiber.a, eintrag); !e) return kaputt(e.error());
  }
  if (archive_write_close(schreiber.a) < ARCHIVE_WARN) return kaputt(meldung(schreiber.a));
  return {};
}

}  // namespace vilm
