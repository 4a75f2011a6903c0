// Reuse of unchanged multi-part source geometry: whether an object's
// geometry is still the first part of what was read, and the copy of the
// source "geometria" element with renewed identifiers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

/// A position reduced to its first two numbers; nothing for one with fewer.
std::optional<Point> comparable(const kal::Value& position) {
    // Anything that is not a sequence, or whose first two entries are not numbers, gives no point,
    // and coordinates_match() then reports a mismatch. A third number such as a height is ignored,
    // so (1, 2, 50) and (1, 2, 90) compare as equal.
    if (!position.is_sequence() || position.size() < 2) {
        return std::nullopt;
    }
    const auto& a = position.at(0);
    const auto& b = position.at(1);
    if (!a.is_number() || !b.is_number()) {
        return std::nullopt;
    }
    return Point{a.as_float(), b.as_float()};
}

// The static list gives the returned reference something lasting to point at. A value that is not
// a sequence is thereby compared as an empty list.
const kal::ValueList& elements_or_empty(const kal::Value& value) {
    static const kal::ValueList empty;
    return value.is_sequence() ? value.elements() : empty;
}

/// The first part of "_gml_surface_parts", when given and a map.
const kal::Value* first_surface_part(const GMLObject& obj) {
    const kal::Value* parts = given_attribute(obj, "_gml_surface_parts");
    if (!parts || !parts->is_sequence() || parts->empty()) {
        return nullptr;
    }
    const kal::Value& first = parts->at(0);
    return first.is_map() ? &first : nullptr;
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Compares position by position in the given order, so the same ring started at another vertex
// does not match. Two empty or non-sequence values do match, and a caller that needs real geometry
// has to check for it separately.
bool coordinates_match(const kal::Value& left, const kal::Value& right, double tolerance) {
    const kal::ValueList& a = elements_or_empty(left);
    const kal::ValueList& b = elements_or_empty(right);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto p = comparable(a[i]);
        const auto q = comparable(b[i]);
        if (!p || !q) {
            return false;
        }
        // The tolerance is an inclusive planar distance: (0, 0) and (3, 4) lie 5 apart and match
        // at a tolerance of 5, but not at 4.9.
        if (std::hypot(p->first - q->first, p->second - q->second) > tolerance) {
            return false;
        }
    }
    return true;
}

// Rings are paired by index, so the same rings in another order do not match. The tolerance
// applies to each pair of positions.
bool rings_match(const kal::Value& left, const kal::Value& right, double tolerance) {
    const kal::ValueList& a = elements_or_empty(left);
    const kal::ValueList& b = elements_or_empty(right);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!coordinates_match(a[i], b[i], tolerance)) {
            return false;
        }
    }
    return true;
}

kal::Value source_multipart_primary_coordinates(const GMLObject& obj) {
    // Surface parts take precedence over curve members. Once they are given, an unusable first
    // part yields an empty list and the curve members are not tried.
    if (given_attribute(obj, "_gml_surface_parts")) {
        const kal::Value* part = first_surface_part(obj);
        const kal::Value* coords = part ? part->find("coordinates") : nullptr;
        return coords && coords->is_sequence() ? *coords : kal::Value::list();
    }
    const kal::Value* members = given_attribute(obj, "_gml_curve_members");
    if (!members || !members->is_sequence() || members->empty()) {
        return kal::Value::list();
    }
    std::size_t chosen = 0;
    // The stored index picks the member that serves as the outline. A missing, empty, negative or
    // too large index keeps member 0: with three members, 2 selects the last and 3 falls back to
    // the first.
    if (const kal::Value* index = attribute(obj, "_gml_multicurve_outline_member_index");
        index && !kal::py::is_null_or_empty_text(*index)) {
        try {
            const std::int64_t wanted = kal::py::py_int(*index);
            if (wanted >= 0 && static_cast<std::size_t>(wanted) < members->size()) {
                chosen = static_cast<std::size_t>(wanted);
            }
        } catch (const kal::Error&) {
            chosen = 0; // an unreadable index selects the first member
        }
    }
    const kal::Value& member = members->at(chosen);
    const kal::Value* coords = member.is_map() ? member.find("coords") : nullptr;
    return coords && coords->is_sequence() ? *coords : kal::Value::list();
}

// Only surface parts carry interior rings here; curve members always give an empty list.
kal::Value source_multipart_primary_interior_rings(const GMLObject& obj) {
    const kal::Value* part = first_surface_part(obj);
    const kal::Value* rings = part ? part->find("interior_rings") : nullptr;
    return rings && rings->is_sequence() ? *rings : kal::Value::list();
}

// Uses the same precedence as the primary coordinates: surface parts, if given, decide the count
// even when they are not a sequence and so count as 0.
std::size_t source_geometry_part_count(const GMLObject& obj) {
    if (const kal::Value* parts = given_attribute(obj, "_gml_surface_parts")) {
        return parts->is_sequence() ? parts->size() : 0;
    }
    if (const kal::Value* members = given_attribute(obj, "_gml_curve_members")) {
        return members->is_sequence() ? members->size() : 0;
    }
    return 0;
}

std::optional<kal::xml::Element> clone_source_geometry_element(const GMLObject& obj) {
    const kal::Value* snapshot = given_attribute(obj, source_feature_xml_attr());
    if (!snapshot || !snapshot->is_str()) {
        return std::nullopt;
    }
    const auto document = parse_stored_xml(snapshot->as_str());
    if (!document) {
        return std::nullopt;
    }
    std::optional<kal::xml::Element> source;
    // Only direct children of the feature are searched, and the first match wins.
    for (const auto& child : document->root().element_children()) {
        if (child.local_name() == "geometria") {
            source = child;
            break;
        }
    }
    if (!source) {
        return std::nullopt;
    }
    // Identifiers are renewed on a deep copy, which leaves the parsed source tree as it was.
    // Clearing the tail drops the text that followed the element in the source.
    const kal::xml::Element copy = kal::xml::deep_copy(*source);
    copy.set_tail(std::nullopt);
    const std::string id_name = ns("gml", "id");
    for (const auto& element : copy.iter()) {
        const auto id = element.get(id_name);
        // Only elements that already carry a non-empty gml:id get a new one, so the copy does not
        // repeat the source's identifiers and gains none where the source had none.
        if (id && !id->empty()) {
            element.set(id_name, next_geom_id(obj));
        }
    }
    return copy;
}

} // namespace kal::sketchboard::schema_writer::shared
