#pragma once

// What the benchmarks of the cut over the drawing import's entities share:
// the host stand-ins of the import and of the cut, and the import itself.

#include "bench/feature_bridge_drawing.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/oval_outline/oval_outline.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::bench {

/// Registers the stand-ins of the drawing import and of the cut and loads window_cutter.
inline void register_import_and_cut_standins() {
    register_feature_bridge_standins();
    kal::host::zoning_plan_reader::register_standin();
    kal::host::height_caption_sharing::register_standin();
    kal::host::older_schema_preview::register_standin();
    kal::host::utility_height_merge::register_standin();
    kal::host::landuse_areas::register_standin();
    kal::host::lot_ledger::register_standin();
    kal::host::utility_caption_text::register_standin();
    kal::host::caption_metrics::register_standin();
    kal::host::oval_outline::register_standin();
    kal::host::multipart_marks::register_standin();
    kal::host::sheet_reader::register_standin();
    kal::host::dash_offsets::register_standin();
    kal::host::aerial_line_stations::register_standin();
    kal::sketchboard::window_cutter::load();
}

/// The drawing import's entities of a register file, its console lines muted.
inline kal::sketchboard::feature_bridge::EntityList import_drawing(const char* path) {
    kal::sketchboard::feature_bridge::GmlFileImporter importer;
    const kal::console::ConsoleMute mute;
    return importer.import_gml(path);
}

} // namespace kal::bench
