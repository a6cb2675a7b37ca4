#include "laden/testumgebung.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace vilm::test {

namespace {

using namespace std::chrono_literals;

// Serves `n` pattern bytes in pieces.
bool muster_liefern(std::size_t ab, std::size_t laenge, httplib::DataSink& sink) {
  std::string stueck(std::min<std::size_t>(laenge, 64 * 1024), '\0');
  for (std::size_t i = 0; i < stueck.size(); ++i) stueck[i] = muster(ab + i);
  return sink.write(stueck.data(), stueck.size());
}

// The plain server's requests are recorded with the prefix "http:".
void routen(Umgebung& u, httplib::Server& s, int http_port, bool tls) {
  // A client that stops reading is waited for, not given up on after the library's 5 s: a test
  // tells by the hang-up that the client let go.
  s.set_write_timeout(60, 0);
  s.set_pre_routing_handler([&u, tls](const httplib::Request& req, httplib::Response&) {
    std::lock_guard l(u.mutex);
    u.anfragen.push_back((tls ? "" : "http:") + req.target);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.Get(R"(/daten/laenge/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::size_t n = std::stoull(req.matches[1]);
    res.set_content_provider(n, "application/octet-stream",
                             [](std::size_t ab, std::size_t laenge, httplib::DataSink& sink) {
                               return muster_liefern(ab, laenge, sink);
                             });
  });
  s.Get(R"(/daten/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::size_t n = std::stoull(req.matches[1]);
    res.set_chunked_content_provider(
        "application/octet-stream", [n](std::size_t ab, httplib::DataSink& sink) {
          if (ab >= n) {
            sink.done();
            return true;
          }
          return muster_liefern(ab, std::min<std::size_t>(n - ab, 16 * 1024), sink);
        });
  });
  // Never ends: pattern bytes until the client hangs up.
  s.Get("/daten/endlos", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t ab, httplib::DataSink& sink) {
                                       return muster_liefern(ab, 64 * 1024, sink);
                                     });
  });
  // The same, and it counts the clients that hung up.
  s.Get("/daten/endlos/gemeldet", [&u](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream",
        [](std::size_t ab, httplib::DataSink& sink) { return muster_liefern(ab, 64 * 1024, sink); },
        [&u](bool) {
          {
            std::lock_guard l(u.mutex);
            ++u.getrennt;
          }
          u.getrennt_cv.notify_all();
        });
  });
  s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_content("Fehlerseite " + std::string(req.matches[1]), "text/plain");
  });
  s.Get(R"(/leerstatus/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
  });
  s.Get(R"(/umleitung/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n > 0) {
      res.set_redirect("/umleitung/" + std::to_string(n - 1), 302);
      res.set_content("Umleitungskoerper", "text/plain");
    } else {
      res.set_content("angekommen", "text/plain");
    }
  });
  s.Get("/nach-http", [http_port](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(http_port) + "/text", 301);
  });
  s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hallo", "text/plain");
  });
  s.Get("/leer", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/octet-stream");
  });
  s.Get("/kaputtes-utf8", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string("gr\xC3\xBC\xC3 \xFF"
                                "e\xE2\x82"
                                "x\xED\xA0\x80!"),
                    "text/plain");
  });
  s.Get("/abbruch/laenge", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(200000, "application/octet-stream",
                             [](std::size_t ab, std::size_t, httplib::DataSink& sink) {
                               if (ab >= 50000) return false;
                               return muster_liefern(ab, 50000, sink);
                             });
  });
  s.Get("/abbruch/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t ab, httplib::DataSink& sink) {
                                       if (ab >= 50000) return false;
                                       return muster_liefern(ab, 10000, sink);
                                     });
  });
  // Longer than the tests' read timeout of 2 s.
  s.Get("/stau/kopf", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(4500ms);
    res.set_content("zu spaet", "text/plain");
  });
  s.Get("/stau/koerper", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t ab, httplib::DataSink& sink) {
                                       if (ab > 0) std::this_thread::sleep_for(4500ms);
                                       if (ab >= 20000) {
                                         sink.done();
                                         return true;
                                       }
                                       return muster_liefern(ab, 10000, sink);
                                     });
  });
  // 14 pieces every 0.5 s: 7 s in all, never silent for 2 s.
  s.Get("/langsam", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t ab, httplib::DataSink& sink) {
                                       if (ab >= 14 * 1000) {
                                         sink.done();
                                         return true;
                                       }
                                       if (ab > 0) std::this_thread::sleep_for(500ms);
                                       return muster_liefern(ab, 1000, sink);
                                     });
  });
  s.Get("/benutzer", [](const httplib::Request& req, httplib::Response& res) {
    const std::string ua = req.get_header_value("User-Agent");
    res.status = ua == TEST_USER_AGENT ? 200 : 403;
    res.set_content(ua, "text/plain");
  });
  s.Get("/verbindung", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.remote_port), "text/plain");
  });
  s.Get("/api/v3/assets/latest/21/hotspot", [&u](const httplib::Request&, httplib::Response& res) {
    std::lock_guard l(u.mutex);
    res.set_content(u.adoptium_antwort, "application/json");
  });
  s.Get(R"(/archiv/(.+))", [&u](const httplib::Request& req, httplib::Response& res) {
    fs::path p;
    {
      std::lock_guard l(u.mutex);
      auto it = u.archive.find(req.matches[1]);
      if (it == u.archive.end()) {
        res.status = 404;
        return;
      }
      p = it->second;
    }
    res.set_content(lesen(p), "application/octet-stream");
  });
}

struct Laeufer {
  std::unique_ptr<httplib::Server> server;
  std::thread faden;
  int port = 0;

  void binden(std::unique_ptr<httplib::Server> s, int fester_port = 0) {
    server = std::move(s);
    if (fester_port == 0)
      port = server->bind_to_any_port("127.0.0.1");
    else
      port = server->bind_to_port("127.0.0.1", fester_port) ? fester_port : 0;
    if (port <= 0) {
      std::fprintf(stderr, "Testserver: kein Port\n");
      std::abort();
    }
  }
  void starten() {
    faden = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(5ms);
  }
  void stoppen() {
    if (!server) return;
    server->stop();
    if (faden.joinable()) faden.join();
    server.reset();
  }
};

struct Zustand {
  Umgebung u;
  Laeufer https;
  Laeufer http;
};

Zustand* zustand = nullptr;

void zertifikate_machen(const fs::path& o) {
  const std::string d = o.string();
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  ausfuehren("cd '" + d + "' && openssl req -x509 -days 2" + ec +
             " -keyout ca.key -out ca.pem -subj /CN=Vilm-Test-CA"
             " -addext basicConstraints=critical,CA:TRUE"
             " -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null");
  ausfuehren("cd '" + d + "' && openssl req -x509 -days 2" + ec +
             " -keyout fremd.key -out fremd.pem -subj /CN=Fremde-CA"
             " -addext basicConstraints=critical,CA:TRUE"
             " -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null");
  schreiben(o / "server.ext",
            "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
            "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
  ausfuehren("cd '" + d + "' && openssl req -new" + ec +
             " -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null");
  ausfuehren("cd '" + d +
             "' && openssl x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key"
             " -CAcreateserial -extfile server.ext -out server.pem 2>/dev/null");
}

class Abbau : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!zustand) return;
    zustand->https.stoppen();
    zustand->http.stoppen();
    std::error_code ignoriert;
    fs::remove_all(zustand->u.ordner, ignoriert);
  }
};
[[maybe_unused]] ::testing::Environment* const abbau =
    ::testing::AddGlobalTestEnvironment(new Abbau);

}  // namespace

std::string muster_daten(std::uint64_t n) {
  std::string s(n, '\0');
  for (std::uint64_t i = 0; i < n; ++i) s[i] = muster(i);
  return s;
}

std::string hex_digest(const std::string& daten, Algorithmus a) {
  unsigned char wert[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(daten.data(), daten.size(), wert, &n,
             a == Algorithmus::Sha256 ? EVP_sha256() : EVP_sha512(), nullptr);
  std::string s;
  char b[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", wert[i]);
    s += b;
  }
  return s;
}

std::vector<std::string> Umgebung::anfragen_holen() {
  std::lock_guard l(mutex);
  return anfragen;
}

void Umgebung::zuruecksetzen() {
  std::lock_guard l(mutex);
  anfragen.clear();
  adoptium_antwort.clear();
  archive.clear();
}

bool Umgebung::trennung_abwarten(std::size_t vorher, std::chrono::seconds hoechstens) {
  std::unique_lock l(mutex);
  return getrennt_cv.wait_for(l, hoechstens, [&] { return getrennt > vorher; });
}

Umgebung& umgebung() {
  if (zustand) return zustand->u;
  auto* z = new Zustand;
  char vorlage[] = "/tmp/vilm-laden-test-XXXXXX";
  if (!::mkdtemp(vorlage)) std::abort();
  z->u.ordner = vorlage;
  zertifikate_machen(z->u.ordner);
  z->u.ca_pem = lesen(z->u.ordner / "ca.pem");
  z->u.fremde_pem = lesen(z->u.ordner / "fremd.pem");

  z->http.binden(std::make_unique<httplib::Server>());
  auto https = std::make_unique<httplib::SSLServer>((z->u.ordner / "server.pem").c_str(),
                                                    (z->u.ordner / "server.key").c_str());
  if (!https->is_valid()) std::abort();
  z->https.binden(std::move(https));
  routen(z->u, *z->https.server, z->http.port, true);
  routen(z->u, *z->http.server, z->http.port, false);
  z->http.starten();
  z->https.starten();
  z->u.https_basis = "https://127.0.0.1:" + std::to_string(z->https.port);
  z->u.http_basis = "http://127.0.0.1:" + std::to_string(z->http.port);
  zustand = z;
  return z->u;
}

struct NamensServer::Innen {
  Laeufer laeufer;
};

NamensServer::NamensServer(const std::string& san, int port) : innen_(new Innen) {
  static std::atomic<int> zaehler{0};
  Umgebung& u = umgebung();
  const std::string d = u.ordner.string();
  const std::string n = "namen-" + std::to_string(++zaehler);
  schreiben(u.ordner / (n + ".ext"), "subjectAltName=" + san +
                                         "\nbasicConstraints=CA:FALSE\n"
                                         "keyUsage=critical,digitalSignature\n"
                                         "extendedKeyUsage=serverAuth\n");
  // The subject names nothing a client could match either.
  ausfuehren("cd '" + d + "' && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1" +
             " -nodes -keyout " + n + ".key -out " + n + ".csr -subj /CN=Vilm-Test-Server" +
             " 2>/dev/null && openssl x509 -req -days 2 -in " + n + ".csr -CA ca.pem" +
             " -CAkey ca.key -CAcreateserial -extfile " + n + ".ext -out " + n +
             ".pem 2>/dev/null");
  auto s = std::make_unique<httplib::SSLServer>((u.ordner / (n + ".pem")).c_str(),
                                                (u.ordner / (n + ".key")).c_str());
  if (!s->is_valid()) std::abort();
  innen_->laeufer.binden(std::move(s), port);
  routen(u, *innen_->laeufer.server, zustand->http.port, true);
  innen_->laeufer.starten();
}

NamensServer::~NamensServer() {
  innen_->laeufer.stoppen();
}

int NamensServer::port() const {
  return innen_->laeufer.port;
}

Konfiguration test_konfiguration() {
  Umgebung& u = umgebung();
  Konfiguration k;
  k.adoptium_api = u.https_basis + "/api";
  k.neoforge_maven = u.https_basis + "/maven";
  k.modrinth_cdn = u.https_basis + "/cdn";
  k.user_agent = TEST_USER_AGENT;
  k.verbindungs_timeout = std::chrono::seconds(5);
  k.lese_timeout = std::chrono::seconds(2);
  k.max_weiterleitungen = 10;
  k.wurzel_zertifikate = u.ca_pem;
  return k;
}

fs::path neuer_ordner(const std::string& name) {
  static std::atomic<int> zaehler{0};
  fs::path p = umgebung().ordner / "faelle" / (name + "-" + std::to_string(++zaehler));
  fs::create_directories(p);
  return p;
}

std::string lesen(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void schreiben(const fs::path& p, const std::string& inhalt) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << inhalt;
}

void ausfuehren(const std::string& befehl) {
  const int r = std::system(befehl.c_str());
  if (r != 0) {
    std::fprintf(stderr, "Befehl schlug fehl (%d): %s\n", r, befehl.c_str());
    std::abort();
  }
}

void archiv_bauen(const std::string& format, const std::string& art, const fs::path& ausgabe,
                  const fs::path& draussen) {
  ausfuehren("'" VILM_PYTHON "' '" VILM_LADEN_TESTDATEN "/archive_bauen.py' " + format + " " + art +
             " '" + ausgabe.string() + "'" +
             (draussen.empty() ? "" : " '" + draussen.string() + "'"));
}

}  // namespace vilm::test
