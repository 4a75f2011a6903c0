// Division matching of boundary points and the pool of state-new points.

#include "dossier_core/parcels/division_matching.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace kal::dossier_core {

namespace {

struct Coordinates {
    double x = 0.0;
    double y = 0.0;
};

// Gives a point only when both coordinates convert. In the matching, a base point without one is
// reported as deleted, and a pool point without one never takes part.
std::optional<Coordinates> read_point(const Value& record) {
    if (!record.is_map()) {
        return std::nullopt;
    }
    const std::optional<double> x = coordinate_number(record.get_or("x"));
    const std::optional<double> y = coordinate_number(record.get_or("y"));
    if (!x || !y) {
        return std::nullopt;
    }
    return Coordinates{*x, *y};
}

/// Python `item in collection` over a list, tuple or set.
bool member(const Value& collection, const Value& item) {
    for (const Value& element : collection.elements()) {
        if (py::py_eq(element, item)) {
            return true;
        }
    }
    return false;
}

/// Whether a text of the collection names the parcel record as a parcel
/// mapping key does (its full identifier).
bool named_by_mapping_key(const Value& collection, const Value& parcel) {
    const std::string full_id = detail::parcel_full_id_for_mapping(parcel);
    const std::string number = py::trimmed_text(parcel.get_or("nr"));
    for (const Value& element : collection.elements()) {
        // Elements that are not texts cannot be mapping keys and are passed over here; member()
        // still compares them by value.
        if (element.is_str() &&
            detail::mapping_key_names_parcel(element.as_str(), full_id, number)) {
            return true;
        }
    }
    return false;
}

std::string four_decimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

/// The new-state records among which are all that `numery_dzialek` (a
/// list of texts) names, by number or as a mapping key, in stored order:
/// looked up through the list's index by the texts they would have, so
/// that only those are decoded.  Nothing without an index that keeps the
/// texts, or for a list holding anything but texts: the list is then read
/// whole.
std::optional<Value> parcels_named_through_index(const RecordRef& projekt,
                                                 const Value& numery_dzialek) {
    std::set<std::string> keys;
    for (const Value& element : numery_dzialek.elements()) {
        if (!element.is_str()) {
            // One element that is not a text gives up the index for the whole request, because the
            // lookup works on texts only and could miss a parcel that equals the element by value.
            return std::nullopt;
        }
        keys.insert(element.as_str());
        // A number equal to the element's text has that trimmed text.
        keys.insert(py::trimmed_text(element));
    }
    const std::optional<detail::IndexedParcelList> indexed =
        detail::IndexedParcelList::open(projekt, "gml_stan_nowy_data");
    if (!indexed) {
        return std::nullopt;
    }
    const detail::NamingTexts texts = detail::texts_named_by_keys(keys);
    const std::optional<std::vector<std::size_t>> positions =
        indexed->positions_naming({{"nr", &texts.numbers}, {"id_full", &texts.full_ids}});
    // No positions means that the index cannot answer, which differs from an empty list: that one
    // means no parcel is named, and gives an empty record list.
    if (!positions) {
        return std::nullopt;
    }
    Value records = Value::list();
    for (const std::size_t position : *positions) {
        records.push_back(indexed->record(position));
    }
    return records;
}

Value typed_event(const char* typ) {
    Value event = Value::map();
    event.set("typ", Value(typ));
    return event;
}

} // namespace

// Projects the point on the segment and returns whether it lies there, with the relative position
// t. For (0,0)-(100,0) and the point (25, 0.005), t is 0.25, the foot is (25, 0) and the distance
// 0.005, a hit if the tolerance is at least that. A miss may still carry a computed t, so callers
// must test the flag first.
std::pair<bool, double> punkt_na_odcinku(double px, double py, double sx1, double sy1, double sx2,
                                         double sy2, const PunktNaOdcinkuOptions& options) {
    const double dx = sx2 - sx1;
    const double dy = sy2 - sy1;
    const double length2 = dx * dx + dy * dy;
    // Segments shorter than about 0.00001 have no usable direction, and the division below would
    // blow up on a zero length. This also covers the segment between a first point and its
    // repeated copy at the end of a ring.
    if (length2 < 1e-10) {
        return {false, 0.0};
    }
    const double t = ((px - sx1) * dx + (py - sy1) * dy) / length2;
    // The first and last hundredth of the segment do not count, so a point beside a corner is not
    // taken for a division point. On a segment of length 50 that leaves out 0.5 at each end.
    if (t < 0.01 || t > 0.99) {
        return {false, t};
    }
    const double fx = sx1 + t * dx;
    const double fy = sy1 + t * dy;
    const double d = std::hypot(px - fx, py - fy);
    return {d <= options.tolerancja, t};
}

// Works in three passes that share one set of used flags: pairing by identity, pairing by
// distance, then placing leftover pool points on base segments. The result follows the base ring,
// with one event per base point and the division points inserted between them. The indexes in the
// events refer to the two input lists as passed in.
Value dopasuj_punkty_podzial(const Value& punkty_bazowe, const Value& punkty_nowe_pula,
                             const DopasujPunktyPodzialOptions& options) {
    namespace ppw = kal::host::point_pairing_window;
    const auto window = kal::plugin::require_module<ppw::Api>(ppw::MODULE_NAME);
    // Checked before any matching, so a window module without the comparison fails at once and not
    // in the middle of the base points.
    if (!window->get_zmienione_atrybuty) {
        throw AttributeError("module '" + std::string(ppw::MODULE_NAME) +
                             "' has no attribute 'get_zmienione_atrybuty'");
    }
    const auto& compare_attributes = window->get_zmienione_atrybuty;
    const ValueList& base = punkty_bazowe.elements();
    const ValueList& pool = punkty_nowe_pula.elements();
    console::progress(
        "[PODZIAL DOPASOWANIE] Rozpoczynam dopasowanie: " + std::to_string(base.size()) +
        " bazowych, " + std::to_string(pool.size()) + " nowych w puli");

    std::vector<std::optional<Coordinates>> pool_points(pool.size());
    // Groups pool positions by coordinate key so that a base point looks only at nearby
    // candidates. Several pool points may share a key, hence a list per key.
    std::unordered_map<CoordinateKey, std::vector<std::size_t>, CoordinateKeyHash> index;
    for (std::size_t p = 0; p < pool.size(); ++p) {
        pool_points[p] = read_point(pool[p]);
        if (pool_points[p]) {
            index[coordinate_key(pool_points[p]->x, pool_points[p]->y)].push_back(p);
        }
    }
    // A pool point is given out at most once; all three passes read and set these flags, so their
    // order decides who gets a contested point.
    std::vector<bool> used(pool.size(), false);

    // Identity first: a base point kept under a new version of its register
    // object takes the pool point of the same identifier without version,
    // wherever the work moved it.
    detail::StableIdIndex pool_by_identity;
    for (std::size_t p = 0; p < pool.size(); ++p) {
        if (pool_points[p]) {
            pool_by_identity.add(pool[p], p);
        }
    }
    std::vector<std::optional<Coordinates>> base_points(base.size());
    std::vector<std::optional<std::size_t>> same_identity(base.size());
    // This loop finishes for all base points before any search by distance. Otherwise an earlier
    // base point lying close by could take the pool point that belongs by identity to a later one.
    for (std::size_t b = 0; b < base.size(); ++b) {
        base_points[b] = read_point(base[b]);
        if (base_points[b]) {
            same_identity[b] = pool_by_identity.first_unused(base[b], used);
            if (same_identity[b]) {
                used[*same_identity[b]] = true;
            }
        }
    }

    std::vector<Value> base_events;
    base_events.reserve(base.size());
    for (std::size_t b = 0; b < base.size(); ++b) {
        if (!base_points[b]) {
            // An unreadable base point still gets its event, which keeps exactly one entry per
            // base index. The merge at the end relies on this when it compares an event's position
            // with a segment number.
            Value event = typed_event("deleted");
            event.set("idx_baz", Value(static_cast<std::int64_t>(b)));
            base_events.push_back(std::move(event));
            continue;
        }
        const Coordinates& at = *base_points[b];
        // A partner found by identity skips the distance search, so the tolerance does not limit
        // how far such a point may have moved.
        std::optional<std::size_t> best = same_identity[b];
        // Starts above any distance that can be accepted; the tolerance itself is enforced in the
        // comparison below. Since only a strictly smaller distance replaces the best, the first
        // candidate found wins a tie.
        double best_distance = options.tolerance + 1.0;
        if (!best) {
            // Nine keys are looked up, the point's own and those shifted by 0.01 each way, because
            // two points lying very close together can still fall under different keys.
            for (const double ox : {-0.01, 0.0, 0.01}) {
                for (const double oy : {-0.01, 0.0, 0.01}) {
                    const auto found = index.find(coordinate_key(at.x + ox, at.y + oy));
                    if (found == index.end()) {
                        continue;
                    }
                    for (const std::size_t p : found->second) {
                        if (used[p]) {
                            continue;
                        }
                        const double d =
                            std::hypot(pool_points[p]->x - at.x, pool_points[p]->y - at.y);
                        if (d <= options.tolerance && d < best_distance) {
                            best = p;
                            best_distance = d;
                        }
                    }
                }
            }
        }
        if (!best) {
            Value event = typed_event("deleted");
            event.set("idx_baz", Value(static_cast<std::int64_t>(b)));
            base_events.push_back(std::move(event));
            console::progress("  [DELETED] Bazowy " + std::to_string(b) +
                              " nie znaleziony w nowym GML");
            continue;
        }
        used[*best] = true;
        // Run for pairs from both passes. An empty answer makes the pair a match, and anything
        // else is stored in the event as the list of changes.
        const Value changed = compare_attributes(base[b], pool[*best]);
        if (py::truthy(changed)) {
            Value event = typed_event("modified");
            event.set("idx_baz", Value(static_cast<std::int64_t>(b)));
            event.set("idx_now", Value(static_cast<std::int64_t>(*best)));
            event.set("zmienione_atrybuty", changed);
            base_events.push_back(std::move(event));
            console::progress("  [MODIFIED] Bazowy " + std::to_string(b) + " -> Nowy " +
                              std::to_string(*best) + ", zmienione: " + py::py_str(changed));
        } else {
            Value event = typed_event("match");
            event.set("idx_baz", Value(static_cast<std::int64_t>(b)));
            event.set("idx_now", Value(static_cast<std::int64_t>(*best)));
            base_events.push_back(std::move(event));
        }
    }

    // Division points: free pool points on a segment of the base ring.
    struct Candidate {
        // The index of the base point where the segment starts; the segment ends at the next base
        // point.
        std::size_t segment;
        double t;
        std::size_t position;
    };
    std::vector<Candidate> candidates;
    const std::size_t n = base.size();
    for (std::size_t p = 0; p < pool.size(); ++p) {
        // Only points left over by both pairing passes can divide a segment, so the corners
        // already paired do not turn up a second time.
        if (used[p] || !pool_points[p]) {
            continue;
        }
        const Coordinates& at = *pool_points[p];
        std::optional<Candidate> best;
        double best_distance = 999.0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& start = base_points[i];
            // The modulo closes the ring: with four base points, segment 3 runs from point 3 back
            // to point 0.
            const auto& end = base_points[(i + 1) % n];
            // An unreadable base point takes out both segments that touch it; its neighbours are
            // not joined directly across the gap.
            if (!start || !end) {
                continue;
            }
            // Called without options, so the default tolerance of punkt_na_odcinku applies here
            // and not the tolerance passed to this function.
            const auto [on_segment, t] =
                punkt_na_odcinku(at.x, at.y, start->x, start->y, end->x, end->y);
            if (!on_segment) {
                continue;
            }
            // The foot is worked out again because the call returns only t, and the distance is
            // needed to choose among several segments that accept the point. On equal distances
            // the segment with the lower index stays.
            const double fx = start->x + t * (end->x - start->x);
            const double fy = start->y + t * (end->y - start->y);
            const double d = std::hypot(at.x - fx, at.y - fy);
            if (d < best_distance) {
                best = Candidate{i, t, p};
                best_distance = d;
            }
        }
        if (best) {
            candidates.push_back(*best);
            used[p] = true;
            console::progress("  [PODZIALOWY] Nowy " + std::to_string(p) + " na segmencie " +
                              std::to_string(best->segment) + ", t=" + four_decimals(best->t));
        }
    }
    // Puts the division points in the order in which one walks the ring. Segment and t of (2,
    // 0.7), (0, 0.5), (2, 0.3) become (0, 0.5), (2, 0.3), (2, 0.7). The merge below needs this
    // order because it goes through the candidates only once.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return std::tie(a.segment, a.t) < std::tie(b.segment, b.t);
                     });

    Value result = Value::list();
    std::size_t next = 0;
    std::int64_t counts[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < base_events.size(); ++k) {
        // This is a reference into the event, so the type has to be counted before the event is
        // moved into the result.
        const std::string& typ = base_events[k]["typ"].as_str();
        ++counts[typ == "match" ? 0 : (typ == "modified" ? 1 : 2)];
        result.push_back(std::move(base_events[k]));
        while (next < candidates.size() && candidates[next].segment < k) {
            ++next;
        }
        // Division points follow the event of the base point that starts their segment. Those on
        // the closing segment, from the last point to the first, therefore end the list.
        while (next < candidates.size() && candidates[next].segment == k) {
            Value event = typed_event("new_podzialowy");
            event.set("idx_now", Value(static_cast<std::int64_t>(candidates[next].position)));
            result.push_back(std::move(event));
            ++counts[3];
            ++next;
        }
    }
    console::progress("[PODZIAL DOPASOWANIE] Wynik: " + std::to_string(counts[0]) + " match, " +
                      std::to_string(counts[1]) + " modified, " + std::to_string(counts[2]) +
                      " deleted, " + std::to_string(counts[3]) + " new_podzialowy");
    return result;
}

Value zbierz_punkty_z_nowego_gml(const RecordRef& projekt, const Value& numery_dzialek) {
    if (!detail::cached_list_present(projekt, "gml_stan_nowy_data")) {
        throw ValueError("Brak danych GML stanu nowego w projekcie!");
    }
    // An empty or null list of numbers means no filter, and the points of all new-state parcels
    // are collected.
    const bool filtered = py::truthy(numery_dzialek);
    const std::optional<Value> named =
        filtered ? parcels_named_through_index(projekt, numery_dzialek) : std::nullopt;
    // Without an answer from the index, or without a filter, the whole stored column is decoded;
    // both ways lead into the same loop.
    const Value parcels = named
                              ? *named
                              : json_column_text(projekt, "gml_stan_nowy_data",
                                                 py::py_str(projekt.get_or("gml_stan_nowy_data")));
    if (filtered) {
        console::progress("[PODZIAL] Zbieranie punktów z działek " + py::py_str(numery_dzialek) +
                          " stanu nowego GML");
    } else {
        console::progress("[PODZIAL] Zbieranie punktów z " + std::to_string(parcels.size()) +
                          " działek stanu nowego GML");
    }
    std::unordered_set<CoordinateKey, CoordinateKeyHash> seen;
    Value result = Value::list();
    std::int64_t total = 0;
    for (const Value& parcel : parcels.elements()) {
        // The test also runs on records that came through the index, since those may include more
        // than the parcels asked for. A record without "nr" is compared as an empty text.
        if (filtered && !member(numery_dzialek, parcel.get_or("nr", Value(""))) &&
            !named_by_mapping_key(numery_dzialek, parcel)) {
            continue;
        }
        const Value points = parcel.get_or("_points", Value::list());
        if (!points.is_sequence()) {
            continue;
        }
        for (const Value& point : points.elements()) {
            // Counts each point read, including duplicates and points without a key, so the final
            // message can show how many were dropped.
            ++total;
            // A point without a readable x or y has no key: it is skipped.
            const std::optional<CoordinateKey> key = coordinate_key_of_point(point);
            // The first point with a given key wins. A corner shared by two neighbouring parcels
            // is therefore kept once, with the attributes of the parcel stored first.
            if (!key || !seen.insert(*key).second) {
                continue;
            }
            result.push_back(detail::punkt_do_mapowania(point));
        }
    }
    // Also reached when the filter names no stored parcel or the chosen parcels hold no readable
    // point, so a caller never receives an empty pool.
    if (result.size() == 0) {
        throw ValueError(
            "Brak punktów w nowym GML! Sprawdź czy plik GML zawiera dane punktów granicznych.");
    }
    console::progress("[PODZIAL] Zebrano " + std::to_string(result.size()) +
                      " unikalnych punktów (z " + std::to_string(total) + " łącznie)");
    return result;
}

} // namespace kal::dossier_core
