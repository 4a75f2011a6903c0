#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the import driver's own services, bound at an importer's first use,
// and the ownership and text-profile tagging of one import (import_driver.cpp,
// source_tagging.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE)
#error "for kal_feature_bridge and its tests only (docs/layout.md)"
#endif

#include <map>
#include <memory>
#include <string>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/feature_bridge/import_services.hpp"

namespace kal::sketchboard::feature_bridge::detail {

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
