// macOS: the process snapshot, the memory size, the user database and `open`, for real.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>

#include <cstdio>
#include <sstream>

#include "hilfen.hpp"
#include "launcher/orte.hpp"
#include "launcher/regeln.hpp"
#include "plattform/plattform.hpp"

namespace vilm {
namespace {

using test::schreiben;
using test::Testordner;
using test::Umgebung;

std::string laeufer_liste() {
  std::ostringstream s;
  for (const auto& p : plattform::prozesse())
    if (ist_launcher(plattform::System::Macos, p)) {
      s << p.pid;
      for (const auto& n : p.namen) s << " [" << n << "]";
      if (p.programm) s << " " << p.programm->string();
      s << "\n";
    }
  return s.str();
}

std::optional<plattform::Prozess> im_schnappschuss(pid_t pid) {
  for (auto& p : plattform::prozesse())
    if (p.pid == pid) return p;
  return std::nullopt;
}

// A stand-in for the launcher: a copy of sleep under another name. posix_spawn returns once
// the new image is in place, so the snapshot sees its name and path at once.
class Kind {
 public:
  explicit Kind(const fs::path& programm) {
    fs::create_directories(programm.parent_path());
    fs::copy_file(fs::canonical("/bin/sleep"), programm);
    fs::permissions(programm, fs::perms::owner_all);
    pid_ = test::starten({programm.string(), "1000"});
  }
  ~Kind() { beenden(); }
  pid_t pid() const { return pid_; }
  void beenden() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    test::abwarten(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(MacosProzesse, SnapshotKnowsThisProcess) {
  auto p = im_schnappschuss(::getpid());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->programm);
  EXPECT_EQ(p->programm->filename(), "macos_system_test");
  ASSERT_FALSE(p->namen.empty());
  EXPECT_EQ(p->namen.front(), "macos_system_test");
}

TEST(MacosProzesse, SnapshotFindsStandInsByEveryRule) {
  struct Fall {
    const char* name;
    const char* pfad;  // below the temporary folder
    bool erwartet;
  };
  const Fall faelle[] = {
      {"named like the launcher", "bin/Minecraft Launcher", true},
      {"named like the launcher, other case", "bin/MINECRAFT launcher", true},
      {"helper inside the launcher's bundle", "Minecraft.app/Contents/MacOS/helfer", true},
      {"name that only begins like the launcher's", "bin/Minecraft Launcher Helper", false},
      {"bundle of another name", "Minecraft Dungeons.app/Contents/MacOS/helfer", false},
  };
  ASSERT_EQ(laeufer_liste(), "") << "a launcher-like process runs already";
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Testordner t;
    Kind kind(t / f.pfad);
    ASSERT_GT(kind.pid(), 0);
    auto p = im_schnappschuss(kind.pid());
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->programm);
    EXPECT_EQ(fs::canonical(*p->programm), fs::canonical(t / f.pfad));
    EXPECT_EQ(ist_launcher(plattform::System::Macos, *p), f.erwartet);
    EXPECT_EQ(launcher_laeuft_pruefen(), f.erwartet) << laeufer_liste();
    kind.beenden();
    EXPECT_FALSE(launcher_laeuft_pruefen()) << laeufer_liste();
  }
}

TEST(MacosSpeicher, MatchesSysctlCommand) {
  FILE* rohr = ::popen("/usr/sbin/sysctl -n hw.memsize", "r");
  ASSERT_NE(rohr, nullptr);
  unsigned long long bytes = 0;
  const int gelesen = std::fscanf(rohr, "%llu", &bytes);
  ::pclose(rohr);
  ASSERT_EQ(gelesen, 1);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(plattform::physischer_speicher(), bytes);
}

TEST(MacosOrte, HomeFromTheUserDatabaseWithoutHome) {
  const passwd* eintrag = ::getpwuid(::getuid());
  ASSERT_NE(eintrag, nullptr);
  const fs::path heim = eintrag->pw_dir;
  Umgebung ordner{"VILM_TRONK_MC_ORDNER", std::nullopt};
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(std::nullopt), std::optional<std::string>("")}) {
    SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
    Umgebung h{"HOME", home};
    EXPECT_EQ(plattform::heimordner_aus_datenbank(), heim);
    EXPECT_EQ(minecraft_ordner_finden(), heim / "Library" / "Application Support" / "minecraft");
  }
}

// A stand-in `open` on a PATH of its own: records its arguments, answers with a status per
// way of opening.
class MacosOeffnen : public testing::Test {
 public:
  Testordner t;
  fs::path bin = t / "bin";
  Umgebung ordner{"VILM_TRONK_MC_ORDNER", t.pfad().string()};
  Umgebung pfad{"PATH", bin.string()};

  void SetUp() override { fs::create_directories(bin); }

  void open_skript(int code_b, int code_a) {
    const std::string protokoll = (t / "aufrufe").string();
    schreiben(bin / "open", "#!/bin/sh\necho \"$@\" >> '" + protokoll +
                                "'\ncase \"$1\" in\n  -b) exit " + std::to_string(code_b) +
                                " ;;\n  -a) exit " + std::to_string(code_a) +
                                " ;;\nesac\nexit 99\n");
    fs::permissions(bin / "open", fs::perms::owner_all);
  }
  std::string aufrufe() { return test::lesen(t / "aufrufe"); }
};

TEST_F(MacosOeffnen, ByIdentifierFirstThenByName) {
  struct Fall {
    const char* name;
    int code_b, code_a;
    bool erfolg;
    const char* aufrufe;
  };
  const Fall faelle[] = {
      {"identifier works", 0, 1, true, "-b com.mojang.minecraftlauncher\n"},
      {"only the name works", 1, 0, true, "-b com.mojang.minecraftlauncher\n-a Minecraft\n"},
      {"neither works", 1, 1, false, "-b com.mojang.minecraftlauncher\n-a Minecraft\n"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove(t / "aufrufe");
    open_skript(f.code_b, f.code_a);
    auto r = launcher_oeffnen();
    EXPECT_EQ(static_cast<bool>(r), f.erfolg);
    if (!r) {
      EXPECT_EQ(r.error(), fehler::launcher_ging_nicht_auf("Minecraft.app nicht gefunden"));
    }
    EXPECT_EQ(aufrufe(), f.aufrufe);
  }
}

TEST_F(MacosOeffnen, NoOpenAtAll) {
  auto r = launcher_oeffnen();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fehler::launcher_ging_nicht_auf("Minecraft.app nicht gefunden"));
}

}  // namespace
}  // namespace vilm
