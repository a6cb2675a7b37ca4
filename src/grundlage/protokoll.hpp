// The run's log as every floor sees it: a sink for lines, passed down as a value.
#pragma once

#include <string_view>

#include "grundlage/fortschritt.hpp"

namespace vilm {

class Protokoll {
 public:
  virtual ~Protokoll() = default;
  // One entry: `art` says what it is ("fortschritt", "download", "stdout", …). `text` may hold
  // line feeds and any bytes; the sink makes one log line per text line. Any thread; never
  // fails the caller.
  virtual void eintragen(std::string_view art, std::string_view text) = 0;
};

// Drops everything: for runs without a log (tests, the library driver).
Protokoll& kein_protokoll();

// Each progress record also goes into the log, as the line the dry run prints, dropping a
// line equal to the one before.
Melden mit_protokoll(Melden melden, Protokoll& protokoll);

}  // namespace vilm
