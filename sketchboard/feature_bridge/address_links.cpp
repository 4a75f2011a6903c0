// The finishing passes of an import: property-address values copied onto
// the entities that reference an address, and parcel vertices named after
// the boundary points on them.  One hash index each.

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace {

// Two passes run over entities that are already converted. Each first builds a hash index from the
// GML objects, returns early when the index is empty, then walks the entities once and looks each
// reference or vertex up. The address pass matches on id text; the vertex pass matches on
// quantized x and y held in a grid key with its own hash. Both passes are const on the importer,
// yet they change the entities through the shared pointers in the list.
struct GridKey {
    double x = 0.0;
    double y = 0.0;
    // Exact comparison of doubles works because both sides of a lookup went through the same
    // quantize call. A key holding NaN equals nothing, itself included.
    bool operator==(const GridKey& other) const { return x == other.x && y == other.y; }
};

struct GridKeyHash {
    std::size_t operator()(const GridKey& key) const noexcept {
        // 0.0 and -0.0 compare equal and must hash alike.
        const std::size_t hx = std::hash<double>{}(key.x == 0.0 ? 0.0 : key.x);
        const std::size_t hy = std::hash<double>{}(key.y == 0.0 ? 0.0 : key.y);
        // The shifts make the result depend on the order of the axes. A plain XOR would send every
        // point with x equal to y to hash 0.
        return hx ^ (hy + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
    }
};

} // namespace

void GmlFileImporter::_resolve_address_refs(const std::vector<GMLObjectPtr>& gml_objects,
                                            const EntityList& entities) const {
    // The raw pointers stay valid because gml_objects keeps the owners alive for the whole call.
    std::unordered_map<std::string, const GMLObject*> index;
    for (const GMLObjectPtr& obj : gml_objects) {
        if (obj && obj->is_a("EGB_AdresNieruchomosci") && !obj->gml_id.empty()) {
            // When two addresses share an id, the later one wins.
            index[obj->gml_id] = obj.get();
        }
    }
    if (index.empty()) {
        return;
    }
    // In each pair the entity's attribute key comes first and the field read from the address
    // object second.
    static constexpr std::pair<const char*, const char*> fields[] = {
        {"adres_miejscowosc", "miejscowosc"},
        {"adres_ulica", "ulica"},
        {"adres_numer", "numer_porzadkowy"}};
    for (const EntityPtr& entity : entities) {
        if (!entity || !entity->gml_attributes.is_map()) {
            continue;
        }
        const kal::Value* reference = entity->gml_attributes.find("adres_budynku_ref");
        if (!reference || !kal::py::truthy(*reference)) {
            continue;
        }
        const std::string text = kal::py::py_str(*reference);
        auto it = index.find(text);
        if (it == index.end()) {
            // The reference is tried as written first, then without its leading # signs, so "#A1"
            // finds "A1". A text made only of # signs gives npos, which min cuts to the length;
            // the resulting empty string finds nothing, since empty ids are never indexed.
            it = index.find(text.substr(std::min(text.find_first_not_of('#'), text.size())));
        }
        if (it == index.end()) {
            continue;
        }
        for (const auto& [entity_key, address_field] : fields) {
            const kal::Value value = detail::field_or_none(*it->second, address_field);
            // An empty address field is skipped so that it cannot wipe a value the entity already
            // has.
            if (kal::py::is_null_or_empty_text(value)) {
                continue;
            }
            entity->gml_attributes.set(entity_key, value);
            // The original attributes receive the same value only if they are already a map; none
            // is created here.
            if (entity->gml_original_attributes.is_map()) {
                entity->gml_original_attributes.set(entity_key, value);
            }
        }
    }
}

void GmlFileImporter::_match_egde_vertices_to_egpg(const std::vector<GMLObjectPtr>& gml_objects,
                                                   const EntityList& entities) const {
    namespace cr = kal::host::coordinate_rounding;
    const auto rounding = kal::plugin::require_module<cr::Api>(cr::MODULE_NAME);
    kal::plugin::require_function(rounding->quantize_coordinate, "quantize_coordinate",
                                  cr::MODULE_NAME);
    const auto& quantize = rounding->quantize_coordinate;
    std::unordered_map<GridKey, std::string, GridKeyHash> index;
    for (const GMLObjectPtr& obj : gml_objects) {
        if (!obj || !obj->is_a("EGB_PunktGraniczny") || obj->coordinates.empty()) {
            continue;
        }
        const std::string id = detail::field_text(*obj, "id_punktu");
        if (id.empty()) {
            continue;
        }
        // Object coordinates come northing first while entity points are x, y, so the key below
        // swaps them. Without the swap no vertex would meet its point.
        const auto& [northing, easting] = obj->coordinates.front();
        const std::size_t dot = id.rfind('.');
        // Only the text after the last dot is kept: "5.12.7" becomes "7", and "7" stays "7". An id
        // ending in a dot leaves an empty name, which the lookup below ignores.
        index[GridKey{quantize(easting, 2), quantize(northing, 2)}] =
            dot == std::string::npos ? id : id.substr(dot + 1);
    }
    if (index.empty()) {
        return;
    }
    for (const EntityPtr& entity : entities) {
        if (!entity || entity->gml_code != "EGDE" || entity->points.empty()) {
            continue;
        }
        kal::Value names = kal::Value::map();
        for (std::size_t i = 0; i < entity->points.size(); ++i) {
            const auto& [x, y] = entity->points[i];
            const auto it = index.find(GridKey{quantize(x, 2), quantize(y, 2)});
            if (it != index.end() && !it->second.empty()) {
                // Names are keyed by vertex index as text, and unmatched vertices leave gaps:
                // matches at vertices 0 and 2 give the keys "0" and "2".
                names.set(std::to_string(i), it->second);
            }
        }
        if (names.size() > 0) {
            if (!entity->gml_attributes.is_map()) {
                // The attributes are replaced by a map only once there is a name to store, so an
                // entity without a match is left untouched.
                entity->gml_attributes = kal::Value::map();
            }
            entity->gml_attributes.set("_vertex_point_names", names);
        }
    }
}

} // namespace kal::sketchboard::feature_bridge
