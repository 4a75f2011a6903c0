#pragma once

// The host stand-ins that the delta_publisher benchmarks run against,
// registered in one place before the module is loaded.

#include "host/caption_metrics/caption_metrics.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/height_links/height_links.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"

namespace kal::bench {

inline void register_delta_publisher_standins() {
    host::register_features::register_standin();
    host::coordinate_rounding::register_standin();
    host::graphic_annotations::register_standin();
    host::feature_code_tables::register_standin();
    host::register_field_rules::register_standin();
    host::utility_height_merge::register_standin();
    host::polygon_holes::register_standin();
    host::map_ratio::register_standin();
    host::landuse_areas::register_standin();
    host::lot_ledger::register_standin();
    host::multipart_marks::register_standin();
    host::utility_caption_text::register_standin();
    host::caption_metrics::register_standin();
    host::height_links::register_standin();
}

/// The stand-ins registered and delta_publisher loaded; with
/// `least_feature_bridge`, over the least feature bridge.
inline void load_delta_publisher(bool least_feature_bridge = false) {
    register_delta_publisher_standins();
    // The label benchmark passes true; the effects and parcel benchmarks keep the default and run
    // without this bridge.
    if (least_feature_bridge) {
        sketchboard::delta_publisher::register_least_feature_bridge();
    }
    sketchboard::delta_publisher::load();
}

} // namespace kal::bench
