#pragma once

// The shared context of the cadastral relation check: its feature list and
// indexes, the operations every sub-check uses, and the sub-checks in the
// order the check runs them (one source file per group of sub-checks).

#if !defined(KAL_INSIDE_ADJACENCY_AUDIT)
#error "for kal_adjacency_audit and its tests only (docs/layout.md)"
#endif

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/xml/element.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/egib_checks.hpp"

namespace kal::conformance::adjacency_audit {} // namespace kal::conformance::adjacency_audit

namespace kal::conformance::adjacency_audit::detail {

using Segment = std::pair<Point, Point>;

/// The positions of a feature: all of them as one list, and ring by ring
/// (each posList or pos group of one exterior or interior as its own ring;
/// positions outside any ring together as one more).  Neither repeats the
/// closing position of a closed list.
struct FeaturePositions {
    Coords flat;
    std::vector<Coords> rings;
};

/// One live contour as the geometric sub-checks read it.
struct EgibContour {
    kal::xml::Element elem;
    std::string type;
    std::shared_ptr<const kal::geom::Geometry> poly; ///< null for a line contour
    /// `line` the outline, `ring` the flat list of positions.
    ContourRecord shape;
    std::set<Point> vertices{}; ///< positions rounded to two decimals
    std::vector<Coords> rings{};
    std::string label{};
    std::string identity{};
    bool changed = false;
    std::string lid{};
    std::string gml_id{};
};

/// (contour_pair_key) a pair of contours of one type: the type and both lokalnyIds (else gml:ids),
/// the smaller first, so that either order gives the same key.
using ContourPairKey = std::tuple<std::string, std::string, std::string>;

struct BaseOverlap {
    std::string type;
    double area = 0.0;
    std::shared_ptr<const kal::geom::Geometry> geom;
};

/// One run of the cadastral relation check over one file.
class EgibRelationCheck {
public:
    /// `indexed`: the pair loops and the point search go through envelope
    /// indexes; false scans every pair (the reference the index must match).
    EgibRelationCheck(const EgibCheckContext& ctx, bool indexed);

    TopoCheckResult run();

    // --- operations shared by the sub-checks (egib_relations.cpp) -------------
    static std::string href_id(const std::optional<std::string>& value);
    static bool is_local_href(const std::optional<std::string>& value);
    static std::string local_id(const kal::xml::Element& elem);
    static bool is_closed(const kal::xml::Element& elem) noexcept;
    /// is_closed, each element's answer kept for the rest of the run.
    bool closed(const kal::xml::Element& elem) const;
    static FeaturePositions read_positions(const kal::xml::Element& elem);
    static Coords pos_points(const kal::xml::Element& elem) { return read_positions(elem).flat; }
    std::optional<Point> point_coord(const kal::xml::Element& elem) const;
    static bool same_point(const Point& a, const Point& b, double tol = 0.05);
    static std::string text_value(const kal::xml::Element& elem, std::string_view local);
    static std::string normalize_label(std::string_view value);
    static std::string normalize_egkk_label(std::string_view value);
    static bool labels_match(std::string_view contour_type, std::string_view left,
                             std::string_view right);
    static std::string contour_label(const kal::xml::Element& contour);
    static std::string contour_identifier(const kal::xml::Element& contour);
    static std::string contour_identity(const kal::xml::Element& contour);
    bool is_changed_contour(const kal::xml::Element& contour) const;
    static std::vector<kal::xml::Element> feature_objects(const kal::xml::Element* root);
    std::optional<Location> centre(const kal::xml::Element& elem) const;

    // --- geometric operations (egib_boundary_points.cpp) -----------------------
    static bool point_on_segment(const Point& point, const Point& start, const Point& end,
                                 double tol = 0.05);
    static bool point_on_ring(const Point& point, const Coords& ring, double tol = 0.05);
    static double segment_length(const Point& start, const Point& end);
    static std::vector<Segment> segment_pairs(const Coords& ring);
    static bool point_close(const Point& a, const Point& b, double tol = EGIB_JUNCTION_TOLERANCE);
    std::optional<EgibContour> contour_record(const kal::xml::Element& contour,
                                              const NamespaceMap& ns) const;
    /// The records of the base file's contours, read once for both base maps.
    const std::vector<EgibContour>& base_contour_records() const;
    bool is_inherited_short_segment(const EgibContour& record, const Point& start,
                                    const Point& end) const;
    bool has_short_segment_at_point(const EgibContour& record, const Point& point) const;

    // --- node operations (egib_nodes.cpp) ---------------------------------------
    /// (rounded_vertex_key) the cell numbers as whole doubles (never overflow).
    static std::pair<double, double> rounded_vertex_key(const Point& point,
                                                        double tol = EGIB_JUNCTION_TOLERANCE);

    // --- overlap operations (egib_overlaps.cpp) ---------------------------------
    static ContourPairKey contour_pair_key(const EgibContour& a, const EgibContour& b);
    double inherited_overlap_area(const EgibContour& a, const EgibContour& b,
                                  const kal::geom::Geometry* overlap) const;

private:
    // egib_relations.cpp
    void build_indexes();
    void check_parcel_point_refs();    // sub-check 1
    void check_local_references();     // sub-check 2
    void check_presentation_targets(); // sub-check 3
    // egib_contour_descriptions.cpp
    void check_contour_descriptions(); // sub-check 4
    // egib_boundary_points.cpp
    std::map<std::pair<std::string, std::string>, std::vector<Segment>>
    base_short_segment_map() const;
    void check_points_on_parcel_edges(); // sub-check 5
    void build_current_contours();
    void check_short_segments(); // sub-check 6
    // egib_nodes.cpp
    void check_uncertain_nodes(); // sub-check 7
    void check_t_junction(const EgibContour& a, const EgibContour& b);
    void check_crossing(const EgibContour& a, const EgibContour& b);
    // egib_overlaps.cpp
    void base_overlap_map();
    void run_pair_loop(); // sub-check 8
    /// `a_meets` asks about `a.poly`.
    void check_pair_overlap(const EgibContour& a, const EgibContour& b, MeetsTest& a_meets);
    void check_pair_shared_boundary(const EgibContour& a, const EgibContour& b);
    void check_gaps(); // sub-check 9

    void add(TopoError error) { m_result.errors.push_back(std::move(error)); }
    TopoError finding(std::string gml_id, std::string message, const char* severity) const;

    const kal::xml::Element* m_root;
    NamespaceMap m_ns;
    const kal::xml::Element* m_base_root;
    bool m_indexed;
    TopoCheckResult m_result;

    std::vector<kal::xml::Element> m_features;
    std::map<std::string, kal::xml::Element> m_by_id;
    std::vector<kal::xml::Element> m_points;
    std::vector<kal::xml::Element> m_parcels;
    std::vector<kal::xml::Element> m_contours;
    std::vector<kal::xml::Element> m_pgs;
    std::vector<kal::xml::Element> m_carto_labels;
    std::map<std::string, kal::xml::Element> m_point_by_id;
    std::map<std::string, std::vector<kal::xml::Element>> m_point_versions;
    std::set<std::string> m_closed_contour_lids;

    std::map<ContourPairKey, double> m_inherited_overlaps;
    std::vector<BaseOverlap> m_inherited_overlap_spatial;
    std::map<std::pair<std::string, std::string>, std::vector<Segment>> m_inherited_short_segments;
    std::vector<EgibContour> m_current_contours;
    mutable std::unordered_map<kal::xml::Element, bool> m_closed;
    mutable std::optional<std::vector<EgibContour>> m_base_contours;
};

/// The relation check with the pair loops indexed (`indexed`) or scanning
/// every pair; both give the same findings in the same order.
TopoCheckResult run_egib_relation_check(const EgibCheckContext& ctx, bool indexed);

/// Whether every coordinate of the polygon or line is a finite number.  The
/// geometry library refuses to compare a shape with a coordinate at
/// infinity or "nan" (and leaks memory on the attempt), so such a shape
/// takes no part in the comparisons of pairs.
bool has_finite_coords(const kal::geom::Geometry& shape);

/// The message of a geometry library failure on one pair of features.
std::string pair_failure_message(std::string_view first, std::string_view second,
                                 std::string_view failure);

} // namespace kal::conformance::adjacency_audit::detail
