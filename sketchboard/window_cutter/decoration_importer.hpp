#pragma once

// The decoration operations window_cutter takes from the register importer
// of feature_bridge (`GmlFileImporter`), bound when the operation that needs
// them runs, never at load.  A feature_bridge that cannot be bound fails that
// operation: there is no other importer to fall back on.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

/// `GmlFileImporter` as window_cutter uses it.
class DecorationImporter {
public:
    virtual ~DecorationImporter() = default;
    /// `enrich_sketched_entity`: the decorations (and labels) generated for a
    /// sketched LINE or LWPOLYLINE, each linked to it.
    virtual std::vector<kal::host::sheet_items::EntityPtr>
    enrich_sketched_entity(const kal::host::sheet_items::EntityPtr& entity) = 0;
    /// The decorations of a cable duct along the points: a narrow band about the axis with strokes
    /// across it at a fixed step, following the arcs of `bulges`; none for fewer than two points.
    virtual std::vector<kal::host::sheet_items::EntityPtr>
    generate_sukl_decoration(const XYList& points, const std::string& layer, int color_aci,
                             bool open_ends = false,
                             const std::optional<std::vector<double>>& bulges = std::nullopt) = 0;
    /// The band decorations of an OTDN wall, an OTKR or OTWM band or an OTKY screen along the
    /// points (following the arcs of `bulges`); none for other codes.
    virtual std::vector<kal::host::sheet_items::EntityPtr>
    generate_band_decorations(const std::string& gml_code, const XYList& dxf_points,
                              const std::string& layer, int color_aci, bool is_closed = false,
                              bool open_ends = false,
                              const std::optional<std::vector<double>>& bulges = std::nullopt) = 0;
    /// How many generator runs so far made no marks because they would have
    /// made more than any real object needs (see feature_bridge's
    /// MAX_MARKS_PER_ENTITY); a caller compares it around one entity's calls.
    virtual std::size_t refused_mark_runs() const { return 0; }
};

/// Logs, through window_cutter's logger, that the decorations of `entity`
/// made no marks for that reason, naming it by its code and local id.
void warn_marks_over_limit(const kal::host::sheet_items::DxfEntity& entity);

/// Binds feature_bridge now and makes its importer
/// (`GmlFileImporter(drawing_scale=...)`).  kal::ImportError with a Polish
/// message (the binding's own text in parentheses) when feature_bridge cannot
/// be bound; the importer's refusal of the scale reaches the caller unchanged.
std::unique_ptr<DecorationImporter> make_decoration_importer(int drawing_scale);
/// How many times an importer was bound (tests: an empty drawing binds none).
std::size_t decoration_importer_binds();

} // namespace kal::sketchboard::window_cutter
