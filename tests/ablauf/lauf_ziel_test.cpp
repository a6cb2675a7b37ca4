#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ablauf/lauf.hpp"
#include "grundlage/utf8.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t SPIELER = 65534;

// A file system of owners: the entries that are there, each with its owner (a link also with the
// owner of what it names).
BesitzerVon platte(std::map<fs::path, std::vector<std::uint32_t>> eintraege) {
  return [eintraege = std::move(eintraege)](const fs::path& p) {
    auto it = eintraege.find(p);
    return it == eintraege.end() ? std::vector<std::uint32_t>{} : it->second;
  };
}

std::string technik(const fs::path& p, std::uint32_t uid) {
  const auto name = plattform::benutzer_name(uid);
  const std::string wer =
      name ? *name + " (uid " + std::to_string(uid) + ")" : "uid " + std::to_string(uid);
  return anzeige(p) + ": gehört " + wer + ", der Installer läuft als root";
}

TEST(FremdeOrdner, RootOnlyInItsOwnFolders) {
  const auto disk = platte({
      {"/", {0}},
      {"/root", {0}},
      {"/root/.minecraft", {0}},
      {"/home", {0}},
      {"/home/kind", {SPIELER}},
      {"/home/kind/.minecraft", {SPIELER}},
      {"/srv/mc", {0}},
      {"/srv", {0}},
      // Root's link to the player's folder, and the player's link to root's.
      {"/srv/zum-kind", {0, SPIELER}},
      {"/home/kind/zu-root", {SPIELER, 0}},
  });
  struct Fall {
    const char* name;
    std::uint32_t benutzer;
    std::vector<fs::path> ordner;
    std::optional<fs::path> verweigert;  // the folder the refusal names
    std::uint32_t besitzer = SPIELER;
  };
  const std::vector<Fall> faelle = {
      {"root in its own folders",
       0,
       {"/root/.minecraft", "/root", "/root/.local/state/vilm-tronk"},
       std::nullopt},
      {"root on the player's Minecraft folder",
       0,
       {"/home/kind/.minecraft"},
       fs::path("/home/kind/.minecraft")},
      {"root's folder, the player's home", 0, {"/srv/mc", "/home/kind"}, fs::path("/home/kind")},
      {"a log folder not there yet: the folder above it",
       0,
       {"/srv/mc", "/home/kind/.local/state/vilm-tronk"},
       fs::path("/home/kind")},
      {"root's link naming the player's folder", 0, {"/srv/zum-kind"}, fs::path("/srv/zum-kind")},
      {"the player's link naming root's folder",
       0,
       {"/home/kind/zu-root"},
       fs::path("/home/kind/zu-root")},
      {"the first foreign folder is named",
       0,
       {"/root", "/home/kind/.minecraft", "/home/kind"},
       fs::path("/home/kind/.minecraft")},
      {"nothing there at all: the root folder above", 0, {"/gibt/es/nicht"}, std::nullopt},
      {"not root: the system keeps it out",
       SPIELER,
       {"/root/.minecraft", "/home/kind"},
       std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto r = fremde_ordner_verweigern(f.benutzer, f.ordner, disk);
    if (!f.verweigert) {
      EXPECT_TRUE(r) << r.error().technik;
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::fremder_ordner(technik(*f.verweigert, f.besitzer)));
  }
}

}  // namespace
}  // namespace vilm
