// The boundary-point and short-segment sub-checks of the cadastral relation
// check, and the contour records the later sub-checks share: a live
// boundary point lying on a live parcel's outline without being its vertex
// or its reference, and a very short segment in a changed contour that the
// base file's version of the contour did not have.  Outlines are walked ring
// by ring, each ring closed on itself, so a hole never joins its shell.

#include <cmath>

#include "common/geom/index.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit::detail {

namespace pl = kal::conformance::predicate_library::detail;

// Tolerant point and segment tests come first, then the contour records and the two sub-checks
// built on them. contour_record turns an XML contour into an EgibContour; build_current_contours
// collects those of the checked file, and base_contour_records those of the base file.
// base_short_segment_map sorts the base file's short segments by contour, and
// is_inherited_short_segment looks them up in m_inherited_short_segments. Both that map and
// m_current_contours must therefore be filled before check_short_segments runs.
// check_points_on_parcel_edges needs neither and works from the point and parcel lists.
bool EgibRelationCheck::point_on_segment(const Point& point, const Point& start, const Point& end,
                                         double tol) {
    const auto [px, py] = point;
    const auto [x1, y1] = start;
    const auto [x2, y2] = end;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double seg_len_sq = dx * dx + dy * dy;
    // A segment no longer than about 0.000001 is treated as a single point. This also keeps the
    // division below away from zero.
    if (seg_len_sq <= 1e-12) {
        return dist(point, start) <= tol;
    }
    // t is where the point projects onto the segment, as a fraction from start to end. For (0, 0)
    // to (10, 0) and the point (4, 0.03), t is 0.4, the nearest position is (4, 0), and the
    // distance 0.03 is within the default 0.05.
    const double t = ((px - x1) * dx + (py - y1) * dy) / seg_len_sq;
    // The slack on t absorbs rounding only; tol does not lengthen the segment. A point at (-0.01,
    // 0) beside the segment (0, 0) to (10, 0) has t = -0.001 and is refused, although it is within
    // 0.05 of the start.
    if (t < -1e-09 || t > 1.000000001) {
        return false;
    }
    return dist(point, Point{x1 + t * dx, y1 + t * dy}) <= tol;
}

// The modulo joins the last position back to the first, so the ring need not repeat its closing
// position. If it does, the extra zero-length segment falls into the single-point case of
// point_on_segment.
bool EgibRelationCheck::point_on_ring(const Point& point, const Coords& ring, double tol) {
    const std::size_t n = ring.size();
    if (n < 2) {
        return false;
    }
    for (std::size_t idx = 0; idx < n; ++idx) {
        if (point_on_segment(point, ring[idx], ring[(idx + 1) % n], tol)) {
            return true;
        }
    }
    return false;
}

double EgibRelationCheck::segment_length(const Point& start, const Point& end) {
    return std::sqrt((start.first - end.first) * (start.first - end.first) +
                     (start.second - end.second) * (start.second - end.second));
}

// Returns the ring's segments in order, including the closing one: positions A, B, C give AB, BC
// and CA. Fewer than two positions give no segment, and two give the same segment there and back.
std::vector<Segment> EgibRelationCheck::segment_pairs(const Coords& ring) {
    std::vector<Segment> segments;
    if (ring.size() < 2) {
        return segments;
    }
    Coords pts = ring;
    // Ends that match within 0.001 count as already closed. Without this test a ring that repeats
    // its first position would gain a false segment of almost no length at the seam.
    if (!pts_equal(pts.front(), pts.back(), 0.001)) {
        pts.push_back(pts.front());
    }
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        segments.emplace_back(pts[i], pts[i + 1]);
    }
    return segments;
}

// Compares each axis on its own, so the accepted area is a square around b and not a circle: two
// points may differ by the full tol in x and in y at once.
bool EgibRelationCheck::point_close(const Point& a, const Point& b, double tol) {
    return std::fabs(a.first - b.first) <= tol && std::fabs(a.second - b.second) <= tol;
}

// Builds the record the geometric sub-checks share, or returns nothing for a closed contour, a
// geometry that cannot be read or is not finite, and any shape other than a polygon, multipolygon
// or line string. Callers leave such contours out without a finding. ns must be the namespace map
// of the file the contour comes from.
std::optional<EgibContour> EgibRelationCheck::contour_record(const kal::xml::Element& contour,
                                                             const NamespaceMap& ns) const {
    if (closed(contour)) {
        return std::nullopt;
    }
    // A contour whose positions are not finite numbers gets no record: the
    // geometry library's rule refuses them.
    std::shared_ptr<const kal::geom::Geometry> geom;
    try {
        geom = extract_shapely_geom(contour, ns);
    } catch (const kal::GeometryError&) {
        return std::nullopt;
    }
    if (!geom || !has_finite_coords(*geom)) {
        return std::nullopt;
    }
    // poly stays null for a line contour, so users of a record must test it. line is set in each
    // accepted case but holds outer rings only; holes remain in poly and in the record's rings.
    std::shared_ptr<const kal::geom::Geometry> poly;
    std::shared_ptr<const kal::geom::Geometry> line;
    if (geom->type_id() == kal::geom::GeometryType::Polygon) {
        poly = geom;
        line = std::make_shared<const kal::geom::Geometry>(
            kal::geom::line_string(geom->exterior_ring_coords()));
    } else if (geom->type_id() == kal::geom::GeometryType::MultiPolygon) {
        // A contour of several parts: the outer ring of each part.
        std::vector<kal::geom::Geometry> outlines;
        for (const auto& part : geom->parts()) {
            outlines.push_back(kal::geom::line_string(part.exterior_ring_coords()));
        }
        poly = geom;
        line = std::make_shared<const kal::geom::Geometry>(
            kal::geom::multi_line_string(std::move(outlines)));
    } else if (geom->type_id() == kal::geom::GeometryType::LineString) {
        line = geom;
    } else {
        return std::nullopt;
    }
    // The positions come from the XML element and not from the geometry, so rings also covers the
    // holes that the outline leaves out.
    auto positions = read_positions(contour);
    EgibContour record{contour, std::string(contour.local_name_view()), std::move(poly),
                       ContourRecord{std::move(line), std::move(positions.flat)}};
    // A set of rounded positions merges near-equal ones: x values 100.004 and 100.001 both become
    // 100.0.
    for (const auto& [x, y] : record.shape.ring) {
        record.vertices.insert({kal::py::py_round(x, 2), kal::py::py_round(y, 2)});
    }
    record.rings = std::move(positions.rings);
    record.label = contour_label(contour);
    record.identity = contour_identity(contour);
    record.changed = is_changed_contour(contour);
    record.lid = local_id(contour);
    record.gml_id = pl::get_gml_id(contour);
    return record;
}

// The list is created on the first call even when there is no base file, so an empty result is
// remembered too and the base file is not read again. The reference points into this object and
// must not outlive it.
const std::vector<EgibContour>& EgibRelationCheck::base_contour_records() const {
    if (!m_base_contours) {
        m_base_contours.emplace();
        if (m_base_root != nullptr) {
            // The base file gets its own namespace map, because its prefixes may differ from those
            // of the file under check held in m_ns.
            const NamespaceMap base_ns = pl::build_ns(*m_base_root);
            for (const auto& obj : feature_objects(m_base_root)) {
                const auto local = obj.local_name_view();
                if (local != "EGB_KonturUzytkuGruntowego" && local != "EGB_KonturKlasyfikacyjny") {
                    continue;
                }
                if (auto record = contour_record(obj, base_ns)) {
                    m_base_contours->push_back(std::move(*record));
                }
            }
        }
    }
    return *m_base_contours;
}

std::map<std::pair<std::string, std::string>, std::vector<Segment>>
EgibRelationCheck::base_short_segment_map() const {
    std::map<std::pair<std::string, std::string>, std::vector<Segment>> short_segments;
    if (m_base_root == nullptr) {
        return short_segments;
    }
    for (const auto& record : base_contour_records()) {
        // Without an id the contour cannot be matched to its later version, and all such contours
        // of a type would share one key.
        if (record.lid.empty()) {
            continue;
        }
        // The type is part of the key, so a land-use contour and a soil-class contour with the
        // same id stay apart.
        const auto key = std::make_pair(record.type, record.lid);
        for (const auto& ring : record.rings) {
            for (const auto& [start, end] : segment_pairs(ring)) {
                const double length = segment_length(start, end);
                // Both bounds are strict: a repeated position (length 0) is not a short segment,
                // nor is one exactly as long as the tolerance. check_short_segments uses the same
                // range, and the two must stay alike for inherited segments to be recognised.
                if (0.0 < length && length < EGIB_SHORT_SEGMENT_TOLERANCE) {
                    short_segments[key].emplace_back(start, end);
                }
            }
        }
    }
    return short_segments;
}

// Tells whether the base version of the same contour already had this segment, with each end
// allowed to move by the junction tolerance. A contour without an id, or with no short segments in
// the base file, inherits nothing.
bool EgibRelationCheck::is_inherited_short_segment(const EgibContour& record, const Point& start,
                                                   const Point& end) const {
    if (record.lid.empty()) {
        return false;
    }
    const auto entry = m_inherited_short_segments.find({record.type, record.lid});
    if (entry == m_inherited_short_segments.end()) {
        return false;
    }
    for (const auto& [base_start, base_end] : entry->second) {
        const bool same_direction = point_close(start, base_start) && point_close(end, base_end);
        // The base file may list the ring the other way round, so the ends are also compared
        // crosswise.
        const bool reverse_direction = point_close(start, base_end) && point_close(end, base_start);
        if (same_direction || reverse_direction) {
            return true;
        }
    }
    return false;
}

// Looks for a short segment that is new since the base file and has an end at the point, within
// the junction tolerance per axis. It does not look at record.changed; that is left to the caller.
bool EgibRelationCheck::has_short_segment_at_point(const EgibContour& record,
                                                   const Point& point) const {
    for (const auto& ring : record.rings) {
        for (const auto& [start, end] : segment_pairs(ring)) {
            if (segment_length(start, end) >= EGIB_SHORT_SEGMENT_TOLERANCE ||
                is_inherited_short_segment(record, start, end)) {
                continue;
            }
            if (point_close(start, point) || point_close(end, point)) {
                return true;
            }
        }
    }
    return false;
}

// --- sub-check 5: boundary points on parcel edges ---------------------------

void EgibRelationCheck::check_points_on_parcel_edges() {
    std::vector<std::pair<kal::xml::Element, Point>> current_points;
    for (const auto& point : m_points) {
        if (closed(point)) {
            continue;
        }
        if (const auto coord = point_coord(point)) {
            current_points.emplace_back(point, *coord);
        }
    }
    // The tree stores indexes into current_points, each with a box of zero size, so that vector
    // must not be reordered or shortened while the tree is in use. In scanning mode the tree stays
    // empty.
    kal::geom::STRtree tree;
    if (m_indexed) {
        for (std::size_t i = 0; i < current_points.size(); ++i) {
            const auto& [x, y] = current_points[i].second;
            tree.insert(i, kal::geom::Bounds{x, y, x, y});
        }
    }
    for (const auto& parcel : m_parcels) {
        if (closed(parcel)) {
            continue;
        }
        const auto positions = read_positions(parcel);
        // The flat list serves the envelope and the vertex test, where ring membership does not
        // matter. The outline test further down goes through positions.rings.
        const Coords& ring = positions.flat;
        if (ring.size() < 3) {
            continue;
        }
        const std::string parcel_id = pl::get_gml_id(parcel);
        double min_x = ring.front().first;
        double max_x = min_x;
        double min_y = ring.front().second;
        double max_y = min_y;
        for (const auto& [x, y] : ring) {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
        // The margin equals the default tolerance of same_point and point_on_ring. A smaller one
        // would drop points that those tests accept, so the values have to change together.
        min_x -= 0.05;
        max_x += 0.05;
        min_y -= 0.05;
        max_y += 0.05;
        // A point the parcel already references is never reported, wherever it lies.
        std::set<std::string> refs;
        for (const auto& child : parcel.element_children()) {
            if (child.local_name_view() == "punktGranicyDzialki") {
                refs.insert(href_id(child.get(XLINK_HREF).value_or("")));
            }
        }
        std::vector<std::size_t> candidates;
        if (m_indexed) {
            candidates = tree.query(kal::geom::Bounds{min_x, min_y, max_x, max_y});
        } else {
            for (std::size_t i = 0; i < current_points.size(); ++i) {
                candidates.push_back(i);
            }
        }
        for (const std::size_t i : candidates) {
            const auto& [point, coord] = current_points[i];
            // Applied in both modes, so the index only narrows the candidates and does not decide
            // the result. The negated form also drops a point with a "nan" coordinate, for which
            // every comparison is false.
            if (!(min_x <= coord.first && coord.first <= max_x && min_y <= coord.second &&
                  coord.second <= max_y)) {
                continue;
            }
            const std::string point_id = pl::get_gml_id(point);
            if (refs.count(point_id) > 0) {
                continue;
            }
            // A vertex also lies on the outline, so it must be ruled out before the outline test;
            // otherwise each unreferenced vertex would be reported as a point on an edge.
            bool vertex = false;
            for (const auto& v : ring) {
                if (same_point(coord, v)) {
                    vertex = true;
                    break;
                }
            }
            if (vertex) {
                continue;
            }
            bool on_outline = false;
            for (const auto& own_ring : positions.rings) {
                if (point_on_ring(coord, own_ring)) {
                    on_outline = true;
                    break;
                }
            }
            if (!on_outline) {
                continue;
            }
            auto e = finding(parcel_id,
                             "Punkt graniczny lezy na granicy dzialki, ale nie jest jej "
                             "wierzcholkiem ani referencja: " +
                                 local_id(point),
                             "error");
            // The finding belongs to the parcel; the point is the second feature and gives the
            // location.
            e.gml_id_2 = point_id;
            e.location = coord;
            add(std::move(e));
        }
    }
}

// --- contour records and sub-check 6: short segments of changed contours -----

void EgibRelationCheck::build_current_contours() {
    // Records are appended to m_current_contours without clearing it, so a second call would list
    // each contour twice.
    for (const auto& contour : m_contours) {
        if (auto record = contour_record(contour, m_ns)) {
            m_current_contours.push_back(std::move(*record));
        }
    }
}

void EgibRelationCheck::check_short_segments() {
    for (const auto& record : m_current_contours) {
        if (!record.changed) {
            continue;
        }
        // One warning per contour is enough. The inner break leaves only the segment loop, and
        // this flag carries the stop to the ring loop.
        bool reported = false;
        for (const auto& ring : record.rings) {
            for (const auto& [start, end] : segment_pairs(ring)) {
                const double length = segment_length(start, end);
                if (!(0.0 < length && length < EGIB_SHORT_SEGMENT_TOLERANCE) ||
                    is_inherited_short_segment(record, start, end)) {
                    continue;
                }
                auto e = finding(record.gml_id,
                                 "Bardzo krótki odcinek " + kal::py::fixed(length, 2) +
                                     " m w zmienionym konturze " + record.type + " " +
                                     record.label + " - możliwy wąs po edycji",
                                 "warning");
                // The location is the middle of the segment: (10.00, 20.00) to (10.04, 20.00)
                // gives (10.02, 20.00).
                e.location =
                    Location{(start.first + end.first) / 2, (start.second + end.second) / 2};
                add(std::move(e));
                reported = true;
                break;
            }
            if (reported) {
                break;
            }
        }
    }
}

} // namespace kal::conformance::adjacency_audit::detail
