// Linux: a child that holds only its standard streams and dies with the thread that forked it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "plattform/kindprozess.hpp"
#include "plattform/plattform.hpp"

namespace vilm::plattform {

namespace {

// close_range(2) where the kernel has it, one by one otherwise.
bool bereich_schliessen(unsigned erste, unsigned letzte, int grenze) {
  if (erste > letzte) return true;
  if (::close_range(erste, letzte, 0) == 0) return true;
  if (errno != ENOSYS && errno != EINVAL) return false;
  for (unsigned fd = erste; fd <= letzte && fd < static_cast<unsigned>(grenze); ++fd) ::close(fd);
  return true;
}

}  // namespace

bool deskriptoren_schliessen(int behalten, int grenze) {
  const unsigned b = static_cast<unsigned>(behalten);
  if (behalten < 3) return bereich_schliessen(3, ~0U, grenze);
  return bereich_schliessen(3, b - 1, grenze) && bereich_schliessen(b + 1, ~0U, grenze);
}

bool an_eltern_binden(pid_t eltern) {
  // Even a SIGKILL of ours takes the child down. The signal follows the forking thread, which
  // waits for the child; a parent gone already shows as another parent pid.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  if (::getppid() != eltern) ::_exit(127);
  return true;
}

bool ausfuehren_erlaubt(const fs::path& ordner) {
  struct statvfs s {};
  if (::statvfs(ordner.c_str(), &s) != 0) return true;  // unknown: the start will tell
  return (s.f_flag & ST_NOEXEC) == 0;
}

}  // namespace vilm::plattform
