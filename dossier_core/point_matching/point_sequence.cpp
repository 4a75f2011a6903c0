#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace kal::dossier_core {

namespace {

const ValueList& ring_of(const Value& list) {
    if (!list.is_sequence()) {
        throw TypeError("Lista punktow nie jest lista (" + py::rodzaj_wartosci(list) + ")");
    }
    return list.elements();
}

std::optional<double> present_number(const Value& pkt, const char* key) {
    const Value* value = pkt.find(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return py::float_or_none(*value);
}

// Floored modulo of whole numbers: the result lies in 0 ... n - 1.
std::int64_t floor_mod(std::int64_t a, std::int64_t n) {
    const std::int64_t r = a % n;
    return r < 0 ? r + n : r;
}

std::string quoted_names(const std::vector<std::string>& names) {
    ValueList items;
    for (const std::string& name : names) {
        items.emplace_back(name);
    }
    return py::py_repr(Value::list(std::move(items)));
}

/// A base position and a new position whose points are equal.
struct PointPair {
    std::int64_t baz = -1;
    std::int64_t now = -1;
};

/// The two lists walked from their anchor pair, the new one backwards when
/// its order is reversed; position k of the walk maps back to the caller's lists.
struct RotatedWalk {
    const ValueList& baz;
    const ValueList& now;
    std::int64_t B;
    std::int64_t N;
    PointPair anchor;
    std::int64_t anchor_now_rev;
    bool reversed_order;
    double tol;

    std::size_t orig_baz(std::int64_t i) const {
        return static_cast<std::size_t>(floor_mod(anchor.baz + i, B));
    }
    std::size_t orig_now(std::int64_t j) const {
        if (reversed_order) {
            return static_cast<std::size_t>(N - 1 - floor_mod(anchor_now_rev + j, N));
        }
        return static_cast<std::size_t>(floor_mod(anchor.now + j, N));
    }
    const Value& baz_rot(std::int64_t i) const { return baz[orig_baz(i)]; }
    const Value& now_rot(std::int64_t j) const { return now[orig_now(j)]; }
    bool equal(std::int64_t i, std::int64_t j) const {
        return detail::punkty_rowne_coords(baz_rot(i), now_rot(j), tol);
    }
};

/// The first base point equal to some new point, with the first such new
/// point; the base search starts at `from_baz`, a new position `skip_now` is
/// passed over.
PointPair common_pair(const ValueList& baz, const ValueList& now, double tol, std::int64_t from_baz,
                      std::int64_t skip_now) {
    const auto B = static_cast<std::int64_t>(baz.size());
    const auto N = static_cast<std::int64_t>(now.size());
    PointPair found;
    for (std::int64_t i = from_baz; i < B && found.baz < 0; ++i) {
        for (std::int64_t j = 0; j < N; ++j) {
            if (j != skip_now &&
                detail::punkty_rowne_coords(baz[static_cast<std::size_t>(i)],
                                            now[static_cast<std::size_t>(j)], tol)) {
                found.baz = i;
                found.now = j;
                break;
            }
        }
    }
    return found;
}

/// Every base point deleted and every new point new, when no pair is common.
Value all_deleted_and_new(std::int64_t B, std::int64_t N) {
    ValueList events;
    console::warning("[DOPASOWANIE] BRAK anchor point - wszystkie punkty nowe/usunięte");
    for (std::int64_t i = 0; i < B; ++i) {
        events.push_back(deleted_event(static_cast<std::size_t>(i)));
    }
    for (std::int64_t j = 0; j < N; ++j) {
        events.push_back(new_event(static_cast<std::size_t>(j)));
    }
    console::progress("[DOPASOWANIE] Wynik: 0 matched, " + std::to_string(B) + " deleted, " +
                      std::to_string(N) + " new");
    return Value::list(std::move(events));
}

/// Whether the new list runs the other way round: the second common pair
/// (the base search does not wrap to the start) lies strictly nearer
/// backwards; equal differences keep the forward order.
bool reversed_order_of(const ValueList& baz, const ValueList& now, double tol,
                       const PointPair& anchor) {
    const auto N = static_cast<std::int64_t>(now.size());
    const PointPair second = common_pair(baz, now, tol, anchor.baz + 1, anchor.now);
    if (second.baz < 0) {
        return false;
    }
    const std::int64_t dist_baz = second.baz - anchor.baz;
    const std::int64_t dist_now_forward = floor_mod(second.now - anchor.now, N);
    const std::int64_t dist_now_backward = floor_mod(anchor.now - second.now, N);
    const bool reversed_order =
        std::llabs(dist_now_backward - dist_baz) < std::llabs(dist_now_forward - dist_baz);
    if (reversed_order) {
        console::progress("[DOPASOWANIE] Wykryto ODWRÓCONĄ kolejność obwodnicy!");
        console::progress("  Bazowy: anchor[" + std::to_string(anchor.baz) + "] -> drugi[" +
                          std::to_string(second.baz) + "] (dystans=" + std::to_string(dist_baz) +
                          ")");
        console::progress("  Nowy: anchor[" + std::to_string(anchor.now) + "] -> drugi[" +
                          std::to_string(second.now) +
                          "] (forward=" + std::to_string(dist_now_forward) +
                          ", backward=" + std::to_string(dist_now_backward) + ")");
    }
    return reversed_order;
}

/// The event of an equal pair: matched, or modified with the attributes
/// that differ when they are compared.
void add_pair_event(const RotatedWalk& walk, std::int64_t i, std::int64_t j, bool check_attrs,
                    ValueList& events) {
    const std::size_t idx_baz = walk.orig_baz(i);
    const std::size_t idx_now = walk.orig_now(j);
    std::vector<std::string> changed;
    if (check_attrs) {
        changed = detail::porownaj_punkt_wzde(&walk.baz_rot(i), walk.now_rot(j)).zmienione_atrybuty;
    }
    events.push_back(pair_event(idx_baz, idx_now, changed));
    if (!changed.empty()) {
        console::progress("    [MODIFIED] Punkt " + std::to_string(idx_baz) + " -> " +
                          std::to_string(idx_now) + ", zmienione: " + quoted_names(changed));
    }
}

/// After unequal points: the new points before the nearer pair within the
/// look-ahead are new (the base side's deleted), a tie going to the new
/// side; without one the two points are deleted and new.
void add_skip_events(const RotatedWalk& walk, std::int64_t& i, std::int64_t& j,
                     std::int64_t lookahead, ValueList& events) {
    std::int64_t found_in_now = -1;
    for (std::int64_t k = 1; k <= lookahead && j + k < walk.N; ++k) {
        if (walk.equal(i, j + k)) {
            found_in_now = k;
            break;
        }
    }
    std::int64_t found_in_baz = -1;
    for (std::int64_t k = 1; k <= lookahead && i + k < walk.B; ++k) {
        if (walk.equal(i + k, j)) {
            found_in_baz = k;
            break;
        }
    }
    if (found_in_now > 0 && (found_in_baz < 0 || found_in_now <= found_in_baz)) {
        for (std::int64_t k = 0; k < found_in_now; ++k) {
            events.push_back(new_event(walk.orig_now(j + k)));
        }
        j += found_in_now;
    } else if (found_in_baz > 0) {
        for (std::int64_t k = 0; k < found_in_baz; ++k) {
            events.push_back(deleted_event(walk.orig_baz(i + k)));
        }
        i += found_in_baz;
    } else {
        events.push_back(deleted_event(walk.orig_baz(i)));
        events.push_back(new_event(walk.orig_now(j)));
        ++i;
        ++j;
    }
}

/// The events of the walk along both lists; the rest of a list run out on
/// the other side is new or deleted.
ValueList walk_events(const RotatedWalk& walk, const DopasujPunktyPoSekwencjiOptions& options) {
    ValueList events;
    std::int64_t i = 0;
    std::int64_t j = 0;
    const std::int64_t lookahead = options.lookahead;
    while (i < walk.B || j < walk.N) {
        if (i == walk.B) {
            for (; j < walk.N; ++j) {
                events.push_back(new_event(walk.orig_now(j)));
            }
            break;
        }
        if (j == walk.N) {
            for (; i < walk.B; ++i) {
                events.push_back(deleted_event(walk.orig_baz(i)));
            }
            break;
        }
        if (walk.equal(i, j)) {
            add_pair_event(walk, i, j, options.check_attrs, events);
            ++i;
            ++j;
            continue;
        }
        add_skip_events(walk, i, j, lookahead, events);
    }
    return events;
}

/// Prints the number of events of each kind.
void print_summary(const ValueList& events) {
    std::size_t matched = 0;
    std::size_t modified = 0;
    std::size_t deleted = 0;
    std::size_t added = 0;
    for (const Value& event : events) {
        const std::string& typ = event["typ"].as_str();
        if (typ == ZDARZENIE_MATCH) {
            ++matched;
        } else if (typ == ZDARZENIE_MODIFIED) {
            ++modified;
        } else if (typ == ZDARZENIE_DELETED) {
            ++deleted;
        } else {
            ++added;
        }
    }
    console::progress("[DOPASOWANIE] Wynik: " + std::to_string(matched) + " matched, " +
                      std::to_string(modified) + " modified, " + std::to_string(deleted) +
                      " deleted, " + std::to_string(added) + " new");
}

} // namespace

namespace detail {

bool punkty_rowne_coords(const Value& p1, const Value& p2, double tolerance) {
    if (!p1.is_map() || !p2.is_map()) {
        return false;
    }
    const std::optional<double> x1 = present_number(p1, "x");
    const std::optional<double> y1 = present_number(p1, "y");
    const std::optional<double> x2 = present_number(p2, "x");
    const std::optional<double> y2 = present_number(p2, "y");
    if (!x1 || !y1 || !x2 || !y2) {
        return false;
    }
    const double dx = *x1 - *x2;
    const double dy = *y1 - *y2;
    return std::sqrt(dx * dx + dy * dy) <= tolerance;
}

} // namespace detail

Value dopasuj_punkty_po_sekwencji(const Value& punkty_bazowe, const Value& punkty_nowe,
                                  const DopasujPunktyPoSekwencjiOptions& options) {
    const ValueList& baz = ring_of(punkty_bazowe);
    const ValueList& now = ring_of(punkty_nowe);
    const auto B = static_cast<std::int64_t>(baz.size());
    const auto N = static_cast<std::int64_t>(now.size());
    const double tol = options.tolerance_coords;

    const PointPair anchor = common_pair(baz, now, tol, 0, -1);
    if (anchor.baz < 0) {
        return all_deleted_and_new(B, N);
    }
    console::progress("[DOPASOWANIE] Anchor: baz[" + std::to_string(anchor.baz) + "] <-> now[" +
                      std::to_string(anchor.now) + "]");
    const bool reversed_order = reversed_order_of(baz, now, tol, anchor);
    const std::int64_t anchor_now_rev = N - 1 - anchor.now;
    if (reversed_order) {
        console::progress("[DOPASOWANIE] Odwrócono listę nową, nowy anchor na pozycji " +
                          std::to_string(anchor_now_rev));
    }
    const RotatedWalk walk{baz, now, B, N, anchor, anchor_now_rev, reversed_order, tol};
    ValueList events = walk_events(walk, options);
    print_summary(events);
    return Value::list(std::move(events));
}

} // namespace kal::dossier_core
