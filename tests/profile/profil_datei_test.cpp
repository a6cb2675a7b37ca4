#include "profile/profil_datei.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"
#include "plattform/atomar.hpp"

namespace vilm::profil {
namespace {

using test::Testordner;

const ProfilWerte WERTE{"2025-03-07T18:04:05.123Z", "/mc/vilm-tronk", "-Xmx6G -Xms1G -XX:+UseG1GC",
                        "aWNvbg=="};

Dokument ok_pruefen(std::string_view text) {
  auto d = pruefen(text);
  EXPECT_TRUE(d) << d.error();
  return d ? *d : Dokument();
}

std::vector<std::string> schluessel(const Dokument& o) {
  std::vector<std::string> k;
  for (const auto& m : o.mitglieder()) k.push_back(m.name);
  return k;
}

// The member on the path of names; null (and a failure) when one is missing.
const Dokument& an(const Dokument& o, std::initializer_list<std::string_view> namen) {
  static const Dokument fehlt;
  const Dokument* d = &o;
  for (std::string_view name : namen) {
    d = d->finden(name);
    if (!d) {
      ADD_FAILURE() << "missing: " << name;
      return fehlt;
    }
  }
  return *d;
}

TEST(ProfilLesen, BadInputFailsWithGermanCause) {
  struct Fall {
    const char* name;
    std::string inhalt;
    std::string ursache_beginn;
  };
  const Fall faelle[] = {
      {"empty", "", "kein gültiges JSON: "},
      {"only white space", " \n\t ", "kein gültiges JSON: "},
      {"only byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF", "kein gültiges JSON: "},
      {"cut off", "{\"profiles\": {", "kein gültiges JSON: "},
      {"text after the value", "{} x", "kein gültiges JSON: "},
      {"two values", "{}{}", "kein gültiges JSON: "},
      {"comment", "{/* c */}", "kein gültiges JSON: "},
      {"byte-order mark inside", "{}\xEF\xBB\xBF", "kein gültiges JSON: "},
      {"escape with a bad hex digit", R"({"a":"\u12G4"})", "kein gültiges JSON: "},
      {"escape cut off", R"({"a":"\u12)", "kein gültiges JSON: "},
      {"unknown escape", R"({"a":"\x41"})", "kein gültiges JSON: "},
      {"pair with a bad second escape", R"({"a":"\ud83d\uZZZZ"})", "kein gültiges JSON: "},
      {"raw control character in a string", "{\"a\":\"x\ty\"}", "kein gültiges JSON: "},
      {"string not closed", R"({"a":"x)", "kein gültiges JSON: "},
      {"leading zero", R"({"a":01})", "kein gültiges JSON: "},
      {"plus sign", R"({"a":+1})", "kein gültiges JSON: "},
      {"no digit after the point", R"({"a":1.})", "kein gültiges JSON: "},
      {"no digit in the exponent", R"({"a":1e+})", "kein gültiges JSON: "},
      {"only a minus", R"({"a":-})", "kein gültiges JSON: "},
      {"point first", R"({"a":.5})", "kein gültiges JSON: "},
      {"infinity", R"({"a":Infinity})", "kein gültiges JSON: "},
      {"word cut short", R"({"a":tru})", "kein gültiges JSON: "},
      {"comma before the bracket", R"({"a":[1,]})", "kein gültiges JSON: "},
      {"comma before the brace", R"({"a":1,})", "kein gültiges JSON: "},
      {"missing colon", R"({"a" 1})", "kein gültiges JSON: "},
      {"missing comma", R"({"a":[1 2]})", "kein gültiges JSON: "},
      {"name not a string", R"({a:1})", "kein gültiges JSON: "},
      {"nested too deep", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "kein gültiges JSON: "},
      {"top-level array", "[{\"profiles\":{}}]", "oberste Ebene ist kein Objekt"},
      {"top-level string", "\"x\"", "oberste Ebene ist kein Objekt"},
      {"top-level null", "null", "oberste Ebene ist kein Objekt"},
      {"profiles an array", R"({"profiles":[]})", "„profiles“ ist kein Objekt"},
      {"profiles null", R"({"profiles":null})", "„profiles“ ist kein Objekt"},
      {"invalid UTF-8 in a string", "{\"a\":\"\xC3\x28\"}", "kein gültiges UTF-8 (Byte 6)"},
      {"invalid UTF-8 before the marks", "\xFF\xEF\xBB\xBF{}", "kein gültiges UTF-8 (Byte 0)"},
      {"Latin-1 text", "{\"name\":\"J\xFCrgen\"}", "kein gültiges UTF-8 (Byte 10)"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto d = pruefen(f.inhalt);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().starts_with(f.ursache_beginn)) << d.error();
    if (f.ursache_beginn == "kein gültiges JSON: ") {
      EXPECT_GT(d.error().size(), f.ursache_beginn.size());
    }

    // The same through a file: the catalogued error with path and cause.
    Testordner t;
    const fs::path datei = t / "launcher_profiles.json";
    test::schreiben(datei, f.inhalt);
    auto l = lesen(datei);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error(), fehler::profil_datei_durcheinander(anzeige(datei) + ": " + d.error()));
    EXPECT_EQ(test::lesen(datei), f.inhalt);  // never touched
  }
}

TEST(ProfilLesen, FilesThatCannotBeReadGiveTheSystemText) {
  Testordner t;
  fs::create_directory(t / "launcher_profiles.json");
  test::schreiben(t / "datei", "x");
  const std::pair<fs::path, std::string> faelle[] = {
      {t / "launcher_profiles.json", "Is a directory"},
      {t / "fehlt.json", "No such file or directory"},
      {t / "datei/launcher_profiles.json", "Not a directory"},
  };
  for (const auto& [pfad, text] : faelle) {
    auto l = lesen(pfad);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().titel, "Die Profil-Datei des Launchers ist durcheinander");
    EXPECT_EQ(l.error().technik, anzeige(pfad) + ": " + text);
  }
}

TEST(ProfilLesen, ByteOrderMarksAreDroppedAndNeverWritten) {
  for (int marken : {1, 2, 5}) {
    std::string text;
    for (int i = 0; i < marken; ++i) text += "\xEF\xBB\xBF";
    text += R"({"profiles":{"a":{"name":"A"}}})";
    auto d = pruefen(text);
    ASSERT_TRUE(d) << d.error();
    const std::string aus = als_json(*d);
    EXPECT_EQ(aus, "{\n  \"profiles\": {\n    \"a\": {\n      \"name\": \"A\"\n    }\n  }\n}\n");
  }
  EXPECT_TRUE(pruefen(R"({"settings":{}})"));  // profiles may be missing
}

// A launcher file as the launcher writes it: our text form must give back the same bytes.
const std::string LAUNCHER_DATEI = R"({
  "profiles": {
    "a1b2": {
      "created": "2024-01-01T10:00:00.000Z",
      "icon": "Grass",
      "lastUsed": "2024-02-01T10:00:00.000Z",
      "lastVersionId": "latest-release",
      "name": "",
      "type": "latest-release"
    },
    "zz": {
      "gameDir": "/home/kind/spiele/Wölfe & „Bären“",
      "javaArgs": "-Xmx2G",
      "name": "Mein\tProfil \"Eins\" \\ \u0001",
      "resolution": {
        "height": 480,
        "width": 854
      },
      "type": "custom"
    }
  },
  "settings": {
    "crashAssistance": true,
    "enableAdvanced": false,
    "keepLauncherOpen": false,
    "profileSorting": "ByLastPlayed",
    "showMenu": false,
    "soundOn": false
  },
  "version": 3,
  "zahlen": [
    0,
    -1,
    18446744073709551615,
    -9223372036854775808,
    1.5,
    -0.25,
    1e+100,
    [],
    {}
  ]
}
)";

TEST(ProfilText, RoundTripKeepsEveryByte) {
  EXPECT_EQ(als_json(ok_pruefen(LAUNCHER_DATEI)), LAUNCHER_DATEI);
}

// Every number comes back as it was written, in every place it can stand, also after our
// profile went in and out again: whole numbers of any length, signs, exponents, trailing
// zeros, values a double cannot hold exactly, and values beyond a double's range.
TEST(ProfilText, NumbersKeepTheirText) {
  for (const std::string zahl : {"0",
                                 "-0",
                                 "-0.0",
                                 "0.0",
                                 "42",
                                 "-1",
                                 "18446744073709551615",
                                 "18446744073709551616",
                                 "-9223372036854775808",
                                 "-9223372036854775809",
                                 "123456789012345678901234567890",
                                 "-123456789012345678901234567890",
                                 "9007199254740993",
                                 "1.0",
                                 "1.50",
                                 "123.456000",
                                 "0.1",
                                 "0.30000000000000004",
                                 "1E5",
                                 "1e+5",
                                 "1e5",
                                 "1E-07",
                                 "1e-7",
                                 "2.50E-3",
                                 "1e+100",
                                 "1e100",
                                 "0e0",
                                 "-0e-0",
                                 "1e-400",
                                 "5e-324",
                                 "4.9e-324",
                                 "1.7976931348623157e308",
                                 "1e400",
                                 "-1e400",
                                 "1E+400",
                                 "1.8e308",
                                 "123e99999999999999999999",
                                 "100000000000000000000.0",
                                 "1234567890123456789.0"}) {
    SCOPED_TRACE(zahl);
    const std::string datei = "{\n  \"profiles\": {},\n  \"n\": " + zahl +
                              ",\n  \"liste\": [\n    " + zahl + ",\n    {\n      \"in\": " + zahl +
                              "\n    }\n  ],\n" + "  \"text\": \"" + zahl + "\"\n}\n";
    Dokument d = ok_pruefen(datei);
    EXPECT_EQ(als_json(d), datei);
    eintragen(d, WERTE);
    EXPECT_TRUE(austragen(d));
    EXPECT_EQ(als_json(d), datei);
    // Read back, the same document again.
    EXPECT_EQ(ok_pruefen(als_json(d)), d);
  }
}

// Texts with escaped quotes, backslashes and digits before a number do not lend it their digits.
TEST(ProfilText, NumberTextsAreNotTakenFromStrings) {
  const std::string datei =
      "{\n  \"a\": \"\\\"5\",\n  \"b\": \"\\\\\",\n  \"-1\": \"2e5 \\\"-0\\\" 7\",\n"
      "  \"n\": -0,\n  \"m\": 1.50\n}\n";
  EXPECT_EQ(als_json(ok_pruefen(datei)), datei);
}

// Numbers the writer spells like the file stay numbers with their value.
TEST(ProfilText, PlainNumbersStayNumbers) {
  Dokument d = ok_pruefen(R"({"i":-7,"u":18446744073709551615,"f":1.5,"g":1e+100})");
  EXPECT_EQ(an(d, {"i"}), Dokument(-7));
  EXPECT_EQ(an(d, {"i"}).ganzzahl(), -7);
  EXPECT_EQ(an(d, {"u"}), Dokument(18446744073709551615u));
  EXPECT_EQ(an(d, {"f"}), *json_lesen("1.5"));
  EXPECT_EQ(an(d, {"g"}), *json_lesen("1e+100"));
}

TEST(ProfilText, FormIsTwoSpacesUnescapedUtf8OneLineFeed) {
  Dokument d = ok_pruefen(R"({"ä":"€ 🎮 \u00e9 \u2028","s":"\/","c":"\u001f\u007f","e":{},"l":[]})");
  EXPECT_EQ(als_json(d),
            "{\n  \"ä\": \"€ 🎮 é \u2028\",\n  \"s\": \"/\",\n  \"c\": \"\\u001f\x7f\",\n"
            "  \"e\": {},\n  \"l\": []\n}\n");
}

// A lone surrogate escape is valid JSON (the launcher's own writer may leave one, cut from a
// pair): read, it comes back byte for byte, in names too, also after our profile went in and
// out; a pair is one character and comes back as that character.
TEST(ProfilText, LoneSurrogatesComeBackAsTheirEscapes) {
  const std::string_view texte[] = {
      "\\ud83d",        "\\udc00",  "x\\ud83dy", "\\ud83d\\ud83d",
      "\\ude00\\ud83d", "\\udbffA", "\\ud83d😀",  "ä\\udfff€",
  };
  for (std::string_view t : texte) {
    SCOPED_TRACE(t);
    const std::string datei = "{\n  \"profiles\": {\n    \"" + std::string(t) +
                              "\": {\n      \"name\": \"" + std::string(t) + "\"\n    }\n  }\n}\n";
    Dokument d = ok_pruefen(datei);
    EXPECT_EQ(als_json(d), datei);
    eintragen(d, WERTE);
    EXPECT_TRUE(austragen(d));
    EXPECT_EQ(als_json(d), datei);
    EXPECT_EQ(ok_pruefen(als_json(d)), d);
  }
  EXPECT_EQ(als_json(ok_pruefen(R"({"a":"\ud83d\ude00 \uD83D"})")),
            "{\n  \"a\": \"😀 \\ud83d\"\n}\n");
}

// Values set in code (a game folder's display text, say) never make the writer throw.
TEST(ProfilText, InvalidUtf8SetInCodeBecomesReplacement) {
  Dokument d = Dokument::objekt();
  d.setzen("pfad", "/home/\xFFkind");
  EXPECT_EQ(als_json(d), "{\n  \"pfad\": \"/home/\xEF\xBF\xBDkind\"\n}\n");
}

TEST(ProfilText, RepeatedKeysKeepFirstPlaceAndLastValue) {
  for (int anzahl : {3, 15, 16, 17, 100}) {
    SCOPED_TRACE(anzahl);
    std::string text = "{";
    for (int i = 0; i < anzahl; ++i)
      text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k1\":\"neu\",\"k0\":[],\"z\":0}";
    Dokument d = ok_pruefen(text);
    ASSERT_EQ(d.groesse(), static_cast<std::size_t>(anzahl) + 1);
    const auto m = d.mitglieder();
    EXPECT_EQ(m[0].name, "k0");
    EXPECT_EQ(m[0].wert, Dokument::feld());
    EXPECT_EQ(m[1].name, "k1");
    EXPECT_EQ(m[1].wert, Dokument("neu"));
    EXPECT_EQ(m.back().wert, Dokument(0));
    EXPECT_EQ(an(d, {"k2"}), Dokument(2));
  }
}

TEST(ProfilEintragen, NewProfileAppendedWithMembersInTableOrder) {
  Dokument d = ok_pruefen(LAUNCHER_DATEI);
  eintragen(d, WERTE);
  const Dokument& p = an(d, {"profiles", "vilm-tronk"});
  EXPECT_EQ(schluessel(an(d, {"profiles"})),
            (std::vector<std::string>{"a1b2", "zz", "vilm-tronk"}));
  EXPECT_EQ(schluessel(p), (std::vector<std::string>{"created", "icon", "lastUsed", "lastVersionId",
                                                     "name", "type", "gameDir", "javaArgs"}));
  EXPECT_EQ(an(p, {"created"}), Dokument("2025-03-07T18:04:05.123Z"));
  EXPECT_EQ(an(p, {"icon"}), Dokument("data:image/png;base64,aWNvbg=="));
  EXPECT_EQ(an(p, {"lastUsed"}), Dokument("2025-03-07T18:04:05.123Z"));
  EXPECT_EQ(an(p, {"lastVersionId"}), Dokument("neoforge-21.1.226"));
  EXPECT_EQ(an(p, {"name"}), Dokument("Vilm-Tronk"));
  EXPECT_EQ(an(p, {"type"}), Dokument("custom"));
  EXPECT_EQ(an(p, {"gameDir"}), Dokument("/mc/vilm-tronk"));
  EXPECT_EQ(an(p, {"javaArgs"}), Dokument("-Xmx6G -Xms1G -XX:+UseG1GC"));

  // Everything else passes through: taking the profile out again gives the original bytes.
  EXPECT_TRUE(austragen(d));
  EXPECT_EQ(als_json(d), LAUNCHER_DATEI);
}

TEST(ProfilEintragen, MissingProfilesAppendedAsLastTopLevelMember) {
  Dokument d = ok_pruefen(R"({"settings":{"x":1},"version":3})");
  eintragen(d, WERTE);
  EXPECT_EQ(schluessel(d), (std::vector<std::string>{"settings", "version", "profiles"}));
  EXPECT_EQ(schluessel(an(d, {"profiles"})), std::vector<std::string>{"vilm-tronk"});
}

TEST(ProfilEintragen, ExistingProfileKeepsPlacesCreatedAndForeignMembers) {
  Dokument d = ok_pruefen(R"({"profiles":{"vilm-tronk":{
      "javaArgs":"-Xmx2G","resolution":{"width":1,"height":2},"created":"2020-01-01T00:00:00.000Z",
      "name":"Alt","gameDir":"/alt"},"danach":{}}})");
  eintragen(d, WERTE);
  const Dokument& p = an(d, {"profiles", "vilm-tronk"});
  EXPECT_EQ(schluessel(p),
            (std::vector<std::string>{"javaArgs", "resolution", "created", "name", "gameDir",
                                      "icon", "lastUsed", "lastVersionId", "type"}));
  EXPECT_EQ(an(p, {"created"}), Dokument("2020-01-01T00:00:00.000Z"));
  EXPECT_EQ(an(p, {"javaArgs"}), Dokument("-Xmx6G -Xms1G -XX:+UseG1GC"));
  EXPECT_EQ(an(p, {"gameDir"}), Dokument("/mc/vilm-tronk"));
  EXPECT_EQ(an(p, {"name"}), Dokument("Vilm-Tronk"));
  EXPECT_EQ(als_json(an(p, {"resolution"})), "{\n  \"width\": 1,\n  \"height\": 2\n}\n");
  EXPECT_EQ(schluessel(an(d, {"profiles"})), (std::vector<std::string>{"vilm-tronk", "danach"}));
}

TEST(ProfilEintragen, NonObjectProfileReplacedInPlace) {
  for (const char* wert : {"\"kaputt\"", "null", "[1]", "7"}) {
    SCOPED_TRACE(wert);
    Dokument d =
        ok_pruefen(std::string(R"({"profiles":{"a":{},"vilm-tronk":)") + wert + R"(,"b":{}}})");
    eintragen(d, WERTE);
    EXPECT_EQ(schluessel(an(d, {"profiles"})), (std::vector<std::string>{"a", "vilm-tronk", "b"}));
    const Dokument& p = an(d, {"profiles", "vilm-tronk"});
    EXPECT_EQ(p.groesse(), 8u);
    EXPECT_EQ(an(p, {"created"}), Dokument(WERTE.zeitstempel));
  }
}

TEST(ProfilEintragen, TwoFilesOfOneRunGetTheSameStamps) {
  Dokument a = ok_pruefen("{}");
  Dokument b = ok_pruefen(R"({"profiles":{}})");
  eintragen(a, WERTE);
  eintragen(b, WERTE);
  EXPECT_EQ(an(a, {"profiles", "vilm-tronk"}), an(b, {"profiles", "vilm-tronk"}));
}

TEST(ProfilAustragen, OnlyOurEntryGoesAndTheGapCloses) {
  Dokument d = ok_pruefen(R"({"profiles":{"a":{},"vilm-tronk":{},"b":{"x":1}},"z":0})");
  EXPECT_TRUE(austragen(d));
  EXPECT_EQ(als_json(d), als_json(ok_pruefen(R"({"profiles":{"a":{},"b":{"x":1}},"z":0})")));
  EXPECT_FALSE(austragen(d));
  for (const char* ohne : {R"({})", R"({"profiles":{}})", R"({"vilm-tronk":{}})"}) {
    Dokument o = ok_pruefen(ohne);
    const std::string vorher = als_json(o);
    EXPECT_FALSE(austragen(o));
    EXPECT_EQ(als_json(o), vorher);
  }
}

TEST(ProfilZeit, StampFormatCutsMilliseconds) {
  using namespace std::chrono;
  const sys_time<milliseconds> t = sys_days{year{2025} / 3 / 7} + 18h + 4min + 5s + 123ms;
  EXPECT_EQ(zeitstempel(t), "2025-03-07T18:04:05.123Z");
  EXPECT_EQ(zeitstempel(t + microseconds(999)), "2025-03-07T18:04:05.123Z");
  EXPECT_EQ(
      zeitstempel(sys_days{year{1999} / 12 / 31} + 23h + 59min + 59s + 999ms + microseconds(999)),
      "1999-12-31T23:59:59.999Z");
  EXPECT_EQ(zeitstempel(sys_days{year{2030} / 1 / 2}), "2030-01-02T00:00:00.000Z");
  EXPECT_TRUE(std::regex_match(zeitstempel_jetzt(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
}

// A file ten times the size of a large real one still goes through the whole sequence.
TEST(ProfilGross, FiftyMegabyteFile) {
  Testordner t;
  const fs::path datei = t / "launcher_profiles.json";
  // Written in our text form, so that taking the profile out again must give the same bytes.
  const std::string icon = "data:image/png;base64," + std::string(2400, 'A');
  std::string original = "{\n  \"profiles\": {";
  std::size_t anzahl = 0;
  while (original.size() < 50u * 1024 * 1024) {
    const std::string n = std::to_string(anzahl);
    original += std::string(anzahl++ ? "," : "") + "\n    \"p" + n +
                "\": {\n      \"created\": \"2024-01-01T10:00:00.000Z\",\n      \"icon\": \"" +
                icon + "\",\n      \"name\": \"Profil " + n +
                "\",\n      \"type\": \"custom\"\n    }";
  }
  original += "\n  },\n  \"version\": 3\n}\n";
  ASSERT_GT(original.size(), 50u * 1024 * 1024);
  test::schreiben(datei, original);

  auto gelesen = lesen(datei);
  ASSERT_TRUE(gelesen);
  eintragen(*gelesen, WERTE);
  ASSERT_TRUE(plattform::atomar_schreiben(datei, als_json(*gelesen)));
  auto wieder = lesen(datei);
  ASSERT_TRUE(wieder);
  EXPECT_EQ(an(*wieder, {"profiles"}).groesse(), anzahl + 1);
  EXPECT_TRUE(austragen(*wieder));
  EXPECT_EQ(als_json(*wieder), original);
}

}  // namespace
}  // namespace vilm::profil
