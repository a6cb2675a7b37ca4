// macOS: libproc for the process snapshot and sysctl for the memory; the home folder and
// starting programs are the shared POSIX code.
#include <fcntl.h>
#include <libproc.h>
#include <signal.h>
#include <sys/proc.h>
#include <sys/proc_info.h>
#include <sys/sysctl.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "plattform/plattform.hpp"

namespace vilm::plattform {

namespace {

void name_dazu(std::vector<std::string>& namen, std::string n) {
  if (n.empty()) return;
  for (const auto& da : namen)
    if (da == n) return;
  namen.push_back(std::move(n));
}

// All pids at this moment. The count asked first is only a hint, so the list is taken again
// with more room as long as it fills the buffer completely.
std::vector<pid_t> alle_pids() {
  int anzahl = ::proc_listallpids(nullptr, 0);
  if (anzahl <= 0) return {};
  std::vector<pid_t> pids(static_cast<std::size_t>(anzahl) + 64);
  for (int versuch = 0; versuch < 8; ++versuch) {
    const int platz = static_cast<int>(pids.size() * sizeof(pid_t));
    const int n = ::proc_listallpids(pids.data(), platz);
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < pids.size()) {
      pids.resize(static_cast<std::size_t>(n));
      return pids;
    }
    pids.resize(pids.size() * 2);
  }
  return pids;
}

}  // namespace

std::vector<Prozess> prozesse() {
  std::vector<Prozess> liste;
  for (const pid_t pid : alle_pids()) {
    if (pid <= 0) continue;
    Prozess p;
    p.pid = pid;
    // proc_name gives the long name (up to 32 bytes) and falls back to the 16-byte command name.
    char name[256] = {};
    if (::proc_name(pid, name, sizeof name) > 0) name_dazu(p.namen, name);
    char pfad[PROC_PIDPATHINFO_MAXSIZE] = {};
    if (::proc_pidpath(pid, pfad, sizeof pfad) > 0) {
      const std::string programm(pfad, ::strnlen(pfad, sizeof pfad));
      name_dazu(p.namen, dateiname_von(programm));
      p.programm = fs::path(programm);
    }
    // Gone between listing and reading, or not ours to look at: nothing to report about it.
    if (p.namen.empty() && !p.programm) continue;
    liste.push_back(std::move(p));
  }
  return liste;
}

namespace {

struct Kennung {
  long gruppe = 0;
  std::uint64_t start_s = 0, start_us = 0;
  bool zombie = false;
};

std::optional<Kennung> kennung(pid_t pid) {
  proc_bsdinfo info{};
  if (::proc_pidinfo(pid, PROC_PIDTBSDINFO, 0, &info, sizeof info) != sizeof info)
    return std::nullopt;
  return Kennung{static_cast<long>(info.pbi_pgid), info.pbi_start_tvsec, info.pbi_start_tvusec,
                 info.pbi_status == SZOMB};
}

}  // namespace

std::size_t prozesse_im_ordner_beenden(const fs::path& ordner, std::optional<long> gruppe) {
  std::error_code ec;
  const fs::path echt = fs::canonical(ordner, ec);
  if (ec) return 0;
  std::vector<pid_t> beendet;
  for (const pid_t pid : alle_pids()) {
    if (pid <= 0 || pid == ::getpid()) continue;
    const auto vorher = kennung(pid);
    if (!vorher || vorher->zombie || (gruppe && vorher->gruppe != *gruppe)) continue;
    proc_vnodepathinfo wege{};
    if (::proc_pidinfo(pid, PROC_PIDVNODEPATHINFO, 0, &wege, sizeof wege) != sizeof wege) continue;
    const std::string wo(wege.pvi_cdir.vip_path,
                         ::strnlen(wege.pvi_cdir.vip_path, sizeof wege.pvi_cdir.vip_path));
    if (!liegt_in(fs::path(wo), echt)) continue;
    // The same process still (started at the same moment): no pidfd here to hold it by.
    const auto nachher = kennung(pid);
    if (!nachher || nachher->start_s != vorher->start_s || nachher->start_us != vorher->start_us)
      continue;
    if (::kill(pid, SIGKILL) == 0) beendet.push_back(pid);
  }
  for (const pid_t pid : beendet) {
    for (int i = 0; i < 1000; ++i) {
      const auto k = kennung(pid);
      if (!k || k->zombie) break;
      ::usleep(10000);
    }
  }
  return beendet.size();
}

std::uint64_t physischer_speicher() {
  std::uint64_t bytes = 0;
  std::size_t laenge = sizeof bytes;
  if (::sysctlbyname("hw.memsize", &bytes, &laenge, nullptr, 0) != 0 || laenge != sizeof bytes)
    return 0;
  return bytes;
}

std::string system_beschreibung() {
  std::string text = "macOS";
  char version[64] = {};
  std::size_t laenge = sizeof version;
  if (::sysctlbyname("kern.osproductversion", version, &laenge, nullptr, 0) == 0)
    text += " " + std::string(version, ::strnlen(version, sizeof version));
  utsname u{};
  if (::uname(&u) == 0) text += std::string(" (") + u.sysname + " " + u.release + ") " + u.machine;
  return text;
}

}  // namespace vilm::plattform
