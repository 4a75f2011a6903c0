#include "dossier_core/point_matching/point_matching.hpp"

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

namespace kal::dossier_core {

namespace {

const ValueList& ring_of(const Value& list) {
    if (!list.is_sequence()) {
        throw TypeError("Lista punktow nie jest lista (" + py::py_type_name(list) + ")");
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
    auto equal = [tol](const Value& a, const Value& b) { return detail::punkty_rowne_coords(a, b, tol); };

    std::int64_t anchor_baz = -1;
    std::int64_t anchor_now = -1;
    for (std::int64_t i = 0; i < B && anchor_baz < 0; ++i) {
        for (std::int64_t j = 0; j < N; ++j) {
            if (equal(baz[static_cast<std::size_t>(i)], now[static_cast<std::size_t>(j)])) {
                anchor_baz = i;
                anchor_now = j;
                break;
            }
        }
    }
    ValueList events;
    if (anchor_baz < 0) {
        console::line("[DOPASOWANIE] BRAK anchor point - wszystkie punkty nowe/usunięte");
        for (std::int64_t i = 0; i < B; ++i) {
            events.push_back(deleted_event(static_cast<std::size_t>(i)));
        }
        for (std::int64_t j = 0; j < N; ++j) {
            events.push_back(new_event(static_cast<std::size_t>(j)));
        }
        console::line("[DOPASOWANIE] Wynik: 0 matched, " + std::to_string(B) + " deleted, " + std::to_string(N) +
                      " new");
        return Value::list(std::move(events));
    }
    console::line("[DOPASOWANIE] Anchor: baz[" + std::to_string(anchor_baz) + "] <-> now[" +
                  std::to_string(anchor_now) + "]");

    // The second common pair: the base search does not wrap to the start.
    std::int64_t second_baz = -1;
    std::int64_t second_now = -1;
    for (std::int64_t i = anchor_baz + 1; i < B && second_baz < 0; ++i) {
        for (std::int64_t j = 0; j < N; ++j) {
            if (j != anchor_now && equal(baz[static_cast<std::size_t>(i)], now[static_cast<std::size_t>(j)])) {
                second_baz = i;
                second_now = j;
                break;
            }
        }
    }
    bool reversed_order = false;
    if (second_baz >= 0) {
        const std::int64_t dist_baz = second_baz - anchor_baz;
        const std::int64_t dist_now_forward = floor_mod(second_now - anchor_now, N);
        const std::int64_t dist_now_backward = floor_mod(anchor_now - second_now, N);
        // Strictly nearer backwards: equal differences keep the forward order.
        reversed_order = std::llabs(dist_now_backward - dist_baz) < std::llabs(dist_now_forward - dist_baz);
        if (reversed_order) {
            console::line("[DOPASOWANIE] Wykryto ODWRÓCONĄ kolejność obwodnicy!");
            console::line("  Bazowy: anchor[" + std::to_string(anchor_baz) + "] -> drugi[" +
                          std::to_string(second_baz) + "] (dystans=" + std::to_string(dist_baz) + ")");
            console::line("  Nowy: anchor[" + std::to_string(anchor_now) + "] -> drugi[" + std::to_string(second_now) +
                          "] (forward=" + std::to_string(dist_now_forward) +
                          ", backward=" + std::to_string(dist_now_backward) + ")");
        }
    }

    // Rotated views: position k of the walk maps back to the caller's lists.
    const std::int64_t anchor_now_rev = N - 1 - anchor_now;
    if (reversed_order) {
        console::line("[DOPASOWANIE] Odwrócono listę nową, nowy anchor na pozycji " + std::to_string(anchor_now_rev));
    }
    auto orig_baz = [&](std::int64_t i) { return static_cast<std::size_t>(floor_mod(anchor_baz + i, B)); };
    auto orig_now = [&](std::int64_t j) {
        if (reversed_order) {
            return static_cast<std::size_t>(N - 1 - floor_mod(anchor_now_rev + j, N));
        }
        return static_cast<std::size_t>(floor_mod(anchor_now + j, N));
    };
    auto baz_rot = [&](std::int64_t i) -> const Value& { return baz[orig_baz(i)]; };
    auto now_rot = [&](std::int64_t j) -> const Value& { return now[orig_now(j)]; };

    std::int64_t i = 0;
    std::int64_t j = 0;
    const std::int64_t lookahead = options.lookahead;
    while (i < B || j < N) {
        if (i == B) {
            for (; j < N; ++j) {
                events.push_back(new_event(orig_now(j)));
            }
            break;
        }
        if (j == N) {
            for (; i < B; ++i) {
                events.push_back(deleted_event(orig_baz(i)));
            }
            break;
        }
        if (equal(baz_rot(i), now_rot(j))) {
            const std::size_t idx_baz = orig_baz(i);
            const std::size_t idx_now = orig_now(j);
            std::vector<std::string> changed;
            if (options.check_attrs) {
                changed = detail::porownaj_punkt_wzde(&baz_rot(i), now_rot(j)).zmienione_atrybuty;
            }
            events.push_back(pair_event(idx_baz, idx_now, changed));
            if (!changed.empty()) {
                console::line("    [MODIFIED] Punkt " + std::to_string(idx_baz) + " -> " + std::to_string(idx_now) +
                              ", zmienione: " + quoted_names(changed));
            }
            ++i;
            ++j;
            continue;
        }
        std::int64_t found_in_now = -1;
        for (std::int64_t k = 1; k <= lookahead && j + k < N; ++k) {
            if (equal(baz_rot(i), now_rot(j + k))) {
                found_in_now = k;
                break;
            }
        }
        std::int64_t found_in_baz = -1;
        for (std::int64_t k = 1; k <= lookahead && i + k < B; ++k) {
            if (equal(baz_rot(i + k), now_rot(j))) {
                found_in_baz = k;
                break;
            }
        }
        if (found_in_now > 0 && (found_in_baz < 0 || found_in_now <= found_in_baz)) {
            for (std::int64_t k = 0; k < found_in_now; ++k) {
                events.push_back(new_event(orig_now(j + k)));
            }
            j += found_in_now;
        } else if (found_in_baz > 0) {
            for (std::int64_t k = 0; k < found_in_baz; ++k) {
                events.push_back(deleted_event(orig_baz(i + k)));
            }
            i += found_in_baz;
        } else {
            events.push_back(deleted_event(orig_baz(i)));
            events.push_back(new_event(orig_now(j)));
            ++i;
            ++j;
        }
    }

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
    console::line("[DOPASOWANIE] Wynik: " + std::to_string(matched) + " matched, " + std::to_string(modified) +
                  " modified, " + std::to_string(deleted) + " deleted, " + std::to_string(added) + " new");
    return Value::list(std::move(events));
}

} // namespace kal::dossier_core
