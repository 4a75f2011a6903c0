// Readers of the EGiB point objects: boundary points and address points.
// A boundary point keeps its position exactly as written, since survey
// documents compare it with the register digit for digit; an address point
// is only a label anchor and is canonicalised to two decimals.

#include <string>
#include <string_view>

#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

void read_point_geometry(GMLObject& obj, const xml::Element& elem, Decimals decimals) {
    if (const auto geometry = egib_geometry(elem)) {
        if (const auto point = parse_point(geometry, decimals)) {
            obj.coordinates = CoordinateList{*point};
        }
    }
}

// The newer element name first; the older one only when the newer gives no text.
void set_text_or_older(GMLObject& obj, std::string_view field, const xml::Element& elem,
                       std::string_view path, std::string_view older_path) {
    std::string text = get_text(elem, path);
    if (text.empty()) {
        text = get_text(elem, older_path);
    }
    obj.set_field(field, Value(std::move(text)));
}

} // namespace

void import_punkt_graniczny(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu punktu granicznego: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_PunktGraniczny", elem);
        if (!obj) {
            return;
        }
        read_point_geometry(*obj, elem, std::nullopt);
        set_text_field(*obj, "id_punktu", elem, ".//egb:idPunktu");
        // The register's code values as written; no code list is checked here.
        set_text_field(*obj, "spd", elem, ".//egb:sposobPozyskania");
        set_text_field(*obj, "isd", elem, ".//egb:spelnienieWarunkowDokl");
        set_text_field(*obj, "stb", elem, ".//egb:rodzajStabilizacji");
        set_text_field(*obj, "ozn_w_materiale_zrodlowym", elem, ".//egb:oznWMaterialeZrodlowym");
        set_text_field(*obj, "numer_operatu_technicznego", elem, ".//egb:numerOperatuTechnicznego");
        set_text_field(*obj, "dodatkowe_informacje", elem, ".//egb:dodatkoweInformacje");
        append_egib_record(importer, obj);
    });
}

void import_adres_nieruchomosci(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu punktu adresowego: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_AdresNieruchomosci", elem);
        if (!obj) {
            return;
        }
        read_point_geometry(*obj, elem, 2);
        set_text_or_older(*obj, "miejscowosc", elem, ".//egb:nazwaMiejscowosci",
                          ".//egb:miejscowosc");
        set_text_field(*obj, "id_miejscowosci", elem, ".//egb:idMiejscowosci");
        set_text_or_older(*obj, "ulica", elem, ".//egb:nazwaUlicy", ".//egb:ulica");
        set_text_field(*obj, "id_nazwy_ulicy", elem, ".//egb:idNazwyUlicy");
        set_text_field(*obj, "numer_porzadkowy", elem, ".//egb:numerPorzadkowy");
        set_text_field(*obj, "numer_lokalu", elem, ".//egb:numerLokalu");
        append_egib_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
