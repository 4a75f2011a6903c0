// Small readings that the register readers share, so that every register
// class reads a whole number, a raw reference or a multipoint the same way.

#include "sketchboard/drawing_loader/detail/reader_support.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

// Builds the name form "{uri}local", so the uri "u" and the local name "a" give "{u}a". The
// presentation pass makes its list of tags to search for with it.
std::string clark_tag(std::string_view uri, std::string_view local) {
    return "{" + std::string(uri) + "}" + std::string(local);
}

// Clears is_new before adding the record at the end of the importer's list. That order counts
// later: the presentation pass lets the last record of a repeated gml:id win, and the elevation
// merge walks its points in it.
void append_record(RORIZUImporter& importer, const GMLObjectPtr& obj) {
    obj->is_new = false;
    importer.objects.push_back(obj);
}

// No texts give an empty list, not a none value, unlike text_or_none() below.
Value texts_to_value(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return Value::list(std::move(items));
}

Value text_or_none(std::string text) { return text.empty() ? Value() : Value(std::move(text)); }

// A field the record lacks reads as the empty text, so callers can test for emptiness without
// first asking whether the field exists.
std::string record_field_text(const GMLObject& obj, std::string_view name) {
    const auto value = obj.get_field(name);
    return value ? py::text_or_empty(*value) : std::string();
}

// Checks the whole spelling by hand before converting: optional sign, digits with an optional
// point, optional exponent of one or two digits. Spaces, "inf" and "1e100" give no value here, and
// parse_decimal() then hands them to the slower py_float().
std::optional<double> plain_decimal(std::string_view text) noexcept {
    if (text.empty() || text.size() > kPlainDecimalBytes) {
        return std::nullopt;
    }
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t size = text.size();
    std::size_t pos = 0;
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') {
        ++pos;
    }
    const std::size_t start = pos;
    std::size_t digits = 0;
    for (; pos < size && is_digit(text[pos]); ++pos) {
        ++digits;
    }
    if (pos < size && text[pos] == '.') {
        for (++pos; pos < size && is_digit(text[pos]); ++pos) {
            ++digits;
        }
    }
    // Digits on either side of the point count, so ".5" and "5." pass this test while "." and "-"
    // do not.
    if (digits == 0) {
        return std::nullopt;
    }
    if (pos < size && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < size && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        std::size_t exponent_digits = 0;
        for (; pos < size && is_digit(text[pos]); ++pos) {
            ++exponent_digits;
        }
        if (exponent_digits == 0 || exponent_digits > 2) {
            return std::nullopt;
        }
    }
    if (pos != size) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* const end = text.data() + size;
    // std::from_chars takes no leading "+", so it starts after the sign and the sign is put back
    // at the end: "-2.5" is read as 2.5 and returned as -2.5.
    const auto result = std::from_chars(text.data() + start, end, value);
    // A value out of range, or text left over, counts as not plain instead of giving a partial
    // number.
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parse_decimal(std::string_view text) {
    if (const auto plain = plain_decimal(text)) {
        return plain;
    }
    if (text.empty()) {
        // float() refuses the empty text; spares the exception.
        return std::nullopt;
    }
    try {
        return py::py_float(text);
    } catch (const ValueError&) {
        // A text that is not a number gives no number.
        return std::nullopt;
    }
}

// A missing relation element and a missing href attribute both give the empty text. The reference
// comes back as written, with any leading "#" still on it.
std::string raw_href(const xml::Element& elem, std::string_view path) {
    const auto relation = elem.find(path, namespaces_nsmap());
    if (!relation) {
        return {};
    }
    return relation->get(XLINK_HREF_ATTR).value_or(std::string());
}

// Sets the field even when the text read is empty, whereas set_whole_number() leaves the field
// alone then.
void set_text_field(GMLObject& obj, std::string_view field, const xml::Element& elem,
                    std::string_view path) {
    obj.set_field(field, Value(get_text(elem, path)));
}

// An empty text or one that is no whole number leaves the field as it was, so a value set earlier
// survives.
void set_whole_number(GMLObject& obj, std::string_view field, const xml::Element& elem,
                      std::string_view path) {
    const std::string text = get_text(elem, path);
    if (text.empty()) {
        return;
    }
    if (const auto number = parse_whole_number(text)) {
        obj.set_field(field, Value(*number));
    }
}

// The points are stored under the POLYGON type, and gml_geom_wrapper keeps the fact that they came
// from a multipoint. Without points the record stays unchanged.
void set_multipoint_geometry(GMLObject& obj, const xml::Element& multipoint) {
    CoordinateList points = read_multipoint_points(multipoint, obj);
    if (points.empty()) {
        return;
    }
    obj.coordinates = std::move(points);
    obj.geometry_type = GeometryType::POLYGON;
    obj.set_field("gml_geom_wrapper", Value("MultiPoint"));
}

std::optional<xml::Element> bdot_geometry(const xml::Element& elem) {
    return elem.find(".//ot:geometria", namespaces_nsmap());
}

// Tries area, then line, then point, and the first that fits decides the type. A record for which
// none fits keeps its coordinates and type.
void read_bdot_area_line_or_point(GMLObject& obj, const xml::Element& elem) {
    const auto geometry = bdot_geometry(elem);
    if (!geometry) {
        return;
    }
    // The presence of an area element settles the choice: even if parse_polygon() yields no
    // points, the line and point readings are not tried.
    if (has_gml_descendant(*geometry, {"Polygon", "Surface", "MultiSurface"})) {
        obj.coordinates = parse_polygon(*geometry, &obj);
        obj.geometry_type = GeometryType::POLYGON;
    } else if (CoordinateList line = parse_curve(*geometry, &obj); !line.empty()) {
        obj.coordinates = std::move(line);
        obj.geometry_type = GeometryType::CURVE;
    } else if (const auto point = parse_point(geometry, 2, &obj)) {
        obj.coordinates = CoordinateList{*point};
        obj.geometry_type = GeometryType::POINT;
    }
}

// Returns true only when the field was set. The line goes into its own field and is not assigned
// to the record's coordinates.
bool read_bdot_direction_polyline(GMLObject& obj, const xml::Element& elem) {
    const auto polyline = elem.find(".//ot:poliliniaKierunkowa", namespaces_nsmap());
    if (!polyline) {
        return false;
    }
    const CoordinateList points = parse_curve(*polyline, &obj);
    if (points.empty()) {
        return false;
    }
    obj.set_field("polilinia_kierunkowa", coords_to_value(points));
    return true;
}

std::optional<xml::Element> gesut_geometry(const xml::Element& elem) {
    return elem.find(".//ges:geometria", namespaces_nsmap());
}

// Replaces the coordinates whenever a geometry element exists, even with an empty result, and
// leaves geometry_type to the caller.
void read_egib_outline(GMLObject& obj, const xml::Element& elem, Decimals decimals) {
    if (const auto geometry = egib_geometry(elem)) {
        obj.coordinates = parse_polygon(*geometry, &obj, decimals);
    }
}

// Writes the upper-cased code in three places, which must stay equal: the gml_code member, the
// field and the attribute. Each call overwrites the last, so the final presentation with a code
// decides.
void set_control_point_code(GMLObject& obj, std::string_view code) {
    const std::string upper = text::upper(code);
    obj.gml_code = upper;
    obj.set_field("kod_obiektu", Value(upper));
    obj.attributes.set("kod_obiektu", Value(upper));
}

} // namespace kal::sketchboard::drawing_loader::detail
