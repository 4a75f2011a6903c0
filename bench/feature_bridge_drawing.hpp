#pragma once

// What the drawing-import benchmarks share: the host stand-ins the import
// binds, and drawing_loader's read of a register file (timed) followed by the
// conversion of its current objects into entities with the register
// palettes and the address and parcel-vertex passes (timed apart).

#include <chrono>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/control_point_glyphs/control_point_glyphs.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/level_specs/level_specs.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/stock_glyphs/stock_glyphs.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "host/utility_glyphs/utility_glyphs.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::bench {

inline void register_feature_bridge_standins() {
    namespace h = kal::host;
    h::sheet_items::register_standin();
    h::register_features::register_standin();
    h::intake_stamps::register_standin();
    h::topo_symbology::register_standin();
    h::map_ratio::register_standin();
    h::polygon_holes::register_standin();
    h::fill_void_cleanup::register_standin();
    h::coordinate_rounding::register_standin();
    h::arc_vertices::register_standin();
    h::graphic_annotations::register_standin();
    h::register_field_rules::register_standin();
    h::register_palettes::register_standin();
    h::level_specs::register_standin();
    h::symbol_catalog::register_standin();
    h::control_point_glyphs::register_standin();
    h::utility_glyphs::register_standin();
    h::feature_code_tables::register_standin();
    h::aerial_line_stations::register_standin();
    h::aerial_line_arrangement::register_standin();
    h::stock_glyphs::register_standin();
}

// Result of one run: the objects that were converted, the entities made from them and the two
// times in seconds. The lists are returned too, so callers can print their sizes.
struct ConvertedDrawing {
    std::vector<kal::sketchboard::feature_bridge::GMLObjectPtr> current;
    kal::sketchboard::feature_bridge::EntityList entities;
    double read_s = 0.0;
    double convert_s = 0.0;
};

inline ConvertedDrawing
convert_register_file(const char* path,
                      kal::sketchboard::feature_bridge::GmlFileImporter& importer) {
    namespace fb = kal::sketchboard::feature_bridge;
    namespace h = kal::host;
    using clock = std::chrono::steady_clock;
    ConvertedDrawing drawing;
    // Started before the reader is constructed, so its construction counts as reading.
    const auto t0 = clock::now();
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    std::vector<fb::GMLObjectPtr> objects;
    {
        const kal::console::ConsoleMute mute;
        objects = reader.import_file(path);
    }
    // Taken before the objects are selected; that selection, the palette lookup and the colour
    // table all count as conversion.
    const auto t1 = clock::now();
    // When the reader supplies this list, it replaces the returned one entirely; the two are not
    // merged.
    if (reader.presentation_objects) {
        objects = *reader.presentation_objects;
    }
    for (const auto& obj : objects) {
        if (!obj->koniec_obiekt.empty() || obj->koniec_wersja_obiekt.empty()) {
            drawing.current.push_back(obj);
        }
    }
    // Both members get the same list before the first _convert_object call, since import_gml is
    // not there to fill them.
    importer._gml_objects = drawing.current;
    importer._edge_all_gml_objects = drawing.current;
    const auto palettes =
        kal::plugin::require_module<h::register_palettes::Api>(h::register_palettes::MODULE_NAME);
    // Built once ahead of the loop and shared by all objects.
    const fb::ColorTable colours = fb::detail::colour_table(palettes->GESUT_COLORS);
    for (const auto& obj : drawing.current) {
        // Must name the object being converted, so it is set anew before each _convert_object
        // call.
        importer._edge_context_object = obj;
        for (const auto& entity : importer._convert_object(*obj, colours, {}, {}, {})) {
            drawing.entities.push_back(entity);
        }
    }
    // Cleared so that the last object does not linger as context during the passes below.
    importer._edge_context_object.reset();
    // These two passes take the full object and entity lists, so they have to wait until the loop
    // has appended everything.
    importer._resolve_address_refs(drawing.current, drawing.entities);
    importer._match_egde_vertices_to_egpg(drawing.current, drawing.entities);
    const auto t2 = clock::now();
    // With t0 at 0 s, t1 at 2.0 s and t2 at 4.6 s, read_s is 2.0 and convert_s 2.6, a ratio of
    // 1.3.
    drawing.read_s = std::chrono::duration<double>(t1 - t0).count();
    drawing.convert_s = std::chrono::duration<double>(t2 - t1).count();
    return drawing;
}

} // namespace kal::bench
