// Relation values of parcels (addresses, JRG2 unit) as the register had them
// and as they stand now, their union over the parents of a split child, and
// a readable label of an address reference.

#include <string>
#include <unordered_set>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The first non-empty stripped text under the keys of the map.
std::string first_text(const Value& attrs, std::initializer_list<std::string_view> keys) {
    // Keys are tried in the order given. A None or blank value does not end the search, so a later
    // spelling of the key can still supply the text.
    for (const auto key : keys) {
        if (const Value* value = attrs.find(key)) {
            std::string text = strip(value->is_none() ? std::string() : kal::py::py_str(*value));
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

// The current attributes are tried under all keys before the original ones. This is decided for
// each part separately, so a label may combine a current street with an original town.
std::string address_part(const Entity& ent, std::initializer_list<std::string_view> keys) {
    std::string text = first_text(map_or_empty(ent.gml_attributes), keys);
    return text.empty() ? first_text(map_or_empty(ent.gml_original_attributes), keys) : text;
}

} // namespace

// The source attributes come before the current ones, and the first key present decides even if
// its list is empty. A parcel whose source states an empty relation therefore yields nothing, and
// a value added later is not taken for an inherited one.
std::vector<std::string>
source_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names) {
    for (const Value* attrs :
         {&map_or_empty(ent.gml_original_attributes), &map_or_empty(ent.gml_attributes)}) {
        for (const auto key : field_names) {
            if (const Value* value = attrs->find(key)) {
                return clean_id_list(*value);
            }
        }
    }
    return {};
}

// Reads only the current attributes and, unlike source_relation_values, passes over a key whose
// list is empty to try the next one.
std::vector<std::string>
current_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names) {
    const Value& attrs = map_or_empty(ent.gml_attributes);
    for (const auto key : field_names) {
        if (const Value* value = attrs.find(key)) {
            auto values = clean_id_list(*value);
            if (!values.empty()) {
                return values;
            }
        }
    }
    return {};
}

// Values appear in the order in which the parents first bring them, with repeats dropped: {a, b}
// and {b, c} give a, b, c. Null parents are skipped.
std::vector<std::string>
unique_parent_relation_values(const EntityList& parents,
                              std::initializer_list<std::string_view> field_names) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& parent : parents) {
        if (!parent) {
            continue;
        }
        for (auto& value : source_relation_values(*parent, field_names)) {
            // The set takes its own copy before the value is moved into the result, so the test
            // must come first.
            if (seen.insert(value).second) {
                result.push_back(std::move(value));
            }
        }
    }
    return result;
}

// Stores raw pointers, so the entities must outlive this object. Several entities may share a
// local identifier and are kept in list order.
AddressLabels::AddressLabels(const EntityList& entities) {
    for (const auto& ent : entities) {
        if (ent) {
            m_by_local_id[strip(ent->gml_local_id)].push_back(ent.get());
        }
    }
}

std::string AddressLabels::label(const std::string& ref) const {
    const std::string local_id = extract_local_id_from_href(Value(ref));
    // A reference without a local identifier names no address object.
    if (local_id.empty()) {
        return ref;
    }
    const auto it = m_by_local_id.find(local_id);
    if (it == m_by_local_id.end()) {
        return ref;
    }
    // The first entity under the identifier with any address part supplies the label. Town T,
    // street S and number 5 give "T S 5 (ref)", and without a street "T 5 (ref)". If none has a
    // part, the bare reference is returned.
    for (const Entity* ent : it->second) {
        std::string label;
        for (const auto& part :
             {address_part(*ent, {"adres_miejscowosc", "miejscowosc", "nazwa_miejscowosci"}),
              address_part(*ent, {"adres_ulica", "ulica", "nazwa_ulicy"}),
              address_part(*ent, {"adres_numer", "numer_porządkowy", "numer_porzadkowy",
                                  "numerPorzadkowy"})}) {
            if (part.empty()) {
                continue;
            }
            if (!label.empty()) {
                label += " ";
            }
            label += part;
        }
        if (!label.empty()) {
            return label + " (" + ref + ")";
        }
    }
    return ref;
}

// Indexes all entities on each call, so a caller with many references does better to keep one
// AddressLabels, as the address list does.
std::string address_relation_label(const std::string& ref, const EntityList& entities) {
    return AddressLabels(entities).label(ref);
}

} // namespace kal::sketchboard::delta_publisher::detail
