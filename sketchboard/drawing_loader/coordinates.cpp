// Coordinate lists and single positions, and the precision rule of the
// BDOT500 and GESUT registers (their geometry is read as written, and the
// number of decimals the source used is recorded on the record).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/reach.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Python float() without the special spellings: "inf" and "nan" are no
// coordinates.
std::optional<double> read_number(std::string_view token) {
    // Coordinates are plain decimals nearly always; a plain decimal is finite.
    if (const auto plain = plain_decimal(token)) {
        return plain;
    }
    py::FloatOptions options;
    options.reject_nonfinite = true;
    try {
        return py::py_float(token, options);
    } catch (const ValueError&) {
        // A token that is not a finite number gives no number.
        return std::nullopt;
    }
}

/// The values of a coordinate text as numbers.  A value that is not a
/// number fails the whole text: a vertex left out would change the shape
/// without a word.
std::vector<double> read_values(const TextWords& words) {
    const std::vector<std::string_view>& tokens = words.views();
    std::vector<double> values;
    values.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto value = read_number(tokens[i]);
        if (!value) {
            // A few values on each side show where it stands in a long list.
            const std::string excerpt = text::excerpt_around(words.strings(), i, 3);
            throw CoordinateTextError("wspolrzedna '" + std::string(tokens[i]) +
                                      "' nie jest liczba (wspolrzedne: '" + excerpt + "')");
        }
        values.push_back(*value);
    }
    return values;
}

/// A position farther from the origin than any place the registers map
/// (a mistyped exponent, a swapped unit) fails the whole text, as a value
/// that is not a number does: later steps would draw and measure it.
void require_reach(const Point& point, std::string_view x_text, std::string_view y_text) {
    if (!within_coordinate_reach(point.first, point.second)) {
        throw CoordinateTextError("wspolrzedne '" + std::string(x_text) + " " +
                                  std::string(y_text) +
                                  "' leza dalej niz 10^9 m od poczatku ukladu");
    }
}

std::optional<Point> read_position_text(std::string_view text, Decimals decimals) {
    const TextWords words(text);
    const std::vector<std::string_view>& tokens = words.views();
    const std::vector<double> values = read_values(words);
    if (values.size() < 2) {
        return std::nullopt;
    }
    Point point{values[0], values[1]};
    require_reach(point, tokens[0], tokens[1]);
    if (decimals) {
        try {
            point = canonicalize_point(point, *decimals);
        } catch (const ValueError&) {
            // A point the precision policy refuses is no point, like one missing a number.
            return std::nullopt;
        }
    }
    return point;
}

bool is_source_domain(const GMLObject* obj) {
    if (obj == nullptr) {
        return false;
    }
    const std::string& type = obj->object_type;
    return type.starts_with("OT_") || type.starts_with("GES_");
}

} // namespace

namespace {

/// Whether every byte of `text` is ASCII, tested eight bytes at a time.
bool is_ascii(std::string_view text) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t pos = 0;
    std::uint64_t seen = 0;
    for (; pos + sizeof seen <= text.size(); pos += sizeof seen) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, sizeof word);
        seen |= word;
    }
    for (; pos < text.size(); ++pos) {
        seen |= static_cast<unsigned char>(text[pos]);
    }
    return (seen & kHighBits) == 0;
}

/// utf8::py_isspace() of an ASCII byte: tab to carriage return and the
/// separators 0x1C to the space, as bits of one word.
bool is_ascii_space(char c) noexcept {
    constexpr std::uint64_t kSpaces = 0x1F0003E00ULL;
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 && ((kSpaces >> byte) & 1U) != 0;
}

} // namespace

TextWords::TextWords(std::string_view text) {
    if (!is_ascii(text)) {
        m_owned = text::py_split(text);
        m_views.assign(m_owned.begin(), m_owned.end());
        return;
    }
    // Each ASCII byte is a character of its own: the words are the runs of
    // bytes that are not Python white space.
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_ascii_space(text[pos])) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !is_ascii_space(text[pos])) {
            ++pos;
        }
        if (pos > start) {
            m_views.push_back(text.substr(start, pos - start));
        }
    }
}

std::vector<std::string> TextWords::strings() const { return {m_views.begin(), m_views.end()}; }

CoordinateList parse_coords(std::optional<std::string_view> pos_list, Decimals decimals) {
    CoordinateList result;
    if (!pos_list || pos_list->empty()) {
        return result;
    }
    const TextWords words(*pos_list);
    const std::vector<std::string_view>& tokens = words.views();
    const std::vector<double> values = read_values(words);
    result.reserve(values.size() / 2);
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        Point point{values[i], values[i + 1]};
        require_reach(point, tokens[i], tokens[i + 1]);
        if (decimals) {
            try {
                point.first = quantize_coordinate(point.first, *decimals);
                point.second = quantize_coordinate(point.second, *decimals);
            } catch (const ValueError&) {
                // A pair the precision policy refuses is dropped, like a pair that does not parse.
                continue;
            }
        }
        result.push_back(point);
    }
    return result;
}

std::optional<Point> parse_point(const std::optional<xml::Element>& elem, Decimals decimals,
                                 GMLObject* obj) {
    if (!elem) {
        return std::nullopt;
    }
    decimals = source_domain_geometry_precision(elem, obj, decimals);
    std::optional<xml::Element> point_elem;
    if (elem->local_name_view() == "Point") {
        point_elem = elem;
    } else {
        point_elem = elem->find(".//gml:Point", namespaces_nsmap());
    }
    if (!point_elem) {
        return std::nullopt;
    }
    const auto pos = point_elem->find("gml:pos", namespaces_nsmap());
    if (!pos) {
        return std::nullopt;
    }
    const auto text = pos->text();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return read_position_text(*text, decimals);
}

CoordinateList parse_pos_elements(const std::optional<xml::Element>& parent, Decimals decimals) {
    CoordinateList result;
    if (!parent) {
        return result;
    }
    for (const auto& pos : parent->findall(".//gml:pos", namespaces_nsmap())) {
        const auto text = pos.text();
        if (!text || text->empty()) {
            continue;
        }
        if (auto point = read_position_text(*text, decimals)) {
            result.push_back(*point);
        }
    }
    return result;
}

std::string coordinate_failure_message(const xml::Element& feature,
                                       const CoordinateTextError& error) {
    const std::string id = get_gml_id(feature);
    return "obiekt " + (id.empty() ? std::string("bez gml:id") : "gml:id " + id) +
           " nie zostal wczytany: " + error.what();
}

void join_segment_coords(CoordinateList& target, const CoordinateList& segment) {
    if (segment.empty()) {
        return;
    }
    const bool shared_vertex = !target.empty() && target.back() == segment.front();
    target.insert(target.end(), segment.begin() + (shared_vertex ? 1 : 0), segment.end());
}

Decimals source_domain_geometry_precision(const std::optional<xml::Element>& elem, GMLObject* obj,
                                          Decimals decimals) {
    if (!elem || !is_source_domain(obj)) {
        return decimals;
    }
    const std::string& key = SOURCE_GEOMETRY_DECIMALS_ATTR();
    int current = 2;
    if (const Value* stored = obj->attributes.find(key); stored != nullptr && stored->is_number()) {
        current = std::max<int>(current, static_cast<int>(py::py_int(*stored)));
    }
    walk_subtree(*elem, [&](const xml::Element& node) {
        const std::string_view name = node.local_name_view();
        if (name != "pos" && name != "posList") {
            return true;
        }
        const auto text = node.text();
        if (!text) {
            return true;
        }
        const TextWords words(*text);
        for (const std::string_view token : words.views()) {
            const int places = coordinate_decimal_places(token);
            if (places > current) {
                current = places;
            }
        }
        return true;
    });
    obj->set_field("geometry_coordinate_decimals", Value(current));
    obj->attributes.set(key, Value(current));
    return std::nullopt;
}

Value coords_to_value(const CoordinateList& coords) {
    ValueList items;
    items.reserve(coords.size());
    for (const auto& [a, b] : coords) {
        items.push_back(Value::tuple({Value(a), Value(b)}));
    }
    return Value::list(std::move(items));
}

Value point_to_value(const Point& point) {
    return Value::tuple({Value(point.first), Value(point.second)});
}

} // namespace kal::sketchboard::drawing_loader::detail
