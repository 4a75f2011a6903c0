// Readers of the administrative frame of the register: cadastral units and
// precincts.  The same schema element `nazwaWlasna` lands under a different
// field on each (`nazwa_wlasna` on a unit, `nazwa_obrebu` on a precinct),
// because the drawing import and the exporters read them under those names.

#include <string>

#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {

void import_obreb(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu obrebu: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_ObrebEwidencyjny", elem);
        if (!obj) {
            return;
        }
        // Quantised to two decimals, unlike the contours, whose source
        // precision the exporter keeps.
        read_egib_outline(*obj, elem);
        obj->set_field("numer_obrebu", Value(get_text(elem, ".//egb:idObrebu")));
        obj->set_field("nazwa_obrebu", Value(get_text(elem, ".//egb:nazwaWlasna")));
        obj->set_field("punkt_granicy_obrebu_refs",
                       texts_to_value(child_or_descendant_hrefs(elem, "punktGranicyObrebu")));
        obj->set_field("lokalizacja_obrebu_ref",
                       Value(child_or_descendant_href(elem, "lokalizacjaObrebu")));
        append_egib_record(importer, obj);
    });
}

void import_jednostka_ewidencyjna(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu jednostki ewidencyjnej: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_JednostkaEwidencyjna", elem);
        if (!obj) {
            return;
        }
        read_egib_outline(*obj, elem);
        obj->set_field("id_jednostki_ewid", Value(get_text(elem, ".//egb:idJednostkiEwid")));
        obj->set_field("nazwa_wlasna", Value(get_text(elem, ".//egb:nazwaWlasna")));
        obj->set_field("punkt_granicy_jednostki_refs",
                       texts_to_value(child_or_descendant_hrefs(elem, "punktGranicyJednEwid")));
        append_egib_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
