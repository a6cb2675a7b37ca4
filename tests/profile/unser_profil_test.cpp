// Our profile in whole profile files, and the NeoForge snapshot taken and undone on disk.
#include "profile/unser_profil.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>

#include "grundlage/konstanten.hpp"
#include "hilfen.hpp"
#include "profile/schnappschuss.hpp"

namespace vilm::profil {
namespace {

using test::lesen;
using test::namen_in;
using test::schreiben;
using test::Testordner;

const ProfilWerte WERTE{"2026-01-02T03:04:05.006Z", "/mc/vilm-tronk", "-Xmx4G", "aWNvbg=="};
constexpr std::string_view ANDERE = R"({"profiles":{"a":{"name":"A"}},"x":1})";
constexpr std::string_view UNSERES =
    R"({"profiles":{"a":{"name":"A"},"vilm-tronk":{"name":"Vilm-Tronk"}}})";

Dokument json(std::string_view text) {
  auto d = pruefen(text);
  EXPECT_TRUE(d) << d.error();
  return d ? *d : Dokument();
}

ino_t inode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

TEST(UeberallEintragen, EveryFileBackedUpAndWrittenUntilOneFails) {
  Testordner t;
  const fs::path eins = t / "launcher_profiles.json", zwei = t / "zwei.json",
                 kaputt = t / "kaputt.json";
  schreiben(eins, ANDERE);
  schreiben(zwei, "{}");
  schreiben(kaputt, "{");
  ASSERT_TRUE(ueberall_eintragen({eins, zwei}, WERTE));
  for (const auto& [datei, vorher] :
       {std::pair<fs::path, std::string_view>{eins, ANDERE}, {zwei, "{}"}}) {
    Dokument soll = json(vorher);
    eintragen(soll, WERTE);
    EXPECT_EQ(lesen(datei), als_json(soll)) << datei;
    EXPECT_EQ(lesen(fs::path(datei) += ".vor-vilm-tronk"), vorher) << datei;
  }

  // A damaged file stops the run there: the files before it are done, it stays untouched.
  schreiben(zwei, "{}");
  auto r = ueberall_eintragen({zwei, kaputt, eins}, WERTE);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().titel, fehler::profil_datei_durcheinander("").titel);
  EXPECT_NE(lesen(zwei), "{}");
  EXPECT_EQ(lesen(kaputt), "{");
  EXPECT_FALSE(fs::exists(t / "kaputt.json.vor-vilm-tronk"));
}

TEST(AustragenAus, OnlyAFileThatHeldOursIsBackedUpAndWritten) {
  Testordner t;
  const fs::path mit = t / "mit.json", ohne = t / "ohne.json";
  schreiben(mit, UNSERES);
  schreiben(ohne, ANDERE);
  const ino_t vorher = inode(ohne);

  auto r = austragen_aus(mit);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(lesen(mit), als_json(json(R"({"profiles":{"a":{"name":"A"}}})")));
  EXPECT_EQ(lesen(t / "mit.json.vor-vilm-tronk"), UNSERES);

  r = austragen_aus(ohne);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(lesen(ohne), ANDERE);
  EXPECT_EQ(inode(ohne), vorher);
  EXPECT_EQ(namen_in(t.pfad()), (std::set<std::string>{"mit.json", "mit.json.vor-vilm-tronk",
                                                       "mit.json.vilm-tronk.bak", "ohne.json"}));

  EXPECT_FALSE(austragen_aus(t / "fehlt.json"));
}

TEST(EingetragenIn, OnlyAReadableFileWithOurKey) {
  Testordner t;
  struct Fall {
    const char* name;
    std::string_view inhalt;
    bool soll;
  };
  const Fall faelle[] = {
      {"unseres.json", UNSERES, true},
      {"andere.json", ANDERE, false},
      {"ohne_profiles.json", R"({"vilm-tronk":{}})", false},
      {"kaputt.json", R"({"profiles":{"vilm-tronk":{}})", false},
  };
  for (const Fall& f : faelle) {
    schreiben(t / f.name, f.inhalt);
    EXPECT_EQ(eingetragen_in(t / f.name), f.soll) << f.name;
  }
  EXPECT_FALSE(eingetragen_in(t / "fehlt.json"));
}

TEST(Auszug, OurProfileWithItsIconCutShortAndTheOthersCounted) {
  const std::string icon = "data:image/png;base64," + std::string(100, 'A');
  auto a = auszug(R"({"profiles":{"a":{},"vilm-tronk":{"name":"Vilm-Tronk","icon":")" + icon +
                  R"("},"b":{}}})");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->stelle, "profiles." + std::string(PROFIL_SCHLUESSEL));
  EXPECT_EQ(a->json, "{\n  \"name\": \"Vilm-Tronk\",\n  \"icon\": \"" + icon.substr(0, 40) +
                         "… (122 Zeichen)\"\n}");
  EXPECT_EQ(a->weitere, 2u);

  struct Fall {
    std::string_view text;
    std::string_view json;
    std::size_t weitere;
  };
  const Fall faelle[] = {
      {R"({"profiles":{"a":{},"b":{}}})", "null", 1},
      {R"({"profiles":{}})", "null", 0},
      {R"({"settings":{}})", "null", 0},
      {R"({"profiles":{"vilm-tronk":{"icon":7}}})", "{\n  \"icon\": 7\n}", 0},
  };
  for (const Fall& f : faelle) {
    auto b = auszug(f.text);
    ASSERT_TRUE(b) << f.text << ": " << b.error();
    EXPECT_EQ(b->json, f.json) << f.text;
    EXPECT_EQ(b->weitere, f.weitere) << f.text;
  }

  auto kaputt = auszug(R"({"profiles":[]})");
  ASSERT_FALSE(kaputt);
  EXPECT_EQ(kaputt.error(), "„profiles“ ist kein Objekt");
}

TEST(Schnappschuesse, TakenWithBackupsAndUndoneOnDisk) {
  constexpr std::string_view NF = "neoforge-21.1.226";
  Testordner t;
  const fs::path geaendert = t / "geaendert.json", unberuehrt = t / "unberuehrt.json",
                 weg = t / "weg.json";
  for (const auto& p : {geaendert, unberuehrt, weg}) schreiben(p, ANDERE);
  auto s = schnappschuesse_nehmen({geaendert, unberuehrt, weg});
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 3u);
  for (const auto& p : {geaendert, unberuehrt, weg})
    EXPECT_EQ(lesen(fs::path(p) += ".vor-vilm-tronk"), ANDERE) << p;

  // The installer adds its profile to one file; another cannot be read any more.
  schreiben(geaendert, R"({"profiles":{"a":{"name":"A"},"nf":{"lastVersionId":")" +
                           std::string(NF) + R"("}},"x":1})");
  schreiben(weg, "{");
  const ino_t vorher = inode(unberuehrt);
  ASSERT_TRUE(zurueckschreiben(*s, NF));
  EXPECT_EQ(lesen(geaendert), als_json(json(ANDERE)));
  EXPECT_EQ(inode(unberuehrt), vorher);
  EXPECT_EQ(lesen(weg), "{");

  // A file that cannot be read ends the snapshot.
  auto kaputt = schnappschuesse_nehmen({weg, t / "neu.json"});
  ASSERT_FALSE(kaputt);
  EXPECT_EQ(kaputt.error().titel, fehler::profil_datei_durcheinander("").titel);
}

}  // namespace
}  // namespace vilm::profil
