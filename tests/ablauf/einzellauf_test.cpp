#include <gtest/gtest.h>

#include <atomic>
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

// A second process on the same Minecraft folder (also under another spelling of its path) is
// refused like a second caller here; the lock leaves nothing in the folder.
TEST(EinzelLauf, AnotherProcessOnTheSameFolderIsRefused) {
  test::TempOrdner t;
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
      EXPECT_EQ(r.error(), fehler::laeuft_schon());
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
  test::TempOrdner t;
  test::FremdeSperre fremd(t.pfad());
  ASSERT_TRUE(fremd.haelt());
  fremd.toeten();
  auto lauf = EinzelLauf::nehmen();
  ASSERT_TRUE(lauf);
  EXPECT_TRUE(lauf->ordner_sperren(t.pfad()));
}

// A folder that is missing or cannot be locked does not refuse: the run's own checks report it.
TEST(EinzelLauf, MissingFolderIsNotRefused) {
  test::TempOrdner t;
  auto lauf = EinzelLauf::nehmen();
  ASSERT_TRUE(lauf);
  EXPECT_TRUE(lauf->ordner_sperren(t / "fehlt"));
  test::schreiben(t / "datei", "x");
  EXPECT_TRUE(lauf->ordner_sperren(t / "datei"));
  EXPECT_FALSE(fs::exists(t / "fehlt"));
}

// Temp files a killed run left go when the folder is taken, and only then.
TEST(EinzelLauf, TakingTheFolderClearsLeftoverTempFiles) {
  test::TempOrdner t;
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
