// The stacked label of a utility elevation point: which heights show and in
// which order, the source presentation's lines, the block justified and
// turned at the label point, the bar with its leader, and the links and
// layout facts every entity carries for the steps after the import.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

using kal::Value;
using Point = std::pair<double, double>;
namespace cm = kal::host::caption_metrics;

/// The ink widths of the lines at the text height; ImportError, OsError or
/// ValueError when the text-metrics module cannot measure them.
std::vector<double> measured_widths(const std::vector<std::string>& lines, double text_height) {
    const auto api = kal::plugin::Registry::instance().require<cm::Api>(cm::MODULE_NAME);
    kal::plugin::require_function(api->shape_text, "shape_text", cm::MODULE_NAME);
    std::vector<double> widths;
    for (const std::string& line : lines) {
        if (line.empty()) {
            widths.push_back(0.0);
            continue;
        }
        const Value shaped = api->shape_text(line);
        const Value* bounds = shaped.is_map() ? shaped.find("inkBounds") : nullptr;
        if (bounds == nullptr || !bounds->is_sequence() || bounds->size() < 4) {
            throw kal::ValueError("Brak obrysu tekstu w wyniku pomiaru");
        }
        widths.push_back((real_reading(bounds->at(2)) - real_reading(bounds->at(0))) * text_height);
    }
    return widths;
}

/// The field, else the attribute of that name; None when both are absent.
Value field_else_attribute(const GMLObject& obj, const char* name) {
    Value value = field_or(obj, name);
    return value.is_none() ? attribute_map(obj).get_or(name) : value;
}

/// The source label's lines: "|" and every line break end a line.
std::vector<std::string> source_lines(const std::string& text) {
    return kal::text::py_splitlines(kal::text::replace_all(text, "|", "\n"));
}

} // namespace

/// A register pair (northing, easting) as a drawing point, when both convert.
std::optional<PointXY> drawing_target(const kal::Value& reference) {
    if (!reference.is_sequence() || reference.size() < 2) {
        return std::nullopt;
    }
    try {
        return PointXY{real_reading(reference.at(1)), real_reading(reference.at(0))};
    } catch (const kal::ValueError&) {
        return std::nullopt;
    } catch (const kal::TypeError&) {
        return std::nullopt;
    }
}

ServiceEntityList generate_ges_rzedna_labels(GmlFileImporter& importer, const GMLObject& obj,
                                             const std::string& layer, int label_color, double text_height,
                                             const std::string& gml_code) {
    // 1. The label point.
    const LabelPlacement placement = resolve_label_position_rotation(importer, obj);
    if (!placement.point) {
        return {};
    }
    const auto [x, y] = *placement.point;

    // 2. The candidate values.
    Value bottom_height = field_or(obj, "rzedna_dolu");
    if (bottom_height.is_none()) {
        bottom_height = field_or(obj, "rzedna_dna");
    }
    const std::optional<std::string> top = format_rzedna_label_value(field_or(obj, "rzedna_gory"));
    const std::optional<std::string> single = format_rzedna_label_value(field_or(obj, "rzedna"));
    const std::optional<std::string> bottom = format_rzedna_label_value(bottom_height);
    const std::pair<const char*, const std::optional<std::string>*> candidates[] = {
        {"top", &top}, {"single", &single}, {"bottom", &bottom}};
    std::vector<std::string> values;
    std::vector<std::string> kinds;
    for (const auto& [kind, text] : candidates) {
        if (*text && !(*text)->empty() && std::find(values.begin(), values.end(), **text) == values.end()) {
            values.push_back(**text);
            kinds.emplace_back(kind);
        }
    }

    // 3. The source label.
    const std::string label_text = kal::py::text_or_empty(field_or(obj, "label_text", ""));
    if (kal::py::truthy(field_or(obj, "source_pg_has_etykieta", Value(false))) && !label_text.empty()) {
        const std::vector<std::string> lines = source_lines(label_text);
        if (!lines.empty()) {
            if (lines.size() != kinds.size()) {
                kinds = lines.size() == 2 ? std::vector<std::string>{"top", "bottom"}
                                          : std::vector<std::string>(lines.size(), "source");
            }
            if (lines.size() == 1) {
                const std::string stripped = kal::text::py_strip(lines.front());
                std::vector<std::string> matching;
                for (const auto& [kind, text] : candidates) {
                    if (*text && !(*text)->empty() && **text == stripped) {
                        matching.emplace_back(kind);
                    }
                }
                if (matching.size() == 1) {
                    kinds = matching;
                }
            }
            if (lines.size() == 1 && top && !top->empty() && bottom && !bottom->empty() && *top != *bottom &&
                (kinds.front() == "top" || kinds.front() == "bottom")) {
                values = {*top, *bottom};
                kinds = {"top", "bottom"};
            } else {
                values = lines;
            }
        }
    }
    // 4. No values.
    if (values.empty()) {
        return {};
    }

    // 5. Measures.
    const double r_deg = placement.rotation;
    const double r = r_deg * std::numbers::pi / 180.0;
    const Point u{std::cos(r), std::sin(r)};
    const Point v{-std::sin(r), std::cos(r)};
    const double spacing = text_height + importer._scale_label_500(0.3);
    std::vector<double> widths;
    try {
        widths = measured_widths(values, text_height);
    } catch (const kal::ImportError&) {
        widths.clear();
    } catch (const kal::OsError&) {
        widths.clear();
    } catch (const kal::ValueError&) {
        widths.clear();
    }
    if (widths.size() != values.size()) {
        importer._presentation_warning(obj, "TEXT_LAYOUT_FALLBACK");
        widths.clear();
        for (const std::string& line : values) {
            widths.push_back(importer._scale_label_500(estimate_rzedna_text_width(line)));
        }
    }
    double block_width = 0.0;
    for (const double width : widths) {
        block_width = std::max(block_width, width);
    }

    // 6. The block's top-centre.
    Value justification = field_or(obj, "label_justification");
    if (justification.is_none()) {
        justification = attribute_map(obj).get_or("label_justification");
    }
    const auto [xt, yt] = adjust_rzedna_top_center_by_just(x, y, justification, block_width, text_height,
                                                           static_cast<std::int64_t>(values.size()), spacing, r_deg);

    // 7. The value lines.
    const std::optional<std::int64_t> explicit_justification = explicit_label_justification(obj);
    const Value parents = field_or(obj, "linked_parent_local_ids", Value::list());
    const std::string local_id = kal::text::py_strip(kal::py::text_or_empty(field_or(obj, "lokalny_id", "")));
    const auto write_links = [&](DxfEntity& entity) {
        if (kal::py::truthy(parents) && parents.is_sequence()) {
            fresh_attributes(entity).set("linked_parent_local_ids", Value::list(parents.elements()));
        }
        if (!local_id.empty()) {
            fresh_attributes(entity).set("linked_rzedna_local_ids", Value::list({Value(local_id)}));
        }
    };
    ServiceEntityList texts;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty()) {
            continue;
        }
        const double down = static_cast<double>(i) * spacing;
        auto line = std::make_shared<DxfEntity>();
        line->entity_type = "TEXT";
        line->layer = layer;
        line->color = label_color;
        line->points = {{xt - down * v.first, yt - down * v.second}};
        line->text_content = values[i];
        line->text_height = text_height;
        line->text_rotation = r_deg;
        line->text_valign = "middle";
        if (!gml_code.empty()) {
            line->gml_code = gml_code;
        }
        Value& attrs = fresh_attributes(*line);
        attrs.set("_cad_justification_applied", Value(true));
        if (explicit_justification) {
            attrs.set("label_justification", Value(*explicit_justification));
        }
        write_links(*line);
        if (!local_id.empty()) {
            fresh_attributes(*line).set("label_parent_local_id", Value(local_id));
            fresh_attributes(*line).set("_ges_rzedna_value_kind", Value(kinds[i]));
        }
        texts.push_back(line);
    }

    // 8. The bar.
    const double drop = text_height * 0.5 + importer._scale_label_500(0.15);
    const Point centre{xt - drop * v.first, yt - drop * v.second};
    const double half = importer._scale_label_500(1.5);
    const Point bar_left{centre.first - half * u.first, centre.second - half * u.second};
    const Point bar_right{centre.first + half * u.first, centre.second + half * u.second};

    // 9. The reference target.
    const Value& attrs = attribute_map(obj);
    const bool on_parent = kal::py::truthy(attrs.get_or("rzedna_label_on_parent"));
    Value position = field_else_attribute(obj, "label_position");
    if (position.is_none() && on_parent) {
        position = attrs.get_or("rzedna_label_position_on_parent");
    }
    Value reference = field_else_attribute(obj, "label_reference_position");
    if (reference.is_none() && position.is_none() && !on_parent) {
        reference = field_else_attribute(obj, "linked_parent_center");
        if (reference.is_none() && !obj.coordinates.empty()) {
            reference = Value::tuple({Value(obj.coordinates.front().first), Value(obj.coordinates.front().second)});
        }
    }
    const std::optional<Point> target = drawing_target(reference);

    // 10. The bar and leader.
    const bool draw = !position.is_none() ? target.has_value() : !(on_parent && !target);
    ServiceEntityList result = texts;
    if (draw) {
        if (kinds.size() == 1 && kinds.front() == "bottom") {
            for (const EntityPtr& line : texts) {
                for (auto& point : line->points) {
                    point.first -= spacing * v.first;
                    point.second -= spacing * v.second;
                }
                line->invalidate_bbox();
            }
        }
        for (const EntityPtr& leader : build_reference_leader(bar_left, bar_right, target, layer, label_color, gml_code)) {
            if (!texts.empty()) {
                leader->decoration_of = texts.front();
            }
            write_links(*leader);
            result.push_back(leader);
        }
    }

    // 11. The stored anchor offsets.
    if (text_height > 0.0) {
        for (const EntityPtr& line : texts) {
            const double dx = line->points.front().first - x;
            const double dy = line->points.front().second - y;
            const double ou = (dx * u.first + dy * u.second) / text_height;
            const double ov = (-dx * u.second + dy * u.first) / text_height;
            fresh_attributes(*line).set("_cad_rzedna_anchor_offset_uv", Value::tuple({Value(ou), Value(ov)}));
        }
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge::detail
