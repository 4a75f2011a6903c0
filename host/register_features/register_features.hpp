#pragma once

// Stand-in of the host's register object model `sketchboard.register_features`.
//
// One register object (`GMLObject`) as read from or written to register GML:
// typed core fields (the identity, life cycle, geometry and change status that
// every record has), the register fields of its class by name, and the
// record's own `attributes` map.  Classes are not C++ types but entries of a
// static class table (`ClassInfo`), so that the readers and the factory can
// make records by name and class tests can follow the ancestry.
//
// Reference values of this stand-in (no deliverable's test depends on them
// unless its caller fixes them):
// - `GeometryType` values "Point", "Curve", "Polygon";
// - the attribute keys "_source_feature_xml", "_source_presentation_xmls" and
//   "_source_closed_object" (underscore keys never reach an exported feature);
// - a new record: `is_new` true, `is_modified` false, `change_type` "",
//   `gml_code` "", an empty `attributes` map, every declared field at its
//   class default (texts "", lists [], numbers and pairs none);
// - `srednica` is declared on the water, sewer, gas, heating, special and
//   unidentified conduits (not on power and telecommunication cables) and on
//   every device; `rodzaj` only on the sewer conduit;
// - the elevation links: "linked_rzedna_local_ids" ([]) on every conduit and
//   device, the carried heights "rzedna", "rzedna_gory", "rzedna_dolu" (none)
//   on every device, and "linked_parent_local_ids" ([]), "linked_parent_center"
//   (none) and "linked_parent_network_codes" ([]) on every elevation point;
// - `compute_ticks` is offered by every `OT_Skarpa` and by an `OT_Wody` that
//   carries both slope-top points.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::register_features {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.register_features";

enum class GeometryType { POINT, CURVE, POLYGON };
enum class GMLNamespace { EGIB, BDOT500, GESUT, PRPOG };

/// The `.value` text of a geometry kind: "Point", "Curve", "Polygon".
std::string_view value(GeometryType type);
/// The `.value` text of a register: "EGIB", "BDOT500", "GESUT", "PRPOG".
std::string_view value(GMLNamespace ns);
/// The member whose `.value` is `text` (exact comparison), or nullopt.
std::optional<GeometryType> geometry_type_from_value(std::string_view text);
/// The register whose `.value` is `text` (exact comparison), or nullopt.
std::optional<GMLNamespace> namespace_from_value(std::string_view text);

/// `attributes` key of the XML text of the record's source feature element.
inline constexpr const char* SOURCE_FEATURE_XML_ATTR = "_source_feature_xml";
/// `attributes` key of the source presentation XML: one text or a list of texts.
inline constexpr const char* SOURCE_PRESENTATION_XMLS_ATTR = "_source_presentation_xmls";
/// `attributes` key of the closing date of an object the register had already closed.
inline constexpr const char* SOURCE_CLOSED_OBJECT_ATTR = "_source_closed_object";

/// A coordinate pair in GML axis order (northing, easting).
using Coordinate = std::pair<double, double>;
using CoordinateList = std::vector<Coordinate>;
/// One slope tick: (start point, end point), both in the axis order of `coordinates`.
using TickSegment = std::pair<Coordinate, Coordinate>;

/// A declared register field and the value a new record of the class carries.
struct FieldDefault {
    std::string name;
    Value value;
};

/// One entry of the class table.
struct ClassInfo {
    std::string name;
    /// The base class; null only for the root "GMLObject".
    const ClassInfo* parent = nullptr;
    /// Local name of the feature element the class models ("EGB_DzialkaEwidencyjna"
    /// for "EGB_Dzialka"); empty for the root.
    std::string object_type;
    /// The register; none for the root and for `PrezentacjaGraficzna`, whose
    /// features stand in every register.
    std::optional<GMLNamespace> namespace_;
    /// The geometry kind of a new record; none for the root.
    std::optional<GeometryType> default_geometry;
    /// Every declared register field, inherited ones first, in declaration order.
    std::vector<FieldDefault> fields;
    /// `fields` as a Map.  Every record shares it and keeps only the fields
    /// it sets, so an untouched default costs a record nothing.  The table
    /// builds it; a record of a class that lacks it builds its own.
    Value default_fields;

    /// Membership: true for this class and for every ancestor's name.
    bool is_a(std::string_view class_name) const;
    /// Whether the class (or an ancestor) declares the register field.
    bool declares(std::string_view field) const;
};

/// The class of that exact name, or null.  The root is "GMLObject".
const ClassInfo* find_class(std::string_view name);
/// The root class of the bare record.
const ClassInfo& root_class();
/// Every class of the table: the root, then the 46 register classes in the
/// order the readers bind them with the two bases ("GES_Przewod",
/// "GES_Urzadzenie") before their derived classes, then "PrezentacjaGraficzna".
const std::vector<const ClassInfo*>& all_classes();

/// How `GMLObject::value_of` decides that the field gives way to `attributes`.
enum class Fallback {
    /// The field is absent or null.
    IfAbsentOrNull,
    /// The field is absent, null or the empty text (an empty list does not fall back).
    IfAbsentNullOrEmptyText,
    /// The field is absent or falsy in Python's sense (null, false, 0, "", empty containers).
    IfFalsy,
};

class GMLObject;
using GMLObjectPtr = std::shared_ptr<GMLObject>;

class GMLObject {
public:
    /// A bare record of the root class: no register, no geometry kind.
    GMLObject();
    /// A new record of the class, with its object type, register, geometry
    /// kind and declared fields at their defaults.
    explicit GMLObject(const ClassInfo& info);
    /// A record made from five values: the first class of the table whose
    /// object type is `object_type` (else the class of that name, else the
    /// root class), with `object_type`, `namespace`,
    /// `geometry_type`, `coordinates` and `gml_code` set from the arguments in
    /// place of the class defaults.  Further fields go in through set_field.
    GMLObject(std::string object_type, GMLNamespace ns, GeometryType geometry_type,
              CoordinateList coordinates, std::string gml_code);

    /// The by-name factory; kal::ValueError for a name the table does not hold.
    /// "GMLObject" gives a bare record.
    static GMLObjectPtr make(std::string_view class_name);

    // Core fields.  They are typed members; the by-name accessors read them
    // too, but set_field refuses their names (see set_field).
    std::string object_type;
    /// The record's `namespace` (renamed: a C++ keyword).
    std::optional<GMLNamespace> namespace_;
    std::string gml_code;
    std::optional<GeometryType> geometry_type;
    /// The exterior ring, line or point(s), northing first.
    CoordinateList coordinates;
    std::vector<CoordinateList> interior_rings;
    std::string gml_id;
    std::string lokalny_id;
    std::string przestrzen_nazw;
    std::string wersja_id;
    std::string start_obiekt;
    std::string start_wersja_obiekt;
    std::string koniec_obiekt;
    std::string koniec_wersja_obiekt;
    /// "new", "modified", "deleted", "unchanged", "supporting", "historical" or "".
    std::string change_type;
    bool is_new = true;
    bool is_modified = false;
    /// The record's own string-keyed map; may be replaced whole (also by a
    /// non-map value, which every reader here treats as an empty map).
    Value attributes = Value::map();

    const ClassInfo& class_info() const { return *m_class; }
    const std::string& class_name() const { return m_class->name; }
    /// Class membership through the ancestry (a device answers like "GES_Urzadzenie").
    bool is_a(std::string_view class_name) const { return m_class->is_a(class_name); }

    /// Whether `name` is one of the typed core fields ("namespace" included).
    static bool is_core_field(std::string_view name);
    /// Whether the record's class declares the register field (core fields excluded).
    bool is_declared_field(std::string_view name) const { return m_class->declares(name); }
    /// Whether the record has the field: a core field, a declared field or an
    /// extra set by code.
    bool has_field(std::string_view name) const;
    /// The field's value; core fields are converted (`namespace` and
    /// `geometry_type` as their `.value` text or null, coordinate pairs as
    /// tuples).  nullopt when the record has no such field.
    std::optional<Value> get_field(std::string_view name) const;
    /// Sets a register field by name: a declared one or any extra name.  Core
    /// field names are refused with kal::AttributeError, so that a loop that
    /// copies attribute keys into fields cannot overwrite identity or geometry;
    /// set those through the typed members.
    void set_field(std::string_view name, Value value);
    /// Makes room at once for those of `names` the record has not set yet,
    /// so that setting them one after another leaves no spare room.
    void reserve_fields(const std::vector<std::string_view>& names);
    /// Removes an extra field; a declared field returns to its class default.
    /// False when there was nothing to remove; core names are refused as by set_field.
    bool erase_field(std::string_view name);
    /// The register fields (declared and extra) in their order: every
    /// declared field in declaration order, then the extras in the order they
    /// were first set (again after removal).  The first call joins the
    /// record's own fields with the defaults for good, so that the map
    /// stays the record's own until the record changes; not to be called
    /// while another thread reads the same record.
    const ValueMap& fields() const;

    /// The field first, then `attributes` under the same key, by the rule.
    /// Gives the field's value unless the rule lets it fall back; then the
    /// attribute's value, or nullopt when `attributes` lacks the key.
    std::optional<Value> value_of(std::string_view name, Fallback rule) const;

    /// An independent copy: no later change of either reaches the other.
    GMLObjectPtr clone_deep() const;

    /// The centroid (same axis order as `coordinates`): for a polygon of
    /// non-zero area the area centroid of the exterior minus its holes,
    /// otherwise the mean of the distinct vertices.  kal::ValueError when the
    /// record has no coordinates.
    Coordinate get_centroid() const;
    /// Whether the point (same axis order as `coordinates`) belongs to the
    /// record: for a polygon, inside the exterior and outside every hole
    /// (ray casting) or within `tolerance` of any ring edge; for a line,
    /// within `tolerance` of it; for points, within `tolerance` of one.  A
    /// record without a geometry kind counts as a polygon from three vertices
    /// on.  Never fails: anything unusable gives false.
    bool contains_point(double a, double b, double tolerance = 0.05) const;
    /// Whether the record offers `compute_ticks` (see the header comment).
    bool offers_compute_ticks() const;
    /// Perpendicular slope ticks along the slope top: every TICK_SPACING
    /// metres, alternately TICK_LONG and TICK_SHORT long, pointing into the
    /// outline (to the left of travel for an open line).  The top runs from
    /// the vertex nearest "poczatek_gory_skarpy" to the vertex nearest
    /// "koniec_gory_skarpy" in ring order; without both points it is the whole
    /// outline.  nullopt when the record offers no ticks or has fewer than two
    /// vertices; an empty list when the top has no length.
    std::optional<std::vector<TickSegment>> compute_ticks() const;

    static constexpr double TICK_SPACING = 1.0;
    static constexpr double TICK_LONG = 0.8;
    static constexpr double TICK_SHORT = 0.4;

private:
    const ClassInfo* m_class;
    /// The declared fields at their defaults (a Map), shared with the class.
    Value m_defaults;
    /// The fields set on this record (a Map): declared ones that were set and
    /// the extras, in the order they were set.  A record keeps only what it
    /// changed; a declared field found here hides its default.  Once
    /// fields() has been asked for, every field, as fields() lists them.
    mutable Value m_fields;
    /// Whether m_fields holds every field (after fields()).
    mutable bool m_joined = false;
};

/// The module object registered under MODULE_NAME.  `names` lists every name
/// the module offers (the types, the constants, "GMLObjectFactory" and every
/// class name); removing one reproduces a host that lacks it.
struct Module {
    std::set<std::string, std::less<>> names;

    bool has(std::string_view name) const { return names.find(name) != names.end(); }
    /// kal::ImportError "cannot import name '<name>' from 'sketchboard.register_features'"
    /// when the module lacks the name.
    void require(std::string_view name) const;
    /// The class of that name; ImportError when the module lacks it.
    const ClassInfo& require_class(std::string_view class_name) const;
    /// A new record of the named class; ImportError when the module lacks it.
    GMLObjectPtr make(std::string_view class_name) const;
};

/// A module offering every name.
std::shared_ptr<Module> make_module();

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Module> register_standin();

} // namespace kal::host::register_features
