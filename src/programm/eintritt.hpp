// The program's entry, shared by the release executable and the test build.
#pragma once

#include <string>
#include <vector>

#include "grundlage/konfiguration.hpp"

namespace vilm {

std::vector<std::string> argumente(int argc, char** argv);

// "--probe" anywhere (the whole argument) selects the dry run; otherwise the window.
int programm_starten(const std::vector<std::string>& args, const Konfiguration& k);

}  // namespace vilm
