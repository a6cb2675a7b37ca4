// Ending a run from outside: when the program is closed mid-run, the run's child process group
// is ended, its cleanup (profiles back, temporary folder gone) happens once, and the program
// leaves within a fixed time, never waiting for a download.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vilm::plattform {

// One per run. The run looks at gesetzt() between pieces of work and registers what must be
// undone however it ends; the closing side triggers it.
class Abbruch {
 public:
  class Aufgabe;
  class Arbeit;

  Abbruch() = default;
  Abbruch(const Abbruch&) = delete;
  Abbruch& operator=(const Abbruch&) = delete;

  bool gesetzt() const noexcept { return gesetzt_.load(std::memory_order_acquire); }

  // The run's child leads this process group. When the run is aborted already, the group gets
  // SIGKILL at once: nothing may start after the closing side looked.
  void gruppe_anmelden(pid_t gruppe);
  // The child has been waited for.
  void gruppe_abmelden();

  // Cleanup that must happen however the run ends. It runs at most once: when the returned
  // Aufgabe is done or destroyed (on the run's thread), or from abbrechen() when the run does
  // not end in time. The last registered runs first.
  [[nodiscard]] Aufgabe anmelden(std::function<void()> tun);

  // Work on a thread of its own that writes into the run's folder. While one is held, the
  // closing side's cleanup waits for it (up to ARBEIT_FRIST), so that no folder is removed
  // under a writer. None begins once the run is aborted: the returned Arbeit is then empty.
  [[nodiscard]] Arbeit arbeit_beginnen();

  // ---- the closing side ----

  // Sets the flag and sends SIGTERM to the child's group.
  void ausloesen();
  // SIGKILL to the child's group, if one is registered.
  void toeten();
  // Waits for the run's Arbeit to end, up to ARBEIT_FRIST, then runs every cleanup not done
  // yet.
  void aufraeumen();
  // The run has ended and left its frame: nothing of it runs any more.
  void lauf_beendet();
  // Waits until lauf_beendet() or the deadline; true when the run has ended.
  bool warten_bis(std::chrono::steady_clock::time_point bis);

 private:
  friend class Aufgabe;
  void erledigen(std::uint64_t nummer, bool ausfuehren);

  std::atomic<bool> gesetzt_{false};

  std::mutex gruppe_m_;
  pid_t gruppe_ = 0;

  // Held while a cleanup runs, so that the closing side never ends the process halfway.
  std::mutex aufgaben_m_;
  std::uint64_t naechste_ = 1;
  std::map<std::uint64_t, std::function<void()>> aufgaben_;

  std::mutex ende_m_;
  std::condition_variable ende_cv_;
  bool beendet_ = false;

  std::mutex arbeit_m_;
  std::condition_variable arbeit_cv_;
  int arbeiten_ = 0;
};

class Abbruch::Arbeit {
 public:
  Arbeit() = default;
  Arbeit(Arbeit&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
  Arbeit& operator=(Arbeit&& o) noexcept {
    if (this != &o) {
      beenden();
      a_ = std::exchange(o.a_, nullptr);
    }
    return *this;
  }
  Arbeit(const Arbeit&) = delete;
  Arbeit& operator=(const Arbeit&) = delete;
  ~Arbeit() { beenden(); }

  // False when the run was aborted before the work could begin.
  explicit operator bool() const { return a_ != nullptr; }
  void beenden();

 private:
  friend class Abbruch;
  explicit Arbeit(Abbruch* a) : a_(a) {}
  Abbruch* a_ = nullptr;
};

class Abbruch::Aufgabe {
 public:
  Aufgabe() = default;
  Aufgabe(Aufgabe&& o) noexcept : a_(o.a_), nummer_(o.nummer_) { o.a_ = nullptr; }
  Aufgabe& operator=(Aufgabe&& o) noexcept;
  Aufgabe(const Aufgabe&) = delete;
  Aufgabe& operator=(const Aufgabe&) = delete;
  ~Aufgabe() { erledigen(); }

  // Runs the cleanup now unless it has run already; waits while the closing side runs it.
  void erledigen();
  // Drops it without running it.
  void verwerfen();

 private:
  friend class Abbruch;
  Aufgabe(Abbruch* a, std::uint64_t n) : a_(a), nummer_(n) {}
  void abgeben(bool ausfuehren);
  Abbruch* a_ = nullptr;
  std::uint64_t nummer_ = 0;
};

// A run in progress, reachable by the closing side. Registered for the life of the value.
class LaufAnmeldung {
 public:
  LaufAnmeldung();
  ~LaufAnmeldung();  // marks the run ended and takes it out of the list
  LaufAnmeldung(const LaufAnmeldung&) = delete;
  LaufAnmeldung& operator=(const LaufAnmeldung&) = delete;

  Abbruch& abbruch() { return *abbruch_; }

 private:
  std::shared_ptr<Abbruch> abbruch_;
};

// The time from the request to close until the process is gone, whatever the runs do.
inline constexpr std::chrono::milliseconds ENDE_FRIST{2000};
// How long a child gets after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds TERM_FRIST{800};
// How long a cleanup from the closing side waits for a writing Arbeit that has not seen the
// abort (a write stuck in the system); ENDE_FRIST may be exceeded by this much.
inline constexpr std::chrono::milliseconds ARBEIT_FRIST{500};

// Aborts every registered run: SIGTERM to their children, SIGKILL after TERM_FRIST, waits for
// the runs to end; whatever has not ended by the deadline gets its cleanup done from here, once
// its Arbeit has stopped writing (at most ARBEIT_FRIST later).
// Returns true when every run ended by itself. Called from a normal thread, never a handler.
bool laeufe_abbrechen(std::chrono::milliseconds frist = ENDE_FRIST);

// True once laeufe_abbrechen() was called: the program is ending.
bool programm_endet();

// "SIGHUP", "SIGINT", "SIGTERM", "SIGPIPE"; else "Signal <n>". Inline, so that the window
// module, which links nothing of the program, can name the signal too.
inline std::string signal_name(int signal) {
  switch (signal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "Signal " + std::to_string(signal);
  }
}

// Why the program ends while a run may be in progress ("Fenster geschlossen", "Signal SIGTERM");
// empty until ende_einleiten() was called.
std::string ende_grund();

// Work that must happen when the program ends mid-run, after the runs were aborted: the run's
// log gets its last lines. Registered for the life of the value; the destructor waits while it
// runs. Each runs at most once.
class Abschluss {
 public:
  explicit Abschluss(std::function<void(std::string_view grund)> tun);
  ~Abschluss();
  Abschluss(const Abschluss&) = delete;
  Abschluss& operator=(const Abschluss&) = delete;

 private:
  std::uint64_t nummer_ = 0;
};

// The program ends for `grund` (the first reason given counts): aborts every run as
// laeufe_abbrechen() does, then runs every Abschluss. Called from a normal thread.
void ende_einleiten(std::string_view grund);

// ende_einleiten(grund), flushes the standard streams and ends the process with code at once
// (threads of an aborted run must not meet the static destructors).
[[noreturn]] void sofort_beenden(int code, std::string_view grund);

// While it lives, SIGHUP, SIGINT and SIGTERM make a thread of its own call `tun` with the
// signal (never the signal handler itself). One at a time.
class SignalWache {
 public:
  explicit SignalWache(std::function<void(int signal)> tun);
  ~SignalWache();
  SignalWache(const SignalWache&) = delete;
  SignalWache& operator=(const SignalWache&) = delete;

  // The same as if `signal` had arrived; any thread, also from within the run.
  void ausloesen(int signal);

 private:
  std::atomic<bool> fertig_{false};
  std::function<void(int)> tun_;
  bool aktiv_ = false;
  int lesen_ = -1;
  int schreiben_ = -1;
  struct sigaction alt_hup_ {};
  struct sigaction alt_int_ {};
  struct sigaction alt_term_ {};
  std::thread faden_;
};

// What a parent may have left us: ignored or caught signals survive exec, and so does a blocked
// mask. Waiting for a child needs SIGCHLD at its default, ending a run needs SIGHUP, SIGINT and
// SIGTERM delivered; all of them go back to the default and no signal stays blocked. Before any
// thread is started.
void signale_zuruecksetzen();

// A closed standard output or pipe is a write error (EPIPE), never the end of the process. The
// handler does nothing, so children get the default again with exec (an ignored signal would
// stay ignored in them).
void sigpipe_abfangen();

}  // namespace vilm::plattform
