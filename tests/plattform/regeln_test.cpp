// The rules behind the launcher check and the folder choice, for both systems, on any system.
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

TEST(PlattformRegeln, ProcessNames) {
  struct Fall {
    std::string_view name;
    bool linux_treffer;
    bool macos_treffer;
  };
  const Fall faelle[] = {
      {"Minecraft Launcher", true, true},
      {"minecraft launcher", true, true},
      {"MINECRAFT LAUNCHER", true, true},
      {"mInEcRaFt lAuNcHeR", true, true},
      {"minecraft-launcher", true, false},
      {"Minecraft-Launcher", true, false},
      {"minecraft-launc", false, false},  // /proc comm cut at 15 bytes
      {"Minecraft Launcher Helper", false, false},
      {"Minecraft Launcher (GPU)", false, false},
      {" Minecraft Launcher", false, false},
      {"Minecraft Launcher ", false, false},
      {"Minecraft", false, false},
      {"minecraft_launcher", false, false},
      {"MİNECRAFT LAUNCHER", false, false},     // dotted capital I is not ASCII
      {"Ｍinecraft Launcher", false, false},    // full-width M
      {"minecraft\xFFlauncher", false, false},  // invalid byte stays a replacement
      {"", false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.name)));
    EXPECT_EQ(ist_launcher_name(System::Linux, f.name), f.linux_treffer);
    EXPECT_EQ(ist_launcher_name(System::Macos, f.name), f.macos_treffer);
  }
}

TEST(PlattformRegeln, ExecutablePaths) {
  struct Fall {
    std::string_view pfad;
    bool linux_treffer;
    bool macos_treffer;
  };
  const Fall faelle[] = {
      {"/Applications/Minecraft.app/Contents/MacOS/launcher", false, true},
      {"/Applications/Minecraft.app/Contents/Frameworks/Minecraft Launcher Helper (GPU).app/"
       "Contents/MacOS/Minecraft Launcher Helper (GPU)",
       false, true},
      {"/Users/kind/Downloads/Minecraft.app/Contents/MacOS/launcher", false, true},
      {"/Applications/minecraft.app/Contents/MacOS/launcher", false, false},  // case kept
      {"/Applications/Minecraft.app/MacOS/launcher", false, false},
      {"/Applications/Minecraft.app", false, false},
      {"/opt/minecraft-launcher/minecraft-launcher", true, false},
      {"/opt/minecraft-launcher/libcef.so", true, false},
      {"/usr/bin/minecraft-launcher", false, false},  // only the name rule finds this one
      {"/opt/Minecraft-Launcher/x", false, false},
      {"/opt/minecraft-launcher\xFF/x", false, false},
      {"/opt/\xFF/minecraft-launcher/x", true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.pfad)));
    EXPECT_EQ(ist_launcher_pfad(System::Linux, fs::path(std::string(f.pfad))), f.linux_treffer);
    EXPECT_EQ(ist_launcher_pfad(System::Macos, fs::path(std::string(f.pfad))), f.macos_treffer);
  }
}

TEST(PlattformRegeln, AProcessMatchesByAnyNameOrByItsPath) {
  const fs::path im_bundle =
      "/Applications/Minecraft.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper";
  // A name that only begins with the launcher's counts through the path alone.
  EXPECT_TRUE(ist_launcher(System::Macos, {1, {"Minecraft Launcher Helper"}, im_bundle}));
  EXPECT_FALSE(ist_launcher(System::Macos, {1, {"Minecraft Launcher Helper"}, std::nullopt}));
  EXPECT_FALSE(ist_launcher(System::Macos, {1, {"Minecraft Launcher Helper"}, "/usr/bin/x"}));
  // Linux: comm is cut, the executable's file name is not.
  EXPECT_TRUE(ist_launcher(
      System::Linux, {2, {"minecraft-launc", "minecraft-launcher"}, "/tmp/minecraft-launcher"}));
  EXPECT_FALSE(ist_launcher(System::Linux, {2, {"minecraft-launc", "sleep"}, "/usr/bin/sleep"}));
  EXPECT_TRUE(ist_launcher(System::Linux, {3, {"java"}, "/opt/minecraft-launcher/jre/bin/java"}));
  EXPECT_FALSE(ist_launcher(System::Linux, {4, {}, std::nullopt}));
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

TEST(PlattformRegeln, MinecraftFolderBelowHome) {
  EXPECT_EQ(minecraft_ordner_unter(System::Macos, "/Users/kind"),
            fs::path("/Users/kind/Library/Application Support/minecraft"));
  EXPECT_EQ(minecraft_ordner_unter(System::Linux, "/home/kind"), fs::path("/home/kind/.minecraft"));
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

TEST(PlattformRegeln, WaysToOpenTheLauncher) {
  EXPECT_EQ(oeffnen_befehle(System::Macos),
            (std::vector<Befehl>{{{"open", "-b", "com.mojang.minecraftlauncher"}, true},
                                 {{"open", "-a", "Minecraft"}, true}}));
  EXPECT_EQ(oeffnen_befehle(System::Linux),
            (std::vector<Befehl>{{{"gtk-launch", "minecraft-launcher"}, true},
                                 {{"minecraft-launcher"}, false}}));
}

TEST(PlattformRegeln, FileNameOfExecutable) {
  EXPECT_EQ(dateiname_von("/usr/bin/sleep"), "sleep");
  EXPECT_EQ(dateiname_von("/tmp/x/minecraft-launcher (deleted)"), "minecraft-launcher");
  EXPECT_EQ(dateiname_von("minecraft-launcher"), "minecraft-launcher");
  EXPECT_EQ(dateiname_von("./Minecraft Launcher"), "Minecraft Launcher");
  EXPECT_EQ(dateiname_von(""), "");
  EXPECT_EQ(dateiname_von("/"), "");
}

}  // namespace
}  // namespace vilm::plattform
