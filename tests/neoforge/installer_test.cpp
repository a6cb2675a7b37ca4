// installer_ausfuehren against real child processes: small shell scripts in the role of java.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "neoforge/neoforge.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device r;
    ordner_ = fs::path(::testing::TempDir()) / ("installer-test-" + std::to_string(r()));
    fs::create_directories(ordner_ / "arbeit");
    fs::create_directories(ordner_ / "mc");
    std::ofstream(ordner_ / "arbeit" / "installer.jar") << "jar";
  }
  void TearDown() override { fs::remove_all(ordner_); }

  fs::path skript(const std::string& koerper) {
    fs::path p = ordner_ / "java";
    std::ofstream(p) << "#!/bin/sh\n" << koerper;
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }

  Resultat<Ausgang, plattform::SystemFehler> ausfuehren(const fs::path& java) {
    return installer_ausfuehren(
        {java, ordner_ / "arbeit" / "installer.jar", ordner_ / "mc", ordner_ / "arbeit"},
        [this](const Fortschritt& f) {
          std::lock_guard<std::mutex> h(sperre_);
          berichte_.push_back(f);
        });
  }

  std::string lesen(const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  fs::path ordner_;
  std::mutex sperre_;
  std::vector<Fortschritt> berichte_;
};

TEST_F(Installer, StartsJavaWithTheInstallerArgumentsInTheWorkingFolder) {
  auto java = skript(
      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> argumente.txt; done\n"
      "pwd > ordner.txt\n"
      "wc -c > eingabe.txt\n"
      "echo 'Downloading library from https://maven.neoforged.net/releases/x.jar'\n"
      "echo 'nichts'\n"
      "echo '  Processor: y'\n"
      "echo 'Successfully installed client into launcher.'\n"
      "printf 'You can delete this installer file now if you wish'\n");
  auto r = ausfuehren(java);
  ASSERT_TRUE(r) << r.error().beschreibung();
  EXPECT_TRUE(r->erfolg);
  EXPECT_EQ(r->ausgabe,
            "Downloading library from https://maven.neoforged.net/releases/x.jar\nnichts\n"
            "  Processor: y\nSuccessfully installed client into launcher.\n"
            "You can delete this installer file now if you wish");
  const fs::path arbeit = ordner_ / "arbeit";
  EXPECT_EQ(lesen(arbeit / "argumente.txt"), "-jar\n" + (arbeit / "installer.jar").string() +
                                                 "\n--install-client\n" +
                                                 (ordner_ / "mc").string() + "\n");
  EXPECT_EQ(lesen(arbeit / "ordner.txt"), fs::canonical(arbeit).string() + "\n");
  // Standard input is empty. wc pads its count on macOS ("       0"): the number counts.
  const std::string eingabe = lesen(arbeit / "eingabe.txt");
  std::istringstream zahl(eingabe);
  long bytes = -1;
  EXPECT_TRUE(zahl >> bytes && (zahl >> std::ws).eof() && bytes == 0) << eingabe;

  // Reports only for classified lines; n counts every line before.
  const std::vector<Fortschritt> erwartet = {
      {Schritt::Neoforge, SchrittZustand::Laeuft, "Lade Bausteine von Minecraft und NeoForge …",
       installer_anteil(0)},
      {Schritt::Neoforge, SchrittZustand::Laeuft, "Baue Minecraft für Mods um …",
       installer_anteil(2)},
      {Schritt::Neoforge, SchrittZustand::Laeuft, "NeoForge ist eingerichtet.",
       installer_anteil(3)},
  };
  EXPECT_EQ(berichte_, erwartet);
}

TEST_F(Installer, SuccessNeedsTheMarkerAndExitStatusZero) {
  struct Fall {
    const char* skript;
    bool erfolg;
  };
  const std::vector<Fall> faelle = {
      {"echo 'Successfully installed client into launcher.'\nexit 0\n", true},
      {"echo 'Successfully installed client'\nexit 1\n", false},
      {"echo 'Successfully installed server'\nexit 0\n", false},
      {"echo 'fertig'\nexit 0\n", false},
      {"echo 'Successfully installed client into launcher.'\nkill -9 $$\n", false},
      {"echo 'Successfully installed client into launcher.'\nkill -15 $$\n", false},
  };
  for (const auto& f : faelle) {
    auto r = ausfuehren(skript(f.skript));
    ASSERT_TRUE(r) << f.skript;
    EXPECT_EQ(r->erfolg, f.erfolg) << f.skript;
  }
}

TEST_F(Installer, BothPipesAreDrainedWhateverTheVolume) {
  // Far more than a pipe holds, on both outputs at once: a reader that waits for one output
  // before the other would hang here.
  auto java = skript(
      "i=0\n"
      "while [ $i -lt 3000 ]; do\n"
      "  echo \"Downloading library $i ................................................\"\n"
      "  echo \"fehler $i ......................................................\" >&2\n"
      "  i=$((i+1))\n"
      "done\n"
      "echo 'Successfully installed client into launcher.'\n");
  auto r = ausfuehren(java);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->erfolg);
  std::string erwartet;
  for (int i = 2961; i < 3000; ++i) {
    erwartet += "Downloading library " + std::to_string(i) +
                " ................................................\n";
  }
  erwartet += "Successfully installed client into launcher.\n--- stderr ---";
  for (int i = 2985; i < 3000; ++i) {
    erwartet +=
        "\nfehler " + std::to_string(i) + " ......................................................";
  }
  EXPECT_EQ(r->ausgabe, erwartet);
  ASSERT_EQ(berichte_.size(), 3001u);
  for (std::size_t i = 1; i < berichte_.size(); ++i) {
    ASSERT_GT(*berichte_[i].anteil, *berichte_[i - 1].anteil);
  }
  EXPECT_LT(*berichte_.back().anteil, 0.95);
}

TEST_F(Installer, ErrorOutputThatIsNotUtf8CountsAsEmpty) {
  auto r = ausfuehren(skript("echo ok\nprintf 'kaputt \\377\\n' >&2\n"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ausgabe, "ok");
}

TEST_F(Installer, BrokenUtf8EndsTheReadingWithoutAnError) {
  auto r =
      ausfuehren(skript("echo 'Processor a'\nprintf 'schlecht \\303\\050\\n'\n"
                        "echo 'Successfully installed client into launcher.'\n"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->erfolg);
  EXPECT_EQ(r->ausgabe, "Processor a");
}

TEST_F(Installer, AProgramThatCannotStartIsASystemError) {
  struct Fall {
    const char* name;
    fs::path java;
    fs::path arbeit;
    std::errc fehler;
  };
  fs::path nicht_ausfuehrbar = ordner_ / "nicht-ausfuehrbar";
  std::ofstream(nicht_ausfuehrbar) << "#!/bin/sh\necho hallo\n";
  fs::permissions(nicht_ausfuehrbar, fs::perms::owner_read | fs::perms::owner_write);
  fs::path datei = ordner_ / "datei";
  std::ofstream(datei) << "x";
  const std::vector<Fall> faelle = {
      {"missing program", ordner_ / "fehlt", ordner_ / "arbeit",
       std::errc::no_such_file_or_directory},
      {"not executable", nicht_ausfuehrbar, ordner_ / "arbeit", std::errc::permission_denied},
      {"working folder missing", skript("echo x\n"), ordner_ / "weg",
       std::errc::no_such_file_or_directory},
      {"working folder is a file", skript("echo x\n"), datei, std::errc::not_a_directory},
  };
  for (const auto& f : faelle) {
    auto r = installer_ausfuehren(
        {f.java, ordner_ / "arbeit" / "installer.jar", ordner_ / "mc", f.arbeit},
        [](const Fortschritt&) {});
    ASSERT_FALSE(r) << f.name;
    EXPECT_TRUE(r.error().ec == f.fehler) << f.name << ": " << r.error().beschreibung();
    EXPECT_EQ(r.error().wo, f.java) << f.name;
  }
}

}  // namespace
}  // namespace vilm
