// The window shell: one fixed window with the embedded page and the command bridge.
#pragma once

#include "grundlage/konfiguration.hpp"

namespace vilm {

// Runs the application until it ends; returns the process exit code.
int fenster_starten(const Konfiguration& k);

}  // namespace vilm
