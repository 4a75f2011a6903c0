#pragma once

// Included by predicate_library, adjacency_audit and conformance_runner (and bench/) only.
//
// The XML routines of the rule functions, which adjacency_audit and the
// template validation engine bind by name, and the routines of the coverage
// rule.  Names keep their module spelling without the leading underscore.

#if !defined(KAL_INSIDE_PREDICATE_LIBRARY) && !defined(KAL_INSIDE_ADJACENCY_AUDIT) &&              \
    !defined(KAL_INSIDE_CONFORMANCE_RUNNER) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_predicate_library and its tests, kal_adjacency_audit, kal_conformance_runner and bench/ only (docs/layout.md)"
#endif

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/xml/element.hpp"
#include "conformance/predicate_library/predicate_library.hpp"

namespace kal::conformance::predicate_library::detail {

/// Namespace map: "gml" always NS_GML; "ot", "ges", "egb" the register URIs
/// the document declares, when it does.
using NamespaceMap = std::map<std::string, std::string>;

/// (build_ns) the register namespaces in scope at `root`, recognised by
/// words inside the URI; the later of two URIs for one key wins.
NamespaceMap build_ns(const kal::xml::Element& root);

/// (find_text) the text of the first direct child `tag` in `ns_uri`; without
/// one, of the first element of the subtree (`el` first) of local name
/// `tag`; absent when neither exists or the element has no text.
std::optional<std::string> find_text(const kal::xml::Element& el, std::string_view tag,
                                     std::string_view ns_uri);

/// (get_gml_id) the GML 3.2 gml:id as written, "unknown" without one.
std::string get_gml_id(const kal::xml::Element& el);

/// (has_lifecycle_end) whether `node` or a descendant is a lifecycle end with
/// non-blank text.
bool has_lifecycle_end(const kal::xml::Element& node);

/// (object_is_closed) whether a lifecycle end with text stands inside the
/// object's member wrapper.  A feature whose parent is a plural
/// "featureMembers" container is its own wrapper: only its own subtree counts.
bool object_is_closed(const std::optional<kal::xml::Element>& el);

/// (find_objects_by_class) the active features of class `klasa` in document
/// order: by qualified name in the register namespace of the class prefix,
/// else by local name.  One walk of the tree per call.
std::vector<kal::xml::Element> find_objects_by_class(const kal::xml::Element& root,
                                                     const std::string& klasa,
                                                     const NamespaceMap& ns);

/// The elements of local name `local` in the subtree of `root` (`root`
/// included) in document order, from the shared index when a
/// SharedIndexScope for `root` is alive; null otherwise.
const std::vector<kal::xml::Element>* indexed_by_local_name(const kal::xml::Element& root,
                                                            std::string_view local);

/// (get_obj_ns) the register namespace of a class; "" for other prefixes.
std::string get_obj_ns(const std::string& klasa, const NamespaceMap& ns);

/// (kontrola_klasouzytek_generic) active parcels with a land-use row whose
/// OFU is in `valid_ofu`, OZU equals `target_ozu` and OZK is in `valid_ozk`
/// (outside it when `invert_ozk`).
RuleResult kontrola_klasouzytek_generic(const kal::xml::Element& root,
                                        const std::vector<std::string>& valid_ofu,
                                        const std::string& target_ozu,
                                        const std::vector<std::string>& valid_ozk,
                                        bool invert_ozk = false);

// --- coverage rule ---------------------------------------------------------

using Coords = std::vector<kal::geom::Coord>;
/// (przestrzenNazw or "gml:id", lokalnyId or gml:id)
using UnitIdentity = std::pair<std::string, std::string>;

struct UnitEntry {
    std::string gml_id;
    std::shared_ptr<const kal::geom::Geometry> surface;
};
using UnitState = std::map<UnitIdentity, UnitEntry>;

struct Overlap {
    UnitIdentity first;
    UnitIdentity second;
    double area = 0.0;
    std::string first_gml_id;
    std::string second_gml_id;
    std::shared_ptr<const kal::geom::Geometry> geometry;
};
/// In insertion order (pairs by the ordering texts of their identities).
using OverlapMap = std::vector<Overlap>;

/// (all_objects_by_class) every element of the class, closed ones included.
std::vector<kal::xml::Element> all_objects_by_class(const kal::xml::Element& root,
                                                    const std::string& klasa);

/// (coords_from_position_container) the points of every GML posList and pos
/// below `container` in document order, a point equal to the one before it
/// dropped, so that a ring of several segments or members is read whole.
Coords coords_from_position_container(const kal::xml::Element& container);

/// (unit_surface_geometry) the union of the unit's valid polygons, or null.
std::shared_ptr<const kal::geom::Geometry> unit_surface_geometry(const kal::xml::Element& unit);

/// (unit_identity) (przestrzenNazw, lokalnyId) of the unit, else ("gml:id", its gml:id); nothing
/// when it has neither.
std::optional<UnitIdentity> unit_identity(const kal::xml::Element& unit);

/// The ordering text "('<first>', '<second>')", quotes and backslashes escaped.
std::string identity_order_text(const UnitIdentity& identity);

/// (active_unit_state) the cadastral units of the document that are not closed, by identity, with
/// their gml:id and surface; kal::ValueError for a unit whose surface cannot be read.
UnitState active_unit_state(const kal::xml::Element& root);

/// (final_unit_state) the units in force after the file is applied to the base file: the base's
/// units, each one the file names replaced by its last version that is not closed (or dropped when
/// all are); the file's own units without a base file.  kal::ValueError as `active_unit_state`.
UnitState final_unit_state(const kal::xml::Element& root,
                           const std::optional<kal::xml::Element>& base_root);

/// (unit_overlap_areas) each pair of units whose surfaces share more than
/// `EGIB_UNIT_OVERLAP_TOLERANCE`, in the order of their identities, with the area and the shared
/// geometry; a pair the geometry library cannot intersect is left out.
OverlapMap unit_overlap_areas(const UnitState& state);

/// (extract_all_coords) the point list of every non-empty GML posList below `element`.
std::vector<Coords> extract_all_coords(const kal::xml::Element& element);

} // namespace kal::conformance::predicate_library::detail
