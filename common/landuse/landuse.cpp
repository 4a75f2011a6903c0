// The land-use rows of a parcel against its register area.

#include "common/landuse/landuse.hpp"

namespace kal::landuse {

std::optional<SumMismatch> sum_against_area(const kal::host::landuse_areas::Api& landuse,
                                            const Value& klasouzytki, const Value& pole_ewidencyjne,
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
