// Where contour boundaries meet: uncertain nodes (three or more contours of
// one class with different labels at a vertex where a changed contour has a
// very short segment), and, for one pair of contours, T-junctions and line
// crossings.

#include <algorithm>
#include <cmath>

#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/egib_internal.hpp"

namespace kal::conformance::adjacency_audit::detail {

// The key holds cell numbers, not coordinates: with a step of 0.05, x = 10.12 gives 202.4 and so
// 202. Equal keys mean that two points lie at most about one step apart on each axis.
std::pair<double, double> EgibRelationCheck::rounded_vertex_key(const Point& point, double tol) {
    // NaN needs its own test because NaN < 0.001 is false; a NaN step would make each key NaN,
    // which an ordered map cannot sort. The floor also keeps zero and negative tolerances out of
    // the division.
    const double step = std::isnan(tol) || tol < 0.001 ? 0.001 : tol;
    return {kal::py::round_half_even(point.first / step),
            kal::py::round_half_even(point.second / step)};
}

// --- sub-check 7: uncertain contour nodes -----------------------------------

void EgibRelationCheck::check_uncertain_nodes() {
    // Entries point into m_current_contours, so that list must not change while the cells are in
    // use.
    struct Entry {
        const EgibContour* record;
        Point point;
    };
    using Key = std::pair<std::string, std::pair<double, double>>;
    // The map only finds a cell's position in the vector below. Walking the vector instead of the
    // map reports nodes in the order their first vertex was read, not in key order.
    std::map<Key, std::size_t> cell_of;
    // The key pointers stay valid because a std::map does not move its nodes on insertion.
    std::vector<std::pair<const Key*, std::vector<Entry>>> cells;
    for (const auto& record : m_current_contours) {
        for (const auto& point : record.shape.ring) {
            // The contour type is part of the key, so contours of different classes never meet in
            // one cell. The size passed here is the position that the new cell takes just below.
            auto [it, inserted] =
                cell_of.try_emplace(Key{record.type, rounded_vertex_key(point)}, cells.size());
            if (inserted) {
                cells.emplace_back(&it->first, std::vector<Entry>{});
            }
            cells[it->second].second.push_back(Entry{&record, point});
        }
    }
    for (const auto& [key, entries] : cells) {
        // Keeps one entry per contour, since a closed ring repeats its first vertex and a dense
        // one may put several in a cell. A later vertex replaces the earlier one but keeps its
        // place in the order.
        std::vector<Entry> junction_records;
        for (const auto& entry : entries) {
            auto same =
                std::find_if(junction_records.begin(), junction_records.end(),
                             [&](const Entry& kept) { return kept.record == entry.record; });
            if (same == junction_records.end()) {
                junction_records.push_back(entry);
            } else {
                *same = entry;
            }
        }
        if (junction_records.size() < 3) {
            continue;
        }
        const auto changed = [](const Entry& entry) { return entry.record->changed; };
        if (std::none_of(junction_records.begin(), junction_records.end(), changed)) {
            continue;
        }
        // The short segment must belong to a changed contour; one on an unchanged neighbour does
        // not count.
        if (std::none_of(junction_records.begin(), junction_records.end(), [&](const Entry& entry) {
                return entry.record->changed &&
                       has_short_segment_at_point(*entry.record, entry.point);
            })) {
            continue;
        }
        // Empty labels are left out and the set sorts the rest: "B", "", "A", "B" gives "A, B" in
        // the message. Three contours with one common label end at the size test.
        std::set<std::string> labels;
        for (const auto& entry : junction_records) {
            if (!entry.record->label.empty()) {
                labels.insert(entry.record->label);
            }
        }
        if (labels.size() < 2) {
            continue;
        }
        // Always finds an entry, because cells without a changed contour were passed over above.
        const auto source = std::find_if(junction_records.begin(), junction_records.end(), changed);
        std::string joined;
        for (const auto& label : labels) {
            joined += (joined.empty() ? "" : ", ") + label;
        }
        auto e =
            finding(source->record->gml_id,
                    "Niepewny węzeł konturów " + key->first + ": spotykają się różne oznaczenia (" +
                        joined + ") - sprawdź wąs lub niedocięty fragment",
                    "warning");
        e.location = source->point;
        add(std::move(e));
    }
}

// --- pair loop steps: T-junction and line crossing ---------------------------

void EgibRelationCheck::check_t_junction(const EgibContour& a, const EgibContour& b) {
    // Looks for a vertex of a on b first, then the reverse, and stops at the first hit, so a pair
    // gives at most one finding. Whichever contour owns the vertex, the finding is filed under a.
    for (const auto& [own, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        const auto t_vertex = contour_t_junction_vertex(own->shape, other->shape);
        if (!t_vertex) {
            continue;
        }
        // One changed contour is enough to make the finding an error.
        const bool inherited = !a.changed && !b.changed;
        auto e = finding(
            a.gml_id,
            "Przeciecie dwoch linii [" + a.type + "] przy " + kal::py::fixed(t_vertex->first, 2) +
                " " + kal::py::fixed(t_vertex->second, 2) + " - wezel T: wierzcholek konturu " +
                own->label + " lezy na odcinku konturu " + other->label +
                ", ktory nie ma tam wierzcholka" +
                (inherited ? " (oba obiekty bez zmian - stan z zasobu)" : ""),
            inherited ? "warning" : "error");
        e.gml_id_2 = b.gml_id;
        e.location = *t_vertex;
        add(std::move(e));
        return;
    }
}

void EgibRelationCheck::check_crossing(const EgibContour& a, const EgibContour& b) {
    std::vector<kal::geom::Geometry> parts;
    try {
        const auto inter = a.shape.line->intersection(*b.shape.line);
        if (inter.is_empty()) {
            return;
        }
        // Multi-part results are split one level deep so that the loop below can judge each part
        // by its own type.
        switch (inter.type_id()) {
        case kal::geom::GeometryType::MultiPoint:
        case kal::geom::GeometryType::MultiLineString:
        case kal::geom::GeometryType::MultiPolygon:
        case kal::geom::GeometryType::GeometryCollection:
            for (std::size_t i = 0; i < inter.num_geometries(); ++i) {
                parts.push_back(inter.geometry_n(i));
            }
            break;
        default:
            parts.push_back(inter.clone());
        }
    } catch (const kal::Error& failure) {
        // One pair the geometry library cannot intersect is reported and
        // passed over; the other pairs are still examined.
        auto e =
            finding(a.gml_id, pair_failure_message(a.gml_id, b.gml_id, failure.what()), "warning");
        e.gml_id_2 = b.gml_id;
        add(std::move(e));
        return;
    }
    for (const auto& part : parts) {
        // Lines that run along each other meet in a line part, which is not a crossing; only
        // single points go on.
        if (part.type_id() != kal::geom::GeometryType::Point || part.is_empty()) {
            continue;
        }
        const auto c = part.coords().front();
        const Point key{kal::py::py_round(c.x, 2), kal::py::py_round(c.y, 2)};
        // A point where both contours have a vertex is a common node. The lookup is exact, so it
        // works only while vertices holds positions rounded to two places as well: 100.004 is
        // looked up as 100.0.
        if (a.vertices.count(key) > 0 && b.vertices.count(key) > 0) {
            continue;
        }
        // T-junctions are left to check_t_junction, which run_pair_loop calls just before this
        // step.
        if (is_contour_t_junction(Point{c.x, c.y}, a.shape, b.shape)) {
            continue;
        }
        auto e = finding(a.gml_id,
                         "Przeciecie dwoch linii [" + a.type + "] przy " + kal::py::fixed(c.x, 2) +
                             " " + kal::py::fixed(c.y, 2),
                         "error");
        e.gml_id_2 = b.gml_id;
        e.location = Location{c.x, c.y};
        add(std::move(e));
        // The first true crossing ends the search, so two contours that cross many times still
        // give one finding.
        return;
    }
}

} // namespace kal::conformance::adjacency_audit::detail
