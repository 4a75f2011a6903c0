// Export status and register identities of EGiB entities: the effective
// status, the register class, the source gml:id, the texts by which an href
// may name an entity, the identity triple of the taken sets, the building and
// address references and the building identifier; and the ring measures over
// an entity's vertices.

#include <cmath>
#include <initializer_list>
#include <string>

#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Scans linearly, so the set holds no empty or repeated token and keeps the order in which the
// tokens were first added.
void add_token(TokenSet& tokens, std::string token) {
    if (token.empty()) {
        return;
    }
    for (const auto& held : tokens) {
        if (held == token) {
            return;
        }
    }
    tokens.push_back(std::move(token));
}

/// The entity's own property of that name when it is set (not null, not ""),
/// else the value under the key in its attribute map; nullptr for neither.
const Value* own_property_or_attribute(const Entity& ent, const char* key) {
    const Value* value = map_or_empty(ent.extra).find(key);
    // An own property that is null or "" counts as unset and lets the attribute map answer. The
    // map's value is returned as found, possibly null or "" itself, so callers have to test it
    // again.
    if (value == nullptr || kal::py::is_null_or_empty_text(*value)) {
        value = map_or_empty(ent.gml_attributes).find(key);
    }
    return value;
}

/// The text of the first value (unstripped) that is neither null nor "".
std::string first_reference_value(const Entity& ent, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Value* value = own_property_or_attribute(ent, key);
        if (value != nullptr && !kal::py::is_null_or_empty_text(*value)) {
            return kal::py::py_str(*value);
        }
    }
    return "";
}

} // namespace

// Only "modified" can be turned into "from_gml", and only when the entity's serial is in the
// suppressed set. An entity with another base status keeps it even when its serial is listed, and
// a null set suppresses nothing.
std::string effective_entity_status_for_export(const Entity& ent, const RuntimeIdSet* suppressed_parcel_ids) {
    std::string status = base_entity_status_for_export(ent);
    if (status == "modified" && suppressed_parcel_ids != nullptr &&
        suppressed_parcel_ids->count(ent.serial()) != 0) {
        return "from_gml";
    }
    return status;
}

std::string entity_object_type(const Entity& ent) {
    const auto& table = bound().code_tables->CODE_TO_OBJECT_TYPE();
    const auto it = table.find(ent.gml_code);
    // An unknown code gives an empty string, so a comparison with a class name is simply false.
    return it == table.end() ? std::string() : it->second;
}

bool entity_is_egib_boundary_point(const Entity& ent) {
    return entity_object_type(ent) == "EGB_PunktGraniczny";
}

std::string strip_href(const Value& value) {
    std::string text = kal::py::trimmed_text(value);
    // Trimming comes first so that a '#' behind leading spaces is still found. Exactly one '#' is
    // removed: " #abc" gives "abc", "##abc" gives "#abc".
    if (!text.empty() && text.front() == '#') {
        text.erase(0, 1);
    }
    return text;
}

std::string egib_entity_original_gml_id(const Entity& ent) {
    const std::string local_id = strip(ent.gml_local_id);
    const std::string version_id = strip(ent.gml_version_id);
    // Both ids are needed. The empty result for an incomplete pair is dropped by add_token when
    // the reference tokens are collected.
    if (local_id.empty() || version_id.empty()) {
        return "";
    }
    return compose_feature_gml_id(resolve_entity_export_przestrzen(ent, ""), local_id, version_id);
}

TokenSet egib_entity_ref_tokens(const Entity& ent) {
    TokenSet tokens;
    add_token(tokens, strip(ent.gml_local_id));
    add_token(tokens, egib_entity_original_gml_id(ent));
    const Value& attrs = map_or_empty(ent.gml_attributes);
    for (const char* key : {"gml_id", "id_iip", "idIIP"}) {
        if (const Value* value = attrs.find(key)) {
            add_token(tokens, strip_href(*value));
        }
    }
    return tokens;
}

TokenSet egib_href_match_tokens(const Value& value) {
    TokenSet tokens;
    const std::string text = strip_href(value);
    if (text.empty()) {
        return tokens;
    }
    add_token(tokens, text);
    // An href can name an entity by its full id or by the local id inside it, the same two forms
    // that egib_entity_ref_tokens collects. When the extraction returns the whole text again,
    // add_token drops the repeat.
    add_token(tokens, extract_local_id_from_href(Value(text)));
    return tokens;
}

EgibIdentity egib_entity_identity(const Entity& ent) {
    std::string local_key = strip(ent.gml_local_id);
    // The serial keeps entities without a local id apart: serial 17 gives "object:17", where an
    // empty key would make all such entities of one class and version equal.
    if (local_key.empty()) {
        local_key = "object:" + std::to_string(ent.serial());
    }
    return EgibIdentity{entity_object_type(ent), std::move(local_key), strip(ent.gml_version_id)};
}

std::string egib_building_ref_value(const Entity& ent) {
    // The order of the keys is their priority. Each key is tried as own property and as attribute
    // before the next one, so an attribute under budynek_ref wins over an own property under a
    // later key.
    return first_reference_value(ent, {"budynek_ref", "xlink_budynekZBlokiemBud",
                                       "xlink_budynekZElementamiZwiazanymi", "budynekZBlokiemBud",
                                       "budynekZElementamiZwiazanymi"});
}

std::string egib_building_address_ref_value(const Entity& ent) {
    return first_reference_value(ent, {"adres_budynku_ref", "adresBudynku"});
}

std::string egib_building_identifier(const Entity& ent) {
    for (const char* key : {"id_budynku", "idBudynku"}) {
        const Value* value = own_property_or_attribute(ent, key);
        if (value == nullptr) {
            continue;
        }
        // The text is trimmed before the test, unlike in first_reference_value, so a value of
        // spaces under id_budynku moves on to idBudynku.
        std::string text = kal::py::trimmed_text(*value);
        if (!text.empty()) {
            return text;
        }
    }
    return "";
}

namespace {

PointList without_exact_closing_vertex(const PointList& points) {
    PointList ring = points;
    // The comparison is exact, and one vertex at most is removed. A single point stays as it is,
    // so a non-empty list never becomes an empty ring.
    if (ring.size() >= 2 && ring.front() == ring.back()) {
        ring.pop_back();
    }
    return ring;
}

} // namespace

double entity_polygon_area(const PointList& points) {
    if (points.size() < 3) {
        return 0.0;
    }
    const PointList ring = without_exact_closing_vertex(points);
    // The count is tested again because A, B, A passes the first test but leaves only two
    // vertices.
    if (ring.size() < 3) {
        return 0.0;
    }
    // Shoelace sum: for (0,0), (4,0), (4,3) the terms are 0, 12 and 0, and half of 12 is 6. The
    // opposite direction gives -12, so the absolute value makes the area independent of the ring's
    // direction.
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        sum += a.first * b.second - b.first * a.second;
    }
    return std::abs(sum) * 0.5;
}

std::optional<Point> entity_centroid_xy(const PointList& points) {
    if (points.empty()) {
        return std::nullopt;
    }
    // The result is the mean of the vertices, not the centre of the area. A repeated closing
    // vertex would pull it towards the start: the closed square from (0,0) to (2,2) gives (1,1),
    // but would give (0.8,0.8) with five points counted.
    const PointList ring = without_exact_closing_vertex(points);
    double sx = 0.0;
    double sy = 0.0;
    for (const auto& [x, y] : ring) {
        sx += x;
        sy += y;
    }
    const auto n = static_cast<double>(ring.size());
    return Point{sx / n, sy / n};
}

bool point_in_polygon_xy(const Point& point, const PointList& polygon_points) {
    if (polygon_points.size() < 3) {
        return false;
    }
    const PointList ring = without_exact_closing_vertex(polygon_points);
    const auto [x, y] = point;
    bool inside = false;
    std::size_t j = ring.size() - 1;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto [xi, yi] = ring[i];
        const auto [xj, yj] = ring[j];
        // An end at exactly the height y counts as not above, so a ray through a vertex shared by
        // a rising pair of edges is counted once, and horizontal edges are skipped.
        if ((yi > y) != (yj > y)) {
            double d = yj - yi;
            if (std::abs(d) < 1e-12) {
                d = 1e-12;
            }
            const double xc = (xj - xi) * (y - yi) / d + xi;
            // Each edge crossed to the right of the point flips the result. In the square from
            // (0,0) to (2,2), the point (1,1) crosses only the edge at x = 2 and is inside. A
            // point on the left edge counts as inside, one on the right edge as outside.
            if (x < xc) {
                inside = !inside;
            }
        }
        j = i;
    }
    return inside;
}

} // namespace kal::sketchboard::delta_publisher::detail
