// The --probe dry run on the command line.
#pragma once

#include <string>
#include <vector>

#include "lib/konfiguration.hpp"

namespace vilm {

// args: the whole command line, program path included. Returns 0, 1 or 2.
int probe_ausfuehren(const std::vector<std::string>& args, const Konfiguration& k);

}  // namespace vilm
