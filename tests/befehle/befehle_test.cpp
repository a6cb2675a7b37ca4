// The command handler without a window: a plain sink records what the shell would deliver.
#include "befehle/befehle.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "ablauf/einrichten.hpp"
#include "grundlage/konstanten.hpp"
#include "hilfen.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;
using namespace std::string_literals;

class TestSenke : public Senke {
 public:
  void antworten(std::uint64_t ruf, Antwort a) override {
    std::lock_guard s(m_);
    arbeit_bei_antwort_[ruf] = arbeit_;
    antworten_[ruf] = std::move(a);
    cv_.notify_all();
  }
  void senden(std::string_view ereignis, std::string payload) override {
    std::lock_guard s(m_);
    ereignisse_.emplace_back(std::string(ereignis), std::move(payload));
    cv_.notify_all();
  }
  void beenden(int code) override {
    std::lock_guard s(m_);
    beendet_ = code;
  }
  void arbeit(bool laeuft) override {
    std::lock_guard s(m_);
    arbeit_.push_back(laeuft);
  }
  // The run announcements heard before the answer to this call.
  std::vector<bool> arbeit_bei_antwort(std::uint64_t ruf) {
    std::lock_guard s(m_);
    return arbeit_bei_antwort_[ruf];
  }

  std::optional<Antwort> schon(std::uint64_t ruf) {
    std::lock_guard s(m_);
    auto it = antworten_.find(ruf);
    if (it == antworten_.end()) return std::nullopt;
    return it->second;
  }
  // Generous bound: only a hung run ends here.
  Antwort warte(std::uint64_t ruf) {
    std::unique_lock s(m_);
    cv_.wait_for(s, 120s, [&] { return antworten_.count(ruf) > 0; });
    if (!antworten_.count(ruf)) return {false, "\"keine Antwort\""};
    return antworten_[ruf];
  }
  void warte_auf_ereignis() {
    std::unique_lock s(m_);
    cv_.wait_for(s, 120s, [&] { return !ereignisse_.empty(); });
  }
  std::vector<std::pair<std::string, std::string>> ereignisse() {
    std::lock_guard s(m_);
    return ereignisse_;
  }
  std::optional<int> beendet() {
    std::lock_guard s(m_);
    return beendet_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::uint64_t, Antwort> antworten_;
  std::vector<std::pair<std::string, std::string>> ereignisse_;
  std::optional<int> beendet_;
  std::vector<bool> arbeit_;
  std::map<std::uint64_t, std::vector<bool>> arbeit_bei_antwort_;
};

std::vector<std::string> schluessel(const ordered_json& j) {
  std::vector<std::string> v;
  for (auto it = j.begin(); it != j.end(); ++it) v.push_back(it.key());
  return v;
}

const std::vector<std::string> ZUSTAND_SCHLUESSEL = {
    "system",           "minecraft_ordner",   "launcher_gefunden", "profil_dateien",
    "installiert",      "neoforge_vorhanden", "spielordner",       "launcher_laeuft",
    "speicher",         "nachladen_mb",       "version",           "minecraft_version",
    "neoforge_version", "ordner_belegt"};
const std::vector<std::string> FEHLER_SCHLUESSEL = {"titel", "text", "technik"};

const char* PROFILE_MIT_VILM = R"({
  "profiles": {
    "abc": {"name": "Andere", "type": "custom"},
    "vilm-tronk": {"name": "Vilm-Tronk", "type": "custom", "lastVersionId": "neoforge-21.1.226"}
  },
  "settings": {}, "version": 3
})";

class BefehleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(mc_);
    minecraft_ordner(mc_);
    // Run logs stay in the test's folder, never in the home folder of whoever runs the tests:
    // Linux keeps them below XDG_STATE_HOME, macOS below HOME.
    heim_.emplace("HOME", (tmp_ / "heim").string());
    zustand_.emplace("XDG_STATE_HOME", (tmp_ / "zustand").string());
  }
  // The Minecraft folder the commands are pointed at, until the test ends.
  void minecraft_ordner(const fs::path& p) {
    mc_ordner_.emplace("VILM_TRONK_MC_ORDNER", p.string());
  }
  // The run logs written so far.
  std::size_t protokolle() {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(tmp_ / "zustand" / "vilm-tronk", ec), ende; !ec && it != ende;
         it.increment(ec))
      ++n;
    return n;
  }
  void schreibe(const fs::path& p, std::string_view inhalt) {
    fs::create_directories(p.parent_path());
    test::schreiben(p, inhalt);
  }
  Konfiguration konfig(std::string adoptium = "https://127.0.0.1:9") {
    Konfiguration k = release_konfiguration();
    k.adoptium_api = adoptium;
    k.neoforge_maven = "https://127.0.0.1:9";
    k.modrinth_cdn = "https://127.0.0.1:9";
    k.verbindungs_timeout = std::chrono::seconds(120);
    k.lese_timeout = std::chrono::seconds(120);
    return k;
  }

  test::Testordner tmp_;
  fs::path mc_ = tmp_ / "minecraft";
  std::optional<test::Umgebung> mc_ordner_, heim_, zustand_;
  TestSenke senke_;
};

TEST_F(BefehleTest, ZustandBeschreibtDenOrdnerMitMembernInReihenfolge) {
  schreibe(mc_ / "launcher_profiles.json", PROFILE_MIT_VILM);
  schreibe(mc_ / "versions/neoforge-21.1.226/neoforge-21.1.226.json",
           R"({"id": "neoforge-21.1.226", "libraries": []})");
  Befehle b(senke_, konfig());
  b.aufrufen(1, "zustand", nlohmann::json::object());
  auto a = senke_.schon(1);
  ASSERT_TRUE(a) << "zustand answers inside the dispatch";
  ASSERT_TRUE(a->erfolg);
  EXPECT_EQ(a->json.find('\n'), std::string::npos) << "compact";
  EXPECT_EQ(a->json.find(": "), std::string::npos) << "compact";
  auto j = ordered_json::parse(a->json);
  EXPECT_EQ(schluessel(j), ZUSTAND_SCHLUESSEL);
#if defined(__APPLE__)
  EXPECT_EQ(j["system"], "macos");
#else
  EXPECT_EQ(j["system"], "linux");
#endif
  EXPECT_EQ(j["minecraft_ordner"], mc_.string());
  EXPECT_EQ(j["launcher_gefunden"], true);
  EXPECT_EQ(j["profil_dateien"], ordered_json::array({(mc_ / "launcher_profiles.json").string()}));
  EXPECT_EQ(j["installiert"], true);
  EXPECT_EQ(j["neoforge_vorhanden"], true);
  EXPECT_EQ(j["spielordner"], (mc_ / "vilm-tronk").string());
  EXPECT_TRUE(j["launcher_laeuft"].is_boolean());
  EXPECT_EQ(schluessel(j["speicher"]),
            (std::vector<std::string>{"gesamt_gb", "xmx_gb", "hinweis"}));
  EXPECT_EQ(j["nachladen_mb"], 150);
  EXPECT_TRUE(j["nachladen_mb"].is_number_unsigned());
  EXPECT_EQ(j["version"], "1.0.0");
  EXPECT_EQ(j["minecraft_version"], "1.21.1");
  EXPECT_EQ(j["neoforge_version"], "21.1.226");
  EXPECT_EQ(j["ordner_belegt"], false);
}

// Another process that holds the Minecraft folder's lock, as a run there does, until ende().
class FremdeSperre {
 public:
  explicit FremdeSperre(const fs::path& ordner) {
    int bereit[2], los[2];
    if (pipe(bereit) != 0 || pipe(los) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(bereit[0]);
      close(los[1]);
      const int fd = open(ordner.c_str(), O_RDONLY | O_DIRECTORY);
      const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      (void)!write(bereit[1], &ok, 1);
      char c;
      (void)!read(los[0], &c, 1);  // until the parent closes its end
      _exit(0);
    }
    close(bereit[1]);
    close(los[0]);
    los_ = los[1];
    char ok = '0';
    (void)!read(bereit[0], &ok, 1);
    close(bereit[0]);
    gehalten_ = ok == '1';
  }
  ~FremdeSperre() { ende(); }
  bool gehalten() const { return gehalten_; }
  void ende() {
    if (pid_ <= 0) return;
    close(los_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int los_ = -1;
  bool gehalten_ = false;
};

TEST_F(BefehleTest, ZustandSagtWennEinAndererProzessImOrdnerArbeitet) {
  schreibe(mc_ / "launcher_profiles.json", "{}");
  Befehle b(senke_, konfig());
  auto belegt = [&](std::uint64_t ruf) {
    b.aufrufen(ruf, "zustand", nullptr);
    return ordered_json::parse(senke_.schon(ruf)->json)["ordner_belegt"];
  };
  EXPECT_EQ(belegt(1), false);
  FremdeSperre andere(mc_);
  ASSERT_TRUE(andere.gehalten());
  EXPECT_EQ(belegt(2), true);
  EXPECT_EQ(belegt(3), true) << "looking does not take the lock away";
  andere.ende();
  EXPECT_EQ(belegt(4), false);
  // Our own look let go again: the next run here gets the lock.
  FremdeSperre danach(mc_);
  EXPECT_TRUE(danach.gehalten());
}

// The page's "NeoForge is there" is the whole-NeoForge check: the version file alone, with a
// library missing or cut short, is not NeoForge.
TEST_F(BefehleTest, ZustandZaehltNeoforgeNurGanz) {
  schreibe(mc_ / "launcher_profiles.json", PROFILE_MIT_VILM);
  schreibe(mc_ / "versions/neoforge-21.1.226/neoforge-21.1.226.json",
           R"({"id": "neoforge-21.1.226", "libraries": [
                {"name": "net.neoforged:neoforge:21.1.226:universal"},
                {"downloads": {"artifact": {"path": "org/example/ganz.jar", "size": 4}}}]})");
  const fs::path universal =
      mc_ / "libraries/net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar";
  const fs::path ganz = mc_ / "libraries/org/example/ganz.jar";
  struct Fall {
    const char* name;
    std::optional<std::string> universal, ganz;
    bool vorhanden;
  };
  const Fall faelle[] = {
      {"only the version file", std::nullopt, std::nullopt, false},
      {"one library missing", "jar", std::nullopt, false},
      {"one library cut short", "jar", "abc", false},
      {"everything there", "jar", "abcd", true},
  };
  Befehle b(senke_, konfig());
  std::uint64_t ruf = 1;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove(universal);
    fs::remove(ganz);
    if (f.universal) schreibe(universal, *f.universal);
    if (f.ganz) schreibe(ganz, *f.ganz);
    b.aufrufen(ruf, "zustand", nlohmann::json::object());
    auto j = ordered_json::parse(senke_.schon(ruf++)->json);
    EXPECT_EQ(j["neoforge_vorhanden"], f.vorhanden);
  }
}

TEST_F(BefehleTest, ZustandMitKaputterProfilDateiAntwortetNormal) {
  schreibe(mc_ / "launcher_profiles.json", R"({"profiles": {"vilm-tronk": )");
  Befehle b(senke_, konfig());
  b.aufrufen(7, "zustand", nullptr);
  auto a = senke_.schon(7);
  ASSERT_TRUE(a && a->erfolg);
  auto j = ordered_json::parse(a->json);
  EXPECT_EQ(j["launcher_gefunden"], true);
  EXPECT_EQ(j["installiert"], false);
  EXPECT_EQ(j["neoforge_vorhanden"], false);
  EXPECT_EQ(j["spielordner"], (mc_ / "vilm-tronk").string());
}

TEST_F(BefehleTest, ZustandOhneProfilDateienUndMitFehlendemOrdner) {
  minecraft_ordner(tmp_ / "gibt-es-nicht");
  Befehle b(senke_, konfig());
  b.aufrufen(1, "zustand", nullptr);
  auto j = ordered_json::parse(senke_.schon(1)->json);
  EXPECT_EQ(j["minecraft_ordner"], (tmp_ / "gibt-es-nicht").string());
  EXPECT_EQ(j["launcher_gefunden"], false);
  EXPECT_EQ(j["profil_dateien"], ordered_json::array());
  EXPECT_EQ(j["installiert"], false);
}

// Exact, byte-for-byte names; everything else is the shell's own plain-string rejection.
TEST_F(BefehleTest, UnbekannteBefehleWerdenMitTextAbgelehnt) {
  Befehle b(senke_, konfig());
  const std::vector<std::string> namen = {"Zustand", "zustand ", "",       "installieren\0"s,
                                          "quit",    "beenden2", "ZUSTAND"};
  std::uint64_t ruf = 100;
  for (const auto& n : namen) {
    b.aufrufen(++ruf, n, nlohmann::json::object());
    auto a = senke_.schon(ruf);
    ASSERT_TRUE(a) << n;
    EXPECT_FALSE(a->erfolg) << n;
    auto j = nlohmann::json::parse(a->json);
    ASSERT_TRUE(j.is_string()) << a->json;
    EXPECT_EQ(j.get<std::string>(), unbekannter_befehl(n));
  }
  EXPECT_FALSE(senke_.beendet());
}

TEST_F(BefehleTest, InstallierenOhneGueltigesReparierenWirdMitTextAbgelehnt) {
  schreibe(mc_ / "launcher_profiles.json", "{}");
  Befehle b(senke_, konfig());
  const std::vector<nlohmann::json> args = {
      nlohmann::json::object(),      nullptr,
      nlohmann::json::array({true}), {{"reparieren", "true"}},
      {{"reparieren", 1}},           {{"reparieren", nullptr}},
      {{"Reparieren", false}},       nlohmann::json(false)};
  std::uint64_t ruf = 0;
  for (const auto& a : args) {
    b.aufrufen(++ruf, "installieren", a);
    auto antwort = senke_.schon(ruf);
    ASSERT_TRUE(antwort) << a.dump();
    EXPECT_FALSE(antwort->erfolg);
    EXPECT_EQ(nlohmann::json::parse(antwort->json), std::string(REPARIEREN_FEHLT)) << a.dump();
  }
  // Nothing else happened: no event, and the guard is free.
  EXPECT_TRUE(senke_.ereignisse().empty());
  b.aufrufen(++ruf, "entfernen", nullptr);
  EXPECT_EQ(*senke_.schon(ruf), (Antwort{true, "null"}));
}

TEST_F(BefehleTest, BeendenBittetUmExitCodeNullUndAntwortetNull) {
  Befehle b(senke_, konfig());
  b.aufrufen(3, "beenden", nlohmann::json::object());
  EXPECT_EQ(senke_.beendet(), 0);
  EXPECT_EQ(*senke_.schon(3), (Antwort{true, "null"}));
}

TEST_F(BefehleTest, EntfernenLoeschtDenSpielordnerUndAntwortetNull) {
  schreibe(mc_ / "launcher_profiles.json", PROFILE_MIT_VILM);
  schreibe(mc_ / "vilm-tronk/mods/automodpack.jar", "jar");
  schreibe(mc_ / "saves/welt/level.dat", "bleibt");
  Befehle b(senke_, konfig());
  b.aufrufen(5, "entfernen", nlohmann::json::object());
  auto a = senke_.schon(5);
  ASSERT_TRUE(a) << "entfernen answers inside the dispatch";
  EXPECT_EQ(*a, (Antwort{true, "null"}));
  EXPECT_FALSE(fs::exists(mc_ / "vilm-tronk"));
  EXPECT_TRUE(fs::exists(mc_ / "saves/welt/level.dat"));
}

TEST_F(BefehleTest, LauncherOeffnenAntwortetNullOderMitFehlerObjekt) {
  schreibe(mc_ / "launcher_profiles.json", "{}");
  Befehle b(senke_, konfig());
  b.aufrufen(9, "launcher_oeffnen", nlohmann::json::object());
  auto a = senke_.schon(9);
  ASSERT_TRUE(a) << "launcher_oeffnen answers inside the dispatch";
  if (a->erfolg) {
    EXPECT_EQ(a->json, "null");
  } else {
    EXPECT_EQ(schluessel(ordered_json::parse(a->json)), FEHLER_SCHLUESSEL);
  }
}

TEST_F(BefehleTest, InstallierenMitFehlendemOrdnerLehntMitFehlerAbUndGibtDieSperreFrei) {
  minecraft_ordner(tmp_ / "gibt-es-nicht");
  Befehle b(senke_, konfig());
  for (std::uint64_t ruf : {1, 2}) {
    b.aufrufen(ruf, "installieren", {{"reparieren", ruf == 2}});
    auto a = senke_.warte(ruf);
    EXPECT_FALSE(a.erfolg);
    auto j = ordered_json::parse(a.json);
    EXPECT_EQ(schluessel(j), FEHLER_SCHLUESSEL) << a.json;
    EXPECT_NE(j["titel"], "Einen Moment") << "the failed run released the guard";
  }
  // Each run was announced to the shell, and its end heard before its answer.
  EXPECT_EQ(senke_.arbeit_bei_antwort(1), (std::vector<bool>{true, false}));
  EXPECT_EQ(senke_.arbeit_bei_antwort(2), (std::vector<bool>{true, false, true, false}));
}

// A loopback port that accepts connections (the kernel's backlog) but never speaks: a run that
// contacts it stays in progress until the listener closes and resets the connection.
class StummerServer {
 public:
  StummerServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), l) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
      ADD_FAILURE() << "listener";
    }
    port_ = ntohs(a.sin_port);
  }
  ~StummerServer() { schliessen(); }
  void schliessen() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(BefehleTest, EinzelLaufSperreTeiltInstallierenUndEntfernen) {
  schreibe(mc_ / "launcher_profiles.json", R"({"profiles": {}, "settings": {}, "version": 3})");
  StummerServer server;
  Befehle b(senke_, konfig(server.url()));
  b.aufrufen(1, "installieren", {{"reparieren", false}});
  senke_.warte_auf_ereignis();
  ASSERT_FALSE(senke_.schon(1)) << "the run must still be in progress: " << senke_.schon(1)->json;
  EXPECT_TRUE(b.laeuft_noch());

  // Refused at once: the answer is there when the dispatch returns.
  for (auto [ruf, befehl, args] : std::vector<std::tuple<int, std::string, nlohmann::json>>{
           {2, "installieren", {{"reparieren", false}}},
           {3, "installieren", {{"reparieren", true}}},
           {4, "entfernen", nullptr}}) {
    b.aufrufen(ruf, befehl, args);
    auto a = senke_.schon(ruf);
    ASSERT_TRUE(a) << befehl;
    EXPECT_FALSE(a->erfolg);
    EXPECT_EQ(a->json, R"({"titel":"Einen Moment","text":"Die Einrichtung läuft schon.",)"
                       R"("technik":"doppelt gestartet"})");
  }
  // Refused before anything was touched: no log of their own beside the running one's.
  EXPECT_EQ(protokolle(), 1u);
  // zustand and the other commands ignore the guard.
  b.aufrufen(5, "zustand", nullptr);
  ASSERT_TRUE(senke_.schon(5));
  EXPECT_TRUE(senke_.schon(5)->erfolg);
  EXPECT_EQ(ordered_json::parse(senke_.schon(5)->json)["ordner_belegt"], false)
      << "the folder lock our own run holds is not another process's";
  EXPECT_FALSE(senke_.schon(1));

  server.schliessen();
  auto erste = senke_.warte(1);
  EXPECT_FALSE(erste.erfolg) << erste.json;
  EXPECT_EQ(schluessel(ordered_json::parse(erste.json)), FEHLER_SCHLUESSEL);
  EXPECT_FALSE(b.laeuft_noch());

  // After the failed run a new one is accepted (it fails again, but not at the guard).
  b.aufrufen(6, "installieren", {{"reparieren", true}});
  auto zweite = senke_.warte(6);
  EXPECT_FALSE(zweite.erfolg);
  EXPECT_NE(ordered_json::parse(zweite.json)["titel"], "Einen Moment");
  b.aufrufen(7, "entfernen", nullptr);
  EXPECT_TRUE(senke_.schon(7)->erfolg) << senke_.schon(7)->json;

  // Every event is a fortschritt with all four members, anteil present even when unknown.
  auto ereignisse = senke_.ereignisse();
  ASSERT_FALSE(ereignisse.empty());
  for (const auto& [name, payload] : ereignisse) {
    EXPECT_EQ(name, "fortschritt");
    auto j = ordered_json::parse(payload);
    EXPECT_EQ(schluessel(j), (std::vector<std::string>{"schritt", "zustand", "text", "anteil"}))
        << payload;
    EXPECT_TRUE(j["anteil"].is_null() || j["anteil"].is_number()) << payload;
  }
}

// Tries the guard at the moment an answer is delivered, as a page that starts the next command
// right after hearing the answer would; gives it back at once.
class SperrPruefSenke : public TestSenke {
 public:
  void antworten(std::uint64_t ruf, Antwort a) override {
    {
      auto w = EinzelLauf::nehmen();
      std::lock_guard s(frei_m_);
      frei_[ruf] = w.has_value();
    }
    TestSenke::antworten(ruf, std::move(a));
  }
  std::optional<bool> frei(std::uint64_t ruf) {
    std::lock_guard s(frei_m_);
    auto it = frei_.find(ruf);
    if (it == frei_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::mutex frei_m_;
  std::map<std::uint64_t, bool> frei_;
};

TEST_F(BefehleTest, SperreIstFreiBevorDieAntwortAnkommt) {
  struct Fall {
    const char* was;
    const char* befehl;
    const char* profile;
    std::optional<std::string> titel;  // none: success
  };
  const Fall faelle[] = {
      {"failed install", "installieren", "[]", "Die Profil-Datei des Launchers ist durcheinander"},
      {"successful removal", "entfernen", PROFILE_MIT_VILM, std::nullopt},
      {"failed removal", "entfernen", "[]", "Die Profil-Datei des Launchers ist durcheinander"},
  };
  std::uint64_t ruf = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    schreibe(mc_ / "launcher_profiles.json", f.profile);
    SperrPruefSenke senke;
    Befehle b(senke, konfig());
    b.aufrufen(++ruf, f.befehl, {{"reparieren", false}});
    auto a = senke.warte(ruf);
    if (f.titel) {
      ASSERT_FALSE(a.erfolg) << a.json;
      EXPECT_EQ(ordered_json::parse(a.json)["titel"], *f.titel) << a.json;
    } else {
      EXPECT_EQ(a, (Antwort{true, "null"}));
    }
    EXPECT_EQ(senke.frei(ruf), true) << "the guard was still held when the answer went out";
  }
}

// A second window or dry run on the same Minecraft folder is another process: both commands are
// refused like a second caller here, nothing is touched, and the guard is free again afterwards.
TEST_F(BefehleTest, ZweiterProzessAmSelbenOrdnerWirdAbgewiesen) {
  schreibe(mc_ / "launcher_profiles.json", PROFILE_MIT_VILM);
  Befehle b(senke_, konfig());
  // Told apart from a second caller in this process: the folder another process holds.
  const std::string einen_moment =
      R"({"titel":"Einen Moment","text":"Die Einrichtung läuft schon.",)"
      R"("technik":"doppelt gestartet: ein anderer Prozess arbeitet an )" +
      mc_.string() + R"("})";
  {
    test::FremdeSperre fremd(mc_);
    ASSERT_TRUE(fremd.haelt());
    b.aufrufen(1, "installieren", {{"reparieren", false}});
    auto a = senke_.warte(1);
    EXPECT_FALSE(a.erfolg);
    EXPECT_EQ(a.json, einen_moment);
    b.aufrufen(2, "entfernen", nullptr);
    ASSERT_TRUE(senke_.schon(2));
    EXPECT_FALSE(senke_.schon(2)->erfolg);
    EXPECT_EQ(senke_.schon(2)->json, einen_moment);
    EXPECT_TRUE(senke_.ereignisse().empty());
    EXPECT_EQ(test::namen_in(mc_), std::set<std::string>{"launcher_profiles.json"});
    // Nor a log: a few refusals must not push the one telling log out of the kept ones.
    EXPECT_EQ(protokolle(), 0u);
  }
  b.aufrufen(3, "entfernen", nullptr);
  ASSERT_TRUE(senke_.schon(3));
  EXPECT_TRUE(senke_.schon(3)->erfolg) << senke_.schon(3)->json;
  EXPECT_EQ(protokolle(), 1u);
  EXPECT_EQ(ordered_json::parse(test::lesen(mc_ / "launcher_profiles.json"))["profiles"].size(),
            1u);
}

#if defined(__linux__)
// Runs `tue` in a child without HOME, without override and under a user id that has no entry
// in the user database, so there is no home folder at all; returns what the child printed.
std::string ohne_heimordner(const std::function<std::string()>& tue) {
  int rohr[2];
  if (pipe(rohr) != 0) return "pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(rohr[0]);
    unsetenv("HOME");
    unsetenv("VILM_TRONK_MC_ORDNER");
    uid_t fremd = 47111;
    while (getpwuid(fremd) != nullptr) ++fremd;
    if (setresgid(fremd, fremd, fremd) != 0 || setresuid(fremd, fremd, fremd) != 0) _exit(3);
    std::string s = tue();
    if (write(rohr[1], s.data(), s.size()) != static_cast<ssize_t>(s.size())) _exit(4);
    _exit(0);
  }
  close(rohr[1]);
  std::string raus;
  char puffer[4096];
  for (ssize_t n; (n = read(rohr[0], puffer, sizeof puffer)) > 0;) raus.append(puffer, n);
  close(rohr[0]);
  EXPECT_EQ(test::abwarten(pid), 0);
  return raus;
}

TEST_F(BefehleTest, OhneHeimordner) {
  Konfiguration k = konfig();
  auto raus = ohne_heimordner([&] {
    TestSenke s;
    ordered_json bericht = ordered_json::object();
    {
      Befehle b(s, k);
      b.aufrufen(1, "zustand", nullptr);
      b.aufrufen(2, "installieren", {{"reparieren", false}});
      auto zwei = s.warte(2);
      b.aufrufen(3, "entfernen", nullptr);
      b.aufrufen(4, "launcher_oeffnen", nullptr);
      for (auto [ruf, a] : std::vector<std::pair<int, Antwort>>{
               {1, *s.schon(1)}, {2, zwei}, {3, *s.schon(3)}, {4, *s.schon(4)}}) {
        bericht[std::to_string(ruf)] = {{"erfolg", a.erfolg},
                                        {"json", ordered_json::parse(a.json)}};
      }
    }
    return bericht.dump();
  });
  auto bericht = ordered_json::parse(raus);
  auto z = bericht["1"]["json"];
  ASSERT_EQ(bericht["1"]["erfolg"], true);
  EXPECT_EQ(schluessel(z), ZUSTAND_SCHLUESSEL);
  EXPECT_TRUE(z["minecraft_ordner"].is_null());
  EXPECT_TRUE(z["spielordner"].is_null());
  EXPECT_EQ(z["profil_dateien"], ordered_json::array());
  EXPECT_EQ(z["launcher_gefunden"], false);
  EXPECT_EQ(z["installiert"], false);
  EXPECT_EQ(z["neoforge_vorhanden"], false);
  EXPECT_TRUE(z["launcher_laeuft"].is_boolean());
  EXPECT_TRUE(z["speicher"]["xmx_gb"].is_number_unsigned());
  EXPECT_EQ(z["version"], "1.0.0");
  // installieren, then entfernen (so the guard was free again), then launcher_oeffnen.
  for (const char* ruf : {"2", "3", "4"}) {
    EXPECT_EQ(bericht[ruf]["erfolg"], false) << ruf;
    EXPECT_EQ(bericht[ruf]["json"],
              ordered_json::parse(R"({"titel":"Minecraft-Launcher nicht gefunden",
      "text":"Bitte einmal den Minecraft Launcher starten und dich anmelden. Danach den Launcher schließen und hier auf „Nochmal versuchen“ klicken.",
      "technik":"kein Benutzerordner"})"))
        << ruf;
  }
}
#endif

}  // namespace
}  // namespace vilm
