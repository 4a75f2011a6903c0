#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the labels of register objects and the elevation labels: texts,
// placement, measures and entities (label_*.cpp, elevation_*.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests and bench/ only (docs/layout.md)"
#endif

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
/// Whether the value is a sequence whose first two items are finite numbers.
bool usable_label_point(const std::optional<kal::Value>& point);
/// Where the object's label stands and how it turns: the source position
/// when usable, else a place by the object's kind (a pipe's middle, an
/// elevation point's place on its parent, the centre); no point when none
/// is found.
LabelPlacement resolve_label_position_rotation(GmlFileImporter& importer, const GMLObject& obj);
/// The justification as a whole number; nothing for none, an empty text or a
/// value that is no whole number.
std::optional<std::int64_t> coerce_label_justification(const std::optional<kal::Value>& value);
/// The justification of the object's "label_justification" attribute, else
/// of its field when it has a label position; nothing otherwise.
std::optional<std::int64_t> explicit_label_justification(const GMLObject& obj);

// Elevation measures.
/// `format_rzedna_label_value`: two decimals, or nothing.
std::optional<std::string> format_rzedna_label_value(const std::optional<kal::Value>& value);
/// `estimate_rzedna_text_width` (at 1:500).
double estimate_rzedna_text_width(const std::optional<std::string>& text);
/// (x, y) of the centre of the top line of a label of `line_count` lines
/// anchored at (x_anchor, y_anchor) with the justification `just` (1 to 9);
/// the anchor unchanged when `just` is no whole number in 1..9.
std::pair<double, double>
adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const kal::Value& just,
                                 double max_width, double text_height, std::int64_t line_count,
                                 double center_spacing, double rotation_deg);
/// The leader under an elevation label: the bar alone without a target,
/// else from the bar's far end through its nearer end to the target (the
/// target left out when it is within 0.01 of that end).
ServiceEntityList build_reference_leader(const std::pair<double, double>& bar_left,
                                         const std::pair<double, double>& bar_right,
                                         const std::optional<std::pair<double, double>>& target,
                                         const std::string& layer, int color,
                                         const std::string& gml_code);

// Entities.
/// The value lines, bar and leader of an elevation point's label; none
/// without a placement or a value.
ServiceEntityList generate_ges_rzedna_labels(GmlFileImporter& importer, const GMLObject& obj,
                                             const std::string& layer, int label_color,
                                             double text_height, const std::string& gml_code);
/// The label entities of a register object in its layer "_OPIS", or none
/// (a scale that does not read warns "PG_SCALE_INVALID").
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
