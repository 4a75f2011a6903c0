#pragma once

// Stand-in of the host's drawing entity type `sketchboard.sheet_items`.
//
// `DxfEntity` is one entity of the drawing editor: its drawing fields, the
// register-tracking fields that tie it to a register object, and an `extra`
// map for the entity's own properties that no field names.  Entities are
// shared through `EntityPtr`; their identity is the pointer, and `serial()`
// gives that identity a process-unique number for texts and keys.
//
// Reference values of this stand-in (no deliverable's test depends on them
// unless its caller fixes them): `layer` "0", `color` 7, `lineweight` -1 (by
// layer), `linetype` "CONTINUOUS", `text_height` 2.5, `end_angle` 360.0,
// scales and factors 1.0, `draw_order` 0.0, every other number 0, every text
// empty, every flag false except `visible`, `draw_outline` and `printable`
// (true), `fill_color` -1, `hatch_loops` and `gml_original_attributes` null,
// `gml_attributes` and `extra` empty maps.  Angles are degrees except the
// ellipse parameters (radians).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::sheet_items {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.sheet_items";

/// A point in drawing axes (x = easting, y = northing).
using Point = std::pair<double, double>;
using PointList = std::vector<Point>;

class DxfEntity;
using EntityPtr = std::shared_ptr<DxfEntity>;

/// Every field of a drawing entity.  Kept apart from DxfEntity so that copying
/// the fields never copies the identity.
struct DxfEntityFields {
    // Drawing fields.
    std::string entity_type;
    std::string layer = "0";
    std::string linetype = "CONTINUOUS";
    /// The line type's components (a list), emptied when a line type is forced.
    Value linetype_components = Value::list();
    double linetype_scale = 1.0;
    PointList points;
    /// Bulge i belongs to segment i -> i+1 (DXF polyline bulge).
    std::vector<double> bulges;
    double radius = 0.0;
    double start_angle = 0.0;
    double end_angle = 360.0;
    double rotation = 0.0;

    // Text and its style.
    std::string text_content;
    double text_height = 2.5;
    double text_rotation = 0.0;
    std::string text_valign;
    std::string text_style_name;
    std::string text_font;
    std::string text_font_path;
    std::string text_family;
    double text_oblique = 0.0;
    double text_width_factor = 1.0;
    double text_width = 0.0;
    double text_line_spacing_factor = 1.0;

    // Fill and hatch.
    /// The boundary loops of a HATCH (a list of maps {"points", "flags"}), or null.
    Value hatch_loops;
    std::string hatch_pattern_name;

    // Ellipse (centre, major-axis end relative to the centre, minor/major
    // ratio, parameters in radians).
    Point ellipse_center{0.0, 0.0};
    Point ellipse_major_axis{1.0, 0.0};
    double ellipse_ratio = 1.0;
    double ellipse_start_param = 0.0;
    double ellipse_end_param = 6.283185307179586;

    // Block insertion: the block's geometry in block coordinates, placed at
    // points[0] with these scales and this rotation.
    std::string block_name;
    double block_scale_x = 1.0;
    double block_scale_y = 1.0;
    double block_rotation = 0.0;
    std::vector<EntityPtr> children;

    // Presentation.
    double draw_order = 0.0;
    std::string technical_role;

    // Register tracking.
    std::string gml_code;
    std::string gml_status;
    std::string gml_local_id;
    std::string gml_version_id;
    std::string gml_przestrzen_nazw;
    std::string gml_start_obiekt;
    std::string gml_koniec_obiekt;
    std::string gml_geometry;
    /// The register attributes, keyed by attribute name (a map; copy-on-write,
    /// so a copy never shares changes).
    Value gml_attributes = Value::map();
    /// The attributes as imported (a map), or null when the entity has none.
    Value gml_original_attributes;
    PointList gml_original_points;

    // Decoration link: the parent while the program runs; never stored.
    std::weak_ptr<DxfEntity> decoration_of;

    /// The entity's own properties that no field names.
    Value extra = Value::map();

    // The flags and small numbers of the groups above, kept together so
    // that they pack.
    /// AutoCAD colour index.
    int color = 7;
    int lineweight = -1;
    bool is_closed = false;
    bool text_is_shx = false;
    bool text_bold = false;
    bool text_italic = false;
    int text_attachment = 0;
    int text_line_spacing_style = 0;
    /// Colour index of the fill; -1 for none.
    int fill_color = -1;
    bool fill_opaque = false;
    bool hatch_solid_fill = false;
    /// Whether a closed outline is drawn (false on a cut surface piece whose
    /// edge is drawn by separate decorations).
    bool draw_outline = true;
    bool visible = true;
    bool printable = true;
    bool is_gesut_dimension_axis = false;
    bool is_gesut_dimension_edge = false;
    bool from_gml = false;
    bool is_decoration = false;
};

/// An axis-aligned box in drawing axes.
struct BBox {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;

    friend bool operator==(const BBox&, const BBox&) = default;
};

/// An entity knows its own identity while a shared pointer holds it
/// (`weak_from_this()`), so a decoration can be linked to an entity that is
/// given by reference.
class DxfEntity : public DxfEntityFields, public std::enable_shared_from_this<DxfEntity> {
public:
    DxfEntity();
    /// A copy of the fields under a new serial.
    DxfEntity(const DxfEntity& other);
    DxfEntity(DxfEntity&& other) noexcept;
    /// Takes the fields; the target keeps its own serial.
    DxfEntity& operator=(const DxfEntity& other);
    DxfEntity& operator=(DxfEntity&& other) noexcept;
    ~DxfEntity() = default;

    /// The process-unique number of this entity (never 0); a clone gets a new one.
    std::uint64_t serial() const noexcept { return m_serial; }

    /// A new, separate entity carrying every field: a new serial, the attribute
    /// maps copied (a write to the clone never reaches this entity), children
    /// cloned recursively, `decoration_of` kept as it is.
    EntityPtr clone() const;
    /// New serials for this entity and its children, recursively, taken in
    /// the order clone() takes them: the entity then stands where its clone
    /// would, and is its own copy.
    void renew_serials() noexcept;

    /// The extent of the entity's geometry: its points, bulged arcs, a circle
    /// or arc (centre points[0], full circle of `radius`), an ellipse (centre
    /// and major radius), hatch loops, and an insertion's children placed by
    /// its scales and rotation.  Texts count only with their insertion point.
    /// nullopt for an entity without geometry.  Cached until invalidate_bbox().
    std::optional<BBox> bbox() const;
    /// Drops the cached box; call it after the geometry fields were replaced.
    void invalidate_bbox() noexcept;
    /// Whether a box is cached (false after invalidate_bbox()).
    bool bbox_cached() const noexcept { return !m_bbox_dirty; }

private:
    std::uint64_t m_serial;
    mutable std::optional<BBox> m_cached_bbox;
    mutable bool m_bbox_dirty = true;
};

/// A new entity, shared.
EntityPtr make_entity();

/// An RGB triple.
using Rgb = std::array<int, 3>;

struct AciEntry {
    int index;
    Rgb rgb;
};

namespace detail {

/// The standard AutoCAD palette: 0 black, 1-9 the named colours, 10-249 the
/// 24 hues of 15 degrees, each at five brightnesses full and half saturated,
/// 250-255 the greys.
constexpr std::array<AciEntry, 256> make_aci_palette() {
    std::array<AciEntry, 256> palette{};
    const Rgb named[10] = {{0, 0, 0},       {255, 0, 0},    {255, 255, 0}, {0, 255, 0},
                           {0, 255, 255},   {0, 0, 255},    {255, 0, 255}, {255, 255, 255},
                           {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 10; ++i) {
        palette[static_cast<std::size_t>(i)] = {i, named[i]};
    }
    const int brightness[5] = {255, 204, 153, 127, 76};
    for (int hue = 0; hue < 24; ++hue) {
        // Each 60-degree sector has four steps of 15 degrees; `step` quarters
        // of the way the changing component has moved.
        const int sector = hue / 4;
        const int step = hue % 4;
        for (int level = 0; level < 5; ++level) {
            for (int pastel = 0; pastel < 2; ++pastel) {
                const int high = brightness[level];
                const int low = pastel ? high / 2 : 0;
                const int rising = low + (high - low) * step / 4;
                const int falling = low + (high - low) * (4 - step) / 4;
                Rgb rgb{};
                switch (sector) {
                case 0:
                    rgb = {high, rising, low};
                    break;
                case 1:
                    rgb = {falling, high, low};
                    break;
                case 2:
                    rgb = {low, high, rising};
                    break;
                case 3:
                    rgb = {low, falling, high};
                    break;
                case 4:
                    rgb = {rising, low, high};
                    break;
                default:
                    rgb = {high, low, falling};
                    break;
                }
                const int index = 10 + hue * 10 + level * 2 + pastel;
                palette[static_cast<std::size_t>(index)] = {index, rgb};
            }
        }
    }
    const int greys[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i) {
        palette[static_cast<std::size_t>(250 + i)] = {250 + i, {greys[i], greys[i], greys[i]}};
    }
    return palette;
}

} // namespace detail

/// Colour index -> RGB, iterated in its own order (ascending index); the
/// nearest-colour search of the callers depends on that order for ties.
inline constexpr std::array<AciEntry, 256> ACI_TO_RGB = detail::make_aci_palette();

/// The RGB triple of a colour index, or nullopt outside 0-255.
std::optional<Rgb> aci_rgb(int index);

/// The module object registered under MODULE_NAME.  `names` lists the names
/// the module offers ("DxfEntity", "ACI_TO_RGB"); removing one reproduces a
/// host that lacks it.
struct Module {
    std::set<std::string, std::less<>> names;

    bool has(std::string_view name) const { return names.find(name) != names.end(); }
    /// kal::ImportError "cannot import name '<name>' from 'sketchboard.sheet_items'"
    /// when the module lacks the name.
    void require(std::string_view name) const;
};

/// A module offering every name.
std::shared_ptr<Module> make_module();

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Module> register_standin();

} // namespace kal::host::sheet_items
