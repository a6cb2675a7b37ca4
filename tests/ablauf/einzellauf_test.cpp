#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "ablauf/einrichten.hpp"
#include "hilfen.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;

TEST(EinzelLauf, SecondCallerIsRefusedUntilRelease) {
  {
    auto erster = EinzelLauf::nehmen();
    ASSERT_TRUE(erster);
    auto zweiter = EinzelLauf::nehmen();
    ASSERT_FALSE(zweiter);
    EXPECT_EQ(zweiter.error(), fehler::laeuft_schon());
    // Moving the holder keeps the guard taken.
    EinzelLauf bewegt = std::move(*erster);
    EXPECT_FALSE(EinzelLauf::nehmen());
  }
  EXPECT_TRUE(EinzelLauf::nehmen());
}

TEST(EinzelLauf, ExactlyOneOfManyThreadsWins) {
  for (int runde = 0; runde < 50; ++runde) {
    std::atomic<int> gewonnen{0};
    std::atomic<bool> los{false};
    std::vector<std::thread> t;
    std::vector<std::optional<EinzelLauf>> halter(8);
    for (int i = 0; i < 8; ++i) {
      t.emplace_back([&, i] {
        while (!los) {
        }
        auto r = EinzelLauf::nehmen();
        if (r) {
          ++gewonnen;
          halter[i].emplace(std::move(*r));
        }
      });
    }
    los = true;
    for (auto& x : t) x.join();
    EXPECT_EQ(gewonnen, 1);
  }
}

// "Einen Moment" for a folder another process holds, told apart from a second caller here.
Fehler anderer_prozess(const fs::path& ordner) {
  auto f = fehler::laeuft_schon();
  f.technik += ": ein anderer Prozess arbeitet an " + ordner.string();
  return f;
}

// A second process on the same Minecraft folder (also under another spelling of its path) is
// refused like a second caller here; the lock leaves nothing in the folder.
TEST(EinzelLauf, AnotherProcessOnTheSameFolderIsRefused) {
  test::Testordner t;
  const fs::path mc = t / "minecraft";
  fs::create_directories(mc / "vilm-tronk");
  fs::create_directory_symlink("minecraft", t / "verweis");
  {
    test::FremdeSperre fremd(mc);
    ASSERT_TRUE(fremd.haelt());
    for (const fs::path& weg : {mc, t / "verweis", mc / "."}) {
      auto lauf = EinzelLauf::nehmen();
      ASSERT_TRUE(lauf);
      auto r = lauf->ordner_sperren(weg);
      ASSERT_FALSE(r) << weg;
      EXPECT_EQ(r.error(), anderer_prozess(weg));
    }
    // Another folder is not affected.
    auto lauf = EinzelLauf::nehmen();
    EXPECT_TRUE(lauf->ordner_sperren(mc / "vilm-tronk"));
  }
  {
    auto lauf = EinzelLauf::nehmen();
    ASSERT_TRUE(lauf);
    ASSERT_TRUE(lauf->ordner_sperren(mc));
    // Now we are the other process for everyone else.
    EXPECT_FALSE(test::FremdeSperre(mc).haelt());
    // Moving the holder keeps the folder taken.
    EinzelLauf bewegt = std::move(*lauf);
    EXPECT_FALSE(test::FremdeSperre(mc).haelt());
  }
  EXPECT_TRUE(test::FremdeSperre(mc).haelt());
  EXPECT_EQ(test::namen_in(mc), std::set<std::string>{"vilm-tronk"});
}

TEST(EinzelLauf, FolderOfAKilledHolderIsFree) {
  test::Testordner t;
  test::FremdeSperre fremd(t.pfad());
  ASSERT_TRUE(fremd.haelt());
  fremd.toeten();
  auto lauf = EinzelLauf::nehmen();
  ASSERT_TRUE(lauf);
  EXPECT_TRUE(lauf->ordner_sperren(t.pfad()));
}

// A folder that is missing or cannot be locked does not refuse: the run's own checks report it.
TEST(EinzelLauf, MissingFolderIsNotRefused) {
  test::Testordner t;
  auto lauf = EinzelLauf::nehmen();
  ASSERT_TRUE(lauf);
  EXPECT_TRUE(lauf->ordner_sperren(t / "fehlt"));
  test::schreiben(t / "datei", "x");
  EXPECT_TRUE(lauf->ordner_sperren(t / "datei"));
  EXPECT_FALSE(fs::exists(t / "fehlt"));
}

// The lock call fails as a file system without (usable) flock would make it fail.
int sperr_fehler = 0;
int unterbrochen = 0;  // this many EINTR first
int scheiternde_sperre(int fd, int operation) {
  if (unterbrochen > 0) {
    --unterbrochen;
    errno = EINTR;
    return -1;
  }
  if (sperr_fehler == 0) return ::flock(fd, operation);
  errno = sperr_fehler;
  return -1;
}

struct MerkProtokoll final : Protokoll {
  std::vector<std::pair<std::string, std::string>> zeilen;
  void eintragen(std::string_view art, std::string_view text) override {
    zeilen.emplace_back(art, text);
  }
};

class SperrFehler : public ::testing::Test {
 protected:
  void SetUp() override { plattform::sperr_aufruf_setzen(scheiternde_sperre); }
  void TearDown() override {
    plattform::sperr_aufruf_setzen(nullptr);
    sperr_fehler = 0;
    unterbrochen = 0;
  }
};

// Where the file system has no lock to give (NFS without its lock service: ENOLCK; NFS's
// byte-range emulation on a descriptor not open for writing: EBADF; no flock at all), nobody can
// lock, so the run goes on, and its log says so. Busy means another run; any other error is not
// understood and refuses the run with its cause instead of going on unguarded.
TEST_F(SperrFehler, EachErrorIsHandledAsDecided) {
  test::Testordner t;
  struct Fall {
    int fehler;
    bool geht_weiter;
    std::optional<Fehler> abgelehnt;
  };
  const std::string technik_anfang = "Ordner-Sperre " + t.pfad().string() + ": ";
  const Fall faelle[] = {
      {ENOLCK, true, {}},
      {EBADF, true, {}},
      {EOPNOTSUPP, true, {}},
      {ENOSYS, true, {}},
      {EINVAL, true, {}},
      {EWOULDBLOCK, false, anderer_prozess(t.pfad())},
      {EIO, false, fehler::schiefgegangen(technik_anfang + std::strerror(EIO))},
      {ENOMEM, false, fehler::schiefgegangen(technik_anfang + std::strerror(ENOMEM))},
      {EACCES, false, fehler::schiefgegangen(technik_anfang + std::strerror(EACCES))},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::strerror(f.fehler));
    sperr_fehler = f.fehler;
    // A temp file like a killed run's: without the lock another run may be writing it.
    const fs::path rest = t / "launcher_profiles.k3Xa9Q.vilm-tronk.tmp";
    test::schreiben(rest, "halb");
    auto lauf = EinzelLauf::nehmen();
    ASSERT_TRUE(lauf);
    auto r = lauf->ordner_sperren(t.pfad());
    EXPECT_TRUE(fs::exists(rest)) << "swept without the folder's lock";
    MerkProtokoll log;
    lauf->sperre_eintragen(log);
    if (f.geht_weiter) {
      EXPECT_TRUE(r);
      ASSERT_EQ(log.zeilen.size(), 1u);
      EXPECT_EQ(log.zeilen[0].first, "sperre");
      EXPECT_EQ(log.zeilen[0].second, "auf diesem Dateisystem nicht möglich (" +
                                          std::string(std::strerror(f.fehler)) +
                                          "), der Lauf geht ohne weiter");
      // Nothing is held: another process still gets the folder.
      EXPECT_TRUE(test::FremdeSperre(t.pfad()).haelt());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *f.abgelehnt);
      EXPECT_TRUE(log.zeilen.empty());
    }
  }
}

TEST_F(SperrFehler, AnInterruptedCallIsRepeatedAndAHeldLockLogsNothing) {
  test::Testordner t;
  unterbrochen = 3;
  auto lauf = EinzelLauf::nehmen();
  ASSERT_TRUE(lauf);
  ASSERT_TRUE(lauf->ordner_sperren(t.pfad()));
  EXPECT_EQ(unterbrochen, 0);
  EXPECT_FALSE(test::FremdeSperre(t.pfad()).haelt());
  MerkProtokoll log;
  lauf->sperre_eintragen(log);
  EXPECT_TRUE(log.zeilen.empty());
}

// Temp files a killed run left go when the folder is taken, and only then.
TEST(EinzelLauf, TakingTheFolderClearsLeftoverTempFiles) {
  test::Testordner t;
  const fs::path mc = t.pfad(), spiel = mc / "vilm-tronk", mods = spiel / "mods";
  fs::create_directories(mods);
  const std::vector<fs::path> reste = {
      mc / "launcher_profiles.k3Xa9Q.vilm-tronk.tmp",
      mc / "launcher_profiles.json.x1Y2z3.vilm-tronk.tmp",
      spiel / "servers.Ab12Cd.vilm-tronk.tmp",
      mods / "automodpack-mc1.21.1-neoforge-4.0.6.Zz9Zz9.vilm-tronk.tmp",
  };
  for (const auto& p : reste) test::schreiben(p, "halb");
  test::schreiben(mc / "launcher_profiles.json", "{}");
  test::schreiben(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar", "jar");
  {
    test::FremdeSperre fremd(mc);
    auto lauf = EinzelLauf::nehmen();
    ASSERT_FALSE(lauf->ordner_sperren(mc));
    for (const auto& p : reste) EXPECT_TRUE(fs::exists(p)) << p << " belongs to the other run";
  }
  auto lauf = EinzelLauf::nehmen();
  ASSERT_TRUE(lauf->ordner_sperren(mc));
  EXPECT_EQ(test::namen_in(mc), (std::set<std::string>{"launcher_profiles.json", "vilm-tronk"}));
  EXPECT_EQ(test::namen_in(spiel), std::set<std::string>{"mods"});
  EXPECT_EQ(test::namen_in(mods), std::set<std::string>{"automodpack-mc1.21.1-neoforge-4.0.6.jar"});
}

}  // namespace
}  // namespace vilm
