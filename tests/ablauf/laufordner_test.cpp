// The run's folder and the sweep of killed runs' folders, against real folders, locks held by
// other processes and a real process left running in a killed run's folder.
#include "ablauf/laufordner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "grundlage/konstanten.hpp"
#include "hilfen.hpp"
#include "plattform/kindprozess.hpp"
#include "profile/schnappschuss.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;

// Keeps each entry in memory in the order it was made, so a test can compare exact lists and not
// just look for a text.
struct MerkProtokoll final : Protokoll {
  std::vector<std::pair<std::string, std::string>> zeilen;
  void eintragen(std::string_view art, std::string_view text) override {
    zeilen.emplace_back(art, text);
  }
  std::vector<std::string> von(std::string_view art) const {
    std::vector<std::string> z;
    for (const auto& [a, t] : zeilen)
      if (a == art) z.push_back(t);
    return z;
  }
};

// Goes through a global because the replaced lock call is a plain function, which cannot capture
// the error a test wants to see; it must be set before the sweep runs.
int sperr_fehler = 0;
int scheiternde_sperre(int, int) {
  errno = sperr_fehler;
  return -1;
}

// The system's temporary folder and the cache folder of this test alone.
class Laufordner : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp);
    fs::create_directories(cache);
    fs::create_directories(mc);
  }
  // Both settings outlive the fixture object. Without this reset, later tests would run with the
  // failing lock call or with a step that refers to locals long gone.
  void TearDown() override {
    laufordner_zwischenschritt_setzen({});
    plattform::sperr_aufruf_setzen(nullptr);
  }

  // Nobody locks the folder made here, which is what marks it as a killed run's. It has content,
  // so removing it takes a whole tree and not just one rmdir.
  fs::path toter_ordner(const fs::path& basis, const std::string& name) {
    const fs::path p = basis / name;
    fs::create_directories(p / "jre" / "bin");
    test::schreiben(p / "jre" / "bin" / "java", "java");
    return p;
  }

  test::Testordner t;
  // Members are built in the order they stand in: the paths need t, and the two environment
  // entries need the paths.
  const fs::path tmp = t / "tmp", cache = t / "cache", mc = t / "mc";
  test::Umgebung tmpdir{"TMPDIR", tmp.string()};
  test::Umgebung xdg{"XDG_CACHE_HOME", cache.string()};
  MerkProtokoll log;
};

TEST_F(Laufordner, SweepTakesOnlyFoldersNobodyHolds) {
  const fs::path tot = toter_ordner(tmp, "vilm-tronk-Tot123");
  const fs::path tot_cache = toter_ordner(cache, "vilm-tronk-tot456");
  const fs::path lebend = toter_ordner(tmp, "vilm-tronk-Leb123");
  fs::create_directories(tmp / "vilm-tronk-Neu123.neu");
  fs::create_directories(tmp / "vilm-tronk-Neu456.neu");
  // These two are unlocked and still stay, because their names do not fit: "zulang7" has seven
  // characters where the others have six, and "Ab-123" has a hyphen among its six.
  fs::create_directories(tmp / "vilm-tronk-zulang7");
  fs::create_directories(tmp / "vilm-tronk-Ab-123.neu");
  // Both locks must be held before the sweep starts and last until the checks are done;
  // ASSERT_TRUE stops a run in which they were never taken.
  test::FremdeSperre lebt(lebend), benennt(tmp / "vilm-tronk-Neu456.neu");
  ASSERT_TRUE(lebt.haelt() && benennt.haelt());

  temp_reste_wegraeumen(mc, log);
  EXPECT_EQ(test::namen_in(tmp),
            (std::set<std::string>{"vilm-tronk-Leb123", "vilm-tronk-Neu456.neu",
                                   "vilm-tronk-zulang7", "vilm-tronk-Ab-123.neu"}));
  EXPECT_TRUE(test::namen_in(cache).empty());
  // The temporary folder is swept before the cache folder. Neu123.neu went too, yet it gets no
  // entry.
  EXPECT_EQ(log.von("temp_rest"), (std::vector<std::string>{tot.string(), tot_cache.string()}));
  EXPECT_TRUE(log.von("ruecknahme").empty());
}

TEST_F(Laufordner, WhereNoLockWorksNothingIsSwept) {
  // Nobody can lock there, so a live run's folder looks just like a killed one's.
  const fs::path p = toter_ordner(tmp, "vilm-tronk-Nfs123");
  fs::create_directories(tmp / "vilm-tronk-Nfs456.neu");
  plattform::sperr_aufruf_setzen(scheiternde_sperre);
  for (int e : {ENOLCK, EBADF, EOPNOTSUPP, ENOSYS, EINVAL}) {
    SCOPED_TRACE(std::strerror(e));
    // The next lock attempt reports this error. None of the five says that somebody else holds the
    // lock, so the sweep must not read them as an answer either way.
    sperr_fehler = e;
    temp_reste_wegraeumen(mc, log);
    EXPECT_TRUE(fs::exists(p / "jre" / "bin" / "java"));
    EXPECT_TRUE(fs::exists(tmp / "vilm-tronk-Nfs456.neu"));
  }
  EXPECT_TRUE(log.zeilen.empty());
}

// A killed run's folder as it lies after SIGKILL mid-installer: the undo file, and the
// installer's helper still working in it.
class KilledRun : public Laufordner {
 protected:
  const std::string vorher =
      R"({"profiles":{"neoforge":{"name":"Mein NeoForge","gameDir":"/home/kind/nf","javaArgs":"-Xmx6G","lastVersionId":"neoforge-21.1.226"},"a":{"lastVersionId":"1.21.1"}},"version":3})";
  // Against the state before, the installer has renamed the neoforge entry, dropped its gameDir
  // and javaArgs, added the profile n2 and a new key at the top level.
  const std::string nach_installer =
      R"({"profiles":{"neoforge":{"name":"NeoForge","lastVersionId":"neoforge-21.1.226","icon":"Furnace"},"a":{"lastVersionId":"1.21.1"},"n2":{"lastVersionId":"neoforge-21.1.226"}},"version":3,"neoforgeInstaller":"21.1.226"})";

  void SetUp() override {
    Laufordner::SetUp();
    tot = toter_ordner(tmp, "vilm-tronk-Kil123");
    datei = mc / "launcher_profiles.json";
    test::schreiben(datei, nach_installer);
    // Sleeps far longer than the test lasts, so an early end can only come from a signal.
    auto kind = plattform::kind_starten("/bin/sleep", {"600"}, tot / "jre");
    ASSERT_TRUE(kind);
    helfer = kind->pid;
    const auto doc = profil::pruefen(vorher);
    ASSERT_TRUE(doc);
    // The undo is built from the text before the installer, while the file on disk already holds
    // the text after it; it also names the helper's process.
    profil::Ruecknahme r{mc, {{datei, profil::profiles_merken(*doc)}}, helfer};
    test::schreiben(tot / profil::RUECKNAHME_DATEI, *profil::ruecknahme_als_text(r));
  }
  void TearDown() override {
    // The check for > 0 matters: kill() with -1 would signal every process this user may signal. A
    // helper that was still there is also waited for, so no zombie stays behind.
    if (helfer > 0 && ::kill(helfer, SIGKILL) == 0) (void)plattform::kind_warten(helfer);
    Laufordner::TearDown();
  }

  fs::path tot, datei;
  pid_t helfer = -1;
};

TEST_F(KilledRun, ItsProcessesEndAndItsProfilesComeBackBeforeTheFolderGoes) {
  temp_reste_wegraeumen(mc, log);
  // Ended by the time the sweep returns: collected without waiting.
  siginfo_t info{};
  // With WNOHANG the call returns 0 even when the child still runs; then si_pid stays 0, so the
  // check of si_pid below is the one that tells.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(helfer), &info, WEXITED | WNOHANG), 0);
  EXPECT_EQ(info.si_pid, helfer) << "the killed run's helper still runs";
  if (info.si_pid == helfer) {
    // waitid() has collected the child, so its number may be given to another process; TearDown
    // must not send a signal to it.
    helfer = -1;
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, SIGKILL);
  }
  // The profiles are those from before, without n2, but neoforgeInstaller stays: the undo puts
  // back the profiles and leaves the other keys as they are now.
  const auto soll = profil::pruefen(
      R"({"profiles":{"neoforge":{"name":"Mein NeoForge","gameDir":"/home/kind/nf","javaArgs":"-Xmx6G","lastVersionId":"neoforge-21.1.226"},"a":{"lastVersionId":"1.21.1"}},"version":3,"neoforgeInstaller":"21.1.226"})");
  EXPECT_EQ(test::lesen(datei), profil::als_json(*soll));
  EXPECT_FALSE(fs::exists(tot));
  EXPECT_EQ(log.von("ruecknahme"),
            std::vector<std::string>{tot.string() +
                                     ": 1 Prozesse beendet, zurückgeschrieben: " + datei.string()});
}

TEST_F(KilledRun, ItsMinecraftFolderHeldByALiveRunKeepsItForLater) {
  {
    const fs::path anderer = t / "anderer";
    fs::create_directories(anderer);
    // Lives only in this block, so the lock is gone before the next step and cannot be the reason
    // why that one leaves the folder alone.
    test::FremdeSperre live(mc);
    ASSERT_TRUE(live.haelt());
    temp_reste_wegraeumen(anderer, log);
    EXPECT_EQ(test::lesen(datei), nach_installer);
    EXPECT_TRUE(fs::exists(tot / profil::RUECKNAHME_DATEI));
  }
  {
    // A dry run on a copy writes nothing into the player's real folder, not even this undo.
    const fs::path kopie = t / "kopie";
    fs::create_directories(kopie);
    // Nobody locks mc any more. What holds the undo back is that mc is in the third argument
    // without being the first; further down it is both, and the undo runs.
    temp_reste_wegraeumen(kopie, log, {t / "anderer", mc});
    EXPECT_EQ(test::lesen(datei), nach_installer);
    EXPECT_TRUE(fs::exists(tot / profil::RUECKNAHME_DATEI));
  }
  // Its own folder: this run holds that lock itself, and the undo goes ahead.
  temp_reste_wegraeumen(mc, log, {mc});
  EXPECT_FALSE(fs::exists(tot));
  // neoforge and a are left; n2 came from the installer and is gone.
  EXPECT_EQ(profil::lesen(datei)->finden("profiles")->groesse(), 2u);
}

TEST_F(Laufordner, NewFolderIsLockedBeforeItHasItsNameAndOneTakenMeanwhileIsNoticed) {
  struct Fall {
    const char* name;
    std::function<void(const fs::path&)> dazwischen;  // on the first new folder only
  };
  MerkProtokoll fremdes_log;
  const Fall faelle[] = {
      {"nothing in between", [](const fs::path&) {}},
      {"removed before it was locked", [](const fs::path& p) { fs::remove(p); }},
      {"another run's sweep in that moment",
       [&](const fs::path&) { temp_reste_wegraeumen(t / "anderer", fremdes_log); }},
      {"locked by another process in that moment",
       [](const fs::path& p) {
         // Static, so that the lock is still held when the lambda has returned and the new folder
         // is about to be locked; a local one would be released too early.
         static std::optional<test::FremdeSperre> fremd;
         fremd.emplace(p);
       }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    std::vector<fs::path> gesehen;
    laufordner_zwischenschritt_setzen([&](const fs::path& p) {
      gesehen.push_back(p);
      EXPECT_EQ(p.extension(), ".neu");
      // Only the first attempt is disturbed, so the next one can succeed. Disturbing each of them
      // would leave no folder to check.
      if (gesehen.size() == 1) f.dazwischen(p);
    });
    auto neu = laufordner_anlegen(tmp);
    ASSERT_TRUE(neu) << neu.error().technik;
    EXPECT_TRUE(temp_name(neu->pfad.filename().string())) << neu->pfad;
    EXPECT_TRUE(fs::is_directory(neu->pfad));
    ASSERT_TRUE(neu->sperre.haelt());
    EXPECT_TRUE(neu->sperre.steht_unter(neu->pfad));
    // A second holder must fail, which shows that the lock sits on the folder under its final
    // name.
    EXPECT_FALSE(test::FremdeSperre(neu->pfad).haelt());
    // A sweep now leaves it alone.
    temp_reste_wegraeumen(t / "anderer", fremdes_log);
    EXPECT_TRUE(fs::is_directory(neu->pfad));
    // The last attempt is the one that counts: its name without ".neu" is the final name.
    EXPECT_EQ(gesehen.back().parent_path() / gesehen.back().stem(), neu->pfad);
  }
}

}  // namespace
}  // namespace vilm
