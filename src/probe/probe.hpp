// The --probe dry run on the command line.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"

namespace vilm {

// Exit status for a fault of the tool itself (outside 0, 1 and 2).
inline constexpr int PROBE_INTERN = 70;

// True when one argument is exactly "--probe" (the whole argument, byte for byte).
bool probe_gewaehlt(const std::vector<std::string>& args);

// args: the whole command line, program path included. Returns 0, 1 or 2.
int probe_ausfuehren(const std::vector<std::string>& args, const Konfiguration& k);

// Prints each progress record as one line (fortschritt_zeile), dropping a line equal to the one
// before. Callable from several threads.
class ZeilenDrucker {
 public:
  explicit ZeilenDrucker(std::function<void(std::string_view)> schreiben)
      : schreiben_(std::move(schreiben)) {}
  void operator()(const Fortschritt& f);

 private:
  std::function<void(std::string_view)> schreiben_;
  std::mutex sperre_;
  std::string letzte_;
};

}  // namespace vilm
