// The test build's configuration: release values, overridden from VILM_TEST_* variables.
#pragma once

#include <string>

#include "grundlage/fehler.hpp"
#include "grundlage/konfiguration.hpp"

namespace vilm {

// Fails with a message naming the variable when a value is unusable.
Resultat<Konfiguration, std::string> testbau_konfiguration();

}  // namespace vilm
