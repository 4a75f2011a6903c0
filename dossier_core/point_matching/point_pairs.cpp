// Events from manual pairs and the carrying of manual pairs.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace kal::dossier_core::detail {

namespace {

// Rebuilds the event list of a point mapping from index pairs, and moves the pairs of an older
// mapping record into a new one. An index is only a position in a point list, so the carrying
// first checks that both records hold the same points in the same order. It then takes the pairs
// out of the old events and has the pair routine compare the points again and work out the
// unpaired ones. Results gather in a separate map and reach the new record only after both event
// lists have passed, so a refusal leaves that record as it was.
constexpr const char* NIEPOPRAWNE_PARY = "Niepoprawne pary mapowania punktow";

/// The index of a pair as a position in a list of `length` points.
std::size_t pair_index(const Value& index, std::size_t length) {
    // The kind is checked before the value is read: a bool or an integer too big for as_int() is
    // refused here, so `true` cannot pass as position 1.
    if (!index.is_int() || index.is_bool() || index.is_big_int()) {
        throw ValueError(NIEPOPRAWNE_PARY);
    }
    const std::int64_t position = index.as_int();
    // The sign test comes first because the cast would turn -1 into a huge unsigned number. With
    // an empty list every index is refused.
    if (position < 0 || static_cast<std::uint64_t>(position) >= length) {
        throw ValueError(NIEPOPRAWNE_PARY);
    }
    return static_cast<std::size_t>(position);
}

/// The list under `key`, else under `fallback` (when given), else empty; an
/// absent value counts as a missing key.
Value list_with_fallback(const Value& record, const char* key, const char* fallback) {
    if (const Value* value = record.find(key); value != nullptr && !value->is_none()) {
        return *value;
    }
    if (fallback != nullptr) {
        if (const Value* value = record.find(fallback); value != nullptr && !value->is_none()) {
            return *value;
        }
    }
    return Value::list();
}

/// Whether two stored points stand at the same place: equal attribute texts
/// of `x` and `y`, else both coordinates numbers no more than 1e-9 apart.
bool same_place(const Value& a, const Value& b) {
    if (!a.is_map() || !b.is_map()) {
        throw TypeError("Punkt mapowania nie jest slownikiem (" +
                        py::rodzaj_wartosci(!a.is_map() ? a : b) + ").");
    }
    const Value none;
    const Value* ax = a.find("x");
    const Value* ay = a.find("y");
    const Value* bx = b.find("x");
    const Value* by = b.find("y");
    // Comparing texts first lets points without usable numbers still match: two points that both
    // lack `x` compare equal on it. The numeric test below handles the same number written
    // differently, such as "10.5" and "10.50".
    if (wartosc_atrybutu_punktu(ax != nullptr ? *ax : none) ==
            wartosc_atrybutu_punktu(bx != nullptr ? *bx : none) &&
        wartosc_atrybutu_punktu(ay != nullptr ? *ay : none) ==
            wartosc_atrybutu_punktu(by != nullptr ? *by : none)) {
        return true;
    }
    if (ax == nullptr || ay == nullptr || bx == nullptr || by == nullptr) {
        return false;
    }
    const std::array<std::pair<const Value*, const Value*>, 2> coordinates = {{{ax, bx}, {ay, by}}};
    for (const auto& [first, second] : coordinates) {
        const std::optional<double> u = coordinate_number(*first);
        const std::optional<double> v = coordinate_number(*second);
        // The limit holds for each axis separately. It absorbs floating-point noise only: 100.00
        // against 100.01 counts as another place.
        if (!u || !v || std::fabs(*u - *v) > 1e-9) {
            return false;
        }
    }
    return true;
}

// Compares position by position, so the same points in another order are refused; otherwise a
// carried index would point at a different point.
bool same_points(const Value& a, const Value& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const ValueList& left = a.elements();
    const ValueList& right = b.elements();
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!same_place(left[i], right[i])) {
            return false;
        }
    }
    return true;
}

struct EventList {
    const char* key;
    const char* new_points;
    const char* new_points_fallback;
};

// The first column is the event key, the others say which new points its `idx_now` counts in. The
// second list uses `all_new_points` when the record has no `wzde_new_points`.
constexpr std::array<EventList, 2> EVENT_LISTS = {{
    {"wydarzenia", "all_new_points", nullptr},
    {"wydarzenia_wzde_punktow", "wzde_new_points", "all_new_points"},
}};

} // namespace

// With three base points, two new points and the single pair (2, 0), the result is the event of 2
// and 0, then deleted 0, deleted 1 and new 1. Every index of both lists thus appears in exactly
// one event.
Value wydarzenia_z_par_punktow(const Value& punkty_baz, const Value& punkty_now,
                               const Value& pary) {
    const ValueList& baz = punkty_baz.elements();
    const ValueList& now = punkty_now.elements();
    Value events = Value::list();
    std::vector<bool> used_baz(baz.size(), false);
    std::vector<bool> used_now(now.size(), false);
    for (const Value& pair : pary.elements()) {
        if (!pair.is_sequence() || pair.size() != 2) {
            throw TypeError("Para mapowania punktow musi miec dokladnie dwa elementy: " +
                            py::py_repr(pair) + ".");
        }
        const std::size_t idx_baz = pair_index(pair.at(0), baz.size());
        const std::size_t idx_now = pair_index(pair.at(1), now.size());
        // One point may belong to one pair only, on either side: after (0, 1), both (0, 2) and (3,
        // 1) are refused.
        if (used_baz[idx_baz] || used_now[idx_now]) {
            throw ValueError(NIEPOPRAWNE_PARY);
        }
        const PointComparison comparison = porownaj_punkt_wzde(&baz[idx_baz], now[idx_now]);
        events.push_back(pair_event(idx_baz, idx_now, comparison.zmienione_atrybuty));
        used_baz[idx_baz] = true;
        used_now[idx_now] = true;
    }
    for (std::size_t i = 0; i < baz.size(); ++i) {
        if (!used_baz[i]) {
            events.push_back(deleted_event(i));
        }
    }
    for (std::size_t j = 0; j < now.size(); ++j) {
        if (!used_now[j]) {
            events.push_back(new_event(j));
        }
    }
    return events;
}

bool przenies_reczne_pary_mapowania(const Value& stare, Value& nowe) {
    if (py::truthy(stare.get_or("tryb_automatyczny"))) {
        return true;
    }
    Value result = Value::map();
    for (const EventList& list : EVENT_LISTS) {
        const Value stare_baz = list_with_fallback(stare, "unique_base_points", nullptr);
        const Value nowe_baz = list_with_fallback(nowe, "unique_base_points", nullptr);
        const Value stare_now =
            list_with_fallback(stare, list.new_points, list.new_points_fallback);
        const Value nowe_now = list_with_fallback(nowe, list.new_points, list.new_points_fallback);
        if (!stare_baz.is_sequence() || !nowe_baz.is_sequence() || !stare_now.is_sequence() ||
            !nowe_now.is_sequence()) {
            return false;
        }
        if (!same_points(stare_baz, nowe_baz) || !same_points(stare_now, nowe_now)) {
            return false;
        }
        // An old record without its own `wydarzenia_wzde_punktow` lends the pairs of `wydarzenia`
        // to the second list.
        const Value stare_events = list_with_fallback(stare, list.key, "wydarzenia");
        if (!stare_events.is_sequence()) {
            return false;
        }
        Value pairs = Value::list();
        for (const Value& event : stare_events.elements()) {
            if (!event.is_map()) {
                return false;
            }
            const Value* idx_baz = event.find("idx_baz");
            const Value* idx_now = event.find("idx_now");
            // Events with one index are dropped, since the rebuild derives the unpaired points
            // itself. The old `typ` and changed attributes are not carried either.
            if (idx_baz != nullptr && idx_now != nullptr) {
                pairs.push_back(Value::tuple({*idx_baz, *idx_now}));
            }
        }
        Value rebuilt;
        try {
            // The stored indexes have not been checked until this call, which tests them against
            // the lists of `nowe` and compares the attributes as they stand there.
            rebuilt = wydarzenia_z_par_punktow(nowe_baz, nowe_now, pairs);
        } catch (const ValueError&) {
            return false;
        } catch (const KeyError&) {
            return false;
        }
        // The division marks of the new mapping stay on its unpaired points.
        std::set<std::ptrdiff_t> podzialowe;
        if (const Value* own = nowe.find(list.key); own != nullptr && own->is_sequence()) {
            for (const Value& event : own->elements()) {
                if (event.is_map() && event.get_or("typ") == Value(ZDARZENIE_NEW_PODZIALOWY)) {
                    podzialowe.insert(event_index(event, "idx_now"));
                }
            }
        }
        for (Value& event : rebuilt.mutable_elements()) {
            // Only points still unpaired get their mark back; a marked point that a carried pair
            // uses keeps its pair event.
            if (event["typ"] == Value(ZDARZENIE_NEW) &&
                podzialowe.count(event_index(event, "idx_now")) != 0) {
                event.set("typ", Value(ZDARZENIE_NEW_PODZIALOWY));
            }
        }
        result.set(list.key, std::move(rebuilt));
    }
    // Writing starts only after both lists have been rebuilt, because a refusal on the second must
    // not leave the first replaced.
    for (const EventList& list : EVENT_LISTS) {
        nowe.set(list.key, result[list.key]);
    }
    // Marks the record as manual. Left true, the flag would make a later call with this record as
    // `stare` return at once and drop the pairs.
    nowe.set("tryb_automatyczny", Value(false));
    return true;
}

} // namespace kal::dossier_core::detail
