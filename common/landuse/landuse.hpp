#pragma once

// The check of a parcel's land-use rows against its register area, one rule
// for every deliverable that makes it (the documents' change lists and the
// differential export), so that the same parcel gets the same verdict in
// both; each caller words its own warning.  The cases both deliverables'
// tests run are in tests/data/sum_against_area.json.

#include <optional>

#include "common/value/value.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::landuse {

/// The sum of a parcel's land-use rows, the area it was compared with and
/// their difference (sum minus area), in hectares, as the host's
/// `porownaj_z_polem` gave them ("suma", "pole", "roznica").
struct SumMismatch {
    Value suma;
    Value pole;
    Value roznica;
};

/// Compares the rows `klasouzytki` with the register area `pole_ewidencyjne`
/// (`porownaj_z_polem` of the host's land-use module, an area that is
/// absent or does not read counting 0 ha) at the step `krok_z_dokladnosci`
/// gives for the area accuracy code `dokladnosc` and that area.  The
/// mismatch when the module finds them at odds ("zgodne" false); nothing
/// when they agree or when `wiersze_z_atrybutu` reads no rows.
std::optional<SumMismatch> sum_against_area(const kal::host::landuse_areas::Api& landuse,
                                            const Value& klasouzytki, const Value& pole_ewidencyjne,
                                            const Value& dokladnosc);

} // namespace kal::landuse
