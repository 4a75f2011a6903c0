// The GESUT pass and the conduit reader.  One walk of the document collects
// the conduits, devices and elevation points; records then enter `objects`
// class by class in table order (all conduits, then all devices, then all
// elevation points), each class in document order.

#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// `przewod_types`.
constexpr std::string_view kPrzewodTypes[] = {
    "GES_PrzewodWodociagowy", "GES_PrzewodKanalizacyjny",      "GES_PrzewodElektroenergetyczny",
    "GES_PrzewodGazowy",      "GES_PrzewodCieplowniczy",       "GES_PrzewodTelekomunikacyjny",
    "GES_PrzewodSpecjalny",   "GES_PrzewodNiezidentyfikowany",
};

// `urzadzenie_types`.  The register spells row 8 with the singular
// "Urzadzenie" and row 9 with "Towarzyszczace"; the names must match its
// files letter for letter.
constexpr std::string_view kUrzadzenieTypes[] = {
    "GES_UrzadzeniaSiecWodociagowa",           "GES_UrzadzeniaSiecKanalizacyjna",
    "GES_UrzadzeniaSiecElektroenergetyczna",   "GES_UrzadzeniaSiecGazowa",
    "GES_UrzadzeniaSiecCieplownicza",          "GES_UrzadzeniaSiecTelekomunikacyjna",
    "GES_UrzadzeniaTechniczneSieciSpecjalnej", "GES_UrzadzenieNiezidentyfikowane",
    "GES_UrzadzeniaTowarzyszczaceLiniowe",     "GES_InneUrzadzeniaTowarzyszace",
};

// The import of the utility objects, as a table: the conduit rows, the device rows,
// then the elevation points.  Unguarded: a failure of the walk ends the import.
constexpr std::size_t kConduitRows = std::size(kPrzewodTypes);
constexpr std::size_t kDeviceRows = std::size(kUrzadzenieTypes);
constexpr std::size_t kRzednaRow = kConduitRows + kDeviceRows;

std::size_t gesut_row_of(const xml::Element& elem) {
    if (elem.namespace_uri_view() != GES_NS) {
        return NO_ROW;
    }
    const std::string_view local = elem.local_name_view();
    for (std::size_t row = 0; row < kConduitRows; ++row) {
        if (kPrzewodTypes[row] == local) {
            return row;
        }
    }
    for (std::size_t row = 0; row < kDeviceRows; ++row) {
        if (kUrzadzenieTypes[row] == local) {
            return kConduitRows + row;
        }
    }
    return local == "GES_Rzedna" ? kRzednaRow : NO_ROW;
}

void read_gesut_element(RORIZUImporter& importer, const xml::Element& elem, std::size_t row) {
    if (row < kConduitRows) {
        import_przewod(importer, elem, kPrzewodTypes[row]);
    } else if (row < kRzednaRow) {
        import_urzadzenie(importer, elem, kUrzadzenieTypes[row - kConduitRows]);
    } else {
        import_rzedna_gesut(importer, elem);
    }
}

const ReaderPassTable kGesutTable{kRzednaRow + 1, &gesut_row_of, &read_gesut_element,
                                  nullptr,        false,         GES_NS};
const ReaderPassRegistration registration(ReaderPass::gesut, kGesutTable);

} // namespace

std::optional<Value> gesut_dimension_at(const xml::Element& elem, std::string_view path) {
    const std::string text = get_text(elem, path);
    if (text.empty()) {
        return std::nullopt;
    }
    const auto number = parse_decimal(text);
    if (!number || std::isnan(*number)) {
        return std::nullopt;
    }
    // Exact at any magnitude (1e20 gives 100000000000000000000); infinity
    // raises OverflowError, which the element's guard reports.
    return py::py_int_value(Value(*number));
}

void import_przewod(RORIZUImporter& importer, const xml::Element& elem, std::string_view cls) {
    guard_feature(importer, "Blad importu przewodu: ", elem, [&] {
        const GMLObjectPtr obj = make_record(cls);
        parse_common_gesut_attrs(elem, *obj);
        if (const auto geometry = gesut_geometry(elem)) {
            obj->coordinates = parse_curve(*geometry, obj.get());
        }
        obj->set_field("funkcja", text_or_none(get_text(elem, ".//ges:funkcja")));
        obj->set_field("przebieg", text_or_none(get_text(elem, ".//ges:przebieg")));
        obj->set_field("typ_przewodu", text_or_none(get_text(elem, ".//ges:typPrzewodu")));
        obj->attributes.set("_rzedna_refs", texts_to_value(extract_gesut_rzedna_refs(elem)));

        // The sewer kind is kept as its initial (Sanitarna gives "s").
        if (const std::string kind = get_text(elem, ".//ges:rodzaj"); !kind.empty()) {
            obj->set_field("rodzaj", Value(text::first_code_point(text::lower(kind))));
        }
        if (const std::string bundle = get_text(elem, ".//ges:wiazka"); !bundle.empty()) {
            const std::string flag = text::lower(bundle);
            const bool yes = flag == "1" || flag == "true" || flag == "t" || flag == "yes";
            obj->set_field("wiazka", Value(yes ? "true" : "false"));
        }
        // Power and telecommunication cables have no diameter: their files'
        // srednica is not read at all, even when it is unreadable.
        if (obj->is_declared_field("srednica")) {
            if (const auto number = gesut_dimension_at(elem, ".//ges:srednica")) {
                obj->set_field("srednica", *number);
            }
        }
        if (const auto number = gesut_dimension_at(elem, ".//ges:wymiarPionowy")) {
            obj->attributes.set("wymiar_pionowy", *number);
            obj->set_field("wymiar_pionowy", *number);
        }
        // The register's horizontal dimension is held as the cross dimension.
        if (const auto number = gesut_dimension_at(elem, ".//ges:wymiarPoziomy")) {
            obj->attributes.set("wymiar_poprzeczny", *number);
            obj->set_field("wymiar_poprzeczny", *number);
        }
        append_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
