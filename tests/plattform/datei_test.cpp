#include "plattform/datei.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "hilfen.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;

using test::lesen;
using test::namen_in;
using test::schreiben;
using test::Testordner;

// A name of our own is taken only while nothing has it: what has it stays as it was, a dangling
// link included (opening through it would make a file wherever it points).
TEST(EinmaligAnlegen, TakenNamesAreNeverOpened) {
  struct Fall {
    const char* name;
    void (*belegen)(const fs::path& p);
  };
  const Fall faelle[] = {
      {"a file", [](const fs::path& p) { schreiben(p, "fremd"); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink("verweisziel", p); }},
  };
  for (auto art : {plattform::Eintrag::Datei, plattform::Eintrag::Ordner}) {
    for (const auto& f : faelle) {
      SCOPED_TRACE(std::string(f.name) +
                   (art == plattform::Eintrag::Datei ? ", file" : ", folder"));
      Testordner t;
      f.belegen(t / "belegt");
      auto neu = plattform::einmalig_anlegen(
          [&](int versuch) { return versuch == 0 ? t / "belegt" : t / "frei"; }, art);
      ASSERT_TRUE(neu);
      EXPECT_EQ(neu->pfad, t / "frei");
      EXPECT_EQ(static_cast<bool>(neu->fd), art == plattform::Eintrag::Datei);
      EXPECT_EQ(art == plattform::Eintrag::Datei ? fs::is_regular_file(t / "frei")
                                                 : fs::is_directory(t / "frei"),
                true);
      EXPECT_FALSE(fs::exists(t / "verweisziel"));
      if (fs::is_regular_file(fs::symlink_status(t / "belegt"))) {
        EXPECT_EQ(lesen(t / "belegt"), "fremd");
      }
    }
  }
}

TEST(EinmaligAnlegen, GivesUpOnAFullRangeAndOnOtherErrors) {
  Testordner t;
  schreiben(t / "belegt", "fremd");
  auto voll = plattform::einmalig_anlegen([&](int) { return t / "belegt"; },
                                          plattform::Eintrag::Datei, 0666, 3);
  ASSERT_FALSE(voll);
  EXPECT_EQ(voll.error().ec, std::errc::file_exists);
  EXPECT_EQ(lesen(t / "belegt"), "fremd");

  int versuche = 0;
  auto fehlt = plattform::einmalig_anlegen(
      [&](int) {
        ++versuche;
        return t / "fehlt" / "neu";
      },
      plattform::Eintrag::Ordner);
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error().ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(fehlt.error().wo, t / "fehlt" / "neu");
  EXPECT_EQ(versuche, 1);
}

// Both ways of renaming without replacing: the system's own call and the one for file systems
// without it. A taken name, whatever takes it, stays as it was.
TEST(UmbenennenOhneErsetzen, NeverReplacesWhatHasTheName) {
  using plattform::Umbenennen;
  using Ausgang = Resultat<void, plattform::SystemFehler>;
  // The file systems here all have the call; a system that says it has none takes the way.
  constexpr Umbenennen ohne_systemaufruf = [](const fs::path& von, const fs::path& nach) {
    return plattform::umbenennen_ohne_ersetzen_mit(
        [](const fs::path& v, const fs::path& n) -> Ausgang {
          return fehlschlag(plattform::umbenennen_fehler(v, n, plattform::OHNE_ERSETZEN_FEHLT));
        },
        von, nach);
  };
  // The errno of a failure, 0 for success; and where it happened.
  const auto nummer = [](const Ausgang& r) { return r ? 0 : r.error().ec.value(); };
  const auto wo = [](const Ausgang& r) { return r ? fs::path() : r.error().wo; };
  const std::pair<const char*, Umbenennen> wege[] = {
      {"system call", plattform::umbenennen_ohne_ersetzen},
      {"link and unlink", plattform::umbenennen_ohne_ersetzen_ersatz},
      {"a file system without the call", ohne_systemaufruf}};
  struct Fall {
    const char* name;
    void (*nach_anlegen)(const fs::path& nach);  // nullptr: the name is free
    bool quelle_ordner;
  };
  const Fall faelle[] = {
      {"free name", nullptr, false},
      {"free name, a folder moves", nullptr, true},
      {"a file", [](const fs::path& n) { schreiben(n, "älter"); }, false},
      {"a folder", [](const fs::path& n) { fs::create_directories(n / "drin"); }, true},
      {"a dangling link", [](const fs::path& n) { fs::create_symlink("fehlt", n); }, false},
      // A plain rename would quietly put a folder in the place of an empty one.
      {"an empty folder", [](const fs::path& n) { fs::create_directory(n); }, true},
      {"a dangling link, a folder moves", [](const fs::path& n) { fs::create_symlink("fehlt", n); },
       true},
  };
  for (const auto& [weg, umbenennen] : wege) {
    for (const Fall& f : faelle) {
      SCOPED_TRACE(std::string(weg) + ": " + f.name);
      Testordner t;
      const fs::path von = t / "servers.dat";
      const fs::path nach = t / "servers.dat.unlesbar";
      if (f.quelle_ordner)
        fs::create_directories(von / "liste");
      else
        schreiben(von, "neu");
      if (f.nach_anlegen) f.nach_anlegen(nach);
      const auto vorher = fs::symlink_status(nach).type();

      const Ausgang r = umbenennen(von, nach);
      if (!f.nach_anlegen) {
        EXPECT_EQ(nummer(r), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(von)));
        if (f.quelle_ordner)
          EXPECT_TRUE(fs::is_directory(nach / "liste"));
        else
          EXPECT_EQ(lesen(nach), "neu");
        continue;
      }
      EXPECT_EQ(nummer(r), EEXIST);
      EXPECT_EQ(wo(r), nach);  // the name that is taken
      EXPECT_EQ(fs::symlink_status(nach).type(), vorher);
      if (fs::is_regular_file(fs::symlink_status(nach))) {
        EXPECT_EQ(lesen(nach), "älter");
      }
      if (f.quelle_ordner)
        EXPECT_TRUE(fs::is_directory(von / "liste"));
      else
        EXPECT_EQ(lesen(von), "neu");
      EXPECT_EQ(namen_in(t.pfad()), (std::set<std::string>{"servers.dat", "servers.dat.unlesbar"}));
    }
    Testordner t;
    const Ausgang fehlt = umbenennen(t / "fehlt", t / "neu");
    EXPECT_EQ(nummer(fehlt), ENOENT) << weg;
    EXPECT_EQ(wo(fehlt), t / "fehlt") << weg;
  }
}

constexpr std::uint32_t SPIELER = 65534;

// The owner of a link is the link's own unless the caller follows it.
TEST(Eigner, OfTheLinkItselfOrWhatItNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  Testordner t;
  schreiben(t / "ziel", "x");
  fs::create_symlink("ziel", t / "verweis");
  ASSERT_EQ(::lchown((t / "verweis").c_str(), SPIELER, SPIELER), 0);
  EXPECT_EQ(plattform::eigner_von(t / "verweis"), (plattform::Eigner{SPIELER, SPIELER}));
  EXPECT_EQ(plattform::eigner_von(t / "ziel"), (plattform::Eigner{0, 0}));
  EXPECT_EQ(plattform::eigner_von(t / "verweis", plattform::Verweis::folgen),
            (plattform::Eigner{0, 0}));
  EXPECT_EQ(plattform::eigner_von(t / "fehlt"), std::nullopt);
}

// A link in the last place is not read through when the caller says so.
TEST(GanzLesen, LinkInTheLastPlaceOnlyWhenFollowed) {
  Testordner t;
  schreiben(t / "ziel", "inhalt");
  fs::create_symlink("ziel", t / "verweis");
  EXPECT_EQ(*plattform::ganz_lesen(t / "verweis"), "inhalt");
  auto r = plattform::ganz_lesen(t / "verweis", plattform::Verweis::nicht_folgen);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().ec.value(), ELOOP);
  EXPECT_EQ(r.error().wo, t / "verweis");
  EXPECT_EQ(*plattform::ganz_lesen(t / "ziel", plattform::Verweis::nicht_folgen), "inhalt");
}

}  // namespace
}  // namespace vilm
