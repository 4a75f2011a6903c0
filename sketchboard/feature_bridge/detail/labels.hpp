#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the labels of register objects and the elevation labels: texts,
// placement, measures and entities (label_*.cpp, elevation_*.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

using kal::host::register_features::GMLObject;
using RegisterPoint = std::pair<std::optional<double>, std::optional<double>>;

// Label texts.
/// `generate_label_text`: the label text of the object, or None.
kal::Value generate_label_text(GmlFileImporter& importer, const GMLObject& obj);

// Placement.
struct LabelPlacement {
    std::optional<std::pair<double, double>> point;
    double rotation = 0.0;
    bool centred = false;
};
/// `usable_label_point`
bool usable_label_point(const std::optional<kal::Value>& point);
/// `resolve_label_position_rotation`
LabelPlacement resolve_label_position_rotation(GmlFileImporter& importer, const GMLObject& obj);
/// `coerce_label_justification`
std::optional<std::int64_t> coerce_label_justification(const std::optional<kal::Value>& value);
/// `_get_explicit_label_justification`
std::optional<std::int64_t> explicit_label_justification(const GMLObject& obj);

// Elevation measures.
/// `format_rzedna_label_value`: two decimals, or nothing.
std::optional<std::string> format_rzedna_label_value(const std::optional<kal::Value>& value);
/// `estimate_rzedna_text_width` (at 1:500).
double estimate_rzedna_text_width(const std::optional<std::string>& text);
/// `adjust_rzedna_top_center_by_just`
std::pair<double, double>
adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const kal::Value& just,
                                 double max_width, double text_height, std::int64_t line_count,
                                 double center_spacing, double rotation_deg);
/// `build_reference_leader`
ServiceEntityList build_reference_leader(const std::pair<double, double>& bar_left,
                                         const std::pair<double, double>& bar_right,
                                         const std::optional<std::pair<double, double>>& target,
                                         const std::string& layer, int color,
                                         const std::string& gml_code);

// Entities.
/// `generate_ges_rzedna_labels`
ServiceEntityList generate_ges_rzedna_labels(GmlFileImporter& importer, const GMLObject& obj,
                                             const std::string& layer, int label_color,
                                             double text_height, const std::string& gml_code);
/// `_generate_labels`
ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj,
                                  const kal::Value& gesut_colors);
/// As above, with the colour table of the palette already made.
ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj,
                                  const ColorTable& gesut_colors);

/// The optional field read with its default: the field when the object has
/// it (None included), else `fallback`.
kal::Value field_or(const GMLObject& obj, std::string_view name, kal::Value fallback = {});
/// A real from a number or a decimal text; ValueError for a text that is no
/// number, TypeError for another kind.
double real_reading(const kal::Value& value);

/// Registers this deliverable's converter for the differential export's
/// expected-label check (replacing a least one).
void register_delta_publisher_bridge();

} // namespace kal::sketchboard::feature_bridge::detail
