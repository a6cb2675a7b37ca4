// macOS: a child that holds only its standard streams. There is no call that closes a range,
// so every number below the descriptor limit is closed one by one.
#include <sys/param.h>  // before <sys/mount.h>, as statfs(2) asks

#include <sys/mount.h>
#include <unistd.h>

#include "plattform/kindprozess.hpp"
#include "plattform/plattform.hpp"

namespace vilm::plattform {

bool deskriptoren_schliessen(int behalten, int grenze) {
  for (int fd = 3; fd < grenze; ++fd) {
    if (fd != behalten) ::close(fd);
  }
  return true;
}

// macOS has no signal for the death of the parent.
bool an_eltern_binden(pid_t) {
  return true;
}

bool ausfuehren_erlaubt(const fs::path& ordner) {
  struct statfs s {};
  if (::statfs(ordner.c_str(), &s) != 0) return true;  // unknown: the start will tell
  return (s.f_flags & MNT_NOEXEC) == 0;
}

}  // namespace vilm::plattform
