// Progress records of the install run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vilm {

enum class Schritt { Java, Neoforge, Automodpack, Profil, Fertig };
enum class SchrittZustand { Laeuft, Fertig, Uebersprungen };

std::string_view name(Schritt s);
std::string_view name(SchrittZustand z);

struct Fortschritt {
  Schritt schritt;
  SchrittZustand zustand;
  std::string text;
  std::optional<double> anteil;

  friend bool operator==(const Fortschritt&, const Fortschritt&) = default;
};

// "[schritt     ] zustand       text": step and state padded to 11 and 13 characters; the
// fraction is not shown.
std::string fortschritt_zeile(const Fortschritt& f);

// Shortest round-trip decimal of a finite double.
std::string zahl_text(double d);

// The run's progress callback; callable from any thread.
using Melden = std::function<void(const Fortschritt&)>;

// The run's callback for one step. Holds the callback by reference: it must outlive the melder.
class SchrittMelder {
 public:
  SchrittMelder(const Melden& melden, Schritt schritt) : melden_(&melden), schritt_(schritt) {}
  void operator()(SchrittZustand z, std::string text,
                  std::optional<double> anteil = std::nullopt) const {
    (*melden_)(Fortschritt{schritt_, z, std::move(text), anteil});
  }

 private:
  const Melden* melden_;
  Schritt schritt_;
};

// How much of a download is in, scaled to [0, bis]; none while its size is unknown or zero.
std::optional<double> ladeanteil(std::uint64_t geladen, std::optional<std::uint64_t> gesamt,
                                 double bis = 1.0);

}  // namespace vilm
