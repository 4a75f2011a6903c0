#pragma once

// The check of a parcel's land-use rows against its register area, one rule
// for every deliverable that makes it (the documents' change lists and the
// differential export), so that the same parcel gets the same verdict in
// both; each caller words its own warning.  The cases both deliverables'
// tests run are in tests/data/sum_against_area.json.  Beside it, the rule by
// which an area is a register number at all, which the writers and the
// validation apply alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/value/decimal.hpp"
#include "common/value/value.hpp"

namespace kal::landuse {

/// The register areas are below this many hectares (10^7 ha, a third of the
/// country); an area as large is a typing or reading fault.  Storey counts
/// and heights (in metres) keep below the same number.
inline constexpr std::int64_t REGISTER_AREA_LIMIT_HA = 10'000'000;

/// `text` read as a register number: a finite decimal number (blanks around
/// it ignored, a decimal comma read as a point); nothing for "NaN", an
/// infinite value or a text that is no number.
inline std::optional<kal::dec::Decimal> register_number(std::string_view text) {
    std::string pointed(text);
    for (char& c : pointed) {
        c = c == ',' ? '.' : c;
    }
    try {
        auto number = kal::dec::Decimal::parse(pointed);
        return number.is_finite() ? std::optional<kal::dec::Decimal>(number) : std::nullopt;
    } catch (const kal::DecimalInvalidOperation&) {
        // A text that is no decimal number is no register number.
        return std::nullopt;
    }
}

/// Whether `text` is a register area in hectares: a register_number()
/// greater than 0 and below REGISTER_AREA_LIMIT_HA.  "NaN", an infinite
/// value, a text that is no number, 0, a negative number and a number of
/// 10^7 or more are not.
inline bool is_register_area_ha(std::string_view text) {
    const auto area = register_number(text);
    return area && *area > kal::dec::Decimal::from_int(0) &&
           *area < kal::dec::Decimal::from_int(REGISTER_AREA_LIMIT_HA);
}

/// The sum of a parcel's land-use rows, the area it was compared with and
/// their difference (sum minus area), in hectares, as the host's
/// `porownaj_z_polem` gave them ("suma", "pole", "roznica").
struct SumMismatch {
    Value suma;
    Value pole;
    Value roznica;
};

/// Compares the rows `klasouzytki` with the register area `pole_ewidencyjne`
/// through the host's land-use module `landuse` (its `porownaj_z_polem`, an
/// area that is absent or does not read counting 0 ha) at the step its
/// `krok_z_dokladnosci` gives for the area accuracy code `dokladnosc` and
/// that area.  The mismatch when the module finds them at odds ("zgodne"
/// false); nothing when they agree or when its `wiersze_z_atrybutu` reads no
/// rows.  The module is the caller's binding of it (the documents' and the
/// export's), so that this layer depends on no host module.
template <class LandUseModule>
std::optional<SumMismatch> sum_against_area(const LandUseModule& landuse, const Value& klasouzytki,
                                            const Value& pole_ewidencyjne,
                                            const Value& dokladnosc) {
    if (landuse.wiersze_z_atrybutu(klasouzytki).empty()) {
        return std::nullopt;
    }
    const double step = landuse.krok_z_dokladnosci(dokladnosc, pole_ewidencyjne);
    const Value comparison = landuse.porownaj_z_polem(klasouzytki, pole_ewidencyjne, step);
    // Only the false value itself tells a mismatch.
    const Value* agrees = comparison.find("zgodne");
    if (agrees == nullptr || !agrees->is_bool() || agrees->as_bool()) {
        return std::nullopt;
    }
    return SumMismatch{comparison.get_or("suma"), comparison.get_or("pole"),
                       comparison.get_or("roznica")};
}

} // namespace kal::landuse
