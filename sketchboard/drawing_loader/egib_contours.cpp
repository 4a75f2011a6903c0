// Readers of the two EGiB contour classes (soil-class and land-use).  Their
// outlines are kept unrounded: the contour precision pass that runs after the
// EGiB pass records how many decimals the source wrote, and the exporter
// writes the contours back in that precision.

#include <optional>
#include <string>

#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {

void import_kontur_klasyfikacyjny(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu konturu: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_KonturKlasyfikacyjny", elem);
        if (!obj) {
            return;
        }
        read_egib_outline(*obj, elem, std::nullopt);
        obj->set_field("id_konturu", Value(get_text(elem, ".//egb:idKonturu")));
        obj->set_field("ozu", Value(get_text(elem, ".//egb:OZU")));
        obj->set_field("ozk", Value(get_text(elem, ".//egb:OZK")));
        obj->set_field("lokalizacja_konturu_ref",
                       Value(child_or_descendant_href(elem, "lokalizacjaKonturu")));
        append_egib_record(importer, obj);
    });
}

void import_kontur_uzytku(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu konturu uzytku: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_KonturUzytkuGruntowego", elem);
        if (!obj) {
            return;
        }
        read_egib_outline(*obj, elem, std::nullopt);
        obj->set_field("id_uzytku", Value(get_text(elem, ".//egb:idUzytku")));
        obj->set_field("ofu", Value(get_text(elem, ".//egb:OFU")));
        obj->set_field("lokalizacja_uzytku_ref",
                       Value(child_or_descendant_href(elem, "lokalizacjaUzytku")));
        append_egib_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
