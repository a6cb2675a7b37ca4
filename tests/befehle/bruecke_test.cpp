// The bridge protocol without a window: page messages in, script text out, page files.
#include "befehle/bruecke.hpp"

#include <gtest/gtest.h>

namespace vilm {
namespace {

using nlohmann::json;

TEST(Nachricht, GueltigeAufrufeUndAbos) {
  auto a = nachricht_lesen(R"({"id":7,"befehl":"installieren","args":{"reparieren":true}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, 7u);
  EXPECT_FALSE(a->abonnieren);
  EXPECT_EQ(a->name, "installieren");
  EXPECT_EQ(a->args, json({{"reparieren", true}}));

  auto ohne = nachricht_lesen(R"({"id":1,"befehl":"zustand"})");
  ASSERT_TRUE(ohne);
  EXPECT_EQ(ohne->args, json::object());

  // Arguments pass through as they are: the handler judges them.
  auto roh = nachricht_lesen(R"({"id":2,"befehl":"installieren","args":"x"})");
  ASSERT_TRUE(roh);
  EXPECT_EQ(roh->args, json("x"));

  auto abo = nachricht_lesen(R"({"id":9007199254740991,"abonniere":"fortschritt"})");
  ASSERT_TRUE(abo);
  EXPECT_TRUE(abo->abonnieren);
  EXPECT_EQ(abo->name, "fortschritt");
  EXPECT_EQ(abo->id, 9007199254740991u);
}

TEST(Nachricht, KaputteNachrichtenWerdenVerworfen) {
  for (const char* text :
       {"", "null", "[]", "\"zustand\"", "{\"befehl\":\"zustand\"}",
        R"({"id":0,"befehl":"zustand"})", R"({"id":-1,"befehl":"zustand"})",
        R"({"id":1.5,"befehl":"zustand"})", R"({"id":"1","befehl":"zustand"})",
        R"({"id":9007199254740992,"befehl":"zustand"})", R"({"id":1,"befehl":5})",
        R"({"id":1,"abonniere":null})", R"({"id":1})", R"({"id":1,"befehl":"zustand")"}) {
    EXPECT_FALSE(nachricht_lesen(text)) << text;
  }
}

// The script is `window.__vilmEmpfang(<one JSON string literal>);`, ASCII only.
json umschlag_aus(const std::string& skript) {
  const std::string vorn = "window.__vilmEmpfang(";
  EXPECT_EQ(skript.rfind(vorn, 0), 0u) << skript;
  EXPECT_EQ(skript.substr(skript.size() - 2), ");");
  for (unsigned char c : skript) EXPECT_LT(c, 0x80) << skript;
  auto literal = json::parse(skript.substr(vorn.size(), skript.size() - vorn.size() - 2));
  EXPECT_TRUE(literal.is_string());
  return json::parse(literal.get<std::string>());
}

TEST(Skript, AntwortenUndAblehnungenKommenUnveraendertAn) {
  const std::string schwierig = "„ü“ \u2028\u2029 </script> \"\\ ' ${x} 🙂\n";
  const json wert = {{"text", schwierig}, {"liste", {1, nullptr, false}}};
  struct Fall {
    Antwort a;
    json erwartet;
  };
  for (const auto& [a, erwartet] : std::vector<Fall>{
           {{true, wert.dump()}, wert},
           {{true, "null"}, nullptr},
           {{false, json(schwierig).dump()}, json(schwierig)},
           {{false,
             R"({"titel":"Einen Moment","text":"Die Einrichtung läuft schon.","technik":""})"},
            json::parse(R"({"titel":"Einen Moment","text":"Die Einrichtung läuft schon.",)"
                        R"("technik":""})")}}) {
    auto u = umschlag_aus(antwort_skript(42, a));
    EXPECT_EQ(u["id"], 42);
    EXPECT_EQ(u["ok"], a.erfolg);
    EXPECT_EQ(u["wert"], erwartet);
  }
}

TEST(Skript, EreignisseTragenNameUndPayload) {
  auto u = umschlag_aus(ereignis_skript(
      "fortschritt", R"({"schritt":"java","zustand":"laeuft","text":"„x“","anteil":null})"));
  EXPECT_EQ(u["ereignis"], "fortschritt");
  EXPECT_TRUE(u["payload"].contains("anteil"));
  EXPECT_TRUE(u["payload"]["anteil"].is_null());
  EXPECT_EQ(u["payload"]["text"], "„x“");

  auto boese = umschlag_aus(ereignis_skript("a\"); alert(1); (\"", "1"));
  EXPECT_EQ(boese["ereignis"], "a\"); alert(1); (\"");
}

TEST(Skript, BrueckeNenntObjektUndKanal) {
  const auto s = bruecken_skript();
  EXPECT_NE(s.find("\"vilmBruecke\""), std::string::npos);
  EXPECT_NE(s.find("messageHandlers[\"vilm\"]"), std::string::npos);
  EXPECT_NE(s.find("__vilmEmpfang"), std::string::npos);
}

TEST(Seitendateien, NurEingebetteteDateienWerdenGefunden) {
  static const unsigned char leer[] = {0};
  const EingebetteteDatei dateien[] = {{"index.html", {leer, 0}, 0, false},
                                       {"fonts/nunito.woff2", {leer, 0}, 0, false}};
  EXPECT_EQ(datei_finden(dateien, "/index.html"), &dateien[0]);
  EXPECT_EQ(datei_finden(dateien, "index.html"), &dateien[0]);
  EXPECT_EQ(datei_finden(dateien, "/fonts/nunito.woff2"), &dateien[1]);
  for (const char* pfad : {"/", "", "/INDEX.html", "/fonts", "/fonts/", "//index.html",
                           "/fonts/../index.html", "/index.html/", "/nunito.woff2"}) {
    EXPECT_EQ(datei_finden(dateien, pfad), nullptr) << pfad;
  }
}

TEST(Seitendateien, InhaltstypNachEndung) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"index.html", "text/html"},
      {"app.js", "text/javascript"},
      {"stil.css", "text/css"},
      {"bild/vilm-icon.svg", "image/svg+xml"},
      {"fonts/nunito.woff2", "font/woff2"},
      {"fonts/OFL-Nunito.txt", "text/plain"},
      {"icon.png", "image/png"},
      {"ohne", "application/octet-stream"},
      {"ordner.js/datei", "application/octet-stream"},
      {"app.JS", "application/octet-stream"},
      {"x.html.bak", "application/octet-stream"}};
  for (const auto& [pfad, typ] : faelle) EXPECT_EQ(inhaltstyp(pfad), typ) << pfad;
}

}  // namespace
}  // namespace vilm
