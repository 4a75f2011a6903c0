// The land-use rows of a parcel against its register area.

#include "dossier_core/landuse/land_use_area_check.hpp"

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::dossier_core::detail {

bool ostrzez_suma_klasouzytkow(const std::string& numer, const Value& klasouzytki,
                               const Value& pole, const Value& dokladnosc) {
    namespace lu = kal::host::landuse_areas;
    const auto landuse = plugin::Registry::instance().find<lu::Api>(lu::MODULE_NAME);
    if (!landuse || !py::truthy(pole) || landuse->wiersze_z_atrybutu(klasouzytki).empty()) {
        return false;
    }
    const Value comparison =
        landuse->porownaj_z_polem(klasouzytki, pole, landuse->krok_z_dokladnosci(dokladnosc, pole));
    const Value* agrees = comparison.find("zgodne");
    if (agrees == nullptr || !agrees->is_bool() || agrees->as_bool()) {
        return false;
    }
    console::line("[OPERAT] UWAGA: dzialka " + numer + " - suma klasouzytkow " +
                  py::fixed(comparison.get_or("suma").as_float(), 4) +
                  " ha rozni sie od pola ewidencyjnego " +
                  py::fixed(comparison.get_or("pole").as_float(), 4) + " ha");
    return true;
}

} // namespace kal::dossier_core::detail
