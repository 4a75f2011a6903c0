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
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/detail/source_tagging.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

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
        // A pair that does not convert gives no target, as the function's comment says.
        return std::nullopt;
    } catch (const kal::TypeError&) {
        // As above: no target.
        return std::nullopt;
    }
}

namespace {

/// The heights a label shows, one a line, and the kind of each.
struct RzednaLines {
    std::vector<std::string> values;
    std::vector<std::string> kinds;
};

/// The formatted top, single and bottom heights of the point.
struct RzednaCandidates {
    std::optional<std::string> top;
    std::optional<std::string> single;
    std::optional<std::string> bottom;
};

/// The turn of the label and the measures of its block.
struct RzednaBlock {
    double r_deg = 0.0;
    Point u;
    Point v;
    double spacing = 0.0;
    double block_width = 0.0;
};

/// The links every entity of the label carries to the point and its parents.
struct RzednaLinks {
    Value parents;
    std::string local_id;
};

/// Where the bar stands and where its leader points.
struct RzednaBar {
    Point bar_left;
    Point bar_right;
    bool on_parent = false;
    Value position;
    std::optional<Point> target;
};

// Formats the top, single and bottom heights of the point.
RzednaCandidates candidate_heights(const GMLObject& obj) {
    Value bottom_height = field_or(obj, "rzedna_dolu");
    if (bottom_height.is_none()) {
        bottom_height = field_or(obj, "rzedna_dna");
    }
    RzednaCandidates candidates;
    candidates.top = format_rzedna_label_value(field_or(obj, "rzedna_gory"));
    candidates.single = format_rzedna_label_value(field_or(obj, "rzedna"));
    candidates.bottom = format_rzedna_label_value(bottom_height);
    return candidates;
}

// Chooses the lines of the label: the distinct heights in order, else the
// lines of the source label with the kinds they show.
RzednaLines label_lines(const GMLObject& obj, const RzednaCandidates& heights) {
    const std::optional<std::string>& top = heights.top;
    const std::optional<std::string>& bottom = heights.bottom;
    const std::pair<const char*, const std::optional<std::string>*> candidates[] = {
        {"top", &heights.top}, {"single", &heights.single}, {"bottom", &heights.bottom}};
    RzednaLines result;
    std::vector<std::string>& values = result.values;
    std::vector<std::string>& kinds = result.kinds;
    for (const auto& [kind, text] : candidates) {
        if (*text && !(*text)->empty() &&
            std::find(values.begin(), values.end(), **text) == values.end()) {
            values.push_back(**text);
            kinds.emplace_back(kind);
        }
    }

    const std::string label_text = kal::py::text_or_empty(field_or(obj, "label_text", ""));
    if (kal::py::truthy(field_or(obj, "source_pg_has_etykieta", Value(false))) &&
        !label_text.empty()) {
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
            if (lines.size() == 1 && top && !top->empty() && bottom && !bottom->empty() &&
                *top != *bottom && (kinds.front() == "top" || kinds.front() == "bottom")) {
                values = {*top, *bottom};
                kinds = {"top", "bottom"};
            } else {
                values = lines;
            }
        }
    }
    return result;
}

// Measures the block: its turn, line spacing and widest line, estimated when
// the text cannot be measured.
RzednaBlock measure_block(GmlFileImporter& importer, const GMLObject& obj,
                          const std::vector<std::string>& values, double rotation,
                          double text_height) {
    RzednaBlock block;
    block.r_deg = rotation;
    const double r = block.r_deg * std::numbers::pi / 180.0;
    block.u = Point{std::cos(r), std::sin(r)};
    block.v = Point{-std::sin(r), std::cos(r)};
    block.spacing = text_height + importer._scale_label_500(0.3);
    std::vector<double> widths;
    try {
        widths = measured_widths(values, text_height);
    } catch (const kal::ImportError&) {
        // No measured widths: the estimate below stands in, with a TEXT_LAYOUT_FALLBACK warning.
        widths.clear();
    } catch (const kal::OsError&) {
        // As above: the estimate, with the warning.
        widths.clear();
    } catch (const kal::ValueError&) {
        // As above: the estimate, with the warning.
        widths.clear();
    }
    if (widths.size() != values.size()) {
        importer._presentation_warning(obj, "TEXT_LAYOUT_FALLBACK");
        widths.clear();
        for (const std::string& line : values) {
            widths.push_back(importer._scale_label_500(estimate_rzedna_text_width(line)));
        }
    }
    for (const double width : widths) {
        block.block_width = std::max(block.block_width, width);
    }
    return block;
}

// Writes the links to the point and its parents on an entity of the label.
void write_rzedna_links(DxfEntity& entity, const RzednaLinks& links) {
    if (kal::py::truthy(links.parents) && links.parents.is_sequence()) {
        fresh_attributes(entity).set("linked_parent_local_ids",
                                     Value::list(links.parents.elements()));
    }
    if (!links.local_id.empty()) {
        fresh_attributes(entity).set("linked_rzedna_local_ids",
                                     Value::list({Value(links.local_id)}));
    }
}

// One text entity a line, downwards from the block's top-centre.
ServiceEntityList build_value_lines(const GMLObject& obj, const RzednaLines& lines,
                                    const RzednaBlock& block, const RzednaLinks& links,
                                    const Point& top_centre, const std::string& layer,
                                    int label_color, double text_height,
                                    const std::string& gml_code) {
    const auto [xt, yt] = top_centre;
    const std::optional<std::int64_t> explicit_justification = explicit_label_justification(obj);
    ServiceEntityList texts;
    for (std::size_t i = 0; i < lines.values.size(); ++i) {
        if (lines.values[i].empty()) {
            continue;
        }
        const double down = static_cast<double>(i) * block.spacing;
        auto line = std::make_shared<DxfEntity>();
        line->entity_type = "TEXT";
        line->layer = layer;
        line->color = label_color;
        line->points = {{xt - down * block.v.first, yt - down * block.v.second}};
        line->text_content = lines.values[i];
        line->text_height = text_height;
        line->text_rotation = block.r_deg;
        line->text_valign = "middle";
        if (!gml_code.empty()) {
            line->gml_code = gml_code;
        }
        Value& attrs = fresh_attributes(*line);
        attrs.set("_cad_justification_applied", Value(true));
        if (explicit_justification) {
            attrs.set("label_justification", Value(*explicit_justification));
        }
        write_rzedna_links(*line, links);
        if (!links.local_id.empty()) {
            fresh_attributes(*line).set("label_parent_local_id", Value(links.local_id));
            fresh_attributes(*line).set("_ges_rzedna_value_kind", Value(lines.kinds[i]));
        }
        texts.push_back(line);
    }
    return texts;
}

// Places the bar under the first line and finds where its leader points.
RzednaBar place_bar(GmlFileImporter& importer, const GMLObject& obj, const RzednaBlock& block,
                    const Point& top_centre, double text_height) {
    const auto [xt, yt] = top_centre;
    const Point& u = block.u;
    const Point& v = block.v;
    RzednaBar bar;
    const double drop = text_height * 0.5 + importer._scale_label_500(0.15);
    const Point centre{xt - drop * v.first, yt - drop * v.second};
    const double half = importer._scale_label_500(1.5);
    bar.bar_left = Point{centre.first - half * u.first, centre.second - half * u.second};
    bar.bar_right = Point{centre.first + half * u.first, centre.second + half * u.second};

    const Value& attrs = attribute_map(obj);
    bar.on_parent = kal::py::truthy(attrs.get_or("rzedna_label_on_parent"));
    bar.position = field_else_attribute(obj, "label_position");
    if (bar.position.is_none() && bar.on_parent) {
        bar.position = attrs.get_or("rzedna_label_position_on_parent");
    }
    Value reference = field_else_attribute(obj, "label_reference_position");
    if (reference.is_none() && bar.position.is_none() && !bar.on_parent) {
        reference = field_else_attribute(obj, "linked_parent_center");
        if (reference.is_none() && !obj.coordinates.empty()) {
            reference = Value::tuple(
                {Value(obj.coordinates.front().first), Value(obj.coordinates.front().second)});
        }
    }
    bar.target = drawing_target(reference);
    return bar;
}

// Adds the bar and its leader after the lines, a lone bottom height moved
// below the bar, when the label has somewhere to point.
ServiceEntityList add_bar_and_leader(const ServiceEntityList& texts, const RzednaLines& lines,
                                     const RzednaBlock& block, const RzednaBar& bar,
                                     const RzednaLinks& links, const std::string& layer,
                                     int label_color, const std::string& gml_code) {
    const bool draw =
        !bar.position.is_none() ? bar.target.has_value() : !(bar.on_parent && !bar.target);
    ServiceEntityList result = texts;
    if (draw) {
        if (lines.kinds.size() == 1 && lines.kinds.front() == "bottom") {
            for (const EntityPtr& line : texts) {
                for (auto& point : line->points) {
                    point.first -= block.spacing * block.v.first;
                    point.second -= block.spacing * block.v.second;
                }
                line->invalidate_bbox();
            }
        }
        for (const EntityPtr& leader : build_reference_leader(
                 bar.bar_left, bar.bar_right, bar.target, layer, label_color, gml_code)) {
            if (!texts.empty()) {
                leader->decoration_of = texts.front();
            }
            write_rzedna_links(*leader, links);
            result.push_back(leader);
        }
    }
    return result;
}

// Stores each line's offset from the label point in text heights along the turn.
void store_anchor_offsets(const ServiceEntityList& texts, const RzednaBlock& block, double x,
                          double y, double text_height) {
    const Point& u = block.u;
    if (text_height > 0.0) {
        for (const EntityPtr& line : texts) {
            const double dx = line->points.front().first - x;
            const double dy = line->points.front().second - y;
            const double ou = (dx * u.first + dy * u.second) / text_height;
            const double ov = (-dx * u.second + dy * u.first) / text_height;
            fresh_attributes(*line).set("_cad_rzedna_anchor_offset_uv",
                                        Value::tuple({Value(ou), Value(ov)}));
        }
    }
}

} // namespace

ServiceEntityList generate_ges_rzedna_labels(GmlFileImporter& importer, const GMLObject& obj,
                                             const std::string& layer, int label_color,
                                             double text_height, const std::string& gml_code) {
    const LabelPlacement placement = resolve_label_position_rotation(importer, obj);
    if (!placement.point) {
        return {};
    }
    const auto [x, y] = *placement.point;
    const RzednaLines lines = label_lines(obj, candidate_heights(obj));
    if (lines.values.empty()) {
        return {};
    }
    const RzednaBlock block =
        measure_block(importer, obj, lines.values, placement.rotation, text_height);
    Value justification = field_or(obj, "label_justification");
    if (justification.is_none()) {
        justification = attribute_map(obj).get_or("label_justification");
    }
    const Point top_centre = adjust_rzedna_top_center_by_just(
        x, y, justification, block.block_width, text_height,
        static_cast<std::int64_t>(lines.values.size()), block.spacing, block.r_deg);
    RzednaLinks links;
    links.parents = field_or(obj, "linked_parent_local_ids", Value::list());
    links.local_id = kal::text::py_strip(kal::py::text_or_empty(field_or(obj, "lokalny_id", "")));
    const ServiceEntityList texts = build_value_lines(obj, lines, block, links, top_centre, layer,
                                                      label_color, text_height, gml_code);
    const RzednaBar bar = place_bar(importer, obj, block, top_centre, text_height);
    ServiceEntityList result =
        add_bar_and_leader(texts, lines, block, bar, links, layer, label_color, gml_code);
    store_anchor_offsets(texts, block, x, y, text_height);
    return result;
}

} // namespace kal::sketchboard::feature_bridge::detail
