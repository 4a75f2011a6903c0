#pragma once

// The decoration operations window_cutter takes from the register importer
// of feature_bridge (`GmlFileImporter`), behind an interface bound at the
// first use in a call, never at load.  Until the host installs the real
// importer a least one serves: it draws one polyline decoration along the
// given points or ring.

#include <functional>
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
    virtual std::vector<kal::host::sheet_items::EntityPtr> enrich_sketched_entity(
        const kal::host::sheet_items::EntityPtr& entity) = 0;
    /// `_generate_sukl_decoration`.
    virtual std::vector<kal::host::sheet_items::EntityPtr> generate_sukl_decoration(
        const XYList& points, const std::string& layer, int color_aci, bool open_ends = false,
        const std::optional<std::vector<double>>& bulges = std::nullopt) = 0;
    /// `_generate_band_decorations`.
    virtual std::vector<kal::host::sheet_items::EntityPtr> generate_band_decorations(
        const std::string& gml_code, const XYList& dxf_points, const std::string& layer, int color_aci,
        bool is_closed = false, bool open_ends = false,
        const std::optional<std::vector<double>>& bulges = std::nullopt) = 0;
};

/// Makes an importer for a drawing scale denominator; may throw.
using DecorationImporterFactory = std::function<std::unique_ptr<DecorationImporter>(int drawing_scale)>;

/// Installs the importer factory (the host's feature_bridge); an empty one
/// brings back the least importer.
void set_decoration_importer_factory(DecorationImporterFactory factory);
/// The least importer: one LWPOLYLINE decoration along the points (or the
/// entity's ring), on the given layer and colour.
DecorationImporterFactory least_decoration_importer();
/// An importer that cannot be bound (kal::ImportError naming feature_bridge).
DecorationImporterFactory failing_decoration_importer();

/// Binds the importer now and makes one (`GmlFileImporter(drawing_scale=...)`).
std::unique_ptr<DecorationImporter> make_decoration_importer(int drawing_scale);
/// How many times an importer was bound (tests: an empty drawing binds none).
std::size_t decoration_importer_binds();

} // namespace kal::sketchboard::window_cutter
