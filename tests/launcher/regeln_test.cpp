// The rules behind the launcher check and the folder choice, for both systems, on any system.
#include "launcher/regeln.hpp"

#include <gtest/gtest.h>

namespace vilm {
namespace {

using plattform::Befehl;
using plattform::Prozess;
using plattform::System;

// Both systems ignore ASCII case and compare the whole name, so a longer name, a shorter one or
// one with a blank at either end fails. Linux accepts the hyphen form as well as the blank form,
// macOS only the blank one.
TEST(LauncherRegeln, ProcessNames) {
  struct Fall {
    std::string_view name;
    bool linux_treffer;
    bool macos_treffer;
  };
  // Each row is judged under both systems, so "minecraft-launcher" proves in one go that Linux
  // takes it and macOS does not.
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
    // PrintToString escapes bytes that cannot be printed, so the row with \xFF stays readable in a
    // failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(f.name)));
    EXPECT_EQ(ist_launcher_name(System::Linux, f.name), f.linux_treffer);
    EXPECT_EQ(ist_launcher_name(System::Macos, f.name), f.macos_treffer);
  }
}

// Here letter case counts, unlike in the name rule. macOS looks for the bundle's
// "Minecraft.app/Contents" part at any depth, which also covers helper programs nested inside it.
// Linux looks for a folder named exactly "minecraft-launcher" above the file; the file's own name
// does not count, as the /usr/bin row shows.
TEST(LauncherRegeln, ExecutablePaths) {
  struct Fall {
    std::string_view pfad;
    bool linux_treffer;
    bool macos_treffer;
  };
  // The two \xFF rows belong together: a stray byte inside the decisive folder name spoils the
  // match, while one in another folder of the same path does not.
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
      // Flathub's launcher as the host sees it: its sandbox path, or the installation's own.
      {"/app/extra/minecraft-launcher/minecraft-launcher", true, false},
      {"/var/lib/flatpak/app/com.mojang.Minecraft/x86_64/stable/0a1b/files/extra/"
       "minecraft-launcher/minecraft-launcher",
       true, false},
      // Its wrapper script and the game's Java are not the launcher.
      {"/app/bin/minecraft", false, false},
      {"/home/kind/.var/app/com.mojang.Minecraft/.minecraft/runtime/java-runtime-delta/linux/"
       "java-runtime-delta/bin/java",
       false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.pfad)));
    // On POSIX systems a path keeps the string's bytes as given, so the \xFF rows reach the rule
    // unchanged.
    EXPECT_EQ(ist_launcher_pfad(System::Linux, fs::path(std::string(f.pfad))), f.linux_treffer);
    EXPECT_EQ(ist_launcher_pfad(System::Macos, fs::path(std::string(f.pfad))), f.macos_treffer);
  }
}

// A process is given as a number, a list of names and an optional path. One matching name or a
// matching path is enough, and a missing path only switches off the path rule.
TEST(LauncherRegeln, AProcessMatchesByAnyNameOrByItsPath) {
  const fs::path im_bundle =
      "/Applications/Minecraft.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper";
  // A name that only begins with the launcher's counts through the path alone.
  EXPECT_TRUE(ist_launcher(System::Macos, {1, {"Minecraft Launcher Helper"}, im_bundle}));
  // Same names as above without the path: the name rule compares whole names, so nothing is left
  // to match.
  EXPECT_FALSE(ist_launcher(System::Macos, {1, {"Minecraft Launcher Helper"}, std::nullopt}));
  EXPECT_FALSE(ist_launcher(System::Macos, {1, {"Minecraft Launcher Helper"}, "/usr/bin/x"}));
  // Linux: comm is cut, the executable's file name is not.
  EXPECT_TRUE(ist_launcher(
      System::Linux, {2, {"minecraft-launc", "minecraft-launcher"}, "/tmp/minecraft-launcher"}));
  // The cut name alone must not count, because other programs can share those 15 bytes; the full
  // file name beside it is "sleep".
  EXPECT_FALSE(ist_launcher(System::Linux, {2, {"minecraft-launc", "sleep"}, "/usr/bin/sleep"}));
  // The launcher's own Java matches through its folder although its name says nothing.
  EXPECT_TRUE(ist_launcher(System::Linux, {3, {"java"}, "/opt/minecraft-launcher/jre/bin/java"}));
  // With neither a name nor a path the answer is a plain no.
  EXPECT_FALSE(ist_launcher(System::Linux, {4, {}, std::nullopt}));
  // Flathub's launcher: its exec'd program in the sandbox; the sandbox's bwrap and the wrapper
  // script (run by sh) around it are not the launcher.
  EXPECT_TRUE(ist_launcher(System::Linux, {5,
                                           {"minecraft-launc", "minecraft-launcher"},
                                           "/app/extra/minecraft-launcher/minecraft-launcher"}));
  // The path can be unknown, and then the uncut name has to carry the match alone.
  EXPECT_TRUE(
      ist_launcher(System::Linux, {5, {"minecraft-launc", "minecraft-launcher"}, std::nullopt}));
  EXPECT_FALSE(ist_launcher(System::Linux, {6, {"bwrap"}, "/usr/bin/bwrap"}));
  // Three names are given and none is the launcher's: "minecraft" is only the first part of it and
  // must not count.
  EXPECT_FALSE(ist_launcher(System::Linux, {7, {"minecraft", "dash", "sh"}, "/usr/bin/dash"}));
}

// The folder is derived purely from the system and the home path passed in, so both results can be
// checked on any machine.
TEST(LauncherRegeln, MinecraftFolderBelowHome) {
  EXPECT_EQ(minecraft_ordner_unter(System::Macos, "/Users/kind"),
            fs::path("/Users/kind/Library/Application Support/minecraft"));
  EXPECT_EQ(minecraft_ordner_unter(System::Linux, "/home/kind"), fs::path("/home/kind/.minecraft"));
}

// Which folder the program works on, from what each place holds: the time its newest profile
// file was written, or no profile file at all.
TEST(LauncherRegeln, MinecraftFolderChoice) {
  using std::chrono::hours;
  const fs::path heim = "/home/kind";
  const fs::path paket = "/home/kind/.minecraft";
  const fs::path flatpak = "/home/kind/.var/app/com.mojang.Minecraft/.minecraft";
  const fs::path mac = "/home/kind/Library/Application Support/minecraft";
  // Builds the state "newest profile file written h hours after the file clock's epoch". Only the
  // order of the times matters, so t(6) simply means later than t(5).
  const auto t = [](int h) { return ProfilStand(fs::file_time_type() + hours(h)); };
  // A default-constructed state means that the place holds no profile file, which differs from a
  // file whose time is very old.
  const ProfilStand keine;
  struct Fall {
    const char* name;
    System s;
    // Inside the struct these names hide the path constants of the same name. The rows below lie
    // outside it, so {paket, ...} there still means the path.
    ProfilStand paket, flatpak, mac;
    MinecraftOrt erwartet;
  };
  // On Linux Flathub's folder wins only if it has a profile file and ~/.minecraft has none or an
  // older one; a tie or two empty places give ~/.minecraft. An unreadable time is
  // file_time_type::min(): alone it still beats "no file", but beside t(1) it is the older one and
  // loses.
  const Fall faelle[] = {
      {"neither holds a profile file: the default",
       System::Linux,
       keine,
       keine,
       keine,
       {paket, LauncherArt::Paket}},
      {"only ~/.minecraft", System::Linux, t(5), keine, keine, {paket, LauncherArt::Paket}},
      {"only Flathub's folder", System::Linux, keine, t(5), keine, {flatpak, LauncherArt::Flatpak}},
      {"both, Flathub's written last",
       System::Linux,
       t(5),
       t(6),
       keine,
       {flatpak, LauncherArt::Flatpak}},
      {"both, ~/.minecraft written last",
       System::Linux,
       t(6),
       t(5),
       keine,
       {paket, LauncherArt::Paket}},
      {"both at the same time: ~/.minecraft",
       System::Linux,
       t(5),
       t(5),
       keine,
       {paket, LauncherArt::Paket}},
      {"a time that could not be read still counts",
       System::Linux,
       ProfilStand(fs::file_time_type::min()),
       keine,
       keine,
       {paket, LauncherArt::Paket}},
      {"unreadable time beside a readable one",
       System::Linux,
       ProfilStand(fs::file_time_type::min()),
       t(1),
       keine,
       {flatpak, LauncherArt::Flatpak}},
      {"macOS has one place, whatever it holds",
       System::Macos,
       t(9),
       t(9),
       keine,
       {mac, LauncherArt::Paket}},
      {"macOS with a profile file", System::Macos, keine, keine, t(1), {mac, LauncherArt::Paket}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // Collects the folders in the order they are asked about, fresh for each row.
    std::vector<fs::path> gefragt;
    // Plays the part of the disk, so the choice runs without real folders. All returns must have
    // the same type, since the lambda's return type is deduced.
    auto stand = [&](const fs::path& ordner) {
      gefragt.push_back(ordner);
      if (ordner == paket) return f.paket;
      if (ordner == flatpak) return f.flatpak;
      if (ordner == mac) return f.mac;
      // An unexpected folder is reported as a failure, but the lambda still answers "no profile
      // file" so that the row can finish.
      ADD_FAILURE() << "asked about " << ordner;
      return keine;
    };
    EXPECT_EQ(minecraft_ort_waehlen(f.s, heim, stand), f.erwartet);
    const std::vector<fs::path> alle_orte =
        f.s == System::Linux ? std::vector<fs::path>{paket, flatpak} : std::vector<fs::path>{mac};
    // Compares order and number too: Linux asks about both places once each, ~/.minecraft first,
    // even if the first one already holds a file. macOS asks about its single place only.
    EXPECT_EQ(gefragt, alle_orte);
  }
}

// Pins the commands and their order, since the order decides which way is tried first. The
// launcher's kind only moves its own pair of commands to the front on Linux; the other pair stays
// as a fallback.
TEST(LauncherRegeln, WaysToOpenTheLauncher) {
  const std::vector<Befehl> mac = {{{"open", "-b", "com.mojang.minecraftlauncher"}, true},
                                   {{"open", "-a", "Minecraft"}, true}};
  EXPECT_EQ(oeffnen_befehle(System::Macos), mac);
  // The kind has no influence on macOS, where the list is the same for both.
  EXPECT_EQ(oeffnen_befehle(System::Macos, LauncherArt::Flatpak), mac);
  const Befehl paket_desktop{{"gtk-launch", "minecraft-launcher"}, true};
  const Befehl paket_programm{{"minecraft-launcher"}, false};
  const Befehl flatpak_desktop{{"gtk-launch", "com.mojang.Minecraft"}, true};
  // Started detached, so only after flatpak has said the application is there.
  const Befehl flatpak_run{{"flatpak", "run", "com.mojang.Minecraft"},
                           false,
                           {"flatpak", "info", "--show-ref", "com.mojang.Minecraft"}};
  // Without a second argument the package's commands come first.
  EXPECT_EQ(oeffnen_befehle(System::Linux),
            (std::vector<Befehl>{paket_desktop, paket_programm, flatpak_desktop, flatpak_run}));
  EXPECT_EQ(oeffnen_befehle(System::Linux, LauncherArt::Flatpak),
            (std::vector<Befehl>{flatpak_desktop, flatpak_run, paket_desktop, paket_programm}));
}

// Builds the detail text from the command list. macOS gives a fixed sentence, while Linux joins
// each command's words with blanks and the commands with "; " in the order tried. The "flatpak
// info" query that precedes "flatpak run" is not listed.
TEST(LauncherRegeln, DetailWhenNoWayOpenedTheLauncher) {
  EXPECT_EQ(oeffnen_technik(System::Macos, oeffnen_befehle(System::Macos)),
            "Minecraft.app nicht gefunden");
  // Linux names every command tried, as a parent could type it.
  EXPECT_EQ(oeffnen_technik(System::Linux, oeffnen_befehle(System::Linux, LauncherArt::Flatpak)),
            "Minecraft Launcher nicht gestartet, versucht: gtk-launch com.mojang.Minecraft; "
            "flatpak run com.mojang.Minecraft; gtk-launch minecraft-launcher; minecraft-launcher");
  // An empty list leaves the sentence ending at the colon, without a trailing blank.
  EXPECT_EQ(oeffnen_technik(System::Linux, {}), "Minecraft Launcher nicht gestartet, versucht:");
}

}  // namespace
}  // namespace vilm
