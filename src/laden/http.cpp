#include "laden/http.hpp"

#include <curl/curl.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "grundlage/utf8.hpp"
#include "plattform/datei.hpp"
#include "plattform/digest.hpp"
#include "plattform/fd.hpp"

namespace vilm {

namespace {

using Uhr = std::chrono::steady_clock;

std::string pfad_text(const std::filesystem::path& p) {
  return anzeige(p);
}

// The file a body is written to. Opening and closing name it; a write's errno travels to the end
// of the transfer (Nachlauf::fertig), which names it there.
class Datei {
 public:
  using Ausgang = Resultat<void, plattform::SystemFehler>;

  bool offen() const { return static_cast<bool>(fd_); }
  const std::filesystem::path& pfad() const { return pfad_; }
  Ausgang oeffnen(const std::filesystem::path& p) {
    pfad_ = p;
    VILM_HOLEN(fd_, plattform::oeffnen(p, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return {};
  }
  Ausgang schreiben(const char* d, std::size_t n) {
    return plattform::alles_schreiben(fd_.get(), {d, n});
  }
  Ausgang schliessen() { return fd_.schliessen().map_error(plattform::bei(pfad_)); }

 private:
  std::filesystem::path pfad_;
  plattform::Fd fd_;
};

void curl_einmal_vorbereiten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

class HttpClient {
 public:
  CURL* h = nullptr;
  std::chrono::seconds lese_timeout{60};
  const plattform::Abbruch* abbruch = nullptr;
  Protokoll* protokoll = &kein_protokoll();
  char fehlerpuffer[CURL_ERROR_SIZE] = {};

  ~HttpClient() {
    if (h) curl_easy_cleanup(h);
  }
};

void HttpClientLoescher::operator()(HttpClient* c) const {
  delete c;
}

namespace {

// One fetch in flight: the body goes to `stueck`, which returns false to stop the transfer.
struct Abruf {
  Abruf(HttpClient& c, std::function<bool(const char*, std::size_t)> stueck)
      : c(c), stueck(std::move(stueck)) {}

  HttpClient& c;
  std::function<bool(const char*, std::size_t)> stueck;
  bool wartet = false;  // a request is out and the read clock runs
  Uhr::time_point letzte{};
  curl_off_t letzte_menge = 0;
  bool zeit_um = false;
  bool abgebrochen = false;
  bool status_geprueft = false;
  long status = 0;
  // An exception of `stueck` cannot cross curl's C frames: kept here, thrown again once curl has
  // returned.
  std::exception_ptr ausnahme;
};

bool ist_fehlerstatus(long status) {
  return status >= 400 && status <= 599;
}

std::size_t kopf_rein(char*, std::size_t groesse, std::size_t anzahl, void* p) {
  static_cast<Abruf*>(p)->letzte = Uhr::now();
  return groesse * anzahl;
}

std::size_t koerper_rein(char* d, std::size_t groesse, std::size_t anzahl, void* p) {
  auto* a = static_cast<Abruf*>(p);
  const std::size_t n = groesse * anzahl;
  a->letzte = Uhr::now();
  // Only the final response's body arrives here; an error status never reaches the sink.
  if (!a->status_geprueft) {
    a->status_geprueft = true;
    curl_easy_getinfo(a->c.h, CURLINFO_RESPONSE_CODE, &a->status);
    if (ist_fehlerstatus(a->status)) return CURL_WRITEFUNC_ERROR;
  }
  try {
    if (!a->stueck(d, n)) return CURL_WRITEFUNC_ERROR;
  } catch (...) {
    a->ausnahme = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// Connection is up (new or reused): from now on silence counts against the read timeout.
int anfrage_geht_raus(void* p, char*, char*, int, int) {
  auto* a = static_cast<Abruf*>(p);
  a->wartet = true;
  a->letzte = Uhr::now();
  return CURL_PREREQFUNC_OK;
}

int fortschritt_pruefen(void* p, curl_off_t, curl_off_t jetzt, curl_off_t, curl_off_t) {
  auto* a = static_cast<Abruf*>(p);
  // Called at least about once a second, also while connecting and while nothing arrives.
  if (a->c.abbruch && a->c.abbruch->gesetzt()) {
    a->abgebrochen = true;
    return 1;
  }
  if (!a->wartet) return 0;
  const auto nun = Uhr::now();
  if (jetzt != a->letzte_menge) {
    a->letzte_menge = jetzt;
    a->letzte = nun;
    return 0;
  }
  if (nun - a->letzte > a->c.lese_timeout) {
    a->zeit_um = true;
    return 1;
  }
  return 0;
}

LadeFehler netz(const std::string& url, std::string_view beschreibung) {
  return {LadeFehler::Art::Netz, mit_ursache(url, beschreibung), {}, {}};
}

// Runs one GET; a failure is Netz with the client's description of what went wrong.
Resultat<void, LadeFehler> abrufen(Abruf& a, const std::string& url) {
  HttpClient& c = a.c;
  CURL* h = c.h;
  c.fehlerpuffer[0] = '\0';
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, koerper_rein);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, kopf_rein);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, anfrage_geht_raus);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &a);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, fortschritt_pruefen);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &a);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode r = curl_easy_perform(h);
  // Nothing may point at this frame once it is gone.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  if (a.ausnahme) std::rethrow_exception(a.ausnahme);
  if (a.abgebrochen) return fehlschlag(netz(url, "abgebrochen"));
  if (a.zeit_um) {
    return fehlschlag(
        netz(url, "keine Daten seit " + std::to_string(c.lese_timeout.count()) + " s"));
  }
  if (!a.status_geprueft && (r == CURLE_OK || r == CURLE_WRITE_ERROR)) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  }
  if (ist_fehlerstatus(a.status)) {
    return fehlschlag(netz(url, "HTTP-Status " + std::to_string(a.status)));
  }
  if (r == CURLE_OK) return {};
  if (c.fehlerpuffer[0] != '\0') return fehlschlag(netz(url, c.fehlerpuffer));
  return fehlschlag(netz(url, curl_easy_strerror(r)));
}

LadeFehler datei_fehler(const plattform::SystemFehler& f) {
  return {LadeFehler::Art::Datei, mit_ursache(pfad_text(f.wo), f.ec.message()), {}, {}};
}

std::string groesse_text(std::uint64_t geladen, std::optional<std::uint64_t> gesamt) {
  std::string t = std::to_string(geladen) + " Bytes";
  if (gesamt && *gesamt != geladen) t += " von " + std::to_string(*gesamt);
  return t;
}

std::string ladefehler_text(const LadeFehler& f) {
  switch (f.art) {
    case LadeFehler::Art::Netz:
      return "Netzfehler: " + f.technik;
    case LadeFehler::Art::Pruefsumme:
      return "Prüfsumme falsch, erwartet " + f.erwartet;
    case LadeFehler::Art::Datei:
      break;
  }
  return "Dateifehler: " + f.technik;
}

}  // namespace

Resultat<HttpClientPtr> client_bauen(const Konfiguration& k, const plattform::Abbruch* abbruch,
                                     Protokoll& protokoll) {
  const auto kaputt = [] {
    return fehlschlag(fehler::schiefgegangen("HTTP-Client lässt sich bauen"));
  };
  curl_einmal_vorbereiten();
  HttpClientPtr c(new (std::nothrow) HttpClient);
  if (!c) return kaputt();
  c->h = curl_easy_init();
  if (!c->h) return kaputt();
  c->lese_timeout = k.lese_timeout;
  c->abbruch = abbruch;
  c->protokoll = &protokoll;
  CURL* h = c->h;

  curl_blob wurzeln{const_cast<char*>(k.wurzel_zertifikate.data()), k.wurzel_zertifikate.size(),
                    CURL_BLOB_COPY};
  bool gut = true;
  const auto setzen = [&](CURLcode r) { gut = gut && r == CURLE_OK; };
  setzen(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, c->fehlerpuffer));
  setzen(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  setzen(curl_easy_setopt(h, CURLOPT_USERAGENT, k.user_agent.c_str()));
  setzen(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  setzen(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  setzen(curl_easy_setopt(h, CURLOPT_MAXREDIRS, k.max_weiterleitungen));
  // A redirect never downgrades to plain http.
  setzen(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  setzen(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                          static_cast<long>(k.verbindungs_timeout.count())));
  setzen(curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L));
  // Trust exactly the compiled-in roots; no system bundle, no system folder.
  setzen(curl_easy_setopt(h, CURLOPT_CAINFO, nullptr));
  setzen(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
  setzen(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &wurzeln));
  setzen(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  setzen(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  setzen(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024));
  if (!gut) return kaputt();
  return c;
}

Resultat<std::string, LadeFehler> text_holen(HttpClient& c, const std::string& url) {
  c.protokoll->eintragen("download", "GET " + url);
  std::string koerper;
  bool zu_gross = false;
  Abruf a{c, [&](const char* d, std::size_t n) {
            if (n > TEXT_HOECHSTENS - koerper.size()) {
              zu_gross = true;
              return false;
            }
            koerper.append(d, n);
            return true;
          }};
  auto abgerufen = abrufen(a, url);
  if (zu_gross || !abgerufen) {
    auto fehler = zu_gross ? netz(url, "Antwort größer als 1 MiB") : std::move(abgerufen).error();
    c.protokoll->eintragen("download", url + ": " + groesse_text(koerper.size(), std::nullopt) +
                                           ", " + ladefehler_text(fehler));
    return fehlschlag(std::move(fehler));
  }
  plattform::Digest digest(Algorithmus::Sha256);
  digest.dazu(koerper.data(), koerper.size());
  c.protokoll->eintragen("download", url + ": " + groesse_text(koerper.size(), std::nullopt) +
                                         ", sha256 " + digest.fertig() + ", ok");
  return utf8_ersetzt(koerper);
}

std::string_view antwort_anfang(std::string_view text) {
  if (text.size() <= ZITAT_HOECHSTENS) return text;
  std::size_t n = ZITAT_HOECHSTENS;
  // Back to the first byte of a character, so the cut splits none.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

namespace {

// Hashes and writes a body behind its receiver, on a thread of its own: decrypting, hashing and
// writing then use both cores instead of taking turns. Pieces are copied into a few fixed
// buffers and taken in order; a receiver that finds them all full waits, so memory stays at
// PUFFER_ANZAHL * PUFFER_GROESSE however large the file.
class Nachlauf {
 public:
  static constexpr std::size_t PUFFER_GROESSE = 256 * 1024;
  static constexpr std::size_t PUFFER_ANZAHL = 8;

  Nachlauf(plattform::Digest& digest, Datei& datei, const plattform::Abbruch* abbruch)
      : digest_(digest), datei_(datei), abbruch_(abbruch) {
    for (auto& p : puffer_) p.daten = std::make_unique<char[]>(PUFFER_GROESSE);
    try {
      faden_ = std::thread([this] { arbeiten(); });
    } catch (const std::system_error&) {
      // No thread to be had: every piece is hashed and written on the spot instead.
    }
  }
  ~Nachlauf() { anhalten(); }
  Nachlauf(const Nachlauf&) = delete;
  Nachlauf& operator=(const Nachlauf&) = delete;

  // Takes a piece; false when writing has failed or the run is being cancelled (the caller
  // then stops receiving).
  bool dazu(const char* d, std::size_t n) {
    if (!faden_.joinable()) return verarbeiten(d, n);
    while (n > 0) {
      Puffer& p = puffer_[fuell_];
      const std::size_t k = std::min(n, PUFFER_GROESSE - p.laenge);
      std::memcpy(p.daten.get() + p.laenge, d, k);
      p.laenge += k;
      d += k;
      n -= k;
      if (p.laenge == PUFFER_GROESSE && !weitergeben()) return false;
    }
    return fehler_.load(std::memory_order_relaxed) == 0;
  }

  // Waits until everything taken is hashed and written; the write's failure, if one failed.
  Datei::Ausgang fertig() {
    if (faden_.joinable()) {
      if (puffer_[fuell_].laenge > 0) weitergeben();
      {
        std::lock_guard l(mutex_);
        ende_ = true;
      }
      geaendert_.notify_all();
      faden_.join();
    }
    if (const int e = fehler_.load(); e != 0)
      return fehlschlag(plattform::SystemFehler{datei_.pfad(), plattform::fehlernummer(e)});
    return {};
  }

  // Drops what still waits and ends the thread.
  void anhalten() {
    if (!faden_.joinable()) return;
    {
      std::lock_guard l(mutex_);
      halt_ = true;
    }
    geaendert_.notify_all();
    faden_.join();
  }

 private:
  struct Puffer {
    std::unique_ptr<char[]> daten;
    std::size_t laenge = 0;
  };

  bool abgebrochen() const { return abbruch_ && abbruch_->gesetzt(); }

  // Hands the receiver's full buffer to the thread; waits for a free one when all are taken.
  bool weitergeben() {
    fuell_ = (fuell_ + 1) % PUFFER_ANZAHL;
    std::unique_lock l(mutex_);
    ++belegt_;
    geaendert_.notify_all();
    while (belegt_ == PUFFER_ANZAHL && fehler_ == 0) {
      // A disk that hangs must not hold up cancelling.
      if (abgebrochen()) return false;
      geaendert_.wait_for(l, std::chrono::milliseconds(50));
    }
    return fehler_ == 0;
  }

  bool verarbeiten(const char* d, std::size_t n) {
    digest_.dazu(d, n);
    if (fehler_ != 0) return false;
    if (auto r = datei_.schreiben(d, n); !r) {
      fehler_ = r.error().ec.value();
      return false;
    }
    return true;
  }

  void arbeiten() {
    std::unique_lock l(mutex_);
    for (;;) {
      geaendert_.wait(l, [&] { return belegt_ > 0 || ende_ || halt_; });
      if (halt_ || belegt_ == 0) return;
      Puffer& p = puffer_[lese_];
      l.unlock();
      const bool weiter = !abgebrochen() && verarbeiten(p.daten.get(), p.laenge);
      p.laenge = 0;
      l.lock();
      lese_ = (lese_ + 1) % PUFFER_ANZAHL;
      --belegt_;
      geaendert_.notify_all();
      if (!weiter) return;
    }
  }

  plattform::Digest& digest_;
  Datei& datei_;
  const plattform::Abbruch* abbruch_;
  std::array<Puffer, PUFFER_ANZAHL> puffer_;
  std::mutex mutex_;
  std::condition_variable geaendert_;
  std::size_t fuell_ = 0;   // the buffer the receiver fills; only the receiver touches it
  std::size_t lese_ = 0;    // oldest buffer waiting for the thread
  std::size_t belegt_ = 0;  // buffers handed over and not yet done
  bool ende_ = false;
  bool halt_ = false;
  std::atomic<int> fehler_{0};  // errno of a failed write: a number, so that both threads see it
  std::thread faden_;
};

// The bytes a body may have at most: its pinned or named size, and what the server announced.
std::string zu_gross_angekuendigt(std::uint64_t angekuendigt, std::uint64_t hoechstens) {
  return "Server kündigt " + std::to_string(angekuendigt) + " Bytes an, erwartet sind höchstens " +
         std::to_string(hoechstens);
}

std::string zu_gross_geliefert(std::uint64_t hoechstens) {
  return "Antwort länger als die erwarteten " + std::to_string(hoechstens) + " Bytes";
}

// What a download came to, whether it worked or not: the log line names all of it.
struct Ladung {
  std::uint64_t geladen = 0;
  std::optional<std::uint64_t> gesamt;
  std::string bekommen;  // the digest, once the whole body is in
  Resultat<void, LadeFehler> ausgang;
};

Ladung datei_laden(HttpClient& c, const std::string& url, const std::filesystem::path& ziel,
                   const SollPruefsumme& soll, const BeimLaden& beim_laden) {
  Ladung ladung;
  std::uint64_t& geladen = ladung.geladen;
  std::optional<std::uint64_t>& gesamt = ladung.gesamt;
  std::string& bekommen = ladung.bekommen;
  ladung.ausgang = [&]() -> Resultat<void, LadeFehler> {
    plattform::Digest digest(soll.algorithmus);
    Datei datei;
    std::unique_ptr<Nachlauf> nachlauf;
    Datei::Ausgang dateiausgang;
    std::optional<std::uint64_t> hoechstens = soll.groesse;
    std::string zu_gross;  // why the body was refused for its size
    bool abgebrochen = false;
    std::optional<std::uint64_t> letzter_schluessel;

    // Called once the final status is accepted: curl hands over no body of a followed
    // redirect, and the body of an error status stops before it gets here.
    const auto anlegen = [&] {
      curl_off_t laenge = -1;
      if (curl_easy_getinfo(c.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge) == CURLE_OK &&
          laenge >= 0) {
        gesamt = static_cast<std::uint64_t>(laenge);
        // Announced larger than allowed: refused before anything is written.
        if (hoechstens && *gesamt > *hoechstens) {
          zu_gross = zu_gross_angekuendigt(*gesamt, *hoechstens);
          return false;
        }
        hoechstens = std::min(hoechstens.value_or(*gesamt), *gesamt);
      }
      dateiausgang = datei.oeffnen(ziel);
      if (!dateiausgang) return false;
      nachlauf = std::make_unique<Nachlauf>(digest, datei, c.abbruch);
      return true;
    };

    Abruf a{c, [&](const char* d, std::size_t n) {
              if (!datei.offen() && !anlegen()) return false;
              // More than the known size: stop here, before the surplus reaches the disk.
              if (hoechstens && n > *hoechstens - geladen) {
                zu_gross = zu_gross_geliefert(*hoechstens);
                return false;
              }
              if (!nachlauf->dazu(d, n)) {
                abgebrochen = c.abbruch && c.abbruch->gesetzt();
                return false;
              }
              geladen += n;
              const std::uint64_t schluessel =
                  gesamt ? geladen * 100 / std::max<std::uint64_t>(*gesamt, 1) : geladen / 1048576;
              if (schluessel != letzter_schluessel) {
                letzter_schluessel = schluessel;
                if (beim_laden) beim_laden(geladen, gesamt);
              }
              return true;
            }};
    auto abgerufen = abrufen(a, url);
    if (abgebrochen) abgerufen = fehlschlag(netz(url, "abgebrochen"));
    if (!abgerufen || !zu_gross.empty()) {
      if (nachlauf) nachlauf->anhalten();
    }
    if (nachlauf) dateiausgang = nachlauf->fertig();
    VILM_PRUEFEN(dateiausgang.map_error(datei_fehler));
    if (!zu_gross.empty()) {
      // A body that would not stop must not stay on the disk it was filling.
      if (datei.offen()) {
        (void)datei.schliessen();  // the file goes anyway
        std::error_code ignoriert;
        std::filesystem::remove(ziel, ignoriert);
      }
      return fehlschlag(netz(url, zu_gross));
    }
    VILM_PRUEFEN(std::move(abgerufen));
    // An empty body still makes an (empty) file.
    if (!datei.offen() && !anlegen()) {
      if (!zu_gross.empty()) return fehlschlag(netz(url, zu_gross));
      return fehlschlag(datei_fehler(dateiausgang.error()));
    }
    VILM_PRUEFEN(datei.schliessen().map_error(datei_fehler));
    nachlauf.reset();

    bekommen = digest.fertig();
    std::string erwartet = hex_normalisiert(soll.hex);
    if (bekommen != erwartet) {
      std::error_code ignoriert;
      std::filesystem::remove(ziel, ignoriert);
      return fehlschlag(LadeFehler{LadeFehler::Art::Pruefsumme, {}, std::move(erwartet), bekommen});
    }
    return {};
  }();
  return ladung;
}

}  // namespace

Resultat<void, LadeFehler> datei_holen(HttpClient& c, const std::string& url,
                                       const std::filesystem::path& ziel,
                                       const SollPruefsumme& soll, const BeimLaden& beim_laden) {
  c.protokoll->eintragen("download", "GET " + url + " → " + pfad_text(ziel));
  Ladung l = datei_laden(c, url, ziel, soll, beim_laden);
  std::string zeile = url + ": " + groesse_text(l.geladen, l.gesamt);
  if (!l.bekommen.empty()) {
    zeile += std::string(", ") + (soll.algorithmus == Algorithmus::Sha256 ? "sha256 " : "sha512 ") +
             l.bekommen;
  }
  zeile += l.ausgang ? std::string(", ok") : ", " + ladefehler_text(l.ausgang.error());
  c.protokoll->eintragen("download", zeile);
  return l.ausgang;
}

Resultat<std::string, plattform::SystemFehler> datei_pruefsumme(const std::filesystem::path& datei,
                                                                Algorithmus algorithmus) {
  return plattform::datei_digest(datei, algorithmus, plattform::Verweis::nicht_folgen);
}

Fehler ladefehler_als_fehler(std::string_view was, const LadeFehler& f) {
  switch (f.art) {
    case LadeFehler::Art::Netz:
      return fehler::keine_verbindung(was, f.technik);
    case LadeFehler::Art::Pruefsumme:
      return fehler::download_beschaedigt(
          was, "Prüfsumme falsch: erwartet " + f.erwartet + ", bekommen " + f.bekommen);
    case LadeFehler::Art::Datei:
      break;
  }
  return fehler::nichts_gespeichert(f.technik);
}

}  // namespace vilm
