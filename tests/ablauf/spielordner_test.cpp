/*
 * Checks what an installer run puts into the game folder: the one mod jar, the server list, the
 * options and the read-me. Each test builds a small tree in a folder of its own, calls one of the
 * writing functions and compares contents and the full set of names, so a forgotten part file or a
 * lost file of the player shows up as well. The error cases use real obstacles such as full
 * folders, pipes, links, missing rights and a file size limit. Where rights or limits have to
 * change, a forked child makes the call and reports through its exit code. Expected server lists
 * are built with the same function that the writer is compared against.
 */
#include "ablauf/spielordner.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <csignal>
#include <set>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"
#include "server_liste/server_liste.hpp"

namespace vilm {
namespace {

using test::besitz;
using test::lesen;
using test::namen_in;
using test::schreiben;
using test::Testordner;

TEST(AutoModpack, OldJarsGoByCaseFoldedPrefixOthersStay) {
  Testordner t;
  const fs::path mods = t / "vilm-tronk/mods";
  fs::create_directories(mods);
  // A name goes when it starts with "automodpack" and ends in ".jar", both in any case. Those that
  // stay miss one of the two: a letter short in front, something before the prefix, another ending
  // or none. The jar with the current name is among them with old content, to show that it is
  // replaced.
  std::vector<std::string> namen = {"AutoModpack-old.JAR",
                                    "automodpack.jar",
                                    "automodpack-notes.txt",
                                    "automodpac.jar",
                                    "AUTOMODPACK",
                                    "create-1.21.1-6.0.jar",
                                    "automodpack-mc1.21.1-neoforge-4.0.6.jar",
                                    "x-automodpack.jar",
                                    "automodpack.jar.teil"};
  // A name that is not text goes as well, where the file system can hold one.
  const std::string kein_text = "automodpack-\xFF.jar";
  // Some file systems refuse names that are not UTF-8. The test then runs without this one name
  // and does not fail for it.
  const bool mit_kein_text = test::nimmt_namen(mods, kein_text);
  if (mit_kein_text) namen.push_back(kein_text);
  for (const auto& n : namen) schreiben(mods / n, "alt");
  // An empty folder with a matching name goes too; the full one in the test of the failures stays.
  fs::create_directory(mods / "automodpack-leer.jar");
  schreiben(t / "download.jar", "neu");

  ASSERT_TRUE(automodpack_platzieren(t / "download.jar", mods));
  EXPECT_EQ(namen_in(mods), (std::set<std::string>{"automodpack-notes.txt", "automodpac.jar",
                                                   "AUTOMODPACK", "create-1.21.1-6.0.jar",
                                                   "x-automodpack.jar", "automodpack.jar.teil",
                                                   "automodpack-mc1.21.1-neoforge-4.0.6.jar"}));
  EXPECT_EQ(lesen(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar"), "neu");
  // The download is copied, not moved, and is still there for another try.
  EXPECT_EQ(lesen(t / "download.jar"), "neu");
  // Comes last so that all checks have run by now; the skip only makes visible that one name was
  // left out.
  if (!mit_kein_text) GTEST_SKIP() << "ran without its non-UTF-8 name: " << test::KEIN_UTF8_NAME;
}

TEST(AutoModpack, CreatesModsFolder) {
  Testordner t;
  schreiben(t / "download.jar", "neu");
  // Neither vilm-tronk nor mods exists here, so both levels have to be created.
  ASSERT_TRUE(automodpack_platzieren(t / "download.jar", t / "vilm-tronk/mods"));
  EXPECT_EQ(namen_in(t / "vilm-tronk/mods"),
            std::set<std::string>{"automodpack-mc1.21.1-neoforge-4.0.6.jar"});
}

TEST(AutoModpack, Failures) {
  Testordner t;
  const fs::path mods = t / "mods";
  fs::create_directories(mods);
  const auto nur_reste = [&](std::set<std::string> erwartet) {
    EXPECT_EQ(namen_in(mods), erwartet);
  };
  // Download missing: it is named, and nothing is left in mods.
  auto r = automodpack_platzieren(t / "fehlt.jar", mods);
  ASSERT_FALSE(r);
  // The path in the message is that of the missing source, not of the target in mods.
  EXPECT_EQ(r.error(),
            fehler::nichts_gespeichert(anzeige(t / "fehlt.jar") + ": No such file or directory"));
  nur_reste({});

  // A full folder under the jar's name survives the clean-up; the rename fails and the part file
  // goes again.
  schreiben(t / "download.jar", "neu");
  // The content is what makes the folder survive the clean-up. A file cannot be renamed over a
  // folder, which gives the expected "Is a directory".
  fs::create_directories(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar/inhalt");
  auto r2 = automodpack_platzieren(t / "download.jar", mods);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().titel, "Konnte nichts speichern");
  EXPECT_EQ(r2.error().technik,
            anzeige(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar") + ": Is a directory");
  nur_reste({"automodpack-mc1.21.1-neoforge-4.0.6.jar"});

  // mods cannot be created below a regular file.
  schreiben(t / "datei", "x");
  auto r3 = automodpack_platzieren(t / "download.jar", t / "datei/mods");
  ASSERT_FALSE(r3);
  // Only the start is compared: what counts is that the message names the folder that could not be
  // created.
  EXPECT_TRUE(r3.error().technik.starts_with(anzeige(t / "datei/mods") + ": "));
}

const std::vector<ServerEintrag> SERVER = {{"Vilm-Tronk", "vilm-tronk.de"},
                                           {"Vilm-Tronk (zuhause)", "192.168.178.42:25565"}};
constexpr std::string_view ICON = "aWNvbg==";

std::string als_text(const std::vector<std::uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

// What a run writes when there is no usable list.
std::string frische_liste() {
  return als_text(*server_liste_aktualisieren(std::nullopt, SERVER, ICON));
}

// A list of the player's own, as the game wrote it.
std::string eigene_liste() {
  // Differs from the fresh list in name, address and icon, so a comparison shows at once which of
  // the two is in a file.
  return als_text(
      *server_liste_aktualisieren(std::nullopt, {{"Mein Server", "mc.example.org"}}, "AAAA"));
}

unsigned modus(const fs::path& p) {
  struct stat st {};
  // lstat() looks at the entry itself and not at what a link points to. The mask cuts off the file
  // type and leaves the permission bits.
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(ServerListe, OnlyAMissingOrEmptyFileMeansNoList) {
  Testordner t;
  ASSERT_TRUE(server_liste_schreiben(t.pfad(), SERVER, ICON));
  EXPECT_EQ(lesen(t / "servers.dat"), frische_liste());
  // An empty file holds nothing worth keeping, so it is overwritten without a copy being set
  // aside; the set of names below confirms that.
  schreiben(t / "servers.dat", "");
  ASSERT_TRUE(server_liste_schreiben(t.pfad(), SERVER, ICON));
  EXPECT_EQ(lesen(t / "servers.dat"), frische_liste());
  EXPECT_EQ(namen_in(t.pfad()), std::set<std::string>{"servers.dat"});
}

// Whatever stands in the way, parsed or not, goes aside whole before the fresh list is written.
TEST(ServerListe, UnusableFileIsSetAsideWhole) {
  struct Fall {
    const char* name;
    // Plain function pointers are enough because the lambdas capture nothing; all they need is the
    // path they are given.
    void (*anlegen)(const fs::path& datei);
    void (*pruefen)(const fs::path& beiseite);
    const char* beiseite;
  };
  // The pipe is the delicate case: opening one for reading blocks until somebody writes, so a
  // writer that simply opened and read servers.dat would hang here. The second case shows the
  // numbering: with the plain name taken, the next one ends in "-2".
  const Fall faelle[] = {
      {"not NBT", [](const fs::path& d) { schreiben(d, "kein NBT"); },
       [](const fs::path& b) { EXPECT_EQ(lesen(b), "kein NBT"); }, "servers.dat.unlesbar"},
      {"not NBT, beside an older copy set aside",
       [](const fs::path& d) {
         schreiben(d, "kein NBT");
         schreiben(d.parent_path() / "servers.dat.unlesbar", "ein älterer Stand");
       },
       [](const fs::path& b) {
         EXPECT_EQ(lesen(b), "kein NBT");
         EXPECT_EQ(lesen(b.parent_path() / "servers.dat.unlesbar"), "ein älterer Stand");
       },
       "servers.dat.unlesbar-2"},
      {"a folder",
       [](const fs::path& d) {
         fs::create_directories(d / "drin");
         schreiben(d / "drin/liste", eigene_liste());
       },
       [](const fs::path& b) { EXPECT_EQ(lesen(b / "drin/liste"), eigene_liste()); },
       "servers.dat.unlesbar"},
      {"a pipe", [](const fs::path& d) { ASSERT_EQ(::mkfifo(d.c_str(), 0644), 0); },
       [](const fs::path& b) { EXPECT_TRUE(fs::is_fifo(b)); }, "servers.dat.unlesbar"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Testordner t;
    f.anlegen(t / "servers.dat");
    // Taken before the call. Afterwards exactly one name may have been added, the one set aside,
    // so a part file left behind would show.
    auto namen = namen_in(t.pfad());
    namen.insert(f.beiseite);
    auto r = server_liste_schreiben(t.pfad(), SERVER, ICON);
    ASSERT_TRUE(r) << r.error().technik;
    EXPECT_EQ(lesen(t / "servers.dat"), frische_liste());
    f.pruefen(t / f.beiseite);
    EXPECT_EQ(namen_in(t.pfad()), namen);
  }
}

// When the old file cannot be set aside it stays as it is and nothing is written: here every name
// for it is taken, the first by a full folder, the second by a dangling link.
TEST(ServerListe, NoWriteWhenSettingAsideFails) {
  for (const bool ordner : {true, false}) {
    SCOPED_TRACE(ordner ? "a folder in its place" : "a file that does not parse");
    Testordner t;
    const fs::path datei = t / "servers.dat";
    if (ordner) {
      fs::create_directories(datei / "drin");
      schreiben(datei / "drin/liste", eigene_liste());
    } else {
      schreiben(datei, "kaputt");
    }
    // With these two and the files 3 to 1000 all thousand names are taken: the plain one and "-2"
    // up to "-1000". The link points nowhere, so a check that follows links would wrongly take
    // "-2" for free.
    fs::create_directories(t / "servers.dat.unlesbar/alt");
    fs::create_symlink("fehlt", t / "servers.dat.unlesbar-2");
    std::set<std::string> namen = {"servers.dat", "servers.dat.unlesbar", "servers.dat.unlesbar-2"};
    for (int i = 3; i <= 1000; ++i) {
      const std::string name = "servers.dat.unlesbar-" + std::to_string(i);
      schreiben(t / name, std::to_string(i));
      namen.insert(name);
    }
    auto r = server_liste_schreiben(t.pfad(), SERVER, ICON);
    ASSERT_FALSE(r);
    // The message names the last name that was tried, which shows that the search went through to
    // the end before giving up.
    EXPECT_EQ(r.error(), fehler::nichts_gespeichert(anzeige(datei) +
                                                    " → servers.dat.unlesbar-1000: File exists"));
    if (ordner) {
      EXPECT_EQ(lesen(datei / "drin/liste"), eigene_liste());
    } else {
      EXPECT_EQ(lesen(datei), "kaputt");
    }
    EXPECT_EQ(namen_in(t / "servers.dat.unlesbar"), std::set<std::string>{"alt"});
    EXPECT_EQ(lesen(t / "servers.dat.unlesbar-1000"), "1000");
    // No fresh list, no part file and no further name: the folder is as it was.
    EXPECT_EQ(namen_in(t.pfad()), namen);
  }
}

// Every unusable list gets a name of its own: one set aside earlier, and whatever else has the
// name (a folder, a dangling link), is never replaced.
TEST(ServerListe, EarlierSetAsideIsNeverReplaced) {
  Testordner t;
  fs::create_directories(t / "servers.dat.unlesbar/alt");
  // The names are taken in order, past whatever exists: the plain one is a folder and "-3" a link,
  // so the three rounds get 2, 4 and 5.
  fs::create_symlink("fehlt", t / "servers.dat.unlesbar-3");
  const std::pair<const char*, const char*> runden[] = {
      {"erste kaputte Liste", "servers.dat.unlesbar-2"},
      {"zweite kaputte Liste", "servers.dat.unlesbar-4"},
      {"dritte kaputte Liste", "servers.dat.unlesbar-5"},
  };
  for (const auto& [inhalt, name] : runden) {
    // Overwrites the fresh list of the round before, so each round starts with a file that does
    // not parse.
    schreiben(t / "servers.dat", inhalt);
    auto r = server_liste_schreiben(t.pfad(), SERVER, ICON);
    ASSERT_TRUE(r) << r.error().technik;
    EXPECT_EQ(lesen(t / "servers.dat"), frische_liste());
    EXPECT_EQ(lesen(t / name), inhalt) << name;
  }
  // Checked again after all rounds, as a later one could have replaced it.
  EXPECT_EQ(lesen(t / "servers.dat.unlesbar-2"), "erste kaputte Liste");
  EXPECT_EQ(namen_in(t / "servers.dat.unlesbar"), std::set<std::string>{"alt"});
  EXPECT_EQ(fs::read_symlink(t / "servers.dat.unlesbar-3"), "fehlt");
  EXPECT_EQ(namen_in(t.pfad()),
            (std::set<std::string>{"servers.dat", "servers.dat.unlesbar", "servers.dat.unlesbar-2",
                                   "servers.dat.unlesbar-3", "servers.dat.unlesbar-4",
                                   "servers.dat.unlesbar-5"}));
}

// The player cannot read the file (mode 000): it goes aside with its mode, the fresh list is
// the player's to read; in a folder the player cannot write, nothing changes at all.
TEST(ServerListe, FileThePlayerCannotRead) {
  // Root is needed for chown() and for changing the user; root itself would be able to read a file
  // of mode 000 and prove nothing.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  constexpr uid_t SPIELER = 65534;
  Testordner t;
  // The child runs as another user and must be able to pass through this folder to reach the game
  // folder. The right to enter is enough for that, it need not list it.
  fs::permissions(t.pfad(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto als_spieler = [](const fs::path& spielordner) {
    // A process that has given up root cannot take it back, so the change happens in a child and
    // this process stays able to inspect the result.
    const pid_t kind = ::fork();
    if (kind == 0) {
      // The group has to change first: after setuid() the process may no longer change it.
      if (::setgid(SPIELER) != 0 || ::setuid(SPIELER) != 0) ::_exit(10);
      ::umask(022);
      auto r = server_liste_schreiben(spielordner, SERVER, ICON);
      if (r) ::_exit(0);
      // 0 means written, 20 the expected refusal, 21 another error and 10 that the change of user
      // failed, so the status alone tells the parent what happened.
      const bool erwartet =
          r.error() == fehler::nichts_gespeichert(anzeige(spielordner / "servers.dat") +
                                                  " → servers.dat.unlesbar: Permission denied");
      ::_exit(erwartet ? 20 : 21);
    }
    return test::abwarten(kind);
  };
  for (const bool beschreibbar : {true, false}) {
    SCOPED_TRACE(beschreibbar ? "folder writable" : "folder read-only");
    const fs::path spiel = t / (beschreibbar ? "beschreibbar" : "nur-lesen");
    fs::create_directory(spiel);
    const fs::path datei = spiel / "servers.dat";
    schreiben(datei, eigene_liste());
    ASSERT_EQ(::chown(spiel.c_str(), SPIELER, SPIELER), 0);
    ASSERT_EQ(::chown(datei.c_str(), SPIELER, SPIELER), 0);
    // After the content was written. Setting a file aside needs rights on the folder and not on
    // the file, so mode 000 does not stand in the way of it.
    ASSERT_EQ(::chmod(datei.c_str(), 0), 0);
    // Without the right to write in the folder no name can be changed there, which is why the
    // second case fails at the set-aside and touches nothing.
    ASSERT_EQ(::chmod(spiel.c_str(), beschreibbar ? 0755 : 0555), 0);

    const int status = als_spieler(spiel);
    if (beschreibbar) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(lesen(spiel / "servers.dat.unlesbar"), eigene_liste());
      // Renaming keeps the mode; a copy made in its place would have needed to read the file.
      EXPECT_EQ(modus(spiel / "servers.dat.unlesbar"), 0u);
      EXPECT_EQ(lesen(datei), frische_liste());
      // Readable again for the player, and in line with the umask of 022 set in the child.
      EXPECT_EQ(modus(datei), 0644u);
    } else {
      EXPECT_EQ(status, 20);
      EXPECT_EQ(lesen(datei), eigene_liste());
      EXPECT_EQ(modus(datei), 0u);
      EXPECT_EQ(namen_in(spiel), std::set<std::string>{"servers.dat"});
    }
  }
}

// The jar is copied in whole or not at all, also when the disk's limit stops the copy half-way.
TEST(AutoModpack, CopyCutShortLeavesNothingInMods) {
  Testordner t;
  const fs::path mods = t / "mods";
  fs::create_directories(mods);
  // About three times the limit of 65536 bytes set below, so the copy breaks off after it has
  // begun.
  schreiben(t / "download.jar", std::string(200000, 'j'));
  // The limit also lowers the hard value, which an ordinary process cannot raise again, so only a
  // child gets it.
  const pid_t kind = ::fork();
  if (kind == 0) {
    // The signal would end the child at the limit. Ignored, it lets write() fail with "File too
    // large", and the clean-up gets its chance to run.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit grenze{65536, 65536};
    if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) ::_exit(10);
    auto r = automodpack_platzieren(t / "download.jar", mods);
    ::_exit(r ? 11 : r.error().technik.ends_with(".vilm-tronk.tmp: File too large") ? 0 : 12);
  }
  ASSERT_GT(kind, 0);
  // 0 stands for the expected error with the part file's name in it; 10 means the limit could not
  // be set, 11 that the copy went through, 12 another error.
  EXPECT_EQ(test::abwarten(kind), 0);
  EXPECT_EQ(namen_in(mods), std::set<std::string>{});
  // The same call without the limit works, so the earlier failure left nothing that blocks it.
  ASSERT_TRUE(automodpack_platzieren(t / "download.jar", mods));
  EXPECT_EQ(lesen(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar"), std::string(200000, 'j'));
}

TEST(Options, WrittenOnlyWhenAbsent) {
  Testordner t;
  ASSERT_TRUE(options_schreiben(t.pfad()));
  EXPECT_EQ(lesen(t / "options.txt"), "version:3955\nlang:de_de\n");
  // Another language and an extra setting, so both a rewrite and a merge would show.
  schreiben(t / "options.txt", "version:3955\nlang:en_us\nfov:0.5\n");
  ASSERT_TRUE(options_schreiben(t.pfad()));
  EXPECT_EQ(lesen(t / "options.txt"), "version:3955\nlang:en_us\nfov:0.5\n");

  // The game folder itself is missing, and it is not created for this file.
  auto r = options_schreiben(t / "fehlt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().titel, "Konnte nichts speichern");
  // The part of the temporary name between "options." and the ending is not fixed, so only the two
  // ends are compared.
  EXPECT_TRUE(r.error().technik.starts_with(anzeige(t / "fehlt/options.")) &&
              r.error().technik.ends_with(".vilm-tronk.tmp: No such file or directory"))
      << r.error().technik;
}

// Someone who may write into the game folder plants links there; a run (perhaps as root) must
// neither write through them nor read through them, and not create files where they point.
TEST(Spielordner, LinksInTheGameFolderAreNeverFollowed) {
  Testordner t;
  const fs::path spiel = t / "vilm-tronk";
  const fs::path draussen = t / "draussen";
  fs::create_directories(spiel);
  fs::create_directories(draussen / "mods");
  schreiben(draussen / "wichtig", "nicht anfassen");
  schreiben(draussen / "liste.dat", eigene_liste());
  schreiben(draussen / "mods/automodpack-alt.jar", "alt");
  Konfiguration k;
  k.server = SERVER;

  fs::create_symlink(draussen / "wichtig", spiel / "LIES MICH.txt");
  // Writing through this link would create neu.txt outside; the set of names in draussen at the
  // end shows whether that happened.
  fs::create_symlink(draussen / "neu.txt", spiel / "options.txt");  // dangling
  fs::create_symlink(draussen / "liste.dat", spiel / "servers.dat");
  fs::create_symlink(draussen / "mods", spiel / "mods");
  schreiben(t / "download.jar", "neu");

  ASSERT_TRUE(lies_mich_schreiben(spiel, k));
  EXPECT_FALSE(fs::is_symlink(spiel / "LIES MICH.txt"));
  // The link was replaced by a file of its own, and the file it pointed to keeps its content, as
  // checked further down.
  EXPECT_EQ(lesen(spiel / "LIES MICH.txt"), lies_mich_text(k));

  // A dangling link is something under the name: options.txt counts as there.
  ASSERT_TRUE(options_schreiben(spiel));
  EXPECT_EQ(fs::read_symlink(spiel / "options.txt"), draussen / "neu.txt");

  // The list behind the link is not read; the link goes aside, a fresh list takes its place.
  ASSERT_TRUE(server_liste_schreiben(spiel, SERVER, ICON));
  // Had the list behind the link been read, the player's own server would be in here and the
  // comparison would fail.
  EXPECT_EQ(lesen(spiel / "servers.dat"), frische_liste());
  EXPECT_FALSE(fs::is_symlink(spiel / "servers.dat"));
  EXPECT_EQ(fs::read_symlink(spiel / "servers.dat.unlesbar"), draussen / "liste.dat");

  // For a folder there is no replacing as with the files: following the link would delete
  // automodpack-alt.jar outside and put the new jar there. So the call is refused, and the link
  // stays where it is.
  auto r = automodpack_platzieren(t / "download.jar", spiel / "mods");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            fehler::nichts_gespeichert(anzeige(spiel / "mods") +
                                       ": ein Verweis, kein Ordner – im Spielordner folgen wir "
                                       "keinem"));

  EXPECT_EQ(namen_in(draussen), (std::set<std::string>{"wichtig", "liste.dat", "mods"}));
  EXPECT_EQ(lesen(draussen / "wichtig"), "nicht anfassen");
  EXPECT_EQ(lesen(draussen / "liste.dat"), eigene_liste());
  EXPECT_EQ(namen_in(draussen / "mods"), std::set<std::string>{"automodpack-alt.jar"});
  EXPECT_EQ(namen_in(spiel), (std::set<std::string>{"LIES MICH.txt", "options.txt", "servers.dat",
                                                    "servers.dat.unlesbar", "mods"}));
}

TEST(LiesMich, ExactBytesWithCrLf) {
  Testordner t;
  Konfiguration k;
  k.server = {{"Vilm-Tronk", "vilm-tronk.de"}, {"Vilm-Tronk (zuhause)", "192.168.178.42:25565"}};
  // The whole text is written out, so a change to wording, versions or line ends has to be made
  // here too. The server line is put together from k.server, with a comma between the entries.
  const std::string erwartet =
      "Vilm-Tronk\r\n"
      "==========\r\n"
      "\r\n"
      "Spielordner des Launcher-Profils \"Vilm-Tronk\" (eingerichtet vom Vilm-Tronk-Installer).\r\n"
      "Minecraft 1.21.1, NeoForge 21.1.226.\r\n"
      "\r\n"
      "Absichtlich liegt hier anfangs nur EINE Mod: AutoModpack. Alle übrigen Mods,\r\n"
      "das Questbuch und die Shader holt sie beim ersten Verbinden vom Server\r\n"
      "(rund 150 MB) und hält sie danach selbst aktuell.\r\n"
      "\r\n"
      "Server: Vilm-Tronk = vilm-tronk.de, Vilm-Tronk (zuhause) = 192.168.178.42:25565\r\n"
      "\r\n"
      "Entfernen: Installer starten und \"Entfernen\" wählen.\r\n";
  // The old text must be gone completely; the second call then shows that writing again replaces
  // the file and adds nothing to it.
  schreiben(t / "LIES MICH.txt", "ein viel längerer alter Text, der ganz ersetzt werden muss\n");
  ASSERT_TRUE(lies_mich_schreiben(t.pfad(), k));
  EXPECT_EQ(lesen(t / "LIES MICH.txt"), erwartet);
  ASSERT_TRUE(lies_mich_schreiben(t.pfad(), k));
  EXPECT_EQ(lesen(t / "LIES MICH.txt"), erwartet);

  fs::create_directory(t / "sub");
  // A folder under the name cannot be replaced by a file, and even an empty one is not removed
  // here: the error is handed on.
  fs::create_directory(t / "sub/LIES MICH.txt");
  auto r = lies_mich_schreiben(t / "sub", k);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().technik, anzeige(t / "sub/LIES MICH.txt") + ": Is a directory");
}

}  // namespace
}  // namespace vilm
