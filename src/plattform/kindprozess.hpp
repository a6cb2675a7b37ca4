// Child processes (POSIX: Linux and macOS alike): the one way this program starts another.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grundlage/fehler.hpp"
#include "plattform/fd.hpp"

namespace vilm::plattform {

// How a child lives beside us.
enum class Kindart {
  // Ours for its whole life: output and errors on pipes, standard input reading nothing, a
  // process group of its own (its pid is the group id), no descriptor but 0, 1 and 2; on Linux
  // it gets SIGKILL when the thread that started it ends.
  gebunden,
  // A short command that is waited for: our standard streams, our process group.
  mitlaufend,
  // Never ours to wait for: in a session of its own, its parent gone at once (the launcher).
  abgeloest,
};

struct Kindprozess {
  pid_t pid = -1;  // -1 for an abgeloest child
  Fd ausgabe;      // the child's standard output (gebunden only)
  Fd fehlerausgabe;  // the child's standard error (gebunden only)
};

struct KindEnde {
  bool normal = false;  // ended by exit(), not by a signal
  int code = 0;         // exit code when normal, else the signal number
};

// Starts programm (a path, no search) with argumente (argv[0] is programm itself) in
// arbeitsordner (empty: ours), the environment inherited, closing every descriptor but its
// standard streams. Errors from chdir or exec in the child are reported here, not as an exit
// status; a failure names `programm` (or /dev/null, when that cannot be opened).
// A gebunden child waits before exec until `vor_exec`, given, has run in the parent with its pid
// (the group exists then): what must be on record before the program runs can be.
Resultat<Kindprozess, SystemFehler> kind_starten(const std::filesystem::path& programm,
                                                 const std::vector<std::string>& argumente,
                                                 const std::filesystem::path& arbeitsordner,
                                                 Kindart art = Kindart::gebunden,
                                                 const std::function<void(pid_t)>& vor_exec = {});

// Waits for the child. A failure names no place: the caller knows the program (bei()).
Resultat<KindEnde, SystemFehler> kind_warten(pid_t pid);

// In the child between fork and exec, async-signal-safe calls only (one implementation per
// system):
// closes every descriptor from 3 up except `behalten` (numbers below `grenze`, where the system
// has no call for all); false with errno set when that fails.
bool deskriptoren_schliessen(int behalten, int grenze);
// On Linux ties the child's life to the forking thread; `eltern` is the parent's pid, read
// before fork. False with errno set when that fails.
bool an_eltern_binden(pid_t eltern);

}  // namespace vilm::plattform
