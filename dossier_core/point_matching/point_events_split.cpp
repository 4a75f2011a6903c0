// The events of one point mapping split into the event lists of the parcels.

#include <cstddef>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The cover of a divided parcel reaches this far beyond its old boundary.
constexpr double kCoverBuffer = 0.05;

/// The position `key` of `event` holds within a list of `size` elements;
/// nothing when the event lacks the key.  TypeError for a value that is no
/// whole number, IndexError for a position outside the list.
std::optional<std::size_t> event_position(const Value& event, const char* key, std::size_t size) {
    // A missing key is an ordinary answer, as a deleted event has no idx_now and a new one no
    // idx_baz. A key that is present with an unusable value is an error.
    const Value* value = event.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_int() || value->is_bool() || value->is_big_int()) {
        throw TypeError(std::string("Indeks ") + key + " zdarzenia nie jest liczba calkowita (" +
                        py::py_repr(*value) + ")");
    }
    const std::int64_t position = value->as_int();
    // With a size of 3, positions 0 to 2 pass, while -1 and 3 raise IndexError.
    if (position < 0 || static_cast<std::uint64_t>(position) >= size) {
        throw IndexError(std::string("Indeks ") + key + " zdarzenia poza lista punktow (" +
                         std::to_string(position) + ", punktow: " + std::to_string(size) + ")");
    }
    return static_cast<std::size_t>(position);
}

/// The point at `position` of a point list; KeyError for a point without
/// `x` or `y`.
const Value& indexed_point(const Value& points, std::size_t position) {
    const Value& point = points.at(position);
    if (!point.is_map()) {
        throw TypeError("Punkt mapowania nie jest rekordem (" + py::rodzaj_wartosci(point) + ")");
    }
    // Only the presence of the keys is tested; whether their values form a usable key is left to
    // coordinate_key_of_point.
    for (const char* coordinate : {"x", "y"}) {
        if (!point.contains(coordinate)) {
            throw KeyError(std::string("'") + coordinate + "'");
        }
    }
    return point;
}

// A null list counts as empty, so an event that points into it raises IndexError.
std::size_t list_size(const Value& points) { return points.is_none() ? 0 : points.size(); }

/// The `typ` of an event reached by the derivation; KeyError without it.
std::string event_type(const Value& event) {
    const Value* typ = event.find("typ");
    if (typ == nullptr) {
        throw KeyError("'typ'");
    }
    return typ->is_str() ? typ->as_str() : py::py_str(*typ);
}

/// The `idx_now` of an event as the mapping holds it; KeyError without it.
const Value& required_new_index(const Value& event) {
    const Value* idx_now = event.find("idx_now");
    if (idx_now == nullptr) {
        throw KeyError("'idx_now'");
    }
    return *idx_now;
}

// idx_baz is a position in the parcel's own list, while idx_now is passed on just as the mapping
// holds it, as a position in the common new list. The same split holds for the other records built
// here.
Value pair_without_change(std::size_t idx_baz, const Value& idx_now) {
    return Value::map({{"typ", Value("match")}, {"idx_baz", Value(idx_baz)}, {"idx_now", idx_now}});
}

// The attribute names are carried over without a new comparison, and an event without them gets an
// empty list.
Value pair_with_changes(std::size_t idx_baz, const Value& event) {
    return Value::map({{"typ", Value("modified")},
                       {"idx_baz", Value(idx_baz)},
                       {"idx_now", required_new_index(event)},
                       {"zmienione_atrybuty", event.get_or("zmienione_atrybuty", Value::list())}});
}

Value base_point_gone(std::size_t idx_baz) {
    return Value::map({{"typ", Value("deleted")}, {"idx_baz", Value(idx_baz)}});
}

Value new_point(const Value& idx_now) {
    return Value::map({{"typ", Value("new")}, {"idx_now", idx_now}});
}

/// The number in the survey a console line shows, "?" when there is none.
std::string survey_number(const Value& point) {
    const Value nr = point.get_or("nr_w_operacie");
    return py::truthy(nr) ? py::py_str(nr) : std::string("?");
}

/// The old parcel grown by the cover buffer, or nothing when its polygon
/// cannot be made.
std::optional<geom::Geometry> cover_area(const std::vector<Value>& base) {
    // An unreadable coordinate and a geometry error both end as nothing. inside_cover then lets
    // every point through, so an old boundary that makes no polygon switches the area test off
    // instead of dropping the new points.
    try {
        std::vector<geom::Coord> ring;
        ring.reserve(base.size());
        for (const Value& point : base) {
            const std::optional<double> x = coordinate_number(point.get_or("x"));
            const std::optional<double> y = coordinate_number(point.get_or("y"));
            if (!x || !y) {
                return std::nullopt;
            }
            ring.push_back({*x, *y});
        }
        // The geometry library's own buffer settings: 8 segments a quadrant.
        geom::BufferParams params;
        params.quadrant_segments = 8;
        // The buffer lets a new point on the old boundary, or slightly outside it, still count as
        // covered.
        return geom::polygon(ring).buffer(kCoverBuffer, params);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// Whether the new point lies in the cover area (always, without one).
bool inside_cover(const std::optional<geom::Geometry>& cover, const Value& point) {
    if (!cover) {
        return true;
    }
    const std::optional<double> x = coordinate_number(point.get_or("x"));
    const std::optional<double> y = coordinate_number(point.get_or("y"));
    // With a cover at hand, a point that cannot be placed is outside.
    if (!x || !y) {
        return false;
    }
    try {
        return cover->covers(geom::point(*x, *y));
    } catch (const std::exception&) {
        // A point the geometry library cannot place counts as outside the cover.
        return false;
    }
}

// One common number is enough, as a boundary point can belong to several parcels. An empty set
// shares nothing.
bool share_member(const Value& numbers, const Value& chosen) {
    for (const Value& numer : numbers.elements()) {
        if (chosen.includes(numer)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The order is kept, so position n of the result is element n of the stored list. One element that
// is no record raises, and no partial list comes back.
std::vector<Value> parcel_base_points(const Value& stored, const Value& numer_dzialki) {
    if (!stored.is_sequence()) {
        throw TypeError("Punkty graniczne dzialki " + py::py_str(numer_dzialki) +
                        " nie sa lista (" + py::rodzaj_wartosci(stored) + ")");
    }
    std::vector<Value> points;
    points.reserve(stored.size());
    for (const Value& element : stored.elements()) {
        points.push_back(base_mapping_point(element));
    }
    return points;
}

// A ring A B C A becomes A B C. Left in, the two copies of A would share one key, parcel_events
// would mark only the later position as used, and the first would be reported as deleted. The
// stored values are compared, not the keys, so the texts "1.0" and "1.00" do not close a ring.
std::vector<Value> without_closing_point(std::vector<Value> points) {
    if (points.size() > 1) {
        const Value& first = points.front();
        const Value& last = points.back();
        if (py::py_eq(first.get_or("x"), last.get_or("x")) &&
            py::py_eq(first.get_or("y"), last.get_or("y"))) {
            points.pop_back();
        }
    }
    return points;
}

// Files the events by coordinate key, so that a parcel can look them up by place, without knowing
// the common indexes. A pair lands in both maps, a deleted event only in decision_map and a new
// one only in new_coord_to_event. When two events share a key, the later one in the list replaces
// the earlier.
MappingEventIndex index_mapping_events(const Value& events, const Value& base_points,
                                       const Value& new_points) {
    const std::size_t event_count = events.is_none() ? 0 : events.size();
    console::progress("[MULTI WZDE] Finalne wydarzenia: " + std::to_string(event_count));
    MappingEventIndex index;
    if (event_count > 0) {
        index.decision_map.reserve(event_count);
        index.new_coord_to_event.reserve(event_count);
        for (const Value& event : events.elements()) {
            if (!event.is_map()) {
                throw TypeError("Zdarzenie mapowania nie jest rekordem (" +
                                py::rodzaj_wartosci(event) + ")");
            }
            // A point whose coordinates give no key is left out without an error, whereas an index
            // outside the list raises.
            if (const auto idx_baz = event_position(event, "idx_baz", list_size(base_points))) {
                if (const auto key =
                        coordinate_key_of_point(indexed_point(base_points, *idx_baz))) {
                    index.decision_map.insert_or_assign(*key, event);
                }
            }
            if (const auto idx_now = event_position(event, "idx_now", list_size(new_points))) {
                if (const auto key = coordinate_key_of_point(indexed_point(new_points, *idx_now))) {
                    index.new_coord_to_event.insert_or_assign(*key, event);
                }
            }
        }
    }
    // These counts can be lower than the number of events, since equal keys share one entry and
    // points without a key are not filed.
    console::progress("[MULTI WZDE] decision_map: " + std::to_string(index.decision_map.size()) +
                      ", new_coord_to_event: " + std::to_string(index.new_coord_to_event.size()));
    return index;
}

// Gives each point position the set of parcel numbers that share_member looks through. A stored
// value that is no record gives an empty result, and parcel_events then reports no new points.
std::unordered_map<std::int64_t, Value> read_point_parcels(const Value& stored,
                                                           bool null_is_no_parcel) {
    std::unordered_map<std::int64_t, Value> out;
    if (!stored.is_map()) {
        return out;
    }
    for (const auto& [key, numbers] : stored.as_map()) {
        std::int64_t position = 0;
        try {
            // The keys are texts, so "12" becomes 12. Keys that read as the same number, such as
            // "7" and "07", meet in one entry, and the one read later wins.
            position = py::py_int(Value(key));
        } catch (const std::exception& e) {
            throw ValueError("Niepoprawny indeks punktu w przypisaniu punktow do dzialek: " +
                             py::py_repr_text(key) + " (" + e.what() + ")");
        }
        // With the flag set, a null becomes an empty set, so the point belongs to no parcel;
        // without it, a null goes on to the TypeError below.
        if (null_is_no_parcel && numbers.is_none()) {
            out.insert_or_assign(position, Value::set());
        } else if (numbers.is_set()) {
            out.insert_or_assign(position, numbers);
        } else if (numbers.is_sequence()) {
            out.insert_or_assign(position, Value::set(numbers.elements()));
        } else {
            throw TypeError("Numery dzialek punktu " + py::py_repr_text(key) + " nie sa lista (" +
                            py::rodzaj_wartosci(numbers) + ")");
        }
    }
    return out;
}

// Keeps the vertices in their stored order, as parcel_events writes its events in that order. A
// stored value that is no record gives no boundaries, which sends the parcels to the step that
// judges the base points alone.
std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>>
read_boundary_orders(const Value& stored) {
    std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>> out;
    if (!stored.is_map()) {
        return out;
    }
    for (const auto& [numer, vertices] : stored.as_map()) {
        if (!vertices.is_sequence()) {
            throw TypeError("Kolejnosc granicy dzialki " + numer + " nie jest lista (" +
                            py::rodzaj_wartosci(vertices) + ")");
        }
        std::vector<std::optional<CoordinateKey>> keys;
        keys.reserve(vertices.size());
        for (const Value& vertex : vertices.elements()) {
            if (!vertex.is_sequence() || vertex.size() != 2) {
                throw ValueError("Wierzcholek granicy dzialki " + numer +
                                 " nie ma dokladnie dwoch wspolrzednych (" + py::py_repr(vertex) +
                                 ")");
            }
            // A vertex without a usable key keeps its place as an empty entry, which the walk in
            // parcel_events skips.
            keys.push_back(coordinate_key(vertex.at(0), vertex.at(1)));
        }
        out.insert_or_assign(numer, std::move(keys));
    }
    return out;
}

// Derives the events of one parcel in one of two ways. With a boundary at hand it walks the
// vertices, and base points that the walk does not reach end as deleted. Without one it judges
// each base point through decision_map, a way that never yields a new event. The points must
// already be in mapping form, and the index must have been built from the same two point lists as
// the context holds, because its events are resolved against them.
Value parcel_events(const Value& numer_dzialki, const std::vector<Value>& stored_points,
                    const ParcelSplitContext& context) {
    const MappingEventIndex& index = *context.index;
    const Value& base_points = *context.base_points;
    const Value& new_points = *context.new_points;
    const std::string numer = py::py_str(numer_dzialki);

    // S1, S2: the parcel's own list and its positions by key (the later wins).
    const std::vector<Value> base = without_closing_point(stored_points);
    std::vector<std::optional<CoordinateKey>> base_keys;
    base_keys.reserve(base.size());
    std::unordered_map<CoordinateKey, std::size_t, CoordinateKeyHash> base_index;
    base_index.reserve(base.size());
    for (std::size_t position = 0; position < base.size(); ++position) {
        // Pushed even when empty, so that base_keys stays in step with base. A point without a key
        // is missing from base_index and ends as deleted in both ways.
        base_keys.push_back(coordinate_key_of_point(base[position]));
        if (base_keys.back()) {
            base_index.insert_or_assign(*base_keys.back(), position);
        }
    }

    // S3, S4: the parcel's new boundary, and the numbers its new points carry.
    std::vector<std::optional<CoordinateKey>> order;
    if (const auto own = context.boundary_orders.find(numer);
        own != context.boundary_orders.end()) {
        order = own->second;
    }
    // For a parcel that is not divided, a new point has to carry this very number.
    Value chosen = Value::set({numer_dzialki});
    std::optional<geom::Geometry> cover;
    const Value* nowe = context.relacje.is_map() ? context.relacje.find(numer) : nullptr;
    // The parcel's own boundary comes first; the boundaries of the parcels it is divided into are
    // joined only when it has none.
    if (order.empty() && context.tryb_podzialu && nowe != nullptr && py::truthy(*nowe) &&
        nowe->is_sequence()) {
        // In a division the new points are assigned to the resulting parcels, so their numbers
        // replace the parcel's own.
        chosen = Value::set({});
        std::unordered_set<CoordinateKey, CoordinateKeyHash> taken;
        for (const Value& nowy : nowe->elements()) {
            const std::string text = py::py_str(nowy);
            chosen.add(Value(text));
            const auto found = context.boundary_orders.find(text);
            if (found == context.boundary_orders.end()) {
                // The number is already in chosen, so points assigned to this parcel can still
                // pass when another boundary leads to them.
                continue;
            }
            // Boundaries A B C D and C D E F are joined as A B C D E F. Without the check the
            // shared vertices C and D would each give their event twice.
            for (const std::optional<CoordinateKey>& key : found->second) {
                if (!key) {
                    order.push_back(key);
                } else if (taken.insert(*key).second) {
                    order.push_back(key);
                }
            }
        }
        // Only a division sets a cover; with a boundary of its own the parcel takes new points
        // without an area test.
        cover = cover_area(base);
    }

    Value out = Value::list();
    if (!order.empty()) {
        // S5: the walk of the new boundary, then the base points no event reached.
        std::vector<bool> used(base.size(), false);
        for (const std::optional<CoordinateKey>& key : order) {
            if (!key) {
                continue;
            }
            const auto found = index.new_coord_to_event.find(*key);
            // A vertex at which no new point was filed gives no event.
            if (found == index.new_coord_to_event.end()) {
                continue;
            }
            const Value& event = found->second;
            // idx_baz counts in the common base list, so the point's key is used to find its place
            // in this parcel: common index 40 may be position 2 here.
            if (const auto idx_baz = event_position(event, "idx_baz", list_size(base_points))) {
                const auto base_key = coordinate_key_of_point(base_points.at(*idx_baz));
                if (!base_key) {
                    continue;
                }
                const auto own = base_index.find(*base_key);
                if (own == base_index.end()) {
                    continue; // a point of a neighbouring parcel
                }
                const std::size_t position = own->second;
                // Marked before the type is looked at, so the sweep below does not report the
                // point as deleted even if its type adds nothing.
                used[position] = true;
                const std::string typ = event_type(event);
                // Events in new_coord_to_event were filed through their idx_now, so even one of
                // type "deleted" names a new point here. The vertex lies on the new boundary, so
                // the two are written as a pair.
                if (typ == "match" || typ == "deleted") {
                    out.push_back(pair_without_change(position, required_new_index(event)));
                } else if (typ == "modified") {
                    out.push_back(pair_with_changes(position, event));
                }
                continue;
            }
            const Value* idx_now = event.find("idx_now");
            if (idx_now == nullptr) {
                continue;
            }
            // The dereference relies on the null test above: event_position returns nothing only
            // for a missing key and raises for a bad value.
            const std::size_t now = *event_position(event, "idx_now", list_size(new_points));
            const auto parcels = context.point_parcels.find(static_cast<std::int64_t>(now));
            // A point with no assignment, or one that belongs only to other parcels, is not new in
            // this one.
            if (parcels == context.point_parcels.end() || !share_member(parcels->second, chosen)) {
                continue;
            }
            const Value& point = new_points.at(now);
            // The boundaries of the resulting parcels may reach beyond the old parcel; points out
            // there are not reported as new to it.
            if (!inside_cover(cover, point)) {
                continue;
            }
            out.push_back(new_point(*idx_now));
            console::progress("  [NEW] Punkt " + survey_number(point) + " nowy w działce " + numer);
        }
        // Runs after the whole walk, when used is final, so the deleted events follow the others
        // in rising base position.
        for (std::size_t position = 0; position < base.size(); ++position) {
            if (!used[position]) {
                out.push_back(base_point_gone(position));
                console::progress("  [DELETED] Bazowy " + std::to_string(position) + " (" +
                                  survey_number(base[position]) + ") usunięty z działki " + numer);
            }
        }
        return out;
    }

    // S6: every base point through the decision of its key.
    for (std::size_t position = 0; position < base.size(); ++position) {
        if (!base_keys[position]) {
            out.push_back(base_point_gone(position));
            continue;
        }
        const auto found = index.decision_map.find(*base_keys[position]);
        // No event was filed at this place, so nothing pairs the point and it counts as gone.
        if (found == index.decision_map.end()) {
            out.push_back(base_point_gone(position));
            continue;
        }
        const Value& event = found->second;
        const std::string typ = event_type(event);
        // Events in decision_map were filed through their idx_baz, so one of type "new" still
        // names a base point and is written as a pair. A type outside the four handled here adds
        // nothing.
        if (typ == "match" || typ == "new") {
            out.push_back(pair_without_change(position, event.get_or("idx_now", Value(0))));
        } else if (typ == "modified") {
            out.push_back(pair_with_changes(position, event));
        } else if (typ == "deleted") {
            out.push_back(base_point_gone(position));
        }
    }
    return out;
}

} // namespace kal::dossier_core::detail
