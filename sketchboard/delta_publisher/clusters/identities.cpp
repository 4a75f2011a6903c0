// Export status and register identities of EGiB entities: the effective
// status, the register class, the source gml:id, the texts by which an href
// may name an entity, the identity triple of the taken sets, the building and
// address references and the building identifier; and the ring measures over
// an entity's vertices.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "common/geom/planar.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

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
const Value* own_property_or_attribute(const Value* own, const Value* attrs, const char* key) {
    const Value* value = own != nullptr ? own->find(key) : nullptr;
    if ((value == nullptr || kal::py::is_null_or_empty_text(*value)) && attrs != nullptr) {
        value = attrs->find(key);
    }
    return value;
}

/// The map when it holds anything, else nullptr.
const Value* filled_map(const Value& value) {
    return value.is_map() && !value.as_map().empty() ? &value : nullptr;
}

/// The text of the first value (unstripped) that is neither null nor "".
std::string first_reference_value(const Entity& ent, std::initializer_list<const char*> keys) {
    const Value* own = filled_map(ent.extra);
    const Value* attrs = filled_map(ent.gml_attributes);
    if (own == nullptr && attrs == nullptr) {
        return "";
    }
    for (const char* key : keys) {
        const Value* value = own_property_or_attribute(own, attrs, key);
        if (value != nullptr && !kal::py::is_null_or_empty_text(*value)) {
            return kal::py::py_str(*value);
        }
    }
    return "";
}

/// A visible ASCII byte (never white space to Python's str.strip()).
bool plain_ascii(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x80;
}

} // namespace

std::string strip_text(std::string_view text) {
    // Nothing to strip when both ends are ASCII characters other than white
    // space (a UTF-8 sequence never begins or ends with an ASCII byte).
    if (text.empty() || (plain_ascii(text.front()) && plain_ascii(text.back()))) {
        return std::string(text);
    }
    return strip(text);
}

std::string_view strip_view(std::string_view text, std::string& storage) {
    if (text.empty() || (plain_ascii(text.front()) && plain_ascii(text.back()))) {
        return text;
    }
    storage = strip(text);
    return storage;
}

std::string local_id_of_href(std::string_view href) {
    // As `extract_local_id_from_href`, on a text: stripped, every leading "#"
    // removed, then the second part from the end of a split at "_".
    std::string text = strip_text(href);
    std::size_t start = 0;
    while (start < text.size() && text[start] == '#') {
        ++start;
    }
    const std::string_view rest = std::string_view(text).substr(start);
    if (rest.empty()) {
        return "";
    }
    const std::size_t last = rest.rfind('_');
    if (last == std::string_view::npos || last == 0) {
        return std::string(rest);
    }
    const std::size_t before = rest.rfind('_', last - 1);
    if (before == std::string_view::npos) {
        return std::string(rest); // two parts
    }
    return strip_text(rest.substr(before + 1, last - before - 1));
}

std::vector<std::string> joined_href_parts(std::string_view href) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= href.size()) {
        const std::size_t end = std::min(href.find('|', start), href.size());
        if (std::string part = strip_text(href.substr(start, end - start)); !part.empty()) {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

const Value* egib_building_ref_raw(const Entity& ent) {
    static constexpr std::string_view keys[] = {
        "budynek_ref", "xlink_budynekZBlokiemBud", "xlink_budynekZElementamiZwiazanymi",
        "budynekZBlokiemBud", "budynekZElementamiZwiazanymi"};
    const Value* own = filled_map(ent.extra);
    const Value* attrs = filled_map(ent.gml_attributes);
    if (own == nullptr && attrs == nullptr) {
        return nullptr;
    }
    if (own == nullptr && attrs->as_map().size() <= 8) {
        // A small map without own properties: one walk over its entries finds
        // the most preferred key that holds a value.
        const Value* best = nullptr;
        std::size_t best_rank = std::size(keys);
        for (const auto& [key, value] : attrs->as_map()) {
            for (std::size_t rank = 0; rank < best_rank; ++rank) {
                if (key == keys[rank]) {
                    if (!kal::py::is_null_or_empty_text(value)) {
                        best = &value;
                        best_rank = rank;
                    }
                    break;
                }
            }
        }
        return best;
    }
    for (const std::string_view key_view : keys) {
        const char* key = key_view.data();
        const Value* value = own_property_or_attribute(own, attrs, key);
        if (value != nullptr && !kal::py::is_null_or_empty_text(*value)) {
            return value;
        }
    }
    return nullptr;
}

std::string effective_entity_status_for_export(const Entity& ent,
                                               const RuntimeIdSet* suppressed_parcel_ids) {
    std::string status = base_entity_status_for_export(ent);
    if (status == "modified" && suppressed_parcel_ids != nullptr &&
        suppressed_parcel_ids->count(ent.serial()) != 0) {
        return "from_gml";
    }
    return status;
}

const std::string& entity_object_type_ref(const Entity& ent) {
    static const std::string none;
    const auto& table = bound().code_tables->CODE_TO_OBJECT_TYPE();
    const auto it = table.find(ent.gml_code);
    return it == table.end() ? none : it->second;
}

std::string entity_object_type(const Entity& ent) { return entity_object_type_ref(ent); }

bool entity_is_egib_boundary_point(const Entity& ent) {
    return entity_object_type(ent) == "EGB_PunktGraniczny";
}

std::string strip_href(const Value& value) {
    std::string text = value.is_str() ? strip_text(value.as_str()) : kal::py::trimmed_text(value);
    if (!text.empty() && text.front() == '#') {
        text.erase(0, 1);
    }
    return text;
}

std::string egib_entity_original_gml_id(const Entity& ent) {
    const std::string local_id = strip_text(ent.gml_local_id);
    std::string version_id = strip_text(ent.gml_version_id);
    if (local_id.empty() || version_id.empty()) {
        return "";
    }
    // As `compose_feature_gml_id`: each part stripped, ":" of the version written "-".
    const std::string ns = strip_text(resolve_entity_export_przestrzen(ent, ""));
    if (ns.empty()) {
        return "";
    }
    std::replace(version_id.begin(), version_id.end(), ':', '-');
    std::string id;
    id.reserve(ns.size() + local_id.size() + version_id.size() + 2);
    id.append(ns).append("_").append(local_id).append("_").append(version_id);
    return id;
}

TokenSet egib_entity_ref_tokens(const Entity& ent) {
    TokenSet tokens;
    tokens.reserve(3);
    add_token(tokens, strip_text(ent.gml_local_id));
    add_token(tokens, egib_entity_original_gml_id(ent));
    if (const Value* attrs = filled_map(ent.gml_attributes)) {
        for (const char* key : {"gml_id", "id_iip", "idIIP"}) {
            if (const Value* value = attrs->find(key)) {
                add_token(tokens, strip_href(*value));
            }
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
    add_token(tokens, local_id_of_href(text));
    return tokens;
}

EgibIdentity egib_entity_identity(const Entity& ent) {
    std::string local_key = strip_text(ent.gml_local_id);
    if (local_key.empty()) {
        local_key = "object:" + std::to_string(ent.serial());
    }
    return EgibIdentity{entity_object_type(ent), std::move(local_key),
                        strip_text(ent.gml_version_id)};
}

std::string egib_building_ref_value(const Entity& ent) {
    const Value* value = egib_building_ref_raw(ent);
    return value == nullptr ? std::string() : kal::py::py_str(*value);
}

std::string egib_building_address_ref_value(const Entity& ent) {
    return first_reference_value(ent, {"adres_budynku_ref", "adresBudynku"});
}

std::string egib_building_identifier(const Entity& ent) {
    const Value* own = filled_map(ent.extra);
    const Value* attrs = filled_map(ent.gml_attributes);
    for (const char* key : {"id_budynku", "idBudynku"}) {
        const Value* value = own_property_or_attribute(own, attrs, key);
        if (value == nullptr) {
            continue;
        }
        std::string text = kal::py::trimmed_text(*value);
        if (!text.empty()) {
            return text;
        }
    }
    return "";
}

namespace {

/// The number of ring vertices once a last vertex exactly equal to the first is dropped.
std::size_t ring_length_without_exact_closing_vertex(const PointList& points) {
    const std::size_t n = points.size();
    return n >= 2 && points.front() == points.back() ? n - 1 : n;
}

} // namespace

double entity_polygon_area(const PointList& points) {
    if (points.size() < 3) {
        return 0.0;
    }
    const std::size_t n = ring_length_without_exact_closing_vertex(points);
    if (n < 3) {
        return 0.0;
    }
    const double sum = kal::geom::doubled_signed_area(std::span(points).first(n));
    return std::abs(sum) * 0.5;
}

std::optional<Point> entity_centroid_xy(const PointList& points) {
    if (points.empty()) {
        return std::nullopt;
    }
    const std::size_t n = ring_length_without_exact_closing_vertex(points);
    double sx = 0.0;
    double sy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += points[i].first;
        sy += points[i].second;
    }
    const auto count = static_cast<double>(n);
    return Point{sx / count, sy / count};
}

// Differs from kal::geom::point_in_ring: fewer than three points hold nothing,
// only an exact closing vertex is dropped, and a rise below 1e-12 in size is
// lifted to +1e-12 (which may flip the side of its crossing).
bool point_in_polygon_xy(const Point& point, const PointList& polygon_points) {
    if (polygon_points.size() < 3) {
        return false;
    }
    const std::size_t n = ring_length_without_exact_closing_vertex(polygon_points);
    const auto [x, y] = point;
    bool inside = false;
    std::size_t j = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [xi, yi] = polygon_points[i];
        const auto [xj, yj] = polygon_points[j];
        if ((yi > y) != (yj > y)) {
            double d = yj - yi;
            if (std::abs(d) < 1e-12) {
                d = 1e-12;
            }
            const double xc = (xj - xi) * (y - yi) / d + xi;
            if (x < xc) {
                inside = !inside;
            }
        }
        j = i;
    }
    return inside;
}

} // namespace kal::sketchboard::delta_publisher::detail
