#include "plattform/abbruch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vilm::plattform {

namespace {

std::mutex& liste_m() {
  static std::mutex m;
  return m;
}
std::vector<std::shared_ptr<Abbruch>>& liste() {
  static std::vector<std::shared_ptr<Abbruch>> l;
  return l;
}
std::atomic<bool> endet{false};

void gruppe_signal(pid_t gruppe, int signal) {
  if (gruppe > 0) ::kill(-gruppe, signal);
}

// Cleanup is best effort: it may run inside a destructor, and the next one still runs.
void sicher_ausfuehren(const std::function<void()>& tun) {
  try {
    if (tun) tun();
  } catch (...) {
  }
}

}  // namespace

void Abbruch::gruppe_anmelden(pid_t gruppe) {
  std::lock_guard h(gruppe_m_);
  gruppe_ = gruppe;
  if (gesetzt()) gruppe_signal(gruppe_, SIGKILL);
}

void Abbruch::gruppe_abmelden() {
  std::lock_guard h(gruppe_m_);
  gruppe_ = 0;
}

Abbruch::Aufgabe Abbruch::anmelden(std::function<void()> tun) {
  std::lock_guard h(aufgaben_m_);
  const std::uint64_t n = naechste_++;
  aufgaben_.emplace(n, std::move(tun));
  return Aufgabe(this, n);
}

void Abbruch::erledigen(std::uint64_t nummer, bool ausfuehren) {
  std::lock_guard h(aufgaben_m_);
  auto it = aufgaben_.find(nummer);
  if (it == aufgaben_.end()) return;
  auto tun = std::move(it->second);
  aufgaben_.erase(it);
  if (ausfuehren) sicher_ausfuehren(tun);
}

void Abbruch::ausloesen() {
  std::lock_guard h(gruppe_m_);
  gesetzt_.store(true, std::memory_order_release);
  gruppe_signal(gruppe_, SIGTERM);
}

void Abbruch::toeten() {
  std::lock_guard h(gruppe_m_);
  gruppe_signal(gruppe_, SIGKILL);
}

Abbruch::Arbeit Abbruch::arbeit_beginnen() {
  std::lock_guard h(arbeit_m_);
  if (gesetzt()) return Arbeit();
  ++arbeiten_;
  return Arbeit(this);
}

void Abbruch::Arbeit::beenden() {
  Abbruch* a = std::exchange(a_, nullptr);
  if (!a) return;
  {
    std::lock_guard h(a->arbeit_m_);
    --a->arbeiten_;
  }
  a->arbeit_cv_.notify_all();
}

void Abbruch::aufraeumen() {
  {
    // gesetzt() holds by now, so no new Arbeit begins while we wait.
    std::unique_lock h(arbeit_m_);
    arbeit_cv_.wait_for(h, ARBEIT_FRIST, [this] { return arbeiten_ == 0; });
  }
  std::lock_guard h(aufgaben_m_);
  while (!aufgaben_.empty()) {
    auto letzte = std::prev(aufgaben_.end());
    auto tun = std::move(letzte->second);
    aufgaben_.erase(letzte);
    sicher_ausfuehren(tun);
  }
}

void Abbruch::lauf_beendet() {
  {
    std::lock_guard h(ende_m_);
    beendet_ = true;
  }
  ende_cv_.notify_all();
}

bool Abbruch::warten_bis(std::chrono::steady_clock::time_point bis) {
  std::unique_lock h(ende_m_);
  return ende_cv_.wait_until(h, bis, [this] { return beendet_; });
}

Abbruch::Aufgabe& Abbruch::Aufgabe::operator=(Aufgabe&& o) noexcept {
  if (this != &o) {
    erledigen();
    a_ = o.a_;
    nummer_ = o.nummer_;
    o.a_ = nullptr;
  }
  return *this;
}

void Abbruch::Aufgabe::erledigen() {
  abgeben(true);
}

void Abbruch::Aufgabe::verwerfen() {
  abgeben(false);
}

void Abbruch::Aufgabe::abgeben(bool ausfuehren) {
  if (!a_) return;
  Abbruch* a = std::exchange(a_, nullptr);
  a->erledigen(nummer_, ausfuehren);
}

LaufAnmeldung::LaufAnmeldung() : abbruch_(std::make_shared<Abbruch>()) {
  std::lock_guard h(liste_m());
  liste().push_back(abbruch_);
  // A run that begins while the program ends stops at its first look.
  if (endet.load(std::memory_order_acquire)) abbruch_->ausloesen();
}

LaufAnmeldung::~LaufAnmeldung() {
  abbruch_->lauf_beendet();
  std::lock_guard h(liste_m());
  auto& l = liste();
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (*it == abbruch_) {
      l.erase(it);
      break;
    }
  }
}

bool laeufe_abbrechen(std::chrono::milliseconds frist) {
  const auto start = std::chrono::steady_clock::now();
  const auto ende = start + frist;
  std::vector<std::shared_ptr<Abbruch>> laeufe;
  {
    std::lock_guard h(liste_m());
    endet.store(true, std::memory_order_release);
    laeufe = liste();
  }
  for (auto& a : laeufe) a->ausloesen();
  // A child that ignores SIGTERM gets SIGKILL; downloads stop at their next progress call.
  const auto term_ende = std::min(ende, start + TERM_FRIST);
  for (auto& a : laeufe) {
    if (!a->warten_bis(term_ende)) a->toeten();
  }
  bool alle = true;
  for (auto& a : laeufe) {
    if (!a->warten_bis(ende)) {
      alle = false;
      a->aufraeumen();
    }
  }
  return alle;
}

bool programm_endet() {
  return endet.load(std::memory_order_acquire);
}

namespace {

std::mutex& grund_m() {
  static std::mutex m;
  return m;
}
std::string& grund() {
  static std::string g;
  return g;
}

// Held while an Abschluss runs, so that its owner cannot go away meanwhile.
std::mutex& abschluss_m() {
  static std::mutex m;
  return m;
}
std::uint64_t naechster_abschluss = 1;
std::map<std::uint64_t, std::function<void(std::string_view)>>& abschluesse() {
  static std::map<std::uint64_t, std::function<void(std::string_view)>> a;
  return a;
}

}  // namespace

std::string ende_grund() {
  std::lock_guard h(grund_m());
  return grund();
}

Abschluss::Abschluss(std::function<void(std::string_view)> tun) {
  std::lock_guard h(abschluss_m());
  nummer_ = naechster_abschluss++;
  abschluesse().emplace(nummer_, std::move(tun));
}

Abschluss::~Abschluss() {
  std::lock_guard h(abschluss_m());
  abschluesse().erase(nummer_);
}

void ende_einleiten(std::string_view g) {
  // A second caller (a signal while the window closes) waits until the first is through.
  static std::mutex einleiten_m;
  std::lock_guard einer(einleiten_m);
  std::string text;
  bool zuerst = false;
  {
    std::lock_guard h(grund_m());
    zuerst = grund().empty();
    if (zuerst) grund() = g.empty() ? std::string("Programm beendet") : std::string(g);
    text = grund();
  }
  // The runs are aborted once; a second call only finishes what registered since.
  if (zuerst) laeufe_abbrechen();
  std::lock_guard h(abschluss_m());
  auto& a = abschluesse();
  while (!a.empty()) {
    auto tun = std::move(a.begin()->second);
    a.erase(a.begin());
    try {
      if (tun) tun(text);
    } catch (...) {
    }
  }
}

void sofort_beenden(int code, std::string_view grund) {
  ende_einleiten(grund);
  std::fflush(nullptr);
  std::_Exit(code);
}

namespace {

// The handler only passes the signal on; everything else happens on the wache's thread.
std::atomic<int> wecker_fd{-1};

extern "C" void signal_weitergeben(int signal) {
  const int gesichert = errno;
  const char c = static_cast<char>(signal);
  const int fd = wecker_fd.load(std::memory_order_relaxed);
  if (fd >= 0) (void)!::write(fd, &c, 1);
  errno = gesichert;
}

}  // namespace

SignalWache::SignalWache(std::function<void(int)> tun) : tun_(std::move(tun)) {
  int rohr[2];
  if (::pipe(rohr) != 0) return;
  ::fcntl(rohr[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(rohr[1], F_SETFD, FD_CLOEXEC);
  lesen_ = rohr[0];
  schreiben_ = rohr[1];
  wecker_fd.store(schreiben_, std::memory_order_relaxed);
  try {
    faden_ = std::thread([this] {
      for (;;) {
        char c = 0;
        const ssize_t n = ::read(lesen_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || fertig_.load(std::memory_order_acquire)) return;
        tun_(static_cast<unsigned char>(c));
      }
    });
  } catch (...) {
    ::close(lesen_);
    ::close(schreiben_);
    wecker_fd.store(-1);
    return;
  }
  // A handler, not a blocked mask: libraries may have started threads before us, and the
  // kernel hands a process signal to any thread that does not block it.
  struct sigaction neu {};
  neu.sa_handler = signal_weitergeben;
  sigemptyset(&neu.sa_mask);
  neu.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &neu, &alt_hup_);
  ::sigaction(SIGINT, &neu, &alt_int_);
  ::sigaction(SIGTERM, &neu, &alt_term_);
  aktiv_ = true;
}

SignalWache::~SignalWache() {
  if (!aktiv_) return;
  ::sigaction(SIGHUP, &alt_hup_, nullptr);
  ::sigaction(SIGINT, &alt_int_, nullptr);
  ::sigaction(SIGTERM, &alt_term_, nullptr);
  fertig_.store(true, std::memory_order_release);
  const char c = 0;
  (void)!::write(schreiben_, &c, 1);
  faden_.join();
  wecker_fd.store(-1);
  ::close(lesen_);
  ::close(schreiben_);
}

void SignalWache::ausloesen(int signal) {
  if (!aktiv_) return;
  const char c = static_cast<char>(signal);
  (void)!::write(schreiben_, &c, 1);
}

namespace {
extern "C" void nichts_tun(int) {}
}  // namespace

void signale_zuruecksetzen() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int s : {SIGCHLD, SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::sigaction(s, &standard, nullptr);
  sigset_t keine;
  sigemptyset(&keine);
  ::sigprocmask(SIG_SETMASK, &keine, nullptr);
}

void sigpipe_abfangen() {
  struct sigaction neu {};
  neu.sa_handler = nichts_tun;
  sigemptyset(&neu.sa_mask);
  neu.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &neu, nullptr);
}

}  // namespace vilm::plattform
