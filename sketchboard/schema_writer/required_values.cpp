// The values that the EGiB register requires: every EGiB attribute passes
// through this gate before it is written.  It shapes a few values (the
// parcel identifier, the areas, contour identifiers), refuses an object that
// lacks a required value (the writer never makes one up), and lets a
// modified object keep a gap that its register feature already had, with a
// source defect recorded for the documentation centre.  The splitter of
// multi-value texts (ownership documents, land-register numbers, network
// kinds) lives here too.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/landuse/landuse.hpp"
#include "common/text/text.hpp"
#include "common/value/decimal.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

/// The text a rule tests: "" for None, else the text form stripped.
std::string value_text(const kal::Value& value) { return pick_first_non_empty({value}); }

[[noreturn]] void refuse(const GMLObject& obj, const std::string& suffix) {
    throw kal::ValueError("EGIB: " + obj.object_type + " (" + egib_obj_label(obj) + suffix);
}

/// The snapshot text under SOURCE_FEATURE_XML_ATTR of a string-keyed map, or nothing.
std::optional<std::string> snapshot_in(const kal::Value* map) {
    if (!map || !map->is_map()) {
        return std::nullopt;
    }
    const kal::Value* snapshot = map->find(source_feature_xml_attr());
    if (!snapshot || !kal::py::truthy(*snapshot)) {
        return std::nullopt;
    }
    return kal::py::py_str(*snapshot);
}

/// What the source snapshot in `attributes` holds under one local name.
struct SourceChildren {
    bool found = false; // a direct child of that name is there
    bool blank = true;  // no such child has text or child elements
};

/// The direct children of the source feature named `tag`; nothing when the
/// object has no snapshot or it does not parse.
std::optional<SourceChildren> source_children_named(const GMLObject& obj, const std::string& tag) {
    const auto snapshot = snapshot_in(attributes_of(obj));
    if (!snapshot) {
        return std::nullopt;
    }
    const auto document = parse_stored_xml(*snapshot);
    if (!document) {
        return std::nullopt;
    }
    SourceChildren children;
    for (const auto& child : document->root().element_children()) {
        if (child.local_name() != tag) {
            continue;
        }
        children.found = true;
        if (!kal::text::py_strip(child.text_or_empty()).empty() ||
            !child.element_children().empty()) {
            children.blank = false;
            return children;
        }
    }
    return children;
}

/// The element local name that ATTRIBUTE_MAPPING gives the key of the class.
std::optional<std::string> mapped_element(const std::string& object_type, const std::string& key) {
    for (const auto& entry : mapped_attributes(object_type)) {
        if (entry.key == key) {
            return entry.element;
        }
    }
    return std::nullopt;
}

std::optional<kal::dec::Decimal> decimal_of(const std::string& text) {
    try {
        return kal::dec::Decimal::parse(kal::text::replace_all(text, ",", "."));
    } catch (const kal::DecimalInvalidOperation&) {
        // A text that is not a decimal gives no decimal.
        return std::nullopt;
    }
}

/// Whether `text` is a count of storeys: a whole number from 0 up to below
/// the register's limit of numbers (that of its areas).
/// A storey count is a whole number from 0 below 10^7; given as a text, one
/// written in decimal digits alone: no sign, point, exponent or blank (such
/// a text is refused, never converted).
bool is_storey_count(const kal::Value& value, const std::string& text) {
    if (value.is_str() && (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
                               return c >= '0' && c <= '9';
                           }))) {
        return false;
    }
    const auto count = kal::landuse::register_number(text);
    return count && *count >= kal::dec::Decimal::from_int(0) &&
           *count < kal::dec::Decimal::from_int(kal::landuse::REGISTER_AREA_LIMIT_HA) &&
           count->quantize(kal::dec::Decimal::from_int(1)) == *count;
}

bool modified_or_new(const GMLObject& obj) {
    return obj.change_type == "new" || obj.change_type == "modified";
}

} // namespace

kal::Value default_egib_attr_value_checked(const GMLObject& obj, const std::string& py_attr,
                                           const kal::Value& value) {
    const std::string text = value_text(value);
    const bool blank = text.empty();
    const std::string& type = obj.object_type;

    if (type == "EGB_DzialkaEwidencyjna") {
        // The accuracy code decides the decimals of the area; it is read for
        // every attribute of the parcel, before the rows.
        const kal::Value accuracy(
            pick_first_non_empty({field_value_or_none(obj, "dokladnosc_reprezentacji_pola"),
                                  attribute_or_none(obj, "dokladnosc_reprezentacji_pola")}));
        if (py_attr == "numer_dzialki") {
            std::string identifier = generate_egib_parcel_id(obj, value);
            if (identifier.empty()) {
                refuse(obj, ") nie ma wymaganego idDzialki. Eksporter nie tworzy identyfikatorow "
                            "zastepczych.");
            }
            return kal::Value(std::move(identifier));
        }
        if (py_attr == "dokladnosc_reprezentacji_pola") {
            if (blank) {
                refuse(obj,
                       ") nie ma dokladnoscReprezentacjiPola. Wybierz wartosc przed eksportem.");
            }
            return value;
        }
        if (py_attr == "pole_ewidencyjne") {
            if (blank) {
                refuse(obj, ") nie ma poleEwidencyjne. Przeliczenie z geometrii wymaga jawnej "
                            "decyzji: klucz działki w recalculate_area_egib_parcel_keys pliku "
                            "--choices.");
            }
            if (auto source = unchanged_source_area_text(obj, "poleEwidencyjne", value)) {
                return kal::Value(std::move(*source));
            }
            // Checked as written: a positive area that rounds to 0 is refused too.
            kal::Value written = format_egib_area_ha(value, accuracy);
            if (!kal::landuse::is_register_area_ha(value_text(written))) {
                throw kal::ValueError(register_area_refusal(obj, "poleEwidencyjne", text));
            }
            return written;
        }
        return value;
    }
    if (type == "EGB_Budynek") {
        if (py_attr == "id_budynku") {
            return blank ? kal::Value("") : value;
        }
        if (py_attr == "rodzaj_budynku") {
            if (blank) {
                refuse(obj, ") nie ma rodzajWgKST.");
            }
            return value;
        }
        if (py_attr == "powierzchnia_zabudowy") {
            if (blank) {
                return value;
            }
            // Checked as written, as a parcel's area: one that rounds to 0 m² is refused too.
            const kal::Value written = format_egib_square_meter_integer(value);
            if (!kal::landuse::is_register_area_ha(text) ||
                !kal::landuse::is_register_area_ha(value_text(written))) {
                throw kal::ValueError(register_number_refusal(
                    "EGIB", obj, mapped_element(type, py_attr).value_or(py_attr), text,
                    "liczbą skończoną większą od 0 i mniejszą niż 10^7 m²"));
            }
            return written;
        }
        if ((py_attr == "liczba_kondygnacji" || py_attr == "liczba_kondygnacji_podziemnych") &&
            !blank && !is_storey_count(value, text)) {
            throw kal::ValueError(register_number_refusal(
                "EGIB", obj, mapped_element(type, py_attr).value_or(py_attr), text,
                "liczbą całkowitą od 0 do mniej niż 10^7"));
        }
        return value;
    }
    if (type == "EGB_KonturKlasyfikacyjny") {
        if (py_attr == "id_konturu") {
            return kal::Value(contour_identifier_for_export(obj, value));
        }
        if (py_attr == "ozu" && blank) {
            refuse(obj, ") nie ma OZU.");
        }
        return value;
    }
    if (type == "EGB_KonturUzytkuGruntowego") {
        if (py_attr == "id_uzytku") {
            return kal::Value(contour_identifier_for_export(obj, value));
        }
        if (py_attr == "ofu" && blank) {
            refuse(obj, ") nie ma OFU.");
        }
        return value;
    }
    if (type == "EGB_BlokBudynku") {
        if (py_attr == "rodzaj_bloku" && blank) {
            refuse(obj, ") nie ma rodzaju bloku.");
        }
        return value;
    }
    if (type == "EGB_ObiektTrwaleZwiazanyZBudynkiem") {
        if (py_attr == "rodzaj_obiektu" && blank) {
            refuse(obj, ") nie ma rodzaju obiektu.");
        }
        return value;
    }
    if (type == "EGB_ObrebEwidencyjny") {
        if (py_attr == "numer_obrebu" && blank) {
            refuse(obj, ") nie ma numeru obrebu.");
        }
        if (py_attr == "nazwa_obrebu" && blank) {
            refuse(obj, ") nie ma nazwy obrebu.");
        }
        return value;
    }
    if (type == "EGB_PunktGraniczny") {
        if (py_attr == "id_punktu" && blank) {
            refuse(obj, ") nie ma idPunktu. Eksporter nie tworzy identyfikatorow zastepczych.");
        }
        if (py_attr == "isd" && blank && modified_or_new(obj)) {
            refuse(obj, ") nie ma wymaganego spelnienieWarunkowDokl. Uzupelnij wartosc; eksporter "
                        "nie moze przyjac automatycznie kodu 1.");
        }
        if (py_attr == "stb" && blank && modified_or_new(obj)) {
            refuse(obj, ") nie ma wymaganego rodzajStabilizacji. Uzupelnij wartosc; eksporter nie "
                        "moze przyjac automatycznie kodu 1.");
        }
        return value;
    }
    return value;
}

kal::Value default_egib_attr_value(const GMLObject& obj, const std::string& py_attr,
                                   const kal::Value& value) {
    try {
        return default_egib_attr_value_checked(obj, py_attr, value);
    } catch (const kal::ValueError&) {
        // Only a gap that the register feature itself has is let through, and
        // only for an object that changes an existing feature.
        if (!value_text(value).empty() || obj.change_type != "modified") {
            throw;
        }
        const auto element = mapped_element(obj.object_type, py_attr);
        if (!element || !keep_source_missing_value(obj, *element)) {
            throw;
        }
        return value;
    }
}

bool keep_source_missing_value(const GMLObject& obj, const std::string& tag) {
    const auto children = source_children_named(obj, tag);
    if (!children || !children->blank) {
        return false;
    }
    add_source_defect(obj.object_type + " " + egib_obj_label(obj) + ": w pliku z zasobu " + tag +
                      " " + (children->found ? "jest pusty" : "nie wystepuje") +
                      ". Nowa wersja zachowuje to tak jak w zasobie - zglos to do PODGiK.");
    return true;
}

bool source_child_present_and_empty(const GMLObject& obj, const std::string& tag) {
    const auto children = source_children_named(obj, tag);
    return children && children->blank && children->found;
}

std::optional<std::string> source_feature_child_text(const GMLObject& obj, const std::string& tag) {
    auto snapshot = snapshot_in(attributes_of(obj));
    if (!snapshot) {
        const auto original = field_value(obj, "original_attributes");
        if (original) {
            snapshot = snapshot_in(&*original);
        }
    }
    if (!snapshot) {
        return std::nullopt;
    }
    const auto document = parse_stored_xml(*snapshot);
    if (!document) {
        return std::nullopt;
    }
    for (const auto& child : document->root().element_children()) {
        if (child.local_name() != tag) {
            continue;
        }
        std::string text = kal::text::py_strip(child.text_or_empty());
        if (text.empty()) {
            return std::nullopt;
        }
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> unchanged_source_area_text(const GMLObject& obj, const std::string& tag,
                                                      const kal::Value& value) {
    if (obj.change_type == "new") {
        return std::nullopt;
    }
    auto source = source_feature_child_text(obj, tag);
    if (!source) {
        return std::nullopt;
    }
    const auto current = decimal_of(value_text(value));
    const auto registered = decimal_of(*source);
    if (!current || !registered || !(*current == *registered)) {
        return std::nullopt;
    }
    return source;
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::vector<std::string> split_multivalue_text(const kal::Value& value) {
    std::vector<std::string> items;
    const auto keep = [&items](std::string_view part) {
        std::string item = kal::text::py_strip(part);
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
    };
    if (value.is_sequence()) {
        for (const auto& member : value.elements()) {
            keep(kal::py::py_str(member));
        }
        return items;
    }
    const std::string text = value_text(value);
    if (text.empty()) {
        return items;
    }
    // Line breaks win over semicolons: a ";" then stays inside its line.
    if (text.find('\n') != std::string::npos) {
        for (const auto& line : kal::text::py_splitlines(text)) {
            keep(line);
        }
    } else if (text.find(';') != std::string::npos) {
        for (const auto& part : kal::text::py_split(text, ";")) {
            keep(part);
        }
    } else {
        keep(text);
    }
    return items;
}

} // namespace kal::sketchboard::schema_writer::shared
