// Two-line elevation labels of utility height points: the joined
// presentation text and the anchor of the whole label.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The height text of the first of `keys` that the map holds; "" when the
/// value is empty or no finite number.
std::string height_text(const Value& attrs, std::initializer_list<const char*> keys) {
    // The first key that is present decides, even when its value is empty or unreadable: with
    // "rzedna_gory" empty and "rzednaGory" filled the result is "", and the second spelling is not
    // tried.
    for (const char* key : keys) {
        const Value* value = attrs.find(key);
        if (value == nullptr) {
            continue;
        }
        if (value->is_none() || (value->is_str() && value->as_str().empty())) {
            return "";
        }
        std::string text = kal::py::py_str(*value);
        // A height written with a decimal comma, such as "101,25", is read as 101.25.
        std::replace(text.begin(), text.end(), ',', '.');
        double number = 0.0;
        try {
            number = kal::py::py_float(text);
        } catch (const kal::ValueError&) {
            // A height that is not a number gives no text.
            return "";
        }
        if (!std::isfinite(number)) {
            return "";
        }
        return bound().rounding->format_coordinate(Value(number), 2);
    }
    return "";
}

// Keeps empty parts, so a part's index is its line number: "101.25|99.15" gives two parts,
// "|99.15" gives "" and "99.15", and a text without a bar gives one part, even when it is empty.
std::vector<std::string> split_at_bar(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto bar = text.find('|', start);
        parts.push_back(
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            return parts;
        }
        start = bar + 1;
    }
}

// Takes the northing first and writes the same tuple to the object's field and to its attribute
// map, so that both agree. Attributes that are not a map are replaced by a new one.
void set_label_position(GMLObject& obj, const Point& ne) {
    const Value position = Value::tuple({Value(ne.first), Value(ne.second)});
    obj.set_field("label_position", position);
    if (!obj.attributes.is_map()) {
        obj.attributes = Value::map();
    }
    obj.attributes.set("label_position", position);
}

} // namespace

std::string ges_rzedna_presentation_name(const Value& attrs) {
    const Value& map = map_or_empty(attrs);
    std::string top = height_text(map, {"rzedna_gory", "rzednaGory"});
    const std::string bottom =
        height_text(map, {"rzedna_dolu", "rzednaDolu", "rzedna_dna", "rzednaDna"});
    const std::string single = height_text(map, {"rzedna"});
    // "rzedna" fills in only for a missing top beside a bottom: "rzedna" 101.25 with "rzedna_dolu"
    // 99.15 gives "101.25|99.15". When a top is given, "rzedna" is ignored.
    if (!bottom.empty() && top.empty()) {
        top = single;
    }
    if (top.empty() && !bottom.empty()) {
        return "|" + bottom;
    }
    // Only a text with a bottom holds a bar, and apply_ges_rzedna_pair_label relies on this to
    // tell a pair from a single height.
    if (top.empty() && bottom.empty()) {
        return single;
    }
    if (bottom.empty()) {
        return top;
    }
    return top + "|" + bottom;
}

double rzedna_text_width(const std::string& text, double height) {
    namespace cm = kal::host::caption_metrics;
    try {
        const auto metrics = kal::plugin::Registry::instance().require<cm::Api>(cm::MODULE_NAME);
        // Thrown to reach the handlers below, so an unset function leads to the same estimate as a
        // module that cannot be loaded.
        if (!metrics->shape_text) {
            throw kal::ImportError(
                "cannot import name 'shape_text' from 'sketchboard.caption_metrics'");
        }
        const Value shaped = metrics->shape_text(text);
        const Value* bounds = map_or_empty(shaped).find("inkBounds");
        if (bounds == nullptr || !bounds->is_sequence() || bounds->size() < 3) {
            throw kal::KeyError("'inkBounds'");
        }
        const auto left = to_real(bounds->at(0));
        const auto right = to_real(bounds->at(2));
        if (!left || !right) {
            throw kal::TypeError("inkBounds must hold numbers");
        }
        // The bounds are taken as multiples of the text height, hence the scaling.
        return (*right - *left) * height;
    } catch (const kal::ImportError&) {
        // No measured width: the estimate below stands in, with nothing reported.
    } catch (const kal::OsError&) {
        // As above: the estimate below.
    } catch (const kal::ValueError&) {
        // As above: the estimate below.
    } catch (const kal::KeyError&) {
        // As above: the estimate below.
    } catch (const kal::TypeError&) {
        // As above: the estimate below.
    }
    const double characters = static_cast<double>(kal::text::code_point_len(text));
    // Six characters at height 1.5 give 6 * 0.42 = 2.52, times 1.5 / 0.75, so 5.04. Texts of up to
    // four characters fall under the 1.8 minimum, as 4 * 0.42 is 1.68.
    return std::max(characters * 0.42, 1.8) * height / 0.75;
}

void apply_ges_rzedna_pair_label(GMLObject& gml_obj, const Entity& label, const Value& attrs) {
    const std::string name = ges_rzedna_presentation_name(attrs);
    const std::vector<std::string> raw_parts = split_at_bar(name);
    // Holds the non-empty lines for measuring the width; raw_parts keeps the empty top, which
    // still counts as a line for the index and the line count.
    std::vector<std::string> lines;
    for (const auto& part : raw_parts) {
        if (!part.empty()) {
            lines.push_back(part);
        }
    }
    const std::string current =
        strip(kal::py::text_or_empty(gml_obj.get_field("label_text").value_or(Value())));
    // An object that already carries the joined text keeps its position too.
    if (raw_parts.size() < 2 || current == name) {
        return;
    }
    // Set before the position is worked out, so the returns below leave the new text with the
    // position the object had.
    gml_obj.set_field("label_text", Value(name));

    const Value& label_attrs = map_or_empty(label.gml_attributes);
    // A label with this offset gives its own point as the position, without the shift to the top
    // line or the justification offset.
    if (label_attrs.contains("_cad_rzedna_anchor_offset_uv") &&
        !label_attrs["_cad_rzedna_anchor_offset_uv"].is_none()) {
        if (const auto own = label_entity_point_ne(label)) {
            set_label_position(gml_obj, *own);
        }
        return;
    }
    const double h = label.text_height;
    if (label.points.empty()) {
        return;
    }
    const auto [x, y] = label.points.front();
    if (h <= 0.0) {
        return;
    }
    const double rotation = label.text_rotation;
    const double r = rotation * M_PI / 180.0;
    const double spacing = h * RZEDNA_LINE_SPACING_FACTOR;
    // Finds which line the drawn label shows: for "101.25|99.15" a label reading "99.15" has index
    // 1. The match is exact, so "99,15" is not found and the value kind decides; without "bottom"
    // there, the label counts as the top line. Two equal heights give index 0.
    const std::string shown = strip(label.text_content);
    double index = 0.0;
    const auto found = std::find(raw_parts.begin(), raw_parts.end(), shown);
    if (found != raw_parts.end()) {
        index = static_cast<double>(found - raw_parts.begin());
    } else if (kal::py::py_eq(label_attrs.get_or("_ges_rzedna_value_kind"), Value("bottom"))) {
        index = 1.0;
    }
    // Moves from the drawn line up to the top line, at right angles to the text. With index 1 and
    // rotation 0 the point rises by one spacing in y; at 90 degrees it moves by one spacing
    // towards smaller x.
    const double top_x = x - index * spacing * std::sin(r);
    const double top_y = y + index * spacing * std::cos(r);
    Value justification = gml_obj.get_field("label_justification").value_or(Value());
    // The object's own justification goes before the one on the drawn label.
    if (justification.is_none() || (justification.is_str() && justification.as_str().empty())) {
        justification = label_attrs.get_or("label_justification");
    }
    double widest = 0.0;
    for (const auto& line : lines) {
        widest = std::max(widest, rzedna_text_width(line, h));
    }
    const auto bridge =
        kal::plugin::Registry::instance().require<FeatureBridgeApi>(FEATURE_BRIDGE_MODULE_NAME);
    // Unlike the width, this step has no estimate to fall back on, so the error reaches the
    // caller.
    if (!bridge->adjust_rzedna_top_center_by_just) {
        throw kal::ImportError(std::string("cannot import name 'GmlFileImporter' from '") +
                               FEATURE_BRIDGE_MODULE_NAME + "'");
    }
    // Called at the origin, so the result is the bare offset for this justification, block size
    // and rotation. An empty top is counted: "|99.15" is passed as two lines.
    const auto [ox, oy] = bridge->adjust_rzedna_top_center_by_just(
        0.0, 0.0, justification, widest, h, static_cast<std::int64_t>(raw_parts.size()), spacing,
        rotation);
    // The offset is subtracted from the top line's point, and y goes first because the stored
    // position starts with the northing.
    set_label_position(gml_obj, {top_y - oy, top_x - ox});
}

} // namespace kal::sketchboard::delta_publisher::detail
