// The JSON forms the page receives: a rejection's Fehler and the progress event's payload.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"

namespace vilm {

// titel, text, technik in this order.
nlohmann::ordered_json als_json(const Fehler& f);

// Compact JSON, members in order; a missing or non-finite anteil is null, a finite one the
// shortest decimal that reads back to the same double.
std::string als_json_text(const Fortschritt& f);

}  // namespace vilm
