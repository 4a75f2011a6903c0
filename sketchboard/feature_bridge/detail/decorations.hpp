#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the decorations of areas, lines and codes as the conversion calls
// them, and the operations that may be bound in their place
// (decoration_bindings.cpp, decorations_least.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests, tools/ and bench/ only (docs/layout.md)"
#endif

#include <memory>
#include <string>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The length of the line through `points` (back to the first when `closed`),
/// for the count of the marks along it.
double marked_length(const Points& points, bool closed = false);

/// The decoration operations that the conversion calls: area fills, ticks,
/// inner outlines and symbols; linear decorations and overhead lines; the
/// decorations of single codes.  Each returns new entities of the
/// deliverable's generators; others can be bound in their place.
class DecorationServices {
public:
    virtual ~DecorationServices() = default;

    // Area fills and ticks.
    virtual EntityList convert_skarpa_ticks(GmlFileImporter&, const GMLObject&,
                                            const std::string& layer) const;
    virtual EntityList convert_wody_ticks(GmlFileImporter&, const GMLObject&,
                                          const std::string& layer, int color) const;
    virtual EntityList generate_inner_lines(GmlFileImporter&, const std::string& code,
                                            const Points&, const std::string& layer,
                                            int color) const;
    virtual EntityList generate_stair_fill_directed(GmlFileImporter&, const Points&,
                                                    const Points& direction,
                                                    const std::string& layer, int color) const;
    virtual EntityList generate_line_fill(GmlFileImporter&, const std::string& code, const Points&,
                                          const std::string& layer, int color) const;
    virtual EntityList generate_fill_symbols(GmlFileImporter&, const GMLObject&, const Points&,
                                             const std::string& layer, int color) const;

    // Linear decorations and overhead lines.
    virtual EntityList bdot_linear_decorations(GmlFileImporter&, const std::string& code,
                                               const Points&, const std::string& layer, int color,
                                               const Bulges& bulges, bool closed) const;
    virtual EntityList prepare_overhead_axis(GmlFileImporter&, DxfEntity& axis,
                                             const GMLObject&) const;

    // Decorations of single codes.
    virtual EntityList generate_sukl_decoration(GmlFileImporter&, const Points&,
                                                const std::string& layer, int color, bool open_ends,
                                                const Bulges& bulges) const;
    virtual EntityList generate_band_decorations(GmlFileImporter&, const std::string& code,
                                                 const Points&, const std::string& layer, int color,
                                                 bool is_closed, bool open_ends,
                                                 const Bulges& bulges) const;
    virtual EntityList generate_otda_squares(GmlFileImporter&, const Points&,
                                             const std::string& layer, int color) const;
    virtual EntityList generate_otdk_inner(GmlFileImporter&, const Points&,
                                           const std::string& layer, int color) const;
    virtual EntityList generate_otdn_polygon_hatches(GmlFileImporter&, const Points&,
                                                     const std::string& layer, int color,
                                                     const Points& direction) const;
    virtual EntityList generate_otdp_polygon_deco(GmlFileImporter&, const Points&,
                                                  const std::string& layer, int color) const;
    virtual EntityList generate_otdt_polygon_deco(GmlFileImporter&, const Points&,
                                                  const std::string& layer, int color) const;
    virtual EntityList generate_sport_fill_circles(GmlFileImporter&, const std::string& code,
                                                   const Points&, const std::string& layer,
                                                   int color) const;
};

/// The bound decoration operations (the base until others are bound).
const DecorationServices& decoration_services();
/// Binds other decoration operations (null: back to the base).
void set_decoration_services(std::shared_ptr<const DecorationServices> services);

/// A direction line of (northing, easting) pairs in drawing axes: items that
/// are not pairs of numbers are skipped; empty unless two points remain.
Points direction_ne_to_dxf(const kal::Value& value);

/// A new entity with the common drawing fields.
EntityPtr new_entity(const std::string& type, const std::string& layer, int color);

} // namespace kal::sketchboard::feature_bridge::detail
