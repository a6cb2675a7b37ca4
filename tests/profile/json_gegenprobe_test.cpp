// Our text form next to Python's json module, an independent writer, for the same documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "profile/profil_datei.hpp"

namespace vilm {
namespace {

using test::Testordner;
namespace fs = std::filesystem;

const char* PYTHON_SKRIPT = R"(import json, os, sys
ordner = sys.argv[1]
for name in sorted(os.listdir(ordner)):
    pfad = os.path.join(ordner, name)
    if name.endswith('.json'):
        with open(pfad, encoding='utf-8') as f:
            doc = json.loads(f.read().lstrip('\ufeff'))
        with open(pfad[:-5] + '.py', 'w', encoding='utf-8', newline='') as f:
            f.write(json.dumps(doc, indent=2, ensure_ascii=False) + '\n')
    elif name.endswith('.bin'):
        with open(pfad, 'rb') as f:
            text = f.read().decode('utf-8', 'replace')
        with open(pfad[:-4] + '.py', 'w', encoding='utf-8', newline='') as f:
            f.write(text)
)";

// Runs the script over a folder; false when Python is missing or fails.
bool python_laeuft(const Testordner& t) {
  test::schreiben(t / "skript.py", PYTHON_SKRIPT);
  const pid_t pid = test::starten({"python3", (t / "skript.py").string(), (t / "faelle").string()});
  return pid > 0 && test::abwarten(pid) == 0;
}

struct Vergleich {
  bool gleich_bis_auf_zahlen = true;
  std::vector<std::pair<std::string, std::string>> zahlen;  // ours, Python's
};

bool zahl_beginn(char c) {
  return c == '-' || (c >= '0' && c <= '9');
}

// Equal outside numbers; numbers may differ in spelling only when they mean the same double.
Vergleich vergleichen(const std::string& a, const std::string& b) {
  Vergleich v;
  std::size_t i = 0, j = 0;
  auto zahl_ende = [](const std::string& s, std::size_t k) {
    while (k < s.size() && std::string_view("+-0123456789.eE").find(s[k]) != std::string::npos) ++k;
    return k;
  };
  bool in_text = false;
  while (i < a.size() && j < b.size()) {
    if (!in_text && zahl_beginn(a[i]) && zahl_beginn(b[j])) {
      const std::size_t ie = zahl_ende(a, i), je = zahl_ende(b, j);
      const std::string za = a.substr(i, ie - i), zb = b.substr(j, je - j);
      if (za != zb) {
        // Python reads -0 as the integer 0; we keep its sign as written.
        const bool null = (za == "-0" || za == "0") && (zb == "-0" || zb == "0");
        const bool gleicher_wert =
            null || (std::strtod(za.c_str(), nullptr) == std::strtod(zb.c_str(), nullptr) &&
                     (za.find_first_of(".eE") != std::string::npos ||
                      zb.find_first_of(".eE") != std::string::npos));
        if (!gleicher_wert) v.gleich_bis_auf_zahlen = false;
        v.zahlen.emplace_back(za, zb);
      }
      i = ie;
      j = je;
      continue;
    }
    if (a[i] != b[j]) {
      v.gleich_bis_auf_zahlen = false;
      return v;
    }
    if (in_text && a[i] == '\\') {
      if (i + 1 < a.size() && j + 1 < b.size() && a[i + 1] != b[j + 1]) {
        v.gleich_bis_auf_zahlen = false;
        return v;
      }
      i += 2;
      j += 2;
      continue;
    }
    if (a[i] == '"') in_text = !in_text;
    ++i;
    ++j;
  }
  if (i != a.size() || j != b.size()) v.gleich_bis_auf_zahlen = false;
  return v;
}

// Forty members with repeats, beyond the size where the reader switches to its hash index.
std::string viele_mit_wiederholungen() {
  std::string s = "{";
  for (int i = 0; i < 40; ++i)
    s += "\"k" + std::to_string(i % 7 == 6 ? i / 2 : i) + "\":" + std::to_string(i) + ",";
  s += "\"k3\":{\"k3\":1,\"k3\":2},\"k39\":\"letzter\"}";
  return s;
}

const std::vector<std::string> DOKUMENTE = {
    viele_mit_wiederholungen(),
    R"({})",
    R"({"profiles":{}})",
    R"({"a":{"b":{"c":{"d":[1,[2,[3,{"e":[]}]]]}}},"f":[{},[],{"g":null}],"h":true,"i":false})",
    R"({"leer":{},"liste":[],"verschachtelt":[[],[{}],{"x":[]}]})",
    R"({"Größe":"Wölfe & Bären – „Zitat“ … 日本語 🎮 \ud83c\udfae \u00e9\u20ac \u2028\u2029"})",
    R"({"steuer":"\u0000\u0001\b\f\n\r\t\u000b\u001f\u007f\u0080","zitat":"\"\\\/"})",
    R"({"zahlen":[0,-0,1,-1,42,9007199254740993,-9007199254740993,18446744073709551615,)"
    R"(-9223372036854775808,9223372036854775807]})",
    R"({"fließ":[1.0,-1.0,0.5,0.1,-0.25,3.14159,123456789.123,1e100,1E+2,1e-7,2.5e-5,0.0001,)"
    R"(0.00001,1e15,1e16,1e17,1e21,1e22,100000000000000000000.0,5e-324,1.7976931348623157e308,)"
    R"(-0.0,0.0,1.5e300,4.35,1234567890123456789.0,0.30000000000000004,)"
    R"(1234567890123456.0,9007199254740992.0,123456789012345.6,1.50,2.50E-3]})",
    R"({"a":1,"b":2,"a":3})",
    "\xEF\xBB\xBF\xEF\xBB\xBF{\"mit\":\"BOM\"}",
    R"({"profiles":{"x":{"created":"2024-01-01T00:00:00.000Z","icon":"data:image/png;base64,iVBORw0KGgo=","resolution":{"height":480,"width":854}}},"settings":{"locale":"de-de"},"version":3})",
};

TEST(JsonGegenprobe, TextFormMatchesPython) {
  Testordner t;
  fs::create_directory(t / "faelle");
  for (std::size_t i = 0; i < DOKUMENTE.size(); ++i)
    test::schreiben(t / "faelle" / (std::to_string(100 + i) + ".json"), DOKUMENTE[i]);
  ASSERT_TRUE(python_laeuft(t)) << "python3 must be on PATH";

  for (std::size_t i = 0; i < DOKUMENTE.size(); ++i) {
    SCOPED_TRACE(DOKUMENTE[i]);
    auto doc = profil::pruefen(DOKUMENTE[i]);
    ASSERT_TRUE(doc) << doc.error();
    const std::string unser = profil::als_json(*doc);
    const std::string python = test::lesen(t / "faelle" / (std::to_string(100 + i) + ".py"));
    ASSERT_FALSE(python.empty());
    if (unser == python) continue;
    const Vergleich v = vergleichen(unser, python);
    EXPECT_TRUE(v.gleich_bis_auf_zahlen) << "ours:\n" << unser << "Python:\n" << python;
    for (const auto& [a, b] : v.zahlen)
      std::cout << "[ spelling ] ours " << a << "  Python " << b << "\n";
  }
}

// Integers beyond 64 bits keep every digit, as Python keeps them.
TEST(JsonGegenprobe, IntegersBeyondSixtyFourBitsKeepEveryDigit) {
  auto doc = profil::pruefen(R"({"a":18446744073709551616,"b":-9223372036854775809})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(profil::als_json(*doc),
            "{\n  \"a\": 18446744073709551616,\n  \"b\": -9223372036854775809\n}\n");
}

TEST(JsonGegenprobe, ReplacementMatchesPythonDecoder) {
  const std::vector<std::string> faelle = {
      "ok",
      "a\x80z",
      "\xC3",
      "\xC0\xAF",
      "\xED\xA0\x80",
      "\xF0\x9F\x8E",
      "\xF0\x9F\x8Ex",
      "\xF4\x90\x80\x80",
      "\xE2\x82"
      "A",
      "\xFE\xFF",
      "\xE0\x80\x80",
      "\xF8\x88\x80\x80\x80",
      "/home/\xFFkind/.minecraft",
      "\xEF\xBF\xBE",
      "\xF3\xBF\xBF\xBF\xC2",
  };
  Testordner t;
  fs::create_directory(t / "faelle");
  for (std::size_t i = 0; i < faelle.size(); ++i)
    test::schreiben(t / "faelle" / (std::to_string(100 + i) + ".bin"), faelle[i]);
  ASSERT_TRUE(python_laeuft(t));
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(faelle[i]));
    EXPECT_EQ(utf8_ersetzt(faelle[i]),
              test::lesen(t / "faelle" / (std::to_string(100 + i) + ".py")));
  }
}

}  // namespace
}  // namespace vilm
