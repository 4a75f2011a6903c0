/*
 * Holds the fixed name sets behind the tag, code and class predicates, together with equality for
 * TopoError and SpatialStateFeature. The set predicates go through member_of, which matches the
 * whole name and its case exactly. Both equality operators compare shapes through same_geometry,
 * so separately built but identical geometries count as equal.
 */
#include <array>
#include <cmath>

#include "common/geom/availability.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

// N must equal the number of names listed: a larger size would pad the array with empty views, and
// an empty name would then match.
template <std::size_t N>
bool member_of(const std::array<std::string_view, N>& set, std::string_view name) {
    for (const auto& entry : set) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// Names are held without a prefix, so "Polygon" matches and "gml:Polygon" does not.
constexpr std::array<std::string_view, 6> SURFACE_TAGS = {
    "Polygon", "Surface", "MultiSurface", "PolygonPatch", "LinearRing", "CompositeSurface"};
constexpr std::array<std::string_view, 5> CURVE_TAGS = {"Curve", "LineString", "MultiCurve",
                                                        "CompositeCurve", "OrientableCurve"};
// Unlike CURVE_TAGS, this set has no OrientableCurve, so the two cannot be swapped.
constexpr std::array<std::string_view, 4> CURVE_GEOMETRY_KINDS = {"MultiCurve", "Curve",
                                                                  "LineString", "CompositeCurve"};
constexpr std::array<std::string_view, 4> SKARPA_PRESENTATION_CODES = {"OTRK", "OTRU", "OTWG",
                                                                       "OTWW"};
constexpr std::array<std::string_view, 2> BUILDING_CONFLICT_EXCLUDED_BDOT_CLASSES = {
    "OT_BlokBudynku", "OT_ObiektTrwaleZwiazanyZBudynkami"};

// Geometries of two records are the same when both are absent, or both hold
// the same shape vertex for vertex.
bool same_geometry(const std::shared_ptr<const kal::geom::Geometry>& a,
                   const std::shared_ptr<const kal::geom::Geometry>& b) {
    // Covers two null pointers and one shared object without serialising anything.
    if (a == b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    // Vertex order counts: the same triangle started from another corner gives other bytes and
    // compares unequal.
    return a->to_wkb_hex() == b->to_wkb_hex();
}

} // namespace

bool is_surface_tag(std::string_view local) { return member_of(SURFACE_TAGS, local); }
bool is_curve_tag(std::string_view local) { return member_of(CURVE_TAGS, local); }
bool is_curve_geometry_kind(std::string_view local) {
    return member_of(CURVE_GEOMETRY_KINDS, local);
}
bool is_skarpa_presentation_code(std::string_view code) {
    return member_of(SKARPA_PRESENTATION_CODES, code);
}
bool is_building_conflict_excluded_bdot_class(std::string_view klasa) {
    return member_of(BUILDING_CONFLICT_EXCLUDED_BDOT_CLASSES, klasa);
}

bool has_shapely() { return kal::geom::available(MODULE_NAME); }

bool operator==(const TopoError& a, const TopoError& b) {
    return a.check_id == b.check_id && a.gml_id == b.gml_id && a.message == b.message &&
           a.severity == b.severity && a.gml_id_2 == b.gml_id_2 && a.location == b.location &&
           same_geometry(a.area, b.area) && a.area_kind == b.area_kind;
}

// A field added to the record must be added here as well, or records that differ only in it will
// compare equal.
bool operator==(const SpatialStateFeature& a, const SpatialStateFeature& b) {
    return a.identity == b.identity && a.feature_type == b.feature_type && a.gml_id == b.gml_id &&
           a.element == b.element && same_geometry(a.geometry, b.geometry) &&
           a.source_path == b.source_path && a.active == b.active && a.deleted == b.deleted &&
           a.object_code == b.object_code && a.geometry_error == b.geometry_error;
}

} // namespace kal::conformance::adjacency_audit
