// Comparison primitives of the differential export: canonical compared
// values, semantic attribute maps, point lists in order and as rings, and
// the tests of EGiB parcels.

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

bool within(const Point& a, const Point& b, double tolerance) {
    return same_point_xy(a, b, tolerance);
}

// Prepares a ring for a comparison by vertex count: the ring is opened, and vertices that repeat
// their neighbour within the tolerance are dropped, the pair across the seam included. Without
// this a doubled vertex would make two equal outlines differ in size.
PointList cleaned_ring(const PointList& points, double tolerance) {
    PointList kept;
    for (const auto& point : open_ring_points(points)) {
        // The point is compared with the last one kept, not the last one read, so a dense row is
        // thinned and not lost. With a tolerance of 0.01, points at 0, 0.006 and 0.012 along a
        // line leave 0 and 0.012.
        if (!kept.empty() && within(kept.back(), point, tolerance)) {
            continue;
        }
        kept.push_back(point);
    }
    // The size test keeps a lone vertex from being compared with itself and removed.
    if (kept.size() > 1 && within(kept.front(), kept.back(), tolerance)) {
        kept.pop_back();
    }
    return kept;
}

PointList canonical(const Entity& ent, const PointList& points) {
    return bound().rounding->canonicalize_points_for_entity(ent, points);
}

// Without original attributes the current ones stand in for them, so a comparison against the
// result finds no attribute change.
const Value& original_or_current(const Entity& ent) {
    const Value& original = ent.gml_original_attributes;
    return original.is_map() && !original.empty() ? original : map_or_empty(ent.gml_attributes);
}

} // namespace

// Brings values that differ only in form to one shape, recursively: the text " #12 " and the
// integer 12 both become "12". The float 12.0 becomes "12.0" and stays different. A value of none
// of the handled kinds is returned as it is.
Value normalize_compare_value(const Value& value) {
    if (value.is_str()) {
        std::string text = strip(value.as_str());
        std::size_t start = 0;
        while (start < text.size() && text[start] == '#') {
            ++start;
        }
        return Value(text.substr(start));
    }
    if (value.is_bool() || value.is_int() || value.is_float()) {
        return Value(kal::py::py_str(value));
    }
    if (value.is_sequence()) {
        ValueList items;
        items.reserve(value.size());
        for (const auto& item : value.elements()) {
            items.push_back(normalize_compare_value(item));
        }
        return Value::list(std::move(items));
    }
    if (value.is_map()) {
        // Entries are sorted by key so that the result does not depend on the order in which
        // attributes were set. The pointers refer into the map being read, which does not change
        // meanwhile.
        std::vector<std::pair<std::string, const Value*>> entries;
        for (const auto& [key, item] : value.as_map()) {
            entries.emplace_back(key, &item);
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Value out = Value::map();
        for (const auto& [key, item] : entries) {
            out.set(key, normalize_compare_value(*item));
        }
        return out;
    }
    return value;
}

// Keeps only what counts as a parcel's own content: derived attributes and keys with a leading
// underscore are left out, so a difference limited to them is not a material change.
Value semantic_attrs_for_egib_parcel_compare(const Value& attrs) {
    Value out = Value::map();
    const auto& derived = tables().EGIB_PARCEL_DERIVED_ATTRS;
    for (const auto& [key, value] : map_or_empty(attrs).as_map()) {
        if (derived.count(key) != 0 || (!key.empty() && key.front() == '_')) {
            continue;
        }
        out.set(key, normalize_compare_value(value));
    }
    return out;
}

// The network is reported once, as the value the field rules work out, and the raw keys it comes
// from are skipped. The exceptions in included_ignored_attrs lift only the list of ignored
// attributes; underscore keys and network keys are dropped before that test and cannot be brought
// back. A null pointer means no exceptions.
Value semantic_attrs_for_modified_report(const Value& attrs,
                                         const std::set<std::string>* included_ignored_attrs) {
    Value out = Value::map();
    const auto& rules = *bound().field_rules;
    const Value network = rules.gesut_network_values(attrs);
    if (kal::py::truthy(network)) {
        out.set("rodzaj_sieci", network);
    }
    const auto& network_keys = rules.GESUT_NETWORK_ATTRIBUTE_KEYS();
    const auto& ignored = tables().MODIFIED_REPORT_IGNORED_ATTRS;
    for (const auto& [key, value] : map_or_empty(attrs).as_map()) {
        if (!key.empty() && key.front() == '_') {
            continue;
        }
        if (std::find(network_keys.begin(), network_keys.end(), key) != network_keys.end()) {
            continue;
        }
        if (ignored.count(key) != 0 &&
            (included_ignored_attrs == nullptr || included_ignored_attrs->count(key) == 0)) {
            continue;
        }
        out.set(key, normalize_compare_value(value));
    }
    return out;
}

// Each vertex is measured against its counterpart, so a line drawn in the opposite direction
// counts as different. Two empty lists are equal.
bool points_equal_in_order(const PointList& points_a, const PointList& points_b, double tolerance) {
    if (points_a.size() != points_b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < points_a.size(); ++i) {
        if (!within(points_a[i], points_b[i], tolerance)) {
            return false;
        }
    }
    return true;
}

// Rings are equal whatever vertex they start from and whichever way they run. A,B,C,D equals
// C,B,A,D: A is found at position 2, the forward walk fails at D, and the backward walk reads
// A,B,C,D.
bool points_equal_as_ring(const PointList& points_a, const PointList& points_b, double tolerance) {
    const PointList a = cleaned_ring(points_a, tolerance);
    const PointList b = cleaned_ring(points_b, tolerance);
    if (a.size() != b.size()) {
        return false;
    }
    const std::size_t n = a.size();
    if (n == 0) {
        return true;
    }
    for (std::size_t s = 0; s < n; ++s) {
        // A failed match does not end the search, because another vertex of b may also lie within
        // the tolerance of a[0].
        if (!within(a[0], b[s], tolerance)) {
            continue;
        }
        bool forward = true;
        for (std::size_t i = 0; i < n && forward; ++i) {
            forward = within(a[i], b[(s + i) % n], tolerance);
        }
        if (forward) {
            return true;
        }
        bool backward = true;
        for (std::size_t i = 0; i < n && backward; ++i) {
            // Adding n before the subtraction keeps the unsigned index from wrapping below zero:
            // with n = 4, s = 1 and i = 3 the index is (1 + 4 - 3) % 4 = 2.
            backward = within(a[i], b[(s + n - (i % n)) % n], tolerance);
        }
        if (backward) {
            return true;
        }
    }
    return false;
}

// Both lists go through the rounding of the same entity first, so a difference that rounding
// removes is not reported as an edit.
bool points_equal_for_modified_report(const Entity& ent, const PointList& points_a,
                                      const PointList& points_b) {
    const PointList a = canonical(ent, points_a);
    const PointList b = canonical(ent, points_b);
    return ent.is_closed ? points_equal_as_ring(a, b) : points_equal_in_order(a, b);
}

bool parcel_geometry_changed(const Entity& ent) {
    // Without original points there is nothing to compare with, and the parcel counts as
    // unchanged.
    if (ent.gml_original_points.empty()) {
        return false;
    }
    const PointList current = canonical(ent, ent.points);
    const PointList original = canonical(ent, ent.gml_original_points);
    return !points_equal_as_ring(current, original);
}

// Asks three things in turn and stops at the first yes: whether the outline differs as a ring,
// whether the attributes differ once derived and underscore keys are set aside, and whether the
// land-use module reports a manual edit. Missing original points skip only the first question.
bool has_material_egib_parcel_change(const Entity& ent) {
    if (!entity_is_egib_parcel(ent)) {
        return false;
    }
    const PointList current = canonical(ent, ent.points);
    const PointList original = canonical(ent, ent.gml_original_points);
    if (!original.empty() && !points_equal_as_ring(current, original)) {
        return true;
    }
    const Value now = semantic_attrs_for_egib_parcel_compare(ent.gml_attributes);
    const Value before = semantic_attrs_for_egib_parcel_compare(original_or_current(ent));
    if (!kal::py::py_eq(now, before)) {
        return true;
    }
    return bound().landuse->klasouzytki_edytowane_recznie(ent.gml_attributes,
                                                          ent.gml_original_attributes);
}

// True when a parcel is marked as modified, no material change is found, and the full attribute
// maps still differ. The difference then lies in the keys the material comparison leaves out. A
// modified parcel with no difference at all gives false.
bool is_auto_only_egib_parcel_modification(const Entity& ent) {
    if (!entity_is_egib_parcel(ent) || normalize_entity_status(ent.gml_status) != "modified") {
        return false;
    }
    if (has_material_egib_parcel_change(ent)) {
        return false;
    }
    return !kal::py::py_eq(normalize_compare_value(map_or_empty(ent.gml_attributes)),
                           normalize_compare_value(original_or_current(ent)));
}

} // namespace kal::sketchboard::delta_publisher::detail
