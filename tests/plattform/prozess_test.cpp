// Real processes: the launcher check over /proc, opening the launcher, and the removal's refusal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "ablauf/entfernen.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"
#include "launcher/regeln.hpp"
#include "plattform/ersatz_launcher.hpp"
#include "plattform/kindprozess.hpp"
#include "plattform/plattform.hpp"

namespace vilm {
namespace {

using test::Kind;
using test::kopieren_ausfuehrbar;
using test::schreiben;
using test::Testordner;
using test::Umgebung;

std::string laeufer_liste() {
  std::ostringstream s;
  for (const auto& p : plattform::prozesse())
    if (ist_launcher(plattform::DIESES_SYSTEM, p)) {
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
    Testordner t;
    const fs::path programm = f.aufbau(t.pfad(), sleep_programm);
    Kind kind(programm);
    ASSERT_GT(kind.pid(), 0);
    auto p = im_schnappschuss(kind.pid());
    ASSERT_TRUE(p);
    EXPECT_EQ(ist_launcher(plattform::System::Linux, *p), f.erwartet);
    EXPECT_EQ(launcher_laeuft_pruefen(), f.erwartet) << laeufer_liste();
    kind.beenden();
    EXPECT_FALSE(launcher_laeuft_pruefen()) << laeufer_liste();
  }
}

// Flathub's launcher runs in bwrap's namespaces: the host sees it under its sandbox path
// /app/extra/minecraft-launcher/minecraft-launcher, which does not exist outside. Its wrapper
// script and the game's Java in the same sandbox are not the launcher.
TEST(LauncherProzess, FlathubLauncherInItsSandbox) {
  if (!test::Sandkasten::bwrap_pfad()) GTEST_SKIP() << "no bwrap to build a sandbox with";
  const fs::path sleep_programm = fs::canonical("/bin/sleep");
  Testordner t;
  const fs::path app = t / "app";
  const fs::path heim = t / "heim";
  const fs::path spiel_java =
      heim / ".var/app/com.mojang.Minecraft/.minecraft/runtime/java-runtime-delta/bin/java";
  kopieren_ausfuehrbar(sleep_programm, app / "extra/minecraft-launcher/minecraft-launcher");
  kopieren_ausfuehrbar(sleep_programm, app / "bin/minecraft");
  kopieren_ausfuehrbar(sleep_programm, spiel_java);
  struct Fall {
    std::string programm;
    bool erwartet;
  };
  const Fall faelle[] = {
      {"/app/extra/minecraft-launcher/minecraft-launcher", true},
      {"/app/bin/minecraft", false},
      {spiel_java.string(), false},
  };
  ASSERT_EQ(laeufer_liste(), "") << "a launcher-like process runs already";
  ASSERT_FALSE(fs::exists("/app/extra/minecraft-launcher"));
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.programm);
    test::Sandkasten sandkasten(app, heim, f.programm);
    if (sandkasten.programm() <= 0) GTEST_SKIP() << "bwrap could not build a sandbox here";
    // Really in a mount namespace of its own.
    EXPECT_NE(fs::read_symlink("/proc/" + std::to_string(sandkasten.programm()) + "/ns/mnt"),
              fs::read_symlink("/proc/self/ns/mnt"));
    auto p = im_schnappschuss(sandkasten.programm());
    ASSERT_TRUE(p);
    EXPECT_EQ(ist_launcher(plattform::System::Linux, *p), f.erwartet);
    EXPECT_EQ(launcher_laeuft_pruefen(), f.erwartet) << laeufer_liste();
    sandkasten.beenden();
    EXPECT_FALSE(launcher_laeuft_pruefen()) << laeufer_liste();
  }
}

TEST(LauncherProzess, CommAloneIsCutAtFifteenBytes) {
  Testordner t;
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
  Testordner t;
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
  Testordner t;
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

// The page's commands run on threads that end; a launcher tied to its starter would die with it.
TEST_F(LauncherOeffnen, OutlivesTheThreadThatOpenedIt) {
  launcher();
  Resultat<void> r = ok();
  std::thread([&] { r = launcher_oeffnen(); }).join();
  ASSERT_TRUE(r);
  const pid_t pid = launcher_pid();
  ASSERT_GT(pid, 0);
  // Bounded wait for a death that must not come (not a timing check: alive is the pass).
  for (int i = 0; i < 20 && ::kill(pid, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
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
    EXPECT_EQ(r.error(), fehler::launcher_ging_nicht_auf(
                             "Minecraft Launcher nicht gestartet, versucht: gtk-launch "
                             "minecraft-launcher; minecraft-launcher; gtk-launch "
                             "com.mojang.Minecraft; flatpak run com.mojang.Minecraft"));
  }
}

// No override: the launcher whose folder below HOME holds the profile file is opened, by fake
// gtk-launch, flatpak and minecraft-launcher that log every call to one file.
class LauncherOeffnenOrte : public testing::Test {
 public:
  Testordner t;
  fs::path bin = t / "bin";
  fs::path log = t / "aufrufe";
  Umgebung ordner{"VILM_TRONK_MC_ORDNER", std::nullopt};
  Umgebung heim{"HOME", t.pfad().string()};
  Umgebung pfad{"PATH", bin.string()};

  void skript(const char* name, const std::string& rumpf) {
    schreiben(bin / name, "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + log.string() +
                              "'\n" + rumpf);
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  // Announces its pid, then stays until killed, like a launcher started detached.
  std::string bleiben() const {
    const std::string tmp = (t / "pid.tmp").string();
    return "echo $$ > '" + tmp + "'\n/bin/mv '" + tmp + "' '" + (t / "pid").string() +
           "'\nexec /bin/sleep 1000\n";
  }
  pid_t gestartet() {
    for (int i = 0; i < 1000 && !fs::exists(t / "pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::atoi(test::lesen(t / "pid").c_str()));
  }
};

TEST_F(LauncherOeffnenOrte, TheLauncherOfTheChosenFolderFirst) {
  struct Fall {
    const char* name;
    bool flatpak_ordner;    // else ~/.minecraft holds the profile file
    const char* gtk_kennt;  // desktop id gtk-launch can start, "" none, nullptr no gtk-launch
    int flatpak_info;       // exit status of `flatpak info`, -1 no flatpak at all
    bool paket_programm;    // minecraft-launcher on PATH
    bool erfolg;
    bool abgetrennt;  // opened by a detached start
    const char* aufrufe;
  };
  const Fall faelle[] = {
      {"Flathub's folder: its desktop entry", true, "com.mojang.Minecraft", 0, true, true, false,
       "gtk-launch com.mojang.Minecraft\n"},
      {"Flathub's folder without gtk-launch: flatpak run", true, nullptr, 0, true, true, true,
       "flatpak info --show-ref com.mojang.Minecraft\nflatpak run com.mojang.Minecraft\n"},
      {"Flathub's folder, application gone: the package's launcher", true, "", 1, true, true, true,
       "gtk-launch com.mojang.Minecraft\nflatpak info --show-ref com.mojang.Minecraft\n"
       "gtk-launch minecraft-launcher\nminecraft-launcher \n"},
      {"package's folder: its desktop entry, though both are there", false, "minecraft-launcher", 0,
       true, true, false, "gtk-launch minecraft-launcher\n"},
      {"package's folder, only Flathub's launcher installed", false, "com.mojang.Minecraft", 0,
       false, true, false, "gtk-launch minecraft-launcher\ngtk-launch com.mojang.Minecraft\n"},
      {"nothing opens", true, "", 1, false, false, false,
       "gtk-launch com.mojang.Minecraft\nflatpak info --show-ref com.mojang.Minecraft\n"
       "gtk-launch minecraft-launcher\n"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(bin);
    fs::remove_all(t / ".minecraft");
    fs::remove_all(t / ".var");
    fs::remove(log);
    fs::remove(t / "pid");
    fs::create_directories(bin);
    const fs::path m =
        f.flatpak_ordner ? t / ".var/app/com.mojang.Minecraft/.minecraft" : t / ".minecraft";
    fs::create_directories(m);
    schreiben(m / "launcher_profiles.json", "{}");
    if (f.gtk_kennt)
      skript("gtk-launch", "[ \"$1\" = '" + std::string(f.gtk_kennt) + "' ] || exit 2\n");
    if (f.flatpak_info >= 0)
      skript("flatpak", "case \"$1\" in\n  info) exit " + std::to_string(f.flatpak_info) +
                            " ;;\n  run) " + bleiben() + ";;\nesac\nexit 99\n");
    if (f.paket_programm) skript("minecraft-launcher", bleiben());

    auto r = launcher_oeffnen();
    EXPECT_EQ(static_cast<bool>(r), f.erfolg);
    if (!r) {
      EXPECT_EQ(r.error(), fehler::launcher_ging_nicht_auf(
                               "Minecraft Launcher nicht gestartet, versucht: gtk-launch "
                               "com.mojang.Minecraft; flatpak run com.mojang.Minecraft; gtk-launch "
                               "minecraft-launcher; minecraft-launcher"));
    }
    if (f.abgetrennt) {
      const pid_t pid = gestartet();
      ASSERT_GT(pid, 0);
      EXPECT_EQ(::kill(pid, 0), 0);
      ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(test::lesen(log), f.aufrufe);
  }
}

// What a killed run left running: only processes working in its folder (or below), and in its
// group when one is named; a folder that merely begins alike is another folder.
TEST(ProzesseImOrdner, OnlyThoseWorkingThereAndInTheGroupEnd) {
  Testordner t;
  for (const char* o : {"a", "a/unter", "b", "ab"}) fs::create_directories(t / o);
  const auto starten = [&](const char* ordner) {
    auto k = plattform::kind_starten("/bin/sleep", {"600"}, t / ordner);
    EXPECT_TRUE(k);
    return k ? k->pid : -1;
  };
  const pid_t dort = starten("a"), darunter = starten("a/unter"), woanders = starten("b"),
              aehnlich = starten("ab");
  const auto beendet = [](pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return false;
    return info.si_pid == pid && info.si_code == CLD_KILLED && info.si_status == SIGKILL;
  };

  EXPECT_EQ(plattform::prozesse_im_ordner_beenden(t / "a", dort), 1u);
  EXPECT_TRUE(beendet(dort));
  EXPECT_FALSE(beendet(darunter)) << "another group";
  EXPECT_EQ(plattform::prozesse_im_ordner_beenden(t / "a", std::nullopt), 1u);
  EXPECT_TRUE(beendet(darunter));
  EXPECT_FALSE(beendet(woanders));
  EXPECT_FALSE(beendet(aehnlich));
  EXPECT_EQ(plattform::prozesse_im_ordner_beenden(t / "fehlt", std::nullopt), 0u);
  for (pid_t p : {woanders, aehnlich}) ::kill(p, SIGKILL);
  for (pid_t p : {dort, darunter, woanders, aehnlich}) (void)plattform::kind_warten(p);
}

}  // namespace
}  // namespace vilm
