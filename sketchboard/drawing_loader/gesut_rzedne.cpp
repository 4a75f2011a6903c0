// The GESUT elevation-point reader.  The position keeps the digits of the
// file; only the heights are quantised, to two decimals by the host's
// coordinate precision policy.  Linking to conduits and devices and merging
// points at one place happen after all passes, not here.

#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// A height the policy accepts, or nullopt for a text that is no number (a
// decimal comma included) or a value the policy refuses.  Not-a-number and
// infinity are handed to the policy like any other number.
std::optional<double> quantised_height(std::string_view text) {
    const auto number = parse_decimal(text);
    if (!number) {
        return std::nullopt;
    }
    try {
        return quantize_coordinate(*number, 2);
    } catch (const ValueError&) {
        // A height that cannot be rounded stays without value, like one that is not a number.
        return std::nullopt;
    }
}

} // namespace

void import_rzedna_gesut(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu rzednej GESUT: ", elem, [&] {
        const GMLObjectPtr obj = make_record("GES_Rzedna");
        obj->gml_id = get_gml_id(elem);
        obj->lokalny_id = get_text(elem, ".//ges:idIIP/ges:GES_IdentyfikatorIIP/ges:lokalnyId");
        obj->przestrzen_nazw =
            get_text(elem, ".//ges:idIIP/ges:GES_IdentyfikatorIIP/ges:przestrzenNazw");
        obj->wersja_id = get_text(elem, ".//ges:idIIP/ges:GES_IdentyfikatorIIP/ges:wersjaId");
        obj->start_obiekt = get_text(elem, ".//ges:startObiekt");
        obj->start_wersja_obiekt = get_text(elem, ".//ges:startWersjaObiekt");
        obj->koniec_obiekt = get_text(elem, ".//ges:koniecObiekt");
        obj->koniec_wersja_obiekt = get_text(elem, ".//ges:koniecWersjaObiekt");
        // Elevation points without a source element count as measured ("O").
        obj->set_field("zrodlo", Value(get_text(elem, ".//ges:zrodlo", "O")));
        obj->set_field("data_przyjecia_do_zasobu",
                       Value(get_text(elem, ".//ges:dataPrzyjeciaDoZasobu")));
        obj->set_field("numer_operatu", Value(get_text(elem, ".//ges:numerOperatu")));
        obj->set_field("informacja_dodatkowa", Value(get_text(elem, ".//ges:informacjaDodatkowa")));

        if (const auto geometry = gesut_geometry(elem)) {
            if (const auto point = parse_point(geometry, 2, obj.get())) {
                obj->coordinates = CoordinateList{*point};
            }
        }

        // Both bottom fields carry the bottom height, whichever element gave it.
        std::string bottom = get_text(elem, ".//ges:rzednaDolu");
        if (bottom.empty()) {
            bottom = get_text(elem, ".//ges:rzednaDna");
        }
        if (!bottom.empty()) {
            if (const auto height = quantised_height(bottom)) {
                obj->set_field("rzedna_dolu", Value(*height));
                obj->set_field("rzedna_dna", Value(*height));
            }
        }
        if (const std::string top = get_text(elem, ".//ges:rzednaGory"); !top.empty()) {
            if (const auto height = quantised_height(top)) {
                obj->set_field("rzedna_gory", Value(*height));
            }
        }
        if (const std::string single = get_text(elem, ".//ges:rzedna"); !single.empty()) {
            if (const auto height = quantised_height(single)) {
                obj->set_field("rzedna", Value(*height));
            }
        }
        append_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
