// Real processes: the launcher check over /proc, opening the launcher, and the removal's refusal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "ablauf/entfernen.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"
#include "plattform/ersatz_launcher.hpp"
#include "plattform/plattform.hpp"

namespace vilm {
namespace {

using test::Kind;
using test::kopieren_ausfuehrbar;
using test::schreiben;
using test::TempOrdner;
using test::Umgebung;

std::string laeufer_liste() {
  std::ostringstream s;
  for (const auto& p : plattform::prozesse())
    if (plattform::ist_launcher(plattform::DIESES_SYSTEM, p)) {
      s << p.pid;
      for (const auto& n : p.namen) s << " [" << n << "]";
      s << "\n";
    }
  return s.str();
}

std::optional<plattform::Prozess> im_schnappschuss(pid_t pid) {
  for (auto& p : plattform::prozesse())
    if (p.pid == pid) return p;
  return std::nullopt;
}

TEST(LauncherProzess, SnapshotFindsStandInsByEveryRule) {
  const fs::path sleep_programm = fs::canonical("/bin/sleep");
  struct Fall {
    const char* name;
    fs::path (*aufbau)(const fs::path& t, const fs::path& sleep);
    bool erwartet;
  };
  const Fall faelle[] = {
      {"copy named minecraft-launcher (comm is cut)",
       [](const fs::path& t, const fs::path& s) {
         kopieren_ausfuehrbar(s, t / "bin/minecraft-launcher");
         return t / "bin/minecraft-launcher";
       },
       true},
      {"link named minecraft-launcher (argv[0])",
       [](const fs::path& t, const fs::path& s) {
         fs::create_directories(t / "link");
         fs::create_symlink(s, t / "link/minecraft-launcher");
         return t / "link/minecraft-launcher";
       },
       true},
      {"copy named Minecraft Launcher",
       [](const fs::path& t, const fs::path& s) {
         kopieren_ausfuehrbar(s, t / "bin/Minecraft Launcher");
         return t / "bin/Minecraft Launcher";
       },
       true},
      {"helper inside the launcher's folder",
       [](const fs::path& t, const fs::path& s) {
         kopieren_ausfuehrbar(s, t / "opt/minecraft-launcher/helfer");
         return t / "opt/minecraft-launcher/helfer";
       },
       true},
      {"name that only begins like the launcher's",
       [](const fs::path& t, const fs::path& s) {
         kopieren_ausfuehrbar(s, t / "bin/minecraft-launcher-alt");
         return t / "bin/minecraft-launcher-alt";
       },
       false},
  };
  ASSERT_EQ(laeufer_liste(), "") << "a launcher-like process runs already";
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    TempOrdner t;
    const fs::path programm = f.aufbau(t.pfad(), sleep_programm);
    Kind kind(programm);
    ASSERT_GT(kind.pid(), 0);
    auto p = im_schnappschuss(kind.pid());
    ASSERT_TRUE(p);
    EXPECT_EQ(plattform::ist_launcher(plattform::System::Linux, *p), f.erwartet);
    EXPECT_EQ(launcher_laeuft_pruefen(), f.erwartet) << laeufer_liste();
    kind.beenden();
    EXPECT_FALSE(launcher_laeuft_pruefen()) << laeufer_liste();
  }
}

TEST(LauncherProzess, CommAloneIsCutAtFifteenBytes) {
  TempOrdner t;
  kopieren_ausfuehrbar(fs::canonical("/bin/sleep"), t / "minecraft-launcher");
  Kind kind(t / "minecraft-launcher");
  ASSERT_GT(kind.pid(), 0);
  auto p = im_schnappschuss(kind.pid());
  ASSERT_TRUE(p);
  ASSERT_FALSE(p->namen.empty());
  EXPECT_EQ(p->namen.front(), "minecraft-launc");
  EXPECT_EQ(p->programm, t / "minecraft-launcher");
}

TEST(LauncherProzess, RemovalRefusedWhileTheLauncherRuns) {
  TempOrdner t;
  kopieren_ausfuehrbar(fs::canonical("/bin/sleep"), t / "bin/minecraft-launcher");
  const fs::path m = t / "mc";
  fs::create_directories(m / "vilm-tronk/mods");
  const std::string inhalt = R"({"profiles":{"vilm-tronk":{}}})";
  schreiben(m / "launcher_profiles.json", inhalt);
  {
    Kind kind(t / "bin/minecraft-launcher");
    ASSERT_GT(kind.pid(), 0);
    auto r = entfernen(m, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::launcher_offen());
    EXPECT_EQ(test::lesen(m / "launcher_profiles.json"), inhalt);
    EXPECT_TRUE(fs::exists(m / "vilm-tronk/mods"));
    EXPECT_FALSE(fs::exists(m / "launcher_profiles.json.vor-vilm-tronk"));
    // Working on a copy of the folder skips the check.
    ASSERT_TRUE(entfernen(m, false));
    EXPECT_FALSE(fs::exists(m / "vilm-tronk"));
  }
  EXPECT_TRUE(entfernen(m, true));
}

// Fake gtk-launch and minecraft-launcher on a PATH of their own.
class LauncherOeffnen : public testing::Test {
 public:
  TempOrdner t;
  fs::path bin = t / "bin";
  Umgebung ordner{"VILM_TRONK_MC_ORDNER", t.pfad().string()};
  Umgebung pfad{"PATH", bin.string()};

  void SetUp() override { fs::create_directories(bin); }

  void skript(const char* name, const std::string& rumpf, bool ausfuehrbar = true) {
    schreiben(bin / name, "#!/bin/sh\n" + rumpf);
    fs::permissions(bin / name, ausfuehrbar ? fs::perms::owner_all
                                            : fs::perms::owner_read | fs::perms::owner_write);
  }
  void gtk_launch(int code) {
    skript("gtk-launch", "echo \"$@\" > '" + (t / "gtk-args").string() + "'\nexit " +
                             std::to_string(code) + "\n");
  }
  void launcher() {
    // Announces its pid, then stays until killed.
    skript("minecraft-launcher", "echo $$ > '" + (t / "pid.tmp").string() + "'\n/bin/mv '" +
                                     (t / "pid.tmp").string() + "' '" + (t / "pid").string() +
                                     "'\nexec /bin/sleep 1000\n");
  }
  // The detached launcher's pid once it has announced itself (bounded wait, not a timing check).
  pid_t launcher_pid() {
    for (int i = 0; i < 1000 && !fs::exists(t / "pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::atoi(test::lesen(t / "pid").c_str()));
  }
};

TEST_F(LauncherOeffnen, DesktopEntryFirst) {
  gtk_launch(0);
  launcher();
  ASSERT_TRUE(launcher_oeffnen());
  EXPECT_EQ(test::lesen(t / "gtk-args"), "minecraft-launcher\n");
  EXPECT_FALSE(fs::exists(t / "pid"));
}

TEST_F(LauncherOeffnen, ExecutableStartedDetachedWhenTheDesktopEntryFails) {
  for (bool gtk_da : {true, false}) {
    SCOPED_TRACE(gtk_da ? "gtk-launch fails" : "no gtk-launch");
    fs::remove(t / "pid");
    fs::remove(bin / "gtk-launch");
    if (gtk_da) gtk_launch(1);
    launcher();
    ASSERT_TRUE(launcher_oeffnen());
    const pid_t pid = launcher_pid();
    ASSERT_GT(pid, 0);
    // Still running after we returned, in a session of its own and not our child.
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_NE(::getsid(pid), ::getsid(0));
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ::kill(pid, SIGKILL);
  }
}

TEST_F(LauncherOeffnen, BothWaysFailing) {
  struct Fall {
    const char* name;
    void (*aufbau)(LauncherOeffnen& f);
  };
  const Fall faelle[] = {
      {"nothing installed", [](LauncherOeffnen&) {}},
      {"gtk-launch fails, no executable", [](LauncherOeffnen& f) { f.gtk_launch(4); }},
      {"gtk-launch killed", [](LauncherOeffnen& f) { f.skript("gtk-launch", "kill -9 $$\n"); }},
      {"executable without x bit",
       [](LauncherOeffnen& f) { f.skript("minecraft-launcher", "exit 0\n", false); }},
      {"executable is a directory",
       [](LauncherOeffnen& f) { fs::create_directory(f.bin / "minecraft-launcher"); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(bin);
    fs::create_directories(bin);
    f.aufbau(*this);
    auto r = launcher_oeffnen();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::launcher_ging_nicht_auf());
  }
}

}  // namespace
}  // namespace vilm
