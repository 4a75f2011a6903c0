// Division projects, the division mode of a point mapping, and the clearing
// of stored mappings after a new GML load.

#include <array>
#include <string>
#include <string_view>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core {

namespace {

/// The phrases of a division purpose, with and without Polish letters.
constexpr std::array<std::string_view, 6> DIVISION_PHRASES = {
    "projektem podzialu",     "projektem podziału",     "podzialu nieruchomosci",
    "podziału nieruchomości", "podzialu nieruchomości", "podziału nieruchomosci",
};

bool names_a_division(const Value& purpose) {
    const std::string text = text::lower(py::text_or_empty(purpose));
    for (const std::string_view phrase : DIVISION_PHRASES) {
        if (text.find(phrase) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

bool czy_projekt_podzialowy(const RecordRef& projekt) {
    return names_a_division(projekt.get_or("zgl_cel")) ||
           names_a_division(projekt.get_or("zgl_cel2"));
}

bool ustal_tryb_podzialu_mapowania_punktow(
    const RecordRef* projekt, const UstalTrybPodzialuMapowaniaPunktowOptions& options) {
    if (text::lower(options.zrodlo_danych) != "gml") {
        return false;
    }
    const bool requested = options.tryb_podzialu;
    if (projekt == nullptr) {
        return requested;
    }
    // Asked of the list's index where it has one: the county's text unread.
    return requested || detail::cached_list_present(*projekt, "gml_przed_podzialem_data") ||
           czy_projekt_podzialowy(*projekt);
}

void uniewaznij_mapowania_wzde_po_wczytaniu_gml(
    kal::host::database::Row* projekt,
    const UniewaznijMapowaniaWzdePoWczytaniuGmlOptions& options) {
    if (projekt == nullptr) {
        return;
    }
    projekt->set("mapowanie_punktow_json", Value());
    projekt->set("mapowanie_dzialek_json", Value());
    if (options.wyczysc_gml_przed_podzialem) {
        projekt->set("gml_przed_podzialem_path", Value());
        projekt->set("gml_przed_podzialem_data", Value());
        projekt->set("gml_przed_podzialem_punkty", Value());
    }
}

} // namespace kal::dossier_core
