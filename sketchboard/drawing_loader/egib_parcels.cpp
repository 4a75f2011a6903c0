// The cadastral parcel reader.  A parcel keeps its outline exactly as the
// file writes it (no rounding): areas and boundary points are compared with
// the register's own figures later, and a rounded outline would no longer
// match them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {

// The EGiB names of the shared readings, kept for the EGiB readers' block
// of declarations.
Value egib_texts_to_value(const std::vector<std::string>& texts) { return texts_to_value(texts); }

std::optional<double> parse_egib_float(std::string_view text) {
    // A decimal comma or any other unreadable number leaves the field at its
    // default, without a message.
    return parse_decimal(text);
}

void set_joined_texts(GMLObject& obj, std::string_view field, const xml::Element& elem,
                      std::string_view path) {
    if (auto joined = joined_texts(elem, path)) {
        obj.set_field(field, Value(std::move(*joined)));
    }
}

void import_dzialka(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu dzialki: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_Dzialka", elem);
        if (!obj) {
            return;
        }
        read_egib_outline(*obj, elem, std::nullopt);

        // Both fields hold the full identifier as written; the drawing and
        // the exporters read one or the other.
        const std::string id_dzialki = get_text(elem, ".//egb:idDzialki");
        obj->set_field("numer_dzialki", Value(id_dzialki));
        obj->set_field("identyfikator_dzialki", Value(id_dzialki));
        if (const auto area = parse_egib_float(get_text(elem, ".//egb:poleEwidencyjne"))) {
            obj->set_field("pole_ewidencyjne", Value(*area));
        }
        obj->set_field("dokladnosc_reprezentacji_pola",
                       Value(get_text(elem, ".//egb:dokladnoscReprezentacjiPola")));
        set_joined_texts(*obj, "dokumenty_wlasnosci", elem, ".//egb:dokumentWlasnosci");
        set_joined_texts(*obj, "numer_kw", elem, ".//egb:numerKW");
        obj->set_field("dodatkowe_informacje", Value(get_text(elem, ".//egb:dodatkoweInformacje")));
        obj->set_field("klasouzytki", parse_klasouzytki(elem));

        obj->set_field("jrg2_ref", Value(child_or_descendant_href(elem, "JRG2")));
        obj->set_field("adres_dzialki_refs",
                       texts_to_value(child_or_descendant_hrefs(elem, "adresDzialki")));
        obj->set_field("punkt_granicy_dzialki_refs",
                       texts_to_value(child_or_descendant_hrefs(elem, "punktGranicyDzialki")));
        obj->set_field("lokalizacja_dzialki_ref",
                       Value(child_or_descendant_href(elem, "lokalizacjaDzialki")));
        obj->set_field("podstawa_utworzenia_wersji_obiektu_ref",
                       Value(child_or_descendant_href(elem, "podstawaUtworzeniaWersjiObiektu")));
        append_egib_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
