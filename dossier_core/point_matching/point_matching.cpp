/*
 * Gathers the distinct points of chosen parcels and pairs a base point list with a new one,
 * expressing the outcome as events that refer to points by their position in those lists. Pairing
 * runs in passes that share "used" flags: identifiers first, then nearest coordinates, then
 * whatever is left becomes deletions and additions. A separate step may afterwards re-mark
 * additions that were absent before a division. Since events hold positions, both lists must keep
 * their order from matching through marking.
 */
#include "dossier_core/point_matching/point_matching.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/sources/sources.hpp"

namespace kal::dossier_core {

namespace {

// Returns a reference into the given value, so that value must outlive its use. Anything that is
// not a sequence counts as an empty list, which lets callers loop without a check of their own.
const ValueList& items_or_empty(const Value& list) {
    static const ValueList empty;
    return list.is_sequence() ? list.elements() : empty;
}

std::string identifier(const Value& pkt, std::string_view name) {
    return py::trimmed_text(pkt.get_or(name));
}

// A missing key gives no coordinate here, unlike in tozsamosc_punktu_mapowania(), where it counts
// as 0.0; a point lacking x or y therefore cannot be paired by distance.
std::optional<double> present_coordinate(const Value& pkt, const char* key) {
    const Value* value = pkt.find(key);
    return value == nullptr ? std::nullopt : coordinate_number(*value);
}

// Both indexes are positions in the full base and new lists. The base point goes first into the
// comparison, and the attributes found changed travel with the event.
Value matched_event(const Value& base, std::size_t idx_baz, const Value& added,
                    std::size_t idx_now) {
    return pair_event(idx_baz, idx_now,
                      detail::porownaj_punkt_wzde(&base, added).zmienione_atrybuty);
}

} // namespace

namespace detail {

namespace {

// An empty result means "no stable identifier", and both index methods below treat it so.
std::string stable_full_id(const Value& pkt) {
    return pkt.is_map() ? stabilny_id_obiektu_gml(pkt.get_or("full_id")) : std::string();
}

} // namespace

// Only the first point with a given full identifier is indexed; a repeat is dropped even at
// another position. Positions sharing a stable identifier stay in the order they were added, which
// first_unused() relies on for its choice.
void StableIdIndex::add(const Value& pkt, std::size_t position) {
    if (!pkt.is_map() || !full_ids_.insert(identifier(pkt, "full_id")).second) {
        return;
    }
    if (std::string stable = stable_full_id(pkt); !stable.empty()) {
        positions_[std::move(stable)].push_back(position);
    }
}

// `used` must cover every position added, as it is indexed without a bounds check. The caller sets
// the flag after taking the result; until then the same position is returned again.
std::optional<std::size_t> StableIdIndex::first_unused(const Value& pkt,
                                                       const std::vector<bool>& used) const {
    const std::string stable = stable_full_id(pkt);
    if (stable.empty()) {
        return std::nullopt;
    }
    const auto it = positions_.find(stable);
    if (it == positions_.end()) {
        return std::nullopt;
    }
    for (const std::size_t position : it->second) {
        if (!used[position]) {
            return position;
        }
    }
    return std::nullopt;
}

// Points are merged across parcels by coordinate key: the first occurrence supplies the stored
// attributes, and later ones only add their parcel number. `punkty` and `parcele_punktow` grow
// together, so one position addresses both.
GmlParcelPoints zbierz_punkty_z_dzialek_gml(const Value& parcels, const Value& dozwolone_numery,
                                            const Value& numer_operatu) {
    GmlParcelPoints result;
    ValueList points;
    std::unordered_map<CoordinateKey, std::size_t, CoordinateKeyHash> index;
    std::unordered_map<std::string, std::size_t> order_position;
    // The allowed parcels as parcel-mapping keys: numbers or full identifiers.
    std::set<std::string> allowed;
    if (dozwolone_numery.is_set() || dozwolone_numery.is_sequence()) {
        for (const Value& key : dozwolone_numery) {
            if (key.is_str()) {
                allowed.insert(key.as_str());
            }
        }
    }
    for (const Value& parcel : items_or_empty(parcels)) {
        if (!parcel.is_map()) {
            continue;
        }
        const std::string nr = py::trimmed_text(parcel.get_or("nr"));
        // A parcel passes if its bare number is listed, or if one of the textual keys names it by
        // number or full identifier. Either way it is recorded under its bare number.
        if (!dozwolone_numery.includes(Value(nr)) &&
            key_naming_parcel(allowed, parcel_full_id_for_mapping(parcel), nr).empty()) {
            continue;
        }
        std::vector<CoordinateKey> order;
        for (const Value& pkt : items_or_empty(parcel.get_or("_points"))) {
            if (!pkt.is_map()) {
                continue;
            }
            // A point without a usable x or y has no key: it is left out.
            const std::optional<CoordinateKey> key = coordinate_key_of_point(pkt);
            if (!key) {
                continue;
            }
            // The candidate position is the current list size, so it is right only if the point is
            // appended at once, as below. For a known key, `it` leads to the earlier position
            // instead.
            auto [it, inserted] = index.try_emplace(*key, points.size());
            if (inserted) {
                points.push_back(punkt_do_mapowania(pkt, numer_operatu));
                result.parcele_punktow.push_back(Value::set());
            }
            // Being a set, this holds the parcel once even when its ring visits the point twice,
            // as at a closing vertex.
            result.parcele_punktow[it->second].add(Value(nr));
            order.push_back(*key);
        }
        // Drops the closing vertex of a ring: A, B, C, A becomes A, B, C. The size check keeps a
        // lone vertex, whose front and back are the same element.
        if (order.size() >= 2 && order.front() == order.back()) {
            order.pop_back();
        }
        const auto [pos, fresh] = order_position.try_emplace(nr, result.kolejnosc_granic.size());
        if (fresh) {
            result.kolejnosc_granic.emplace_back(nr, std::move(order));
        } else {
            // A later parcel with the same number replaces the boundary but keeps the first one's
            // place in the order; points collected from the earlier one remain.
            result.kolejnosc_granic[pos->second].second = std::move(order);
        }
    }
    result.punkty = Value::list(std::move(points));
    return result;
}

// The first non-empty identifier wins, and its field name is part of the identity, so "id:7" and
// "id_punktu:7" differ. Two records of one point thus compare equal only if the same field decides
// for both.
Value tozsamosc_punktu_mapowania(const Value& pkt) {
    for (const char* name : {"id_punktu", "id", "full_id"}) {
        const std::string value = identifier(pkt, name);
        if (!value.empty()) {
            return Value(std::string(name) + ":" + value);
        }
    }
    const Value* x = pkt.find("x");
    const Value* y = pkt.find("y");
    // An absent coordinate counts as 0.0, while one that is present but not numeric gives nothing
    // and leads to the "raw" form at the end, built from the texts as they are.
    const std::optional<double> nx =
        x == nullptr ? std::optional<double>(0.0) : coordinate_number(*x);
    const std::optional<double> ny =
        y == nullptr ? std::optional<double>(0.0) : coordinate_number(*y);
    if (nx && ny) {
        return Value::tuple(
            {Value("xy"), Value(round_coordinate(*nx, 3)), Value(round_coordinate(*ny, 3))});
    }
    return Value::tuple({Value("raw"), Value(x == nullptr ? std::string() : py::py_str(*x)),
                         Value(y == nullptr ? std::string() : py::py_str(*y))});
}

// For example, with base identifiers P1, P2 and new ones P2, P3, where P1 and P3 lie far apart,
// the events are the pair (base 1, new 0), then deleted base 0, then new 1. Each point ends up in
// exactly one event.
Value dopasuj_punkty_automatycznie(const Value& unique_base_points, const Value& all_new_points) {
    const ValueList& base = items_or_empty(unique_base_points);
    const ValueList& added = items_or_empty(all_new_points);
    std::vector<bool> used_base(base.size(), false);
    std::vector<bool> used_new(added.size(), false);
    ValueList events;

    // Identifier maps: the first base point of an identifier keeps it; the
    // full identifier without its version reaches the first base point of
    // each of its versions.
    std::unordered_map<std::string, std::size_t> by_full_id;
    StableIdIndex by_stable_id;
    std::unordered_map<std::string, std::size_t> by_id;
    for (std::size_t b = 0; b < base.size(); ++b) {
        const std::string full_id = identifier(base[b], "full_id");
        if (!full_id.empty()) {
            by_full_id.try_emplace(full_id, b);
            by_stable_id.add(base[b], b);
        }
        const std::string id = identifier(base[b], "id_punktu");
        if (!id.empty()) {
            by_id.try_emplace(id, b);
        }
    }
    // An identifier match ignores distance, so a moved point stays paired with its base point. The
    // exact full identifier is tried first, then the stable one, then `id_punktu`; a base point
    // already taken lets the search fall through to the next kind.
    for (std::size_t n = 0; n < added.size(); ++n) {
        std::optional<std::size_t> candidate;
        const std::string full_id = identifier(added[n], "full_id");
        if (!full_id.empty()) {
            const auto it = by_full_id.find(full_id);
            if (it != by_full_id.end() && !used_base[it->second]) {
                candidate = it->second;
            }
        }
        if (!candidate && !full_id.empty()) {
            // The same register object under another version.
            candidate = by_stable_id.first_unused(added[n], used_base);
        }
        if (!candidate) {
            const std::string id = identifier(added[n], "id_punktu");
            if (!id.empty()) {
                const auto it = by_id.find(id);
                if (it != by_id.end() && !used_base[it->second]) {
                    candidate = it->second;
                }
            }
        }
        if (candidate) {
            used_base[*candidate] = true;
            used_new[n] = true;
            events.push_back(matched_event(base[*candidate], *candidate, added[n], n));
        }
    }

    // Coordinate buckets of the base points left, in base order.
    std::unordered_map<CoordinateKey, std::vector<std::size_t>, CoordinateKeyHash> buckets;
    // Filled only for base points that the identifier pass left free and that have both
    // coordinates; the others get no bucket and can only end up as deleted.
    std::vector<std::optional<std::pair<double, double>>> base_xy(base.size());
    for (std::size_t b = 0; b < base.size(); ++b) {
        if (used_base[b]) {
            continue;
        }
        const std::optional<double> bx = present_coordinate(base[b], "x");
        const std::optional<double> by = present_coordinate(base[b], "y");
        if (!bx || !by) {
            continue;
        }
        base_xy[b] = std::make_pair(*bx, *by);
        buckets[coordinate_key(*bx, *by)].push_back(b);
    }
    static constexpr double kSteps[] = {-0.01, 0.0, 0.01};
    // New points choose in list order and a taken base point is not reconsidered, so reordering
    // the new list can change the pairs.
    for (std::size_t n = 0; n < added.size(); ++n) {
        if (used_new[n]) {
            continue;
        }
        const std::optional<double> nx = present_coordinate(added[n], "x");
        const std::optional<double> ny = present_coordinate(added[n], "y");
        if (!nx || !ny) {
            continue;
        }
        std::optional<std::size_t> best;
        // Starts above the tolerance so that any distance accepted below can replace it.
        double best_distance = AUTO_MATCH_TOLERANCE + 1.0;
        for (const double dx : kSteps) {
            for (const double dy : kSteps) {
                // Probing the shifted positions too finds neighbours whose key falls on the other
                // side of a rounding edge. Buckets only narrow the search: a base point 0.01 away
                // on both axes is about 0.014 off, and the tolerance test on the real distance
                // decides.
                const auto bucket = buckets.find(coordinate_key(*nx + dx, *ny + dy));
                if (bucket == buckets.end()) {
                    continue;
                }
                for (const std::size_t b : bucket->second) {
                    // Buckets are not updated as pairs form, so base points taken earlier in this
                    // pass must be skipped here.
                    if (used_base[b] || !base_xy[b]) {
                        continue;
                    }
                    const double ddx = *nx - base_xy[b]->first;
                    const double ddy = *ny - base_xy[b]->second;
                    const double d = std::sqrt(ddx * ddx + ddy * ddy);
                    // Strictly nearer replaces: a tie stays with the first met.
                    if (d <= AUTO_MATCH_TOLERANCE && d < best_distance) {
                        best = b;
                        best_distance = d;
                    }
                }
            }
        }
        if (best) {
            used_base[*best] = true;
            used_new[n] = true;
            events.push_back(matched_event(base[*best], *best, added[n], n));
        }
    }
    for (std::size_t b = 0; b < base.size(); ++b) {
        if (!used_base[b]) {
            events.push_back(deleted_event(b));
        }
    }
    for (std::size_t n = 0; n < added.size(); ++n) {
        if (!used_new[n]) {
            events.push_back(new_event(n));
        }
    }
    return Value::list(std::move(events));
}

Value oznacz_punkty_podzialowe(const Value& wydarzenia, const Value& all_new_points,
                               const Value& punkty_przed_podzialem) {
    // Without points from before the division there is nothing to compare with, and the events go
    // back unmarked.
    if (!py::truthy(punkty_przed_podzialem)) {
        return wydarzenia;
    }
    ValueSet before;
    for (const Value& pkt : items_or_empty(punkty_przed_podzialem)) {
        before.add(tozsamosc_punktu_mapowania(pkt));
    }
    const ValueList& added = items_or_empty(all_new_points);
    ValueList result;
    for (const Value& event : items_or_empty(wydarzenia)) {
        Value copy = event;
        if (copy.is_map() && copy.get_or("typ") == Value(ZDARZENIE_NEW)) {
            // `idx_now` is a position in `all_new_points`, which must be the list the events were
            // built from. An index outside it leaves the event as it is.
            const std::ptrdiff_t idx_now = event_index(copy, "idx_now");
            if (idx_now >= 0 && static_cast<std::size_t>(idx_now) < added.size() &&
                !before.contains(
                    tozsamosc_punktu_mapowania(added[static_cast<std::size_t>(idx_now)]))) {
                // If only `id_punktu` 7 existed before the division, an added point 7 stays "new"
                // while an added point 8 gets this mark. Paired and deleted events pass through
                // unchanged.
                copy.set("typ", Value(ZDARZENIE_NEW_PODZIALOWY));
            }
        }
        result.push_back(std::move(copy));
    }
    return Value::list(std::move(result));
}

} // namespace detail

} // namespace kal::dossier_core
