#pragma once

// Stand-in of the host's module `sketchboard.symbol_catalog`: the symbol
// blocks of the drawing by name (`BLOCK_REGISTRY`).  The host owns the real
// catalogue; this stand-in holds simple shapes under the names the import
// draws with ("SPDIP", "SPDLP", "OTZK", "OTZI", "OTWI", "OTRS", "OTRN",
// "OTDK", "OTDI", "OTDP", "OTDT_S" and the fill blocks "OTZZ_A", "OTZZ_B",
// "OTZK_A", "OTZK_B", "OTZC_S", "OTZT_S"); "OTRS" has a filled dot, "OTWI"
// an open circle.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kal::host::symbol_catalog {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.symbol_catalog";

using Point = std::pair<double, double>;

/// One polyline of a block, offsets from the insertion point in map units.
struct BlockPolyline {
    std::vector<Point> vertices;
    bool closed = false;
};

/// One symbol block.
struct BlockDef {
    std::string name;
    std::vector<BlockPolyline> polylines;
    bool has_filled_dot = false;
    double dot_radius = 0.0;
    /// Radius of an open circle around the insertion point; 0 or less: none.
    double circle_radius = 0.0;
    double insert_scale = 1.0;

    /// The polylines in map units (before the symbol scale factor).
    std::vector<BlockPolyline> get_polylines_map_units() const { return polylines; }
    /// The radius of the filled dot in map units.
    double get_dot_radius_map_units() const { return dot_radius; }
};

using BlockRegistry = std::map<std::string, std::shared_ptr<const BlockDef>, std::less<>>;

/// The module object registered under MODULE_NAME; a test may change the
/// registry.
struct Api {
    BlockRegistry BLOCK_REGISTRY;

    /// The block of that name, or null.
    std::shared_ptr<const BlockDef> get(const std::string& name) const;
};

/// The stand-in's blocks.
BlockRegistry default_registry();

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::symbol_catalog
