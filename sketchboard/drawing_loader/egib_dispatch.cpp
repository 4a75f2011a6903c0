// The EGiB pass: one walk of the document collects the features of the
// eleven modelled cadastral classes, and each class's reader runs over its
// features in document order, class after class.  Also the life-cycle
// reading and the superseded-version test that every EGiB reader starts with,
// and the reference readings the readers share.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/import_scratch.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

using ElementReader = void (*)(RORIZUImporter& importer, const xml::Element& elem);

struct EgibClass {
    std::string_view local_name;
    ElementReader reader;
};

// Buildings come before the objects attached to them: the attached-object
// reader looks for the nearest building among the buildings of the file.
// The order is observable in `objects` as well: records of one class follow
// those of the classes before it, whatever the order of the file.
constexpr std::size_t kAttachedObjectRow = 8;
constexpr EgibClass kEgibClasses[] = {
    {"EGB_JednostkaEwidencyjna", &import_jednostka_ewidencyjna},
    {"EGB_DzialkaEwidencyjna", &import_dzialka},
    {"EGB_Budynek", &import_budynek},
    {"EGB_PunktGraniczny", &import_punkt_graniczny},
    {"EGB_KonturKlasyfikacyjny", &import_kontur_klasyfikacyjny},
    {"EGB_KonturUzytkuGruntowego", &import_kontur_uzytku},
    {"EGB_ObrebEwidencyjny", &import_obreb},
    {"EGB_BlokBudynku", &import_blok_budynku},
    {"EGB_ObiektTrwaleZwiazanyZBudynkiem", nullptr}, // needs the buildings, see below
    {"EGB_Budowle", &import_budowle_egib},
    {"EGB_AdresNieruchomosci", &import_adres_nieruchomosci},
};

// The import of the EGiB objects, as a table.  Nothing here is guarded: each reader
// guards its own element, and a failure of the walk itself ends the import.
std::size_t egib_row_of(const xml::Element& elem) {
    return row_by_local_name(elem, EGB_NS, kEgibClasses);
}

void read_egib_element(RORIZUImporter& importer, const xml::Element& elem, std::size_t row) {
    if (row == kAttachedObjectRow) {
        import_obiekt_trwale_zwiazany(importer, elem, nullptr,
                                      &importer.scratch().awaiting_building);
        return;
    }
    kEgibClasses[row].reader(importer, elem);
}

// Every building of the file is in `objects` by now, and the attached
// objects are no buildings, so one index serves them all.
void finish_egib(RORIZUImporter& importer) {
    auto& awaiting = importer.scratch().awaiting_building;
    if (awaiting.empty()) {
        return;
    }
    const BuildingVertexIndex buildings(importer.objects);
    for (const auto& obj : awaiting) {
        obj->set_field("budynek_ref", Value(buildings.nearest(obj->coordinates)));
    }
    awaiting.clear();
}

const ReaderPassTable kEgibTable{
    std::size(kEgibClasses), &egib_row_of, &read_egib_element, &finish_egib, false, EGB_NS};
const ReaderPassRegistration registration(ReaderPass::egib, kEgibTable);

} // namespace

void parse_egib_version_attrs(const xml::Element& elem, GMLObject& obj) {
    // A missing start keeps what the record already carries; a missing end
    // is always the empty text.
    if (std::string start = get_text(elem, ".//egb:startObiekt"); !start.empty()) {
        obj.start_obiekt = std::move(start);
    }
    if (std::string start = get_text(elem, ".//egb:startWersjaObiekt"); !start.empty()) {
        obj.start_wersja_obiekt = std::move(start);
    }
    obj.koniec_wersja_obiekt = get_text(elem, ".//egb:koniecWersjaObiekt");
    obj.koniec_obiekt = get_text(elem, ".//egb:koniecObiekt");
}

bool is_historical_egib(const GMLObject& obj) {
    // An ended object (koniecObiekt set) is a deletion the register keeps,
    // not a superseded version, whatever its version end says.
    return !obj.koniec_wersja_obiekt.empty() && obj.koniec_obiekt.empty();
}

GMLObjectPtr start_egib_record(std::string_view class_name, const xml::Element& elem) {
    const GMLObjectPtr obj = make_record(class_name);
    obj->gml_id = get_gml_id(elem);
    obj->lokalny_id = get_text(elem, ".//egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:lokalnyId");
    obj->przestrzen_nazw =
        get_text(elem, ".//egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:przestrzenNazw");
    obj->wersja_id = get_text(elem, ".//egb:idIIP/egb:EGB_IdentyfikatorIIP/egb:wersjaId");
    parse_egib_version_attrs(elem, *obj);
    if (is_historical_egib(*obj)) {
        return nullptr;
    }
    return obj;
}

void append_egib_record(RORIZUImporter& importer, const GMLObjectPtr& obj) {
    append_record(importer, obj);
}

std::optional<xml::Element> egib_geometry(const xml::Element& elem) {
    return elem.find(".//egb:geometria", namespaces_nsmap());
}

std::string child_or_descendant_href(const xml::Element& elem, std::string_view name) {
    const std::string qualified = "egb:" + std::string(name);
    std::string href = get_xlink_href(elem, "./" + qualified);
    if (href.empty()) {
        href = get_xlink_href(elem, ".//" + qualified);
    }
    return href;
}

std::vector<std::string> child_or_descendant_hrefs(const xml::Element& elem,
                                                   std::string_view name) {
    const std::string qualified = "egb:" + std::string(name);
    std::vector<std::string> hrefs = get_xlink_hrefs(elem, "./" + qualified);
    if (hrefs.empty()) {
        hrefs = get_xlink_hrefs(elem, ".//" + qualified);
    }
    return hrefs;
}

std::optional<std::string> joined_texts(const xml::Element& elem, std::string_view path) {
    const auto matches = elem.findall(path, namespaces_nsmap());
    if (matches.empty()) {
        return std::nullopt;
    }
    // An element without text is left out; one of blanks gives an empty item,
    // so "A; ; B" tells that the middle element was written but blank.
    std::string joined;
    bool first = true;
    for (const auto& match : matches) {
        const auto text = match.text();
        if (!text || text->empty()) {
            continue;
        }
        if (!first) {
            joined += "; ";
        }
        joined += text::py_strip(*text);
        first = false;
    }
    return joined;
}

} // namespace kal::sketchboard::drawing_loader::detail
