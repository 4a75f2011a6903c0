// Register values in the forms the GESUT and BDOT500 schemas accept: the
// one-letter codes of GESUT code lists, the network kinds of a utility
// object and the heights of BDOT500 height points.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/decimal.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using Codes = std::initializer_list<std::string_view>;

/// The value as the code rules read it: its text stripped and in lower case.
std::string cleaned_text(const kal::Value& value) {
    if (value.is_none()) {
        return "";
    }
    return kal::text::lower(kal::text::py_strip(kal::py::py_str(value)));
}

bool is_code(std::string_view text, Codes codes) {
    return std::find(codes.begin(), codes.end(), text) != codes.end();
}

/// The cleaned text when it is a code, else its first character when that
/// is one; nothing otherwise.
std::optional<std::string> code_of(const std::string& cleaned, Codes codes) {
    if (is_code(cleaned, codes)) {
        return cleaned;
    }
    const std::string first = kal::text::first_code_point(cleaned);
    if (!first.empty() && is_code(first, codes)) {
        return first;
    }
    return std::nullopt;
}

kal::Value attr_or_none(const GMLObject& obj, std::string_view key) {
    const kal::Value* value = attribute(obj, key);
    return value ? *value : kal::Value();
}

kal::Value field_or_none(const GMLObject& obj, std::string_view name) {
    return field_value(obj, name).value_or(kal::Value());
}

/// A network-kind candidate counts as missing when it is None, "" or [].
bool missing_candidate(const kal::Value* value) {
    return !value || value->is_none() || (value->is_str() && value->as_str().empty()) ||
           (value->is_list() && value->empty());
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

kal::Value normalize_gesut_attr_value(const GMLObject& obj, std::string_view py_attr,
                                      const kal::Value& value) {
    if (py_attr == "typ_przewodu" && obj.object_type == "GES_PrzewodWodociagowy") {
        const std::string cleaned = cleaned_text(value);
        if (cleaned.empty()) {
            return kal::Value("");
        }
        if (const auto code = code_of(cleaned, {"o", "l"})) {
            return kal::Value(*code);
        }
        const std::string who = obj.gml_id.empty() ? obj.lokalny_id : obj.gml_id;
        throw kal::ValueError("GESUT: nieznany typPrzewodu '" + kal::py::py_str(value) + "' dla " +
                              who + "; eksporter nie zamieni go automatycznie na 'o'.");
    }
    if (py_attr == "rodzaj_urzadzenia" &&
        obj.object_type == "GES_UrzadzeniaTowarzyszczaceLiniowe") {
        if (const auto code = code_of(cleaned_text(value), {"l", "o"})) {
            return kal::Value(*code);
        }
        return kal::Value(kal::text::upper(obj.gml_code) == "SULO" ? "o" : "l");
    }
    if (py_attr == "ksztalt_urzadzenia") {
        return kal::Value(code_of(cleaned_text(value), {"o", "k", "p", "w", "n"}).value_or(""));
    }
    if (py_attr == "rodzaj_sieci") {
        return kal::Value(
            code_of(cleaned_text(value), {"w", "k", "e", "g", "c", "t", "s", "x"}).value_or(""));
    }
    if (py_attr == "rodzaj") {
        return kal::Value(code_of(cleaned_text(value), {"g", "t"}).value_or(""));
    }
    if (py_attr == "wiazka") {
        if (value.is_bool()) {
            return kal::Value(value.as_bool() ? "true" : "false");
        }
        if (value.is_number() && (value == kal::Value(1) || value == kal::Value(0))) {
            return kal::Value(value == kal::Value(1) ? "true" : "false");
        }
        const std::string cleaned = cleaned_text(value);
        if (is_code(cleaned, {"1", "true", "t", "tak", "yes"})) {
            return kal::Value("true");
        }
        if (is_code(cleaned, {"0", "false", "f", "nie", "no"})) {
            return kal::Value("false");
        }
        return kal::Value("");
    }
    return value;
}

std::vector<std::string> get_gesut_network_values(const GMLObject& obj, const kal::Value& value) {
    const kal::Value field = field_or_none(obj, "rodzaj_sieci");
    const kal::Value* candidates[] = {attribute(obj, "_rodzaje_sieci"),
                                      attribute(obj, "rodzaje_sieci"), &value, &field,
                                      attribute(obj, "rodzaj_sieci")};
    const kal::Value* chosen = nullptr;
    for (const kal::Value* candidate : candidates) {
        if (!missing_candidate(candidate)) {
            chosen = candidate;
            break;
        }
    }
    std::vector<kal::Value> items;
    if (chosen) {
        if (chosen->is_sequence() || chosen->is_set()) {
            items = chosen->elements();
        } else {
            for (auto& text : split_multivalue_text(*chosen)) {
                items.emplace_back(std::move(text));
            }
        }
    }
    std::vector<std::string> codes;
    for (const auto& item : items) {
        const kal::Value code = normalize_gesut_attr_value(obj, "rodzaj_sieci", item);
        const std::string text = code.is_str() ? code.as_str() : std::string();
        if (!text.empty() && std::find(codes.begin(), codes.end(), text) == codes.end()) {
            codes.push_back(text);
        }
    }
    return codes;
}

kal::Value format_bdot_rzedna_value(const GMLObject& obj, const kal::Value& value) {
    if (kal::py::is_null_or_empty_text(value)) {
        return value;
    }
    const std::string kind = kal::text::lower(pick_first_non_empty(
        {field_or_none(obj, "rodzaj_rzednej"), attr_or_none(obj, "rodzaj_rzednej"),
         attr_or_none(obj, "rodzajRzednej")}));
    const std::string code = kal::text::upper(
        pick_first_non_empty({kal::Value(obj.gml_code), field_or_none(obj, "kod_obiektu"),
                              attr_or_none(obj, "kod_obiektu"), attr_or_none(obj, "kodObiektu")}));
    const bool two_places = kind == "s" || code == "OTRS";
    const std::string text =
        kal::text::replace_all(value.is_str() ? value.as_str() : kal::py::py_str(value), ",", ".");
    try {
        const kal::dec::Decimal parsed = kal::dec::Decimal::parse(text);
        if (!parsed.is_finite()) {
            return value;
        }
        return kal::Value(
            parsed.quantize(kal::dec::Decimal::parse(two_places ? "0.01" : "0.1")).to_plain());
    } catch (const kal::DecimalInvalidOperation&) {
        // A height that is not a decimal is written as it was given.
        return value;
    }
}

} // namespace kal::sketchboard::schema_writer::shared
