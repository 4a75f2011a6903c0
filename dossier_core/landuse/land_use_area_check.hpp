#pragma once

// The check of a parcel's land-use rows against its register area, shared by
// the change lists: the rows are written as the register gives them, and a
// sum that differs from the area is told on the console.

#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// Warns on the console, "[OPERAT] UWAGA: dzialka <numer> - suma klasouzytkow
/// <sum> ha rozni sie od pola ewidencyjnego <area> ha" (both with four
/// decimals), when the host's landuse_areas finds the rows at odds with the
/// area (`porownaj_z_polem` with the step `krok_z_dokladnosci` of the area's
/// accuracy code `dokladnosc` and the area).  A parcel without an area or
/// without rows, or a host without landuse_areas, is not compared.  True when
/// it warned.
bool ostrzez_suma_klasouzytkow(const std::string& numer, const Value& klasouzytki,
                               const Value& pole, const Value& dokladnosc = Value());

} // namespace kal::dossier_core::detail
