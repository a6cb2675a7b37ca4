#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ablauf/einrichten.hpp"

namespace vilm {
namespace {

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

}  // namespace
}  // namespace vilm
