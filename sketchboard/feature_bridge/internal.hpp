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
/// The least label generation: no labels.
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
