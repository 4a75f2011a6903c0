#pragma once

// Included by window_cutter and by sheet_declutter, which binds these names
// (and through sheet_declutter's private header by its benchmarks); not
// public API.
//
// The module object of window_cutter as other deliverables bind it by name:
// loading window_cutter registers it under MODULE_NAME, and a deliverable
// that needs these names requires each of them when it loads (a missing
// module or an unset member is an import error there).

#if !defined(KAL_INSIDE_WINDOW_CUTTER) && !defined(KAL_INSIDE_SHEET_DECLUTTER) &&                  \
    !defined(KAL_INSIDE_BENCH)
#error "for kal_window_cutter and its tests, kal_sheet_declutter and bench/ only (docs/layout.md)"
#endif

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/landuse_generation.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/tables.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

/// The names of window_cutter that the legibility pass binds.  A test may
/// blank one (an empty function, a null table) to reproduce a module that
/// lacks it.
struct ModuleApi {
    /// `classify_and_clip` (entities, extent, drawing scale, cancellation or empty).
    std::function<std::pair<std::vector<kal::host::sheet_items::EntityPtr>,
                            std::vector<kal::host::sheet_items::EntityPtr>>(
        const std::vector<kal::host::sheet_items::EntityPtr>&, const kal::geom::Geometry&, int,
        const std::function<bool()>&)>
        classify_and_clip;
    /// `LabelCollisionIndex`: a new, empty index.
    std::function<::kal::sketchboard::window_cutter::LabelCollisionIndex()> LabelCollisionIndex;
    /// `label_footprint` (x, y, text, text height, rotation in degrees).
    std::function<kal::geom::Geometry(double, double, const std::string&, double, double)>
        label_footprint;
    /// `entity_to_geometry` (entity): its geometry, nothing when it makes none.
    std::function<std::optional<kal::geom::Geometry>(const kal::host::sheet_items::DxfEntity&)>
        entity_to_shapely;
    /// `flatten_geometry` (geometry): its simple parts, collections opened; none for null or empty.
    std::function<std::vector<kal::geom::Geometry>(const kal::geom::Geometry*)> flatten_geometry;
    /// `line_angle_at_point` (line, fraction of its length).
    std::function<double(const kal::geom::Geometry&, double)> line_angle_at_point;
    /// `reconstruct_label_text` (code, register attributes).
    std::function<std::optional<std::string>(const std::string&, const kal::Value&)>
        reconstruct_label_text;
    /// `get_label_text_height` (code, drawing scale).
    std::function<double(const std::string&, int)> get_label_text_height;
    /// `get_label_aci_color` (code).
    std::function<int(const std::string&)> get_label_aci_color;
    /// `NO_LABEL_CODES`: the codes whose objects get no label text.
    const CodeSet* NO_LABEL_CODES = nullptr;
    /// `generate_klasouzytki` (unclipped entities, extent, options).
    std::function<KlasouzytkiGenerationResult(const std::vector<kal::host::sheet_items::EntityPtr>&,
                                              const kal::geom::Geometry&,
                                              const KlasouzytkiGenerationOptions&)>
        generate_klasouzytki;
};

/// The module object with every name set to this module's own operation.
std::shared_ptr<ModuleApi> make_module_api();

} // namespace kal::sketchboard::window_cutter
