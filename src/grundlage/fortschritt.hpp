// Progress records of the install run.
#pragma once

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

}  // namespace vilm
