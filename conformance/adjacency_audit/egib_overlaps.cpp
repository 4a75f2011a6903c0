// The pair loop over the contours of one file (overlaps, shared boundaries,
// then the T-junction and crossing steps), the base file's memory of
// contour overlaps, and the gaps left after historical parcels.  Pairs
// whose envelopes (widened by the T-junction tolerance) do not meet can
// give no finding and are passed over through an envelope index; the rest
// are visited in the order of a full scan.

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/geom/index.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit::detail {

namespace {

namespace pl = kal::conformance::predicate_library::detail;

// A NaN area becomes zero, so it stays below the tolerances and gives no finding.
double area_of(const kal::geom::Geometry& geometry) {
    const double area = geometry.area();
    return std::isnan(area) ? 0.0 : area;
}

// Treats NaN like area_of does: an unmeasurable length counts as no shared boundary.
double length_of(const kal::geom::Geometry& geometry) {
    const double length = geometry.length();
    return std::isnan(length) ? 0.0 : length;
}

// The envelope of a contour's positions and outline, grown on every side.
kal::geom::Bounds contour_envelope(const EgibContour& record, double grow) {
    const double nan = std::nan("");
    // NaN marks a box that has taken nothing yet; starting from zeros would stretch each envelope
    // to the origin.
    kal::geom::Bounds box{nan, nan, nan, nan};
    // A position with any NaN is dropped whole, because std::min and std::max would give results
    // that depend on argument order.
    const auto take = [&](double x0, double y0, double x1, double y1) {
        if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
            return;
        }
        if (std::isnan(box.minx)) {
            box = {x0, y0, x1, y1};
            return;
        }
        box = {std::min(box.minx, x0), std::min(box.miny, y0), std::max(box.maxx, x1),
               std::max(box.maxy, y1)};
    };
    for (const auto& [x, y] : record.shape.ring) {
        take(x, y, x, y);
    }
    if (record.shape.line && !record.shape.line->is_empty()) {
        const auto b = record.shape.line->bounds();
        take(b.minx, b.miny, b.maxx, b.maxy);
    }
    if (record.poly && !record.poly->is_empty()) {
        const auto b = record.poly->bounds();
        take(b.minx, b.miny, b.maxx, b.maxy);
    }
    // Both boxes of a pair are grown, so contours up to twice the value of grow apart on an axis
    // are still paired. For a contour without positions the box stays NaN, as adding to NaN gives
    // NaN.
    return {box.minx - grow, box.miny - grow, box.maxx + grow, box.maxy + grow};
}

// For each position in the list, the later positions to pair it with, in
// list order: all of them, or those whose envelopes meet.
class PairCandidates {
public:
    // The envelopes are kept after the tree is filled because after() uses them as its query
    // boxes. Tree ids are list positions, so the caller's list must have the same order and
    // length.
    PairCandidates(std::vector<kal::geom::Bounds> envelopes, bool indexed)
        : m_envelopes(std::move(envelopes)), m_indexed(indexed) {
        if (m_indexed) {
            for (std::size_t i = 0; i < m_envelopes.size(); ++i) {
                m_tree.insert(i, m_envelopes[i]);
            }
        }
    }

    // Keeping only j > i gives each pair once and drops the match of an envelope with itself.
    // Nothing is sorted here, so in indexed mode the list order rests on the order in which the
    // query returns its ids.
    std::vector<std::size_t> after(std::size_t i) {
        std::vector<std::size_t> later;
        if (!m_indexed) {
            for (std::size_t j = i + 1; j < m_envelopes.size(); ++j) {
                later.push_back(j);
            }
            return later;
        }
        for (const std::size_t j : m_tree.query(m_envelopes[i])) {
            if (j > i) {
                later.push_back(j);
            }
        }
        return later;
    }

private:
    std::vector<kal::geom::Bounds> m_envelopes;
    bool m_indexed;
    kal::geom::STRtree m_tree;
};

} // namespace

// Names a pair the same way whichever contour comes first: ids "K7" and "K2" give "K2", "K7" in
// both directions. The type is read from a alone, so callers must pass contours of one type. The
// gml:id stands in when there is no local id.
ContourPairKey EgibRelationCheck::contour_pair_key(const EgibContour& a, const EgibContour& b) {
    std::string first = a.lid.empty() ? a.gml_id : a.lid;
    std::string second = b.lid.empty() ? b.gml_id : b.lid;
    if (second < first) {
        std::swap(first, second);
    }
    return {a.type, std::move(first), std::move(second)};
}

// Fills two records of the base file's overlaps: the largest area per pair of ids, and a list of
// each overlap with its geometry. inherited_overlap_area reads both, so this must run before the
// pair loop. Without a base file both are left as they are.
void EgibRelationCheck::base_overlap_map() {
    if (m_base_root == nullptr) {
        return;
    }
    std::vector<const EgibContour*> base_contours;
    for (const auto& record : base_contour_records()) {
        // Contours without a polygon are dropped before the envelopes are built, so positions in
        // both lists agree and the polygons below can be dereferenced.
        if (record.poly) {
            base_contours.push_back(&record);
        }
    }
    std::vector<kal::geom::Bounds> envelopes;
    for (const auto* record : base_contours) {
        envelopes.push_back(contour_envelope(*record, EGIB_T_JUNCTION_TOLERANCE));
    }
    PairCandidates pairs(std::move(envelopes), m_indexed);
    for (std::size_t i = 0; i < base_contours.size(); ++i) {
        const auto& a = *base_contours[i];
        for (const std::size_t j : pairs.after(i)) {
            const auto& b = *base_contours[j];
            if (a.type != b.type) {
                continue;
            }
            std::shared_ptr<const kal::geom::Geometry> overlap;
            double area = 0.0;
            try {
                overlap =
                    std::make_shared<const kal::geom::Geometry>(a.poly->intersection(*b.poly));
                area = area_of(*overlap);
            } catch (const kal::Error&) {
                // As in check_pair_overlap: an overlap that cannot be computed counts as absent.
                continue;
            }
            if (!(area > EGIB_MICRO_OVERLAP_TOLERANCE)) {
                continue;
            }
            // A new key starts at 0.0. When several contour pairs share a key, the largest area
            // stays: 0.4 and then 0.9 leaves 0.9.
            auto& recorded = m_inherited_overlaps[contour_pair_key(a, b)];
            recorded = std::max(recorded, area);
            m_inherited_overlap_spatial.push_back(BaseOverlap{a.type, area, std::move(overlap)});
        }
    }
}

// Looks the pair up by its ids first, then by place, so an overlap is still recognised when the
// contours have new ids. The result is the base area in square metres, or 0.0 when nothing
// matches.
double EgibRelationCheck::inherited_overlap_area(const EgibContour& a, const EgibContour& b,
                                                 const kal::geom::Geometry* overlap) const {
    if (const auto entry = m_inherited_overlaps.find(contour_pair_key(a, b));
        entry != m_inherited_overlaps.end() && entry->second > EGIB_MICRO_OVERLAP_TOLERANCE) {
        return entry->second;
    }
    if (overlap == nullptr || m_base_root == nullptr) {
        return 0.0;
    }
    // The search by place returns the first match in the order recorded, not the largest or the
    // nearest.
    for (const auto& base : m_inherited_overlap_spatial) {
        if (base.type != a.type || !base.geom) {
            continue;
        }
        try {
            // The distance is only computed when the two overlaps do not intersect; up to 0.05
            // apart they still count as the same one.
            if (base.geom->intersects(*overlap) || base.geom->distance(*overlap) <= 0.05) {
                return base.area;
            }
        } catch (const kal::Error&) {
            // A base overlap that cannot be compared is not the one inherited.
            continue;
        }
    }
    return 0.0;
}

// --- sub-check 8: the pair loop ----------------------------------------------

void EgibRelationCheck::check_pair_overlap(const EgibContour& a, const EgibContour& b,
                                           MeetsTest& a_meets) {
    try {
        // Contours that do not meet overlap in nothing: their overlap would
        // be empty, with no area.
        if (!a_meets.meets(*b.poly)) {
            return;
        }
    } catch (const kal::Error&) {
        // Not known: the overlap itself tells.
    }
    std::shared_ptr<const kal::geom::Geometry> overlap;
    double overlap_area = 0.0;
    try {
        overlap = std::make_shared<const kal::geom::Geometry>(a.poly->intersection(*b.poly));
        overlap_area = area_of(*overlap);
    } catch (const kal::Error&) {
        // An overlap the geometry library cannot compute counts as absent.
        return;
    }
    // Polygons that share only an edge or a corner pass the meeting test but have an overlap area
    // of zero, and end here.
    if (!(overlap_area > EGIB_MICRO_OVERLAP_TOLERANCE)) {
        return;
    }
    std::optional<Location> location = centre(a.elem);
    try {
        if (!overlap->is_empty()) {
            const auto c = overlap->centroid();
            if (!c.is_empty()) {
                const auto xy = c.coords().front();
                location = Location{xy.x, xy.y};
            }
        }
    } catch (const kal::Error&) {
        // No centroid: the finding keeps the element's centre as its location.
    }
    // Stays empty without a base file, so the message then says nothing about the overlap being
    // old or new.
    std::string base_note;
    if (m_base_root != nullptr) {
        const double base_area = inherited_overlap_area(a, b, overlap.get());
        base_note = base_area > EGIB_MICRO_OVERLAP_TOLERANCE
                        ? " (odziedziczone z bazowego GML: " + kal::py::fixed(base_area, 4) + " m2)"
                        : " (NOWA wzgledem bazowego GML)";
    }
    // Above the micro tolerance and up to this one, the limit included, the finding is a warning;
    // beyond it, an error. An overlap inherited from the base file changes the note, not the
    // severity.
    const bool sliver = overlap_area <= EGIB_OVERLAP_TOLERANCE;
    auto e = finding(
        a.gml_id,
        std::string(sliver ? "Mikro-nakladka / mozliwy was konturow " : "Nakladka konturow ") +
            a.type + " " + kal::py::fixed(overlap_area, 4) + " m2: " + a.label + " / " + b.label +
            base_note,
        sliver ? "warning" : "error");
    e.gml_id_2 = b.gml_id;
    e.location = location;
    // Hands the geometry over to the finding, so it must come after the last use of overlap.
    e.area = std::move(overlap);
    e.area_kind = AREA_KIND_OVERLAP;
    add(std::move(e));
}

// Needs at least one changed contour and equal, non-empty identities; without the test for empty,
// two contours lacking an identity would count as the same.
void EgibRelationCheck::check_pair_shared_boundary(const EgibContour& a, const EgibContour& b) {
    if (!(a.changed || b.changed) || a.identity.empty() || a.identity != b.identity) {
        return;
    }
    double shared_len = 0.0;
    try {
        // Contact in single points adds no length, so contours that touch only at a corner give
        // 0.0 and are not reported.
        shared_len = length_of(a.poly->boundary().intersection(b.poly->boundary()));
    } catch (const kal::Error&) {
        // A shared boundary the geometry library cannot compute counts as none.
        shared_len = 0.0;
    }
    if (!(shared_len > EGIB_SHARED_BOUNDARY_TOLERANCE)) {
        return;
    }
    auto e = finding(a.gml_id,
                     "Sasiednie zmienione kontury " + a.type + " maja to samo oznaczenie " +
                         a.identity + " i wspolna granice " + kal::py::fixed(shared_len, 2) +
                         " m - sprawdz czy nie zostal was albo fragment do scalenia",
                     "warning");
    e.gml_id_2 = b.gml_id;
    e.location = centre(a.elem);
    add(std::move(e));
}

// With a base file set, the overlap records must already be filled; while they are empty, each
// overlap found here is noted as new.
void EgibRelationCheck::run_pair_loop() {
    std::vector<kal::geom::Bounds> envelopes;
    // No contour is filtered out here, even one without a polygon, because the loop uses the same
    // position for the envelope and the contour.
    for (const auto& record : m_current_contours) {
        envelopes.push_back(contour_envelope(record, EGIB_T_JUNCTION_TOLERANCE));
    }
    PairCandidates pairs(std::move(envelopes), m_indexed);
    for (std::size_t i = 0; i < m_current_contours.size(); ++i) {
        const auto& a = m_current_contours[i];
        // Built once for each contour and used for all its partners. It stays empty without a
        // polygon, which the test before check_pair_overlap allows for.
        std::optional<MeetsTest> a_meets;
        if (a.poly) {
            a_meets.emplace(*a.poly);
        }
        for (const std::size_t j : pairs.after(i)) {
            const auto& b = m_current_contours[j];
            if (a.type != b.type) {
                continue;
            }
            if (a.poly && b.poly) {
                check_pair_overlap(a, b, *a_meets);
                check_pair_shared_boundary(a, b);
            }
            // These two steps work on the outlines, so they also run when either contour has no
            // polygon.
            check_t_junction(a, b);
            check_crossing(a, b);
        }
    }
}

// --- sub-check 9: gaps after historical parcels -----------------------------

void EgibRelationCheck::check_gaps() {
    struct Shape {
        kal::xml::Element parcel;
        std::shared_ptr<const kal::geom::Geometry> polygon;
    };
    std::vector<Shape> current_parcels;
    std::vector<Shape> historical_parcels;
    for (const auto& parcel : m_parcels) {
        auto shape = extract_shapely_geom(parcel, m_ns);
        // A parcel without a usable polygon enters neither list, so it can neither show a gap nor
        // fill one.
        if (!shape || !is_polygonal(*shape) || shape->is_empty() || !has_finite_coords(*shape)) {
            continue;
        }
        (closed(parcel) ? historical_parcels : current_parcels)
            .push_back(Shape{parcel, std::move(shape)});
    }
    if (historical_parcels.empty()) {
        return;
    }
    kal::geom::STRtree tree;
    if (m_indexed) {
        for (std::size_t i = 0; i < current_parcels.size(); ++i) {
            tree.insert(i, *current_parcels[i].polygon);
        }
    }
    for (const auto& [parcel, polygon] : historical_parcels) {
        std::vector<std::size_t> candidates;
        if (m_indexed) {
            // Parcels whose envelopes do not meet have no common area, so the index only saves
            // work compared with the full list.
            candidates = tree.query(*polygon);
        } else {
            for (std::size_t i = 0; i < current_parcels.size(); ++i) {
                candidates.push_back(i);
            }
        }
        const std::string parcel_id = pl::get_gml_id(parcel);
        std::vector<kal::geom::Geometry> covering;
        for (const std::size_t i : candidates) {
            const auto& current = current_parcels[i];
            try {
                // The threshold leaves out neighbours that only touch the closed parcel or overlap
                // it by a trace. If one comparison fails, it is reported and the remaining
                // candidates are still tried.
                if (area_of(current.polygon->intersection(*polygon)) > 0.01) {
                    covering.push_back(current.polygon->clone());
                }
            } catch (const kal::Error& failure) {
                const std::string current_id = pl::get_gml_id(current.parcel);
                auto e =
                    finding(parcel_id, pair_failure_message(parcel_id, current_id, failure.what()),
                            "warning");
                e.gml_id_2 = current_id;
                add(std::move(e));
            }
        }
        // A closed parcel with no current parcel on its area is passed over: a gap is only looked
        // for where a successor covers part of it.
        if (covering.empty()) {
            continue;
        }
        std::shared_ptr<const kal::geom::Geometry> gap;
        double gap_area = 0.0;
        try {
            // Growing the cover by 0.05 closes narrow strips: one 0.08 wide between two current
            // parcels vanishes, while one 0.12 wide keeps 0.02. It also shrinks real gaps, so a 1
            // by 1 hole surrounded by current parcels measures about 0.9 by 0.9, or 0.81.
            gap = std::make_shared<const kal::geom::Geometry>(
                polygon->difference(kal::geom::unary_union(covering).buffer(0.05)));
            gap_area = area_of(*gap);
        } catch (const kal::Error&) {
            // An uncomputable gap gives no finding and, unlike a failing pair above, no warning.
            continue;
        }
        // The limit applies to the shrunken gap: a surrounded 0.5 by 0.5 hole measures about 0.16
        // and is not reported.
        if (!(gap_area > 0.25)) {
            continue;
        }
        auto e = finding(parcel_id,
                         "Brak wypelnienia dzialka po wersji historycznej; luka ok. " +
                             kal::py::fixed(gap_area, 3) + " m2",
                         "error");
        e.location = centre(parcel);
        // The area in the message was read before this, as the geometry now passes to the finding.
        e.area = std::move(gap);
        e.area_kind = AREA_KIND_GAP;
        add(std::move(e));
    }
}

} // namespace kal::conformance::adjacency_audit::detail
