// EGiB areas as the register schema wants them: the land-use rows
// (klasouzytki) of a parcel with their areas in the parcel's precision or in
// their own form, the registered area in hectares and the built-up area of
// a building in whole square metres.
//
// Areas are register numbers: they are rounded in exact decimal arithmetic,
// never through binary doubles, and an area that is no number is refused
// rather than written as something else.

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/planar.hpp"
#include "common/landuse/landuse.hpp"
#include "common/text/text.hpp"
#include "common/value/decimal.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::dec::Decimal;

const Decimal& four_places() {
    static const Decimal step = Decimal::parse("0.0001");
    return step;
}

/// Looked up when first needed, at every call: the host may provide the
/// module late, and its absence fails only the operation that needs it.
std::shared_ptr<kal::host::landuse_areas::Api> landuse_areas() {
    return kal::plugin::Registry::instance().require<kal::host::landuse_areas::Api>(
        kal::host::landuse_areas::MODULE_NAME);
}

kal::Value entry(const kal::Value& row, std::string_view key) {
    const kal::Value* value = row.is_map() ? row.find(key) : nullptr;
    return value ? *value : kal::Value();
}

std::string row_code(const kal::Value& row, std::string_view upper, std::string_view lower) {
    return pick_first_non_empty({entry(row, upper), entry(row, lower)});
}

std::string row_area(const kal::Value& row) {
    return pick_first_non_empty({entry(row, "powierzchnia")});
}

/// A text with every decimal comma read as a point.
std::string with_points(const std::string& text) { return kal::text::replace_all(text, ",", "."); }

/// Whether the area text reads as a finite number (a decimal comma allowed).
bool reads_as_finite_area(const std::string& text) {
    try {
        kal::py::py_float(with_points(kal::text::py_strip(text)),
                          kal::py::FloatOptions{false, true});
        return true;
    } catch (const kal::ValueError&) {
        return false;
    }
}

/// The JSON text of a row list decoded, or nothing when it does not decode.
std::optional<kal::Value> decoded_json(const kal::Value& raw) {
    if (!raw.is_str()) {
        return raw;
    }
    try {
        return kal::json::parse(raw.as_str());
    } catch (const kal::Error&) {
        return std::nullopt;
    }
}

/// The value as an exact decimal: a number through its shortest text.
std::optional<Decimal> number_as_decimal(const kal::Value& value) {
    if (value.is_int() || value.is_bool()) {
        return Decimal::from_int(value.as_int());
    }
    return Decimal::from_double_repr(value.as_float());
}

/// The text form that the area formatters read: a number's shortest text.
std::string number_text(const kal::Value& value) {
    return kal::text::py_strip(value.is_str() ? value.as_str() : kal::py::py_str(value));
}

/// The decimal rounded to a step, or nothing when it is not finite or the
/// rounding needs more digits than the arithmetic has.
std::optional<Decimal> rounded(const std::string& text, const Decimal& step) {
    try {
        const Decimal parsed = Decimal::parse(text);
        if (!parsed.is_finite()) {
            return std::nullopt;
        }
        return parsed.quantize(step);
    } catch (const kal::DecimalInvalidOperation&) {
        return std::nullopt;
    }
}

} // namespace

std::string register_number_refusal(const std::string& register_name, const GMLObject& obj,
                                    const std::string& field, const std::string& text,
                                    const std::string& expected) {
    const kal::Value* local_attr = attribute(obj, "lokalny_id");
    const std::string local_id =
        pick_first_non_empty({kal::Value(obj.lokalny_id), local_attr ? *local_attr : kal::Value()});
    return register_name + ": " +
           (obj.object_type.empty() ? std::string("EGB_DzialkaEwidencyjna") : obj.object_type) +
           " (" + egib_obj_label(obj) + ", lokalnyId " +
           (local_id.empty() ? std::string("brak") : local_id) + "): " + field + " '" + text +
           "' nie jest " + expected +
           ". Popraw wartość przed eksportem; eksporter jej nie zapisze.";
}

std::string register_area_refusal(const GMLObject& obj, const std::string& field,
                                  const std::string& text) {
    return register_number_refusal("EGIB", obj, field, text,
                                   "liczbą skończoną większą od 0 i mniejszą niż 10^7 ha");
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::optional<int> egib_parcel_area_places(const GMLObject& obj) {
    if (obj.change_type != "new" && obj.change_type != "modified") {
        return std::nullopt;
    }
    const kal::Value* attr = attribute(obj, "dokladnosc_reprezentacji_pola");
    const std::string code = pick_first_non_empty(
        {field_value(obj, "dokladnosc_reprezentacji_pola").value_or(kal::Value()),
         attr ? *attr : kal::Value()});
    if (code != "1" && code != "2") {
        return std::nullopt;
    }
    return landuse_areas()->miejsca_z_dokladnosci(kal::Value(code), std::nullopt);
}

std::vector<kal::Value> get_egib_klasouzytki_items(const GMLObject& obj) {
    kal::Value raw = field_value(obj, "klasouzytki").value_or(kal::Value());
    if (!kal::py::truthy(raw)) {
        const kal::Value* attr = attribute(obj, "klasouzytki");
        raw = attr ? *attr : kal::Value();
    }
    const auto decoded = decoded_json(raw);
    std::vector<kal::Value> rows;
    if (!decoded || !decoded->is_list()) {
        return rows;
    }
    for (const auto& row : decoded->elements()) {
        if (row.is_map() && !row_code(row, "OFU", "ofu").empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::optional<std::set<LandUseRowKey>> egib_source_klasouzytki_rows(const GMLObject& obj) {
    kal::Value raw;
    if (obj.has_field("_source_klasouzytki")) {
        raw = obj.get_field("_source_klasouzytki").value_or(kal::Value());
    } else {
        const auto original = field_value(obj, "original_attributes");
        if (!original || !original->is_map() || original->empty()) {
            return std::nullopt;
        }
        raw = original->get_or("klasouzytki");
    }
    const auto decoded = decoded_json(raw);
    if (!decoded || !decoded->is_sequence()) {
        return std::nullopt;
    }
    std::set<LandUseRowKey> keys;
    for (const auto& row : decoded->elements()) {
        if (!row.is_map()) {
            continue;
        }
        const std::string area = row_area(row);
        if (area.empty()) {
            continue;
        }
        keys.emplace(row_code(row, "OFU", "ofu"), row_code(row, "OZU", "ozu"),
                     row_code(row, "OZK", "ozk"), area);
    }
    return keys;
}

std::string normalize_egib_area_value(const kal::Value& value, std::optional<int> places) {
    if (places) {
        const auto formatter = landuse_areas();
        std::optional<Decimal> decimal;
        try {
            if (value.is_str()) {
                decimal = Decimal::parse(with_points(kal::text::py_strip(value.as_str())));
            } else if (value.is_number()) {
                decimal = number_as_decimal(value)->quantize(four_places());
            }
        } catch (const kal::DecimalInvalidOperation&) {
            // Not a decimal: the value goes on to the text checks below, which refuse a non-number.
            decimal.reset();
        }
        if (decimal && decimal->is_finite()) {
            bool four_place_value = false;
            try {
                four_place_value = decimal->quantize(four_places()) == *decimal;
            } catch (const kal::DecimalInvalidOperation&) {
                // Not a four-place value: the plain writing below serves instead of the formatter.
                four_place_value = false;
            }
            if (four_place_value) {
                return formatter->formatuj_powierzchnie_ha(*decimal, *places);
            }
        }
    }
    if (value.is_str()) {
        const std::string text = with_points(kal::text::py_strip(value.as_str()));
        if (!reads_as_finite_area(text)) {
            throw kal::ValueError("Powierzchnia '" + value.as_str() +
                                  "' nie jest liczba; eksporter nie zapisze jej jako 0.");
        }
        return text;
    }
    const double number = value.is_number() ? value.as_float() : 0.0;
    if (!std::isfinite(number)) {
        throw kal::ValueError("Powierzchnia " + kal::py::py_str(value) +
                              " nie jest skonczona liczba; eksporter nie zapisze jej jako 0.");
    }
    if (std::fabs(number) < 1e-12) {
        return "0";
    }
    return Decimal::from_double_repr(number).quantize(four_places()).to_plain();
}

int build_egib_klasouzytek(const kal::xml::Element& feature, const GMLObject& obj,
                           std::string_view ns_prefix) {
    const std::vector<kal::Value> rows = get_egib_klasouzytki_items(obj);
    std::optional<int> places = egib_parcel_area_places(obj);
    std::set<LandUseRowKey> source;
    if (places && obj.change_type == "modified") {
        if (auto found = egib_source_klasouzytki_rows(obj)) {
            source = std::move(*found);
        } else {
            places.reset();
        }
    }
    int count = 0;
    for (const auto& row : rows) {
        const std::string ofu = row_code(row, "OFU", "ofu");
        if (ofu.empty()) {
            continue;
        }
        const std::string ozu = row_code(row, "OZU", "ozu");
        const std::string ozk = row_code(row, "OZK", "ozk");
        const std::string area = row_area(row);
        if (!area.empty() && !kal::landuse::is_register_area_ha(area)) {
            throw kal::ValueError(
                register_area_refusal(obj, "powierzchnia klasoużytku " + ofu + ozu + ozk, area));
        }
        const kal::xml::Element wrapper = append_child(feature, ns_prefix, "klasouzytek");
        const kal::xml::Element klasouzytek = append_child(wrapper, ns_prefix, "EGB_Klasouzytek");
        append_child(klasouzytek, ns_prefix, "OFU").set_text(ofu);
        if (!ozu.empty()) {
            append_child(klasouzytek, ns_prefix, "OZU").set_text(ozu);
        }
        if (!ozk.empty()) {
            append_child(klasouzytek, ns_prefix, "OZK").set_text(ozk);
        }
        if (!area.empty()) {
            const bool unchanged = source.count(LandUseRowKey{ofu, ozu, ozk, area}) != 0;
            const kal::xml::Element written = append_child(klasouzytek, ns_prefix, "powierzchnia");
            written.set("uom", "ha");
            written.set_text(
                normalize_egib_area_value(kal::Value(area), unchanged ? std::nullopt : places));
        }
        ++count;
    }
    return count;
}

kal::Value format_egib_area_ha(const kal::Value& value, const kal::Value& precision_code) {
    if (kal::py::is_null_or_empty_text(value)) {
        return value;
    }
    const std::string code =
        precision_code.is_none() ? std::string() : kal::py::py_str(precision_code);
    const Decimal step = code == "2" ? Decimal::parse("0.01") : four_places();
    // A registered area written with a decimal comma is the same number as
    // with a point; the land-use areas of the parcel read it so too.
    const auto result = rounded(with_points(number_text(value)), step);
    if (!result) {
        return value;
    }
    return kal::Value(result->to_plain());
}

kal::Value format_egib_square_meter_integer(const kal::Value& value) {
    if (kal::py::is_null_or_empty_text(value)) {
        return value;
    }
    const auto result = rounded(with_points(number_text(value)), Decimal::from_int(1));
    if (!result) {
        return value;
    }
    return kal::Value(result->is_zero() ? std::string("0") : result->to_plain());
}

std::optional<double> polygon_area_ha(const kal::Value& coords) {
    if (coords.is_none()) {
        return std::nullopt;
    }
    std::vector<Point> points;
    if (coords.is_sequence()) {
        for (const auto& entry : coords.elements()) {
            if (!entry.is_sequence() || entry.size() != 2) {
                throw kal::ValueError("Punkt pierscienia nie jest para wspolrzednych: " +
                                      kal::py::py_repr(entry));
            }
            const auto point = point_from_value(entry);
            if (!point) {
                throw kal::ValueError("Punkt pierscienia nie jest para liczb: " +
                                      kal::py::py_repr(entry));
            }
            points.push_back(*point);
        }
    } else {
        throw kal::ValueError("Pierscien nie jest lista punktow: " + kal::py::py_repr(coords));
    }
    if (points.size() < 3) {
        return std::nullopt;
    }
    if (points.front() == points.back()) {
        points.pop_back();
    }
    if (points.size() < 3) {
        return std::nullopt;
    }
    const double area = std::fabs(kal::geom::doubled_signed_area(points)) / 2.0;
    if (area <= 0.0) {
        return std::nullopt;
    }
    return area / 10000.0;
}

} // namespace kal::sketchboard::schema_writer::shared
