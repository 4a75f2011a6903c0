/*
 * Gives each test a freshly bound module and small ready-made inputs. Set-up clears the plugin
 * registry, registers the host modules again and then resets the schema writer and this module, so
 * that no binding from an earlier test survives. The base fixture runs this before each test and
 * resets the module again afterwards. The helpers build register entities and point lists in the
 * shape the module reads.
 */
#pragma once

// Shared set-up of the module's tests: every host module the module binds,
// registered afresh, and the module reset, so that each test loads it anew.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace kal::sketchboard::delta_publisher::testing {

namespace dp = kal::sketchboard::delta_publisher;
namespace dpd = kal::sketchboard::delta_publisher::detail;

inline void register_host() {
    auto& registry = kal::plugin::Registry::instance();
    // The reset comes before the registrations, since it would otherwise wipe them out.
    registry.reset_for_tests();
    kal::host::register_features::register_standin();
    kal::host::feature_code_tables::register_standin();
    kal::host::register_field_rules::register_standin();
    kal::host::utility_height_merge::register_standin();
    kal::host::polygon_holes::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::map_ratio::register_standin();
    kal::host::landuse_areas::register_standin();
    kal::host::lot_ledger::register_standin();
    kal::host::multipart_marks::register_standin();
    kal::host::utility_caption_text::register_standin();
    kal::host::caption_metrics::register_standin();
    dp::register_least_feature_bridge();
    // Both modules are reset after the registrations, so that what they bind next comes from the
    // registry as it now stands.
    kal::sketchboard::schema_writer::reset_for_tests();
    dp::reset_for_tests();
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { register_host(); }
    // Resets the module alone; the registry keeps its entries until the next set-up clears them.
    void TearDown() override { dp::reset_for_tests(); }
};

using kal::Value;
using Entity = kal::host::sheet_items::DxfEntity;
using EntityPtr = kal::host::sheet_items::EntityPtr;
using PointList = kal::host::sheet_items::PointList;
using EntityList = std::vector<EntityPtr>;

/// A register entity with its state at import equal to the current one.
inline EntityPtr register_entity(const std::string& code, PointList points,
                                 Value attrs = Value::map(), bool closed = true) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    // The status says "modified" while current and original state are equal, so a test starts from
    // an entity without a real change and makes just the change it is about.
    ent->gml_status = "modified";
    ent->gml_local_id = "lok1";
    ent->gml_version_id = "2024-01-01T10:00:00";
    ent->is_closed = closed;
    // The points are copied here and moved in the next line. The order matters: after the move the
    // parameter no longer holds the outline. The attributes below follow the same pattern.
    ent->points = points;
    ent->gml_original_points = std::move(points);
    ent->gml_attributes = attrs;
    ent->gml_original_attributes = std::move(attrs);
    return ent;
}

// Builds a list of two-item lists, so {{1, 2}, {3, 4}} becomes [[1.0, 2.0], [3.0, 4.0]]; an empty
// argument gives an empty list.
inline Value pts(std::initializer_list<std::pair<double, double>> points) {
    kal::ValueList items;
    for (const auto& [a, b] : points) {
        items.push_back(Value::list({Value(a), Value(b)}));
    }
    return Value::list(std::move(items));
}

} // namespace kal::sketchboard::delta_publisher::testing
