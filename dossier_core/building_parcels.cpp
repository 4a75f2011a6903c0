// The parcels of a building and its precinct.

#include "dossier_core/building_parcels_internal.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/identifiers_internal.hpp"
#include "dossier_core/internal.hpp"
#include "dossier_core/parcel_mapping_internal.hpp"
#include "dossier_core/value_formatters_internal.hpp"

namespace kal::dossier_core::detail {

namespace {

// Anything that is no sequence reads as an empty list. The result is a reference, either to the
// shared empty list or into `parcels`, so `parcels` must outlive its use.
const ValueList& records_of(const Value& parcels) {
    static const ValueList none;
    return parcels.is_sequence() ? parcels.elements() : none;
}

// A missing key and a stored null look the same to the callers.
Value value_or_none(const Value& map, std::string_view key) {
    const Value* found = map.find(key);
    return found != nullptr ? *found : Value();
}

/// The first set value of the keys; null when none is set.
Value first_set(const Value& map, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const Value value = value_or_none(map, key);
        if (py::truthy(value)) {
            return value;
        }
    }
    return Value();
}

Value as_list(const std::vector<std::string>& texts) {
    ValueList out;
    for (const std::string& text : texts) {
        out.emplace_back(text);
    }
    return Value::list(std::move(out));
}

/// The key of a parcel in the project's list: its full identifier as
/// stored, else the trimmed text of its first set gml_id, _gml_id, nr.
std::string project_parcel_key(const Value& parcel) {
    // Records of one parcel must give the same key in both project columns, otherwise
    // load_project_parcels_for_overlap lists the parcel twice.
    const Value full = parcel_full_identifier(parcel);
    if (py::truthy(full)) {
        return py::py_str(full);
    }
    return py::trimmed_text(first_set(parcel, {"gml_id", "_gml_id", "nr"}));
}

} // namespace

std::vector<std::string> parcel_ids_by_building_overlap(const Value& building_geometry, const Value& parcels) {
    const std::optional<geom::Geometry> building = polygon_from_points(building_geometry);
    if (!building) {
        return {};
    }
    std::vector<std::pair<double, std::string>> overlaps;
    for (const Value& parcel : records_of(parcels)) {
        if (!parcel.is_map()) {
            continue;
        }
        // Looked up before the polygon is built, so a parcel that could not be named costs no
        // geometry work.
        const Value identifier = parcel_full_identifier(parcel);
        if (!py::truthy(identifier)) {
            continue;
        }
        const std::optional<geom::Geometry> polygon = bound().shape_builders->parcel_dict_to_polygon(parcel);
        if (!polygon) {
            continue;
        }
        double area = 0.0;
        try {
            if (!building->intersects(*polygon)) {
                continue;
            }
            area = building->intersection(*polygon).area();
        } catch (const Error&) {
            // The geometry library could not compare the two: this parcel only is dropped.
            continue;
        }
        if (area > BUILDING_PARCEL_MIN_OVERLAP_M2) {
            overlaps.emplace_back(area, py::py_str(identifier));
        }
    }
    std::stable_sort(overlaps.begin(), overlaps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ordered;
    for (const auto& [area, identifier] : overlaps) {
        // The list is sorted by area, so an identifier that occurs twice keeps the place of its
        // larger overlap: A 40, B 12, A 3 gives A, B.
        if (std::find(ordered.begin(), ordered.end(), identifier) == ordered.end()) {
            ordered.push_back(identifier);
        }
    }
    return prefer_full_parcel_identifiers(as_list(ordered));
}

// Works in two steps: values that are identifiers go straight to `identifiers`, while references
// are collected first and then resolved against the parcel records. Directly named identifiers
// therefore come before resolved ones in the list handed to prefer_full_parcel_identifiers.
std::vector<std::string> parcel_ids_from_building_attrs(const Value& attrs, const Value& parcels) {
    if (!attrs.is_map()) {
        return {};
    }
    std::vector<std::string> identifiers;
    std::vector<std::string> references;
    append_unique_text(identifiers, value_or_none(attrs, "dzialki_ids"));
    append_unique_text(identifiers, value_or_none(attrs, "dzialka_id_full"));

    Value overlaps = value_or_none(attrs, "dzialki_overlap_m2");
    // The second key is read only when the first is missing or empty; the two lists are never
    // merged.
    if (!py::truthy(overlaps)) {
        overlaps = value_or_none(attrs, "dzialki_zabudowane_overlap_m2");
    }
    for (const Value& entry : records_of(overlaps)) {
        if (!entry.is_map()) {
            continue;
        }
        Value identifier = first_set(entry, {"id_full", "identyfikator_dzialki", "id"});
        if (!py::truthy(identifier)) {
            identifier = value_or_none(entry, "nr");
        }
        append_unique_text(identifiers, identifier);
        append_unique_text(references, value_or_none(entry, "ref"));
    }

    Value listed = value_or_none(attrs, "dzialki_gml_ids");
    if (!py::truthy(listed)) {
        listed = value_or_none(attrs, "dzialki_zabudowane_refs");
    }
    append_unique_text(references, listed);
    // Single references are added whether or not a list was found above.
    for (const char* key : {"dzialka_gml_id", "dzialka_zabudowana_ref", "dzialkaZabudowana"}) {
        append_unique_text(references, value_or_none(attrs, key));
    }

    const ValueList& records = records_of(parcels);
    for (const std::string& reference : references) {
        bool answered = false;
        // Every parcel that answers is added, not only the first.
        for (const Value& parcel : records) {
            if (parcel.is_map() && parcel_matches_reference(parcel, Value(reference))) {
                append_unique_text(identifiers, parcel_full_identifier(parcel));
                answered = true;
            }
        }
        // With a parcel list at hand, a reference that matches nothing is dropped; without one it
        // stands for itself. For a reference R and no records the result gets R, with records that
        // all fail to match it gets nothing.
        if (!answered && records.empty()) {
            append_unique_text(identifiers, Value(reference));
        }
    }
    return prefer_full_parcel_identifiers(as_list(identifiers));
}

Value load_project_parcels_for_overlap(const RecordRef& projekt) {
    ValueList result;
    std::map<std::string, std::size_t> position;
    // The order matters: the new state is read second, so its records replace those of the cache.
    for (const char* column : {"gml_cache_json", "gml_stan_nowy_data"}) {
        const std::optional<Value> stored = projekt.get(column);
        if (!stored || !py::truthy(*stored) || !stored->is_str()) {
            continue;
        }
        Value parsed;
        try {
            parsed = json::parse(stored->as_str());
        } catch (const JsonDecodeError&) {
            // An unreadable column is skipped and the other is still used.
            continue;
        }
        if (!parsed.is_list()) {
            continue;
        }
        for (const Value& parcel : parsed.elements()) {
            if (!parcel.is_map()) {
                continue;
            }
            const std::string key = project_parcel_key(parcel);
            // Without a key the record could not be matched with a later one, so it is left out.
            if (key.empty()) {
                continue;
            }
            // A later record of the same parcel takes the place of the first.
            if (const auto it = position.find(key); it != position.end()) {
                result[it->second] = parcel;
            } else {
                // The size before the push is the index the record is about to get. Cache A, B and
                // new state B2 (same key as B), C give A, B2, C.
                position.emplace(key, result.size());
                result.push_back(parcel);
            }
        }
    }
    return Value::list(std::move(result));
}

std::string teryt_from_parcel_identifier(const Value& value) {
    // "146501_1.0001.12" splits into three parts, of which the first two are joined again.
    const std::vector<std::string> parts = text::py_split(text::py_strip(py::text_or_empty(value)), ".");
    // Both parts must hold text: "146501_1..12" has an empty second part and gives "".
    if (parts.size() >= 2 && !parts[0].empty() && !parts[1].empty()) {
        return parts[0] + "." + parts[1];
    }
    return {};
}

std::string teryt_from_project_parcels(const Value& parcels) {
    for (const Value& parcel : records_of(parcels)) {
        // Parcels without a usable identifier are passed over, so one incomplete record does not
        // hide the precinct of the next.
        std::string teryt = teryt_from_parcel_identifier(parcel_full_identifier(parcel));
        if (!teryt.empty()) {
            return teryt;
        }
    }
    return {};
}

} // namespace kal::dossier_core::detail
