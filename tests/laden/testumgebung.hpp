// A loopback HTTPS server with a CA made for this test run, and helpers around it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "grundlage/konfiguration.hpp"
#include "grundlage/pruefsumme.hpp"

namespace vilm::test {

namespace fs = std::filesystem;

// The byte at `i` of every generated body.
inline char muster(std::uint64_t i) {
  return static_cast<char>((i * 131 + (i >> 12)) & 0xFF);
}
std::string muster_daten(std::uint64_t n);
std::string hex_digest(const std::string& daten, Algorithmus a);

struct Umgebung {
  fs::path ordner;         // removed when the test program ends
  std::string ca_pem;      // signed the server's certificate
  std::string fremde_pem;  // another CA the server has nothing to do with
  std::string https_basis;
  std::string http_basis;

  // What the servers saw, for checks on the server side.
  std::mutex mutex;
  std::vector<std::string> anfragen;        // targets, in order
  std::string adoptium_antwort;             // served at /api/v3/assets/latest/21/hotspot
  std::map<std::string, fs::path> archive;  // /archiv/<name> serves this file

  // Answers of /daten/endlos/gemeldet whose client has hung up, in all.
  std::condition_variable getrennt_cv;
  std::size_t getrennt = 0;

  std::vector<std::string> anfragen_holen();
  void zuruecksetzen();
  // Waits until more than `vorher` of those clients have hung up; false after `hoechstens`, a
  // guard against a test that would wait for ever.
  bool trennung_abwarten(std::size_t vorher, std::chrono::seconds hoechstens);
};

Umgebung& umgebung();

// Trusts the test CA, short read timeout, a user agent the server checks.
Konfiguration test_konfiguration();
inline constexpr const char* TEST_USER_AGENT = "VilmTronkTest/1.0";

// An HTTPS server on loopback whose certificate, signed by the test CA, names only `san`
// (openssl's subjectAltName form, e.g. "DNS:andere.example"); it serves the same routes.
// With `port` 0 it takes a free port, otherwise that one.
class NamensServer {
 public:
  explicit NamensServer(const std::string& san, int port = 0);
  ~NamensServer();
  NamensServer(const NamensServer&) = delete;
  NamensServer& operator=(const NamensServer&) = delete;
  int port() const;

 private:
  struct Innen;
  std::unique_ptr<Innen> innen_;
};

// A fresh folder below the test run's folder.
fs::path neuer_ordner(const std::string& name);
std::string lesen(const fs::path& p);
void schreiben(const fs::path& p, const std::string& inhalt);
// Runs a command through the shell; fails the test on a non-zero exit.
void ausfuehren(const std::string& befehl);
// Builds an archive with archive_bauen.py: format "tar" (gzip-compressed) or "zip".
void archiv_bauen(const std::string& format, const std::string& art, const fs::path& ausgabe,
                  const fs::path& draussen = {});

}  // namespace vilm::test
