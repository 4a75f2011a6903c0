// Point lists, parcel polygons and the spatial mapping of old to new parcels.

#include "dossier_core/parcels/parcel_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

/// float() of a number or of a numeric text; nothing for null, other kinds
/// and texts float() refuses (a decimal comma among them).
std::optional<double> coordinate_value(const Value* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    return py::float_or_none(*value);
}

} // namespace

// Reads vertices given either as maps with `x` and `y` or as sequences whose first two elements
// are the coordinates, and keeps their order. Anything that is not a sequence gives no points, not
// an error.
std::vector<geom::Coord> xy_points(const Value& points) {
    std::vector<geom::Coord> pairs;
    if (!points.is_sequence()) {
        return pairs;
    }
    for (const Value& item : points.elements()) {
        std::optional<double> x;
        std::optional<double> y;
        if (item.is_map()) {
            x = coordinate_value(item.find("x"));
            y = coordinate_value(item.find("y"));
        } else if (item.is_sequence() && item.size() >= 2) {
            x = coordinate_value(&item.at(0));
            y = coordinate_value(&item.at(1));
        }
        // A vertex with one unreadable coordinate is dropped whole, so its neighbours become
        // adjacent: the square (0,0), (10,0), (10,10), (0,10) with an unreadable third point is
        // left as a triangle.
        if (x && y) {
            pairs.push_back(geom::Coord{*x, *y});
        }
    }
    return pairs;
}

std::optional<geom::Geometry> polygon_from_points(const Value& points, const Value& interiors) {
    return bound().shape_builders->polygon_from_points(points, interiors);
}

// Takes the first key whose value is truthy, so an empty list under `_points` does not hide a
// filled `points`. The value is returned as found, of whatever kind, and a caller still has to
// check that it is a sequence.
Value parcel_points_from_dict(const Value& parcel) {
    if (!parcel.is_map()) {
        return Value::list();
    }
    for (const char* key : {"_points", "points", "border_points", "geometria"}) {
        const Value* points = parcel.find(key);
        if (points != nullptr && py::truthy(*points)) {
            return *points;
        }
    }
    return Value::list();
}

// Tries `nr`, then `numer_dzialki`, then the short form of the full identifier; an empty text or
// null under the first key passes on to the next. A database row is asked for its own number
// column alone. Other kinds give "", which later keeps the parcel out of the spatial mapping.
std::string parcel_number_for_mapping(const Value& parcel) {
    if (parcel.is_map()) {
        for (const char* key : {"nr", "numer_dzialki"}) {
            const Value* value = parcel.find(key);
            if (value != nullptr && py::truthy(*value)) {
                return identifier_text(*value);
            }
        }
        return parcel_short_identifier(parcel_full_identifier(parcel));
    }
    if (const auto* row = parcel.opaque_as<host::database::Dzialka>(DZIALKA_VALUE_TAG)) {
        return identifier_text(row->get_or("numer_dzialki"));
    }
    return std::string();
}

std::string parcel_row_full_id(const host::database::Dzialka& row) {
    return identifier_text(row.get_or("identyfikator_pelny"));
}

// Unlike the number, the identifier has no fallback here: "" means it is unknown, and the
// comparisons below then rely on the number.
std::string parcel_full_id_for_mapping(const Value& parcel) {
    if (parcel.is_map()) {
        const Value* value = parcel.find("id_full");
        return value == nullptr ? std::string() : identifier_text(*value);
    }
    if (const auto* row = parcel.opaque_as<host::database::Dzialka>(DZIALKA_VALUE_TAG)) {
        return parcel_row_full_id(*row);
    }
    return std::string();
}

// The result points into `mapping`, so it must not outlive that value or be used after the value
// is changed. Null means that there is no entry, or no map to look in.
const Value* parcel_mapping_entry(const Value& mapping, const std::string& full_id,
                                  const std::string& number) {
    if (!mapping.is_map()) {
        return nullptr;
    }
    return lookup_by_parcel_key(full_id, number,
                                [&mapping](const std::string& key) { return mapping.find(key); });
}

bool mapping_key_names_parcel(const std::string& key, const std::string& full_id,
                              const std::string& number) {
    // Without this test an empty key would equal an empty `full_id` or `number` and so name any
    // parcel that lacks one of them.
    if (key.empty()) {
        return false;
    }
    if (key == full_id || key == number) {
        return true;
    }
    // A dotted key is shortened to its number only when the parcel's own full identifier is
    // unknown. Otherwise a key "A.1.5" would also name the parcel "A.2.5", as both shorten to 5;
    // with the identifier known, such a key has to match it in full.
    return full_id.empty() && !number.empty() && key.find('.') != std::string::npos &&
           parcel_short_identifier(Value(key)) == number;
}

// Gives the keys on the new side of the mapping that no parcel of `new_state` answers to, each
// once, in the order first met. When `new_state` is not a sequence the parcel list stays empty, so
// all listed keys come back as missing.
std::vector<std::string> mapped_parcels_missing_from(const Value& mapping, const Value& new_state) {
    std::vector<MappedParcel> parcels;
    if (new_state.is_sequence()) {
        for (const Value& parcel : new_state.elements()) {
            parcels.push_back(
                {parcel_full_id_for_mapping(parcel), parcel_number_for_mapping(parcel)});
        }
    }
    std::vector<std::string> missing;
    const Value cleaned = cleaned_parcel_mapping(mapping);
    for (const std::string& old_key : cleaned.keys()) {
        for (const Value& listed : cleaned[old_key].elements()) {
            const std::string& key = listed.as_str();
            const bool held =
                std::any_of(parcels.begin(), parcels.end(), [&](const MappedParcel& p) {
                    return mapping_key_names_parcel(key, p.full_id, p.number);
                });
            if (!held && std::find(missing.begin(), missing.end(), key) == missing.end()) {
                missing.push_back(key);
            }
        }
    }
    return missing;
}

std::string mapping_key_number(const std::string& key) {
    return key.find('.') == std::string::npos ? key : parcel_short_identifier(Value(key));
}

// Rewrites the mapping so that both sides speak in numbers. A parcel without an entry gets no key
// in the result; an entry that is not a sequence, and list items that are not text, are carried
// over unchanged. A mapping that is not a map is returned as it came.
Value mapping_entries_by_number(const Value& mapping, const std::vector<MappedParcel>& parcels) {
    if (!mapping.is_map()) {
        return mapping;
    }
    Value out = Value::map();
    for (const MappedParcel& parcel : parcels) {
        const Value* entry = parcel_mapping_entry(mapping, parcel.full_id, parcel.number);
        if (entry == nullptr) {
            continue;
        }
        if (!entry->is_sequence()) {
            out.set(parcel.number, *entry);
            continue;
        }
        Value numbers = Value::list();
        for (const Value& item : entry->elements()) {
            numbers.push_back(item.is_str() ? Value(mapping_key_number(item.as_str())) : item);
        }
        out.set(parcel.number, std::move(numbers));
    }
    return out;
}

// An exact lookup by identifier or number comes first; the scan is the slower way for a parcel
// known by number alone, whose key may be a full identifier. The set is sorted, so among several
// fitting keys the scan returns the lowest in text order. "" means that no key names the parcel.
std::string key_naming_parcel(const std::set<std::string>& keys, const std::string& full_id,
                              const std::string& number) {
    const std::string* named =
        lookup_by_parcel_key(full_id, number, [&keys](const std::string& key) {
            const auto found = keys.find(key);
            return found == keys.end() ? nullptr : &*found;
        });
    if (named != nullptr) {
        return *named;
    }
    if (full_id.empty()) {
        for (const std::string& key : keys) {
            if (mapping_key_names_parcel(key, full_id, number)) {
                return key;
            }
        }
    }
    return std::string();
}

std::optional<geom::Geometry> parcel_polygon_for_mapping(const Value& parcel) {
    if (parcel.is_map()) {
        try {
            return bound().shape_builders->parcel_dict_to_polygon(parcel);
        } catch (const ValueError& error) {
            // A vertex that is no number ("0,5") names its parcel.
            throw ValueError("Działka " + parcel_number_for_mapping(parcel) +
                             ": nie można zbudować obrysu z jej punktów: " + error.what());
        } catch (const TypeError& error) {
            // A TypeError leaves as a ValueError too, so callers handle one error type for a
            // parcel whose points cannot be built, and the message still names the parcel.
            throw ValueError("Działka " + parcel_number_for_mapping(parcel) +
                             ": nie można zbudować obrysu z jej punktów: " + error.what());
        }
    }
    if (const auto* row = parcel.opaque_as<host::database::Dzialka>(DZIALKA_VALUE_TAG)) {
        return bound().shape_builders->db_parcel_to_polygon(*row);
    }
    return std::nullopt;
}

// Area in hectares for coordinates in metres, by the shoelace sum over the readable points. The
// ring may be given open or closed.
double oblicz_powierzchnie_z_punktow(const Value& points) {
    std::vector<geom::Coord> pairs = xy_points(points);
    if (pairs.size() < 3) {
        return 0.0;
    }
    if (pairs.front() == pairs.back()) {
        pairs.pop_back();
    }
    // Counted again because dropping the closing point may leave too few: A, B, A passes the first
    // check with three points and arrives here with two.
    if (pairs.size() < 3) {
        return 0.0;
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const geom::Coord& a = pairs[i];
        const geom::Coord& b = pairs[(i + 1) % pairs.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    // The sum is negative for one direction of the ring, hence the absolute value. For (0,0),
    // (100,0), (100,100), (0,100) the terms are 0, 10000, 10000 and 0, so 20000 / 2 / 10000 gives
    // 1 ha.
    return std::fabs(twice) / 2.0 / 10000.0;
}

} // namespace detail

// The value shares ownership of the row. The tag has to be the one the readers above pass to
// `opaque_as`, or they would not recognise the row.
Value dzialka_value(std::shared_ptr<host::database::Dzialka> row) {
    return Value::opaque(DZIALKA_VALUE_TAG, std::move(row));
}

namespace {

// The result is never negative or NaN, which the box search in `measured_overlaps` depends on. An
// unreadable value gives 0.01, while -5 gives 0.
double mapping_threshold(const Value& value) {
    const std::optional<double> converted = py::float_or_none(value);
    if (!converted) {
        return 0.01;
    }
    // NaN has to be caught by name: no area compares greater than it, so each pair would be
    // dropped.
    if (std::isnan(*converted) || *converted < 0.0) {
        return 0.0;
    }
    return *converted;
}

// A new parcel that can be matched. Its position in the candidate vector is also its id in the
// search tree.
struct Candidate {
    std::string key;
    geom::Geometry polygon;
};

/// The number and full identifier of one parcel of either list.
struct ParcelIds {
    std::string number;
    std::string full_id;
};

/// The mapping key of each parcel: its number, or its full identifier where
/// parcels of both lists carry that number under different full identifiers
/// (the same number in several precincts).  Parcels without a number get "".
std::vector<std::string> mapping_keys(const std::vector<ParcelIds>& parcels) {
    // Sets, so that a parcel standing in both lists under one identifier counts once. Number 5
    // held by "A.1.5" in both lists keeps the key "5"; if "A.2.5" appears as well, the two are
    // keyed by their full identifiers.
    std::map<std::string, std::set<std::string>> ids_of_number;
    for (const ParcelIds& parcel : parcels) {
        if (!parcel.number.empty() && !parcel.full_id.empty()) {
            ids_of_number[parcel.number].insert(parcel.full_id);
        }
    }
    std::vector<std::string> keys;
    keys.reserve(parcels.size());
    for (const ParcelIds& parcel : parcels) {
        const auto ids = ids_of_number.find(parcel.number);
        const bool repeated = ids != ids_of_number.end() && ids->second.size() > 1;
        // A parcel without a full identifier keeps its number even when that number is repeated,
        // since it has nothing more exact to offer.
        keys.push_back(parcel.number.empty() || !repeated || parcel.full_id.empty()
                           ? parcel.number
                           : parcel.full_id);
    }
    return keys;
}

std::vector<Value> elements_of(const Value& list) {
    return list.is_sequence() ? list.elements() : std::vector<Value>();
}

/// Every overlap of an old and a new parcel above the threshold, in the walk
/// order of the old list and, within one old parcel, of the new list;
/// `old_index` tells the old parcels apart.
struct MeasuredOverlap {
    // Position in the joined walk of new and then old parcels: with three new parcels the first
    // old one has 3. It serves for telling parcels apart, not as an index into the old list.
    std::size_t old_index = 0;
    ParcelOverlap overlap;
};

std::vector<MeasuredOverlap> measured_overlaps(const Value& dzialki_stare,
                                               const Value& dzialki_nowe,
                                               const Value& min_overlap_area_m2) {
    const double threshold = mapping_threshold(min_overlap_area_m2);
    const std::vector<Value> nowe = elements_of(dzialki_nowe);
    const std::vector<Value> stare = elements_of(dzialki_stare);
    // Numbers and polygons in the walk order of both lists: new parcels
    // first, as the candidates are made before the old parcels are read.
    std::vector<ParcelIds> ids;
    // Runs parallel to `ids` and `keys`: one index means the same parcel in all three, so an
    // element is added even for a parcel without an outline.
    std::vector<std::optional<geom::Geometry>> polygons;
    for (const std::vector<Value>* list : {&nowe, &stare}) {
        for (const Value& parcel : *list) {
            ParcelIds parcel_ids{detail::parcel_number_for_mapping(parcel),
                                 detail::parcel_full_id_for_mapping(parcel)};
            polygons.push_back(detail::parcel_polygon_for_mapping(parcel));
            ids.push_back(std::move(parcel_ids));
        }
    }
    // Both lists are keyed in one call, so a number that is ambiguous in either list is spelled
    // the same way on both sides of the mapping.
    const std::vector<std::string> keys = mapping_keys(ids);

    std::vector<Candidate> candidates;
    geom::STRtree tree;
    for (std::size_t i = 0; i < nowe.size(); ++i) {
        if (keys[i].empty() || !polygons[i]) {
            continue;
        }
        // The id is the candidate's position, not `i`, because skipped parcels leave gaps: if new
        // parcel 0 has no polygon, parcel 1 becomes candidate 0. The insert must come before the
        // next line moves the polygon away.
        tree.insert(candidates.size(), *polygons[i]);
        candidates.push_back(Candidate{keys[i], std::move(*polygons[i])});
    }
    if (!candidates.empty()) {
        tree.build();
    }
    std::vector<MeasuredOverlap> out;
    for (std::size_t i = nowe.size(); i < keys.size(); ++i) {
        const std::string& key = keys[i];
        const std::optional<geom::Geometry>& polygon = polygons[i];
        if (key.empty() || !polygon) {
            continue;
        }
        // The tree answers in list order; a candidate whose box misses the old
        // polygon's box overlaps it by 0, which never exceeds a threshold >= 0.
        const std::vector<std::size_t> hits =
            candidates.empty() ? std::vector<std::size_t>() : tree.query(*polygon);
        for (const std::size_t index : hits) {
            const Candidate& candidate = candidates[index];
            std::optional<geom::Geometry> common;
            try {
                common = polygon->intersection(candidate.polygon);
            } catch (const GeometryError&) {
                // A pair the geometry library cannot intersect counts as not overlapping.
                continue;
            }
            const double area = common->area();
            // Strictly greater, so with a threshold of 0 parcels that merely touch are left out;
            // written as a negation, the test also drops an area that is NaN.
            if (!(area > threshold)) {
                continue;
            }
            ParcelOverlap measured;
            measured.stara = key;
            measured.nowa = candidate.key;
            measured.pole_m2 = area;
            double perimeter = 0.0;
            measured.tylko_skrawki = true;
            // The common part may fall into several pieces. Points and lines have no area and are
            // passed over, so a shared border adds nothing to the perimeter, and a single piece
            // that is no sliver is enough to clear `tylko_skrawki`.
            for (const geom::Geometry& part : common->parts()) {
                const double part_area = part.area();
                if (part_area > 0.0) {
                    perimeter += part.length();
                    measured.tylko_skrawki =
                        measured.tylko_skrawki && detail::is_sliver(part_area, part.length());
                }
            }
            // Area over half the perimeter comes close to the width of a long strip: 100 m by 0.1
            // m gives 10 / 100.1, about 0.1 m. For compact shapes it is less than the width: a 10
            // m square gives 100 / 20 = 5 m.
            measured.srednia_szerokosc_m = perimeter > 0.0 ? area / (perimeter / 2.0) : 0.0;
            out.push_back(MeasuredOverlap{i, std::move(measured)});
        }
    }
    return out;
}

} // namespace

namespace detail {

// The perimeter test comes first to keep the division from running on zero; a shape without a
// perimeter is not a sliver.
bool is_sliver(double area, double perimeter) {
    return perimeter > 0.0 && area / (perimeter / 2.0) < SLIVER_MEAN_WIDTH_M;
}

} // namespace detail

// Slivers are kept here and marked by `tylko_skrawki`; leaving them out is up to the caller, as
// the mapping below does.
std::vector<ParcelOverlap> pokrycia_dzialek(const Value& dzialki_stare, const Value& dzialki_nowe,
                                            const Value& min_overlap_area_m2) {
    std::vector<ParcelOverlap> out;
    for (MeasuredOverlap& measured :
         measured_overlaps(dzialki_stare, dzialki_nowe, min_overlap_area_m2)) {
        out.push_back(std::move(measured.overlap));
    }
    return out;
}

Value wykryj_mapowanie_dzialek_przestrzennie(const Value& dzialki_stare, const Value& dzialki_nowe,
                                             const Value& min_overlap_area_m2) {
    Value result = Value::map();
    const std::vector<MeasuredOverlap> overlaps =
        measured_overlaps(dzialki_stare, dzialki_nowe, min_overlap_area_m2);
    // Each round takes one run of equal `old_index`. This works because `measured_overlaps`
    // finishes one old parcel before it starts the next; reordering its result would split the
    // runs.
    for (std::size_t first = 0; first < overlaps.size();) {
        // The overlaps of one old parcel: a pair of slivers alone is no part
        // of the parcel that passed into the new one.
        std::size_t last = first;
        Value matches = Value::list();
        std::set<std::string> seen;
        for (; last < overlaps.size() && overlaps[last].old_index == overlaps[first].old_index;
             ++last) {
            const ParcelOverlap& overlap = overlaps[last].overlap;
            // The sliver test must stay first: a sliver then does not enter `seen`, and a later,
            // wider overlap with a new parcel of the same key is still listed.
            if (!overlap.tylko_skrawki && seen.insert(overlap.nowa).second) {
                matches.push_back(Value(overlap.nowa));
            }
        }
        // An old parcel met by slivers alone gets no key at all, not an empty list.
        if (!matches.empty()) {
            result.set(overlaps[first].overlap.stara, std::move(matches));
        }
        first = last;
    }
    return result;
}

} // namespace kal::dossier_core
