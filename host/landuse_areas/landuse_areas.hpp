#pragma once

// Stand-in of the host's land-use area module `sketchboard.landuse_areas`:
// for now the two operations with which the GML export writes the areas of
// a parcel's land-use rows.  Further operations of the module are added here
// as their callers arrive.
//
// Reference rule of this stand-in (the host owns the real one): the area
// accuracy code "2" (0.01 ha) gives 2 decimal places and "1" (0.0001 ha)
// gives 4; any other code takes the decimals written in the registered area
// text (at most 4), and gives no value when there is none to read.  Areas
// are rounded half to even in exact decimal arithmetic and written with
// exactly that many places and a decimal point.

#include <optional>
#include <string>

#include "common/value/decimal.hpp"
#include "common/value/value.hpp"

namespace kal::host::landuse_areas {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.landuse_areas";

/// The largest number of decimal places of a land-use area (0.0001 ha).
inline constexpr int MAX_AREA_PLACES = 4;

/// `miejsca_z_dokladnosci`: the decimal places of a parcel's land-use areas
/// for its accuracy code and, optionally, its registered area as stored.
std::optional<int> miejsca_z_dokladnosci(const Value& precision,
                                         const std::optional<Value>& pole_raw = std::nullopt);

/// `formatuj_powierzchnie_ha`: the area rounded half to even to `places`
/// and written with exactly that many decimals.  kal::ValueError for a
/// non-finite area or negative places.
std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::optional<int> miejsca_z_dokladnosci(
        const Value& precision, const std::optional<Value>& pole_raw) const = 0;
    virtual std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::landuse_areas
