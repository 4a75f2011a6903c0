// The BDOT500 pass: one walk of the document collects the features of the
// eleven modelled topographic classes, and each class's reader runs over its
// features in document order, class after class.  Also the small readings
// that the BDOT500 and GESUT readers share.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

using ElementReader = void (*)(RORIZUImporter& importer, const xml::Element& elem);

struct BdotClass {
    std::string_view local_name;
    ElementReader reader;
};

// The dispatch order is observable: records of one class follow those of the
// classes before it, whatever the order of the features in the file.
constexpr BdotClass kBdotClasses[] = {
    {"OT_Komunikacja", &import_komunikacja},
    {"OT_Skarpa", &import_skarpa},
    {"OT_Rzedna", &import_rzedna_bdot},
    {"OT_BudynekNiewykazanyWEGIB", &import_budynek_niewykazany},
    {"OT_ZagospodarowanieTerenu", &import_zagospodarowanie_terenu},
    {"OT_Budowle", &import_budowle},
    {"OT_Ogrodzenia", &import_ogrodzenia},
    {"OT_BlokBudynku", &import_blok_budynku_bdot},
    {"OT_ObiektTrwaleZwiazanyZBudynkami", &import_obiekt_trwale_bdot},
    {"OT_SportIRekreacja", &import_sport_i_rekreacja},
    {"OT_Wody", &import_wody},
};

// The import of the BDOT500 objects, as a table.  Nothing here is guarded: a
// failure of the walk itself ends the import.
std::size_t bdot500_row_of(const xml::Element& elem) {
    return row_by_local_name(elem, OT_NS, kBdotClasses);
}

void read_bdot500_element(RORIZUImporter& importer, const xml::Element& elem, std::size_t row) {
    kBdotClasses[row].reader(importer, elem);
}

const ReaderPassTable kBdotTable{
    std::size(kBdotClasses), &bdot500_row_of, &read_bdot500_element, nullptr, false, OT_NS};
const ReaderPassRegistration registration(ReaderPass::bdot500, kBdotTable);

} // namespace

bool has_gml_descendant(const xml::Element& elem,
                        std::initializer_list<std::string_view> local_names) {
    for (const std::string_view name : local_names) {
        if (elem.find(".//gml:" + std::string(name), namespaces_nsmap())) {
            return true;
        }
    }
    return false;
}

CoordinateList read_multipoint_points(const xml::Element& multipoint, GMLObject& obj) {
    CoordinateList points;
    for (const auto& point : multipoint.findall(".//gml:Point", namespaces_nsmap())) {
        if (const auto pair = parse_point(point, 2, &obj)) {
            points.push_back(*pair);
        }
    }
    return points;
}

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    try {
        return py::py_int(text);
    } catch (const ValueError&) {
        // A text that is not a whole number gives no number.
        return std::nullopt;
    } catch (const OverflowError&) {
        // A whole number too long for the record is dropped like any other
        // unreadable count.
        return std::nullopt;
    }
}

} // namespace kal::sketchboard::drawing_loader::detail
