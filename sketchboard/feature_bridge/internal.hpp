#pragma once

// What the module's load binds, shared by the module's sources.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/feature_bridge/import_services.hpp"

namespace kal::sketchboard::feature_bridge::detail {

struct Bindings {
    bool has_shapely = false;
    int DEFAULT_DRAWING_SCALE = 0;
    std::function<int(long long)> normalize_drawing_scale;
    std::function<double(double, int)> scale_length_from_500;
    std::function<double(double, int)> scale_label_length_from_500;
    std::function<double(int)> symbol_scale_factor;
    // The modules the import driver calls on, as bound at load.
    std::shared_ptr<kal::host::intake_stamps::Api> intake_stamps;
    std::shared_ptr<kal::host::coordinate_rounding::Api> coordinate_rounding;
};

/// The bindings of the loaded module (loading it first).
const Bindings& bindings();

// The import driver: the deliverable's own services, bound at an importer's
// first use, and the ownership and text-profile tagging of one import.

/// The least conversion: one entity per object as the fixture builder of
/// the differential export makes it, no address or vertex pass.
std::shared_ptr<FeatureConversion> make_feature_conversion();
/// The label generation of register objects.
std::shared_ptr<LabelGeneration> make_label_generation();
/// The least planning import: refuses every planning file.
std::shared_ptr<PlanningImport> make_planning_import();

/// Source ownership and shared-text tagging of one import.
class SourceTagging {
public:
    /// Builds the source key map of the store (empty without one).  Throws
    /// kal::KeyError for a record that lacks a key the map needs.
    explicit SourceTagging(std::shared_ptr<const ImportSourceStore> store);

    /// gml:id -> record key.
    const std::map<std::string, std::string>& source_keys() const { return m_source_keys; }

    /// `tag_owners`: the owner keys (and group identity) of the object on the
    /// entity and its children.
    void tag_owners(kal::host::sheet_items::DxfEntity& entity,
                    const kal::host::register_features::GMLObject& obj) const;
    /// `tag_shared_text`: the text profile on TEXT and MTEXT entities and children.
    static void tag_shared_text(kal::host::sheet_items::DxfEntity& entity);

private:
    std::shared_ptr<const ImportSourceStore> m_store;
    std::map<std::string, std::string> m_source_keys;
};

/// Gives the entity a fresh attribute map: its own map (copied on its first
/// write, so no other holder sees the change), or an empty map when it has none.
kal::Value& fresh_attributes(kal::host::sheet_items::DxfEntity& entity);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Labels of register objects and elevation labels --------------------

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kal::sketchboard::feature_bridge::detail {

using kal::host::register_features::GMLObject;
using RegisterPoint = std::pair<std::optional<double>, std::optional<double>>;

// What the labels read of the feature codes, layers, styles and conversion.
/// `_get_layer_name`: the object's base layer.
std::string label_base_layer(GmlFileImporter& importer, const GMLObject& obj);
/// `_get_label_color`: the label colour index of the object.
int label_color(GmlFileImporter& importer, const GMLObject& obj, const kal::Value& gesut_colors);
/// `_get_text_height`: the label text height in drawing units.
double label_text_height(GmlFileImporter& importer, const GMLObject& obj);
/// `_get_gesut_rodzaj_code`: the network letter from the words of a class name ("i" for none).
std::string gesut_rodzaj_code(const std::string& class_name);
/// `_get_gesut_network_code`: the object's network letter or "".
std::string gesut_network_code(const GMLObject& obj);
/// `_get_gesut_device_code`: the device code of a utility device or "".
std::string gesut_device_code(const GMLObject& obj);
/// `_get_object_center`: (northing, easting), both absent without coordinates.
RegisterPoint object_center(const GMLObject& obj);
/// `_get_curve_midpoint_and_angle`: the point at half length (register axes)
/// and the direction there in drawing degrees folded into -90..90.
std::pair<std::pair<double, double>, double>
curve_midpoint_and_angle(const kal::host::register_features::CoordinateList& coordinates);
/// `_get_longest_edge_angle`: the longest edge's direction folded into -90..90.
double longest_edge_angle(const kal::host::register_features::CoordinateList& coordinates);

// Label texts.
/// `_generate_label_text`: the label text of the object, or None.
kal::Value generate_label_text(GmlFileImporter& importer, const GMLObject& obj);

// Placement.
struct LabelPlacement {
    std::optional<std::pair<double, double>> point;
    double rotation = 0.0;
    bool centred = false;
};
/// `_usable_label_point`
bool usable_label_point(const std::optional<kal::Value>& point);
/// `_resolve_label_position_rotation`
LabelPlacement resolve_label_position_rotation(GmlFileImporter& importer, const GMLObject& obj);
/// `_coerce_label_justification`
std::optional<std::int64_t> coerce_label_justification(const std::optional<kal::Value>& value);
/// `_get_explicit_label_justification`
std::optional<std::int64_t> explicit_label_justification(const GMLObject& obj);

// Elevation measures.
/// `_format_rzedna_label_value`: two decimals, or nothing.
std::optional<std::string> format_rzedna_label_value(const std::optional<kal::Value>& value);
/// `_estimate_rzedna_text_width` (at 1:500).
double estimate_rzedna_text_width(const std::optional<std::string>& text);
/// `_adjust_rzedna_top_center_by_just`
std::pair<double, double> adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const kal::Value& just,
                                                           double max_width, double text_height,
                                                           std::int64_t line_count, double center_spacing,
                                                           double rotation_deg);
/// `_build_reference_leader`
ServiceEntityList build_reference_leader(const std::pair<double, double>& bar_left, const std::pair<double, double>& bar_right,
                                  const std::optional<std::pair<double, double>>& target, const std::string& layer,
                                  int color, const std::string& gml_code);

// Entities.
/// `_generate_ges_rzedna_labels`
ServiceEntityList generate_ges_rzedna_labels(GmlFileImporter& importer, const GMLObject& obj, const std::string& layer,
                                      int label_color, double text_height, const std::string& gml_code);
/// `_generate_labels`
ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj, const kal::Value& gesut_colors);

/// The optional field read with its default: the field when the object has
/// it (None included), else `fallback`.
kal::Value field_or(const GMLObject& obj, std::string_view name, kal::Value fallback = {});
/// The object's attribute map, or an empty map when it is empty or no map.
const kal::Value& attribute_map(const GMLObject& obj);
/// A real from a number or a decimal text; ValueError for a text that is no
/// number, TypeError for another kind.
double real_reading(const kal::Value& value);

/// Registers this deliverable's converter for the differential export's
/// expected-label check (replacing a least one).
void register_delta_publisher_bridge();

} // namespace kal::sketchboard::feature_bridge::detail
