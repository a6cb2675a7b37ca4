// The system's rules (home, cache and log folders, paths), for both systems, on any system.
#include <gtest/gtest.h>

#include "plattform/plattform.hpp"

namespace vilm::plattform {
namespace {

static_assert(system_name(System::Linux) == "linux");
static_assert(system_name(System::Macos) == "macos");

TEST(PlattformRegeln, BuildSystemName) {
#if defined(__APPLE__)
  EXPECT_EQ(SYSTEM_NAME, "macos");
#else
  EXPECT_EQ(SYSTEM_NAME, "linux");
#endif
}

TEST(PlattformRegeln, HomeFolderChoice) {
  int gefragt = 0;
  auto db = [&](std::optional<fs::path> antwort) {
    return [&gefragt, antwort]() {
      ++gefragt;
      return antwort;
    };
  };
  EXPECT_EQ(heimordner_waehlen("/home/kind", db(fs::path("/db"))), fs::path("/home/kind"));
  EXPECT_EQ(gefragt, 0);
  EXPECT_EQ(heimordner_waehlen("", db(fs::path("/db"))), fs::path("/db"));
  EXPECT_EQ(heimordner_waehlen(nullptr, db(fs::path("/db"))), fs::path("/db"));
  EXPECT_EQ(heimordner_waehlen(nullptr, db(std::nullopt)), std::nullopt);
  EXPECT_EQ(heimordner_waehlen("", db(fs::path())), std::nullopt);
  EXPECT_EQ(gefragt, 4);
  // "~" is not expanded: the variable is taken as it is.
  EXPECT_EQ(heimordner_waehlen("~", db(std::nullopt)), fs::path("~"));
}

TEST(PlattformRegeln, CacheFolderBelowHome) {
  struct Fall {
    System s;
    const char* xdg;
    const char* erwartet;
  };
  const Fall faelle[] = {
      {System::Linux, nullptr, "/home/kind/.cache"},
      {System::Linux, "", "/home/kind/.cache"},
      {System::Linux, "/daten/cache", "/daten/cache"},
      // A relative value is not to be used (XDG Base Directory rules).
      {System::Linux, "cache", "/home/kind/.cache"},
      {System::Macos, "/daten/cache", "/home/kind/Library/Caches"},
      {System::Macos, nullptr, "/home/kind/Library/Caches"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(cache_ordner_unter(f.s, "/home/kind", f.xdg), fs::path(f.erwartet))
        << system_name(f.s) << " " << (f.xdg ? f.xdg : "(nicht gesetzt)");
  }
}

TEST(PlattformRegeln, LogFolder) {
  struct Fall {
    System s;
    std::optional<fs::path> heim;
    const char* xdg;
    std::optional<fs::path> ordner;
  };
  const Fall faelle[] = {
      {System::Macos, fs::path("/Users/kind"), nullptr,
       fs::path("/Users/kind/Library/Logs/Vilm-Tronk")},
      // XDG means nothing on macOS.
      {System::Macos, fs::path("/Users/kind"), "/x/state",
       fs::path("/Users/kind/Library/Logs/Vilm-Tronk")},
      {System::Macos, std::nullopt, "/x/state", std::nullopt},
      {System::Linux, fs::path("/home/kind"), nullptr,
       fs::path("/home/kind/.local/state/vilm-tronk")},
      {System::Linux, fs::path("/home/kind"), "", fs::path("/home/kind/.local/state/vilm-tronk")},
      {System::Linux, fs::path("/home/kind"), "/x/state", fs::path("/x/state/vilm-tronk")},
      // A relative value is ignored, as the XDG rules say.
      {System::Linux, fs::path("/home/kind"), "x/state",
       fs::path("/home/kind/.local/state/vilm-tronk")},
      {System::Linux, fs::path("/home/kind"), "~/state",
       fs::path("/home/kind/.local/state/vilm-tronk")},
      {System::Linux, std::nullopt, "/x/state", fs::path("/x/state/vilm-tronk")},
      {System::Linux, std::nullopt, nullptr, std::nullopt},
      {System::Linux, std::nullopt, "state", std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(system_name(f.s)) + " " + (f.xdg ? f.xdg : "(unset)"));
    EXPECT_EQ(protokoll_ordner_waehlen(f.s, f.heim, f.xdg), f.ordner);
  }
}

TEST(PlattformRegeln, FileNameOfExecutable) {
  EXPECT_EQ(dateiname_von("/usr/bin/sleep"), "sleep");
  EXPECT_EQ(dateiname_von("/tmp/x/minecraft-launcher (deleted)"), "minecraft-launcher");
  EXPECT_EQ(dateiname_von("minecraft-launcher"), "minecraft-launcher");
  EXPECT_EQ(dateiname_von("./Minecraft Launcher"), "Minecraft Launcher");
  EXPECT_EQ(dateiname_von(""), "");
  EXPECT_EQ(dateiname_von("/"), "");
}

TEST(PlattformRegeln, InsideAFolderPartByPart) {
  struct Fall {
    const char* wo;
    const char* ordner;
    bool drin;
  };
  const Fall faelle[] = {
      {"/tmp/vilm-tronk-Ab12Cd", "/tmp/vilm-tronk-Ab12Cd", true},
      {"/tmp/vilm-tronk-Ab12Cd/jre/bin", "/tmp/vilm-tronk-Ab12Cd", true},
      {"/tmp/vilm-tronk-Ab12Cd", "/tmp/vilm-tronk-Ab12Cd/", true},
      {"/tmp/vilm-tronk-Ab12Cdx", "/tmp/vilm-tronk-Ab12Cd", false},
      {"/tmp/vilm-tronk-Ab12C", "/tmp/vilm-tronk-Ab12Cd", false},
      {"/tmp", "/tmp/vilm-tronk-Ab12Cd", false},
      {"/", "/tmp/vilm-tronk-Ab12Cd", false},
      {"/home/tmp/vilm-tronk-Ab12Cd", "/tmp/vilm-tronk-Ab12Cd", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(plattform::liegt_in(f.wo, f.ordner), f.drin) << f.wo << " in " << f.ordner;
  }
}

}  // namespace
}  // namespace vilm::plattform
