/*
 * Checks how neighbouring contours are fitted to each other so that their common boundaries use
 * identical vertices. Contours of one class are gathered into a topology with one canonical vertex
 * per cluster; the export of a contour then snaps its vertices to those and inserts neighbour
 * vertices that lie on its edges. The topology is built on first use and kept until the export
 * state is reset, so the tests add their contours first, call start_export and only then ask for
 * coordinates. If the fitted ring would be invalid, the contour's own coordinates are written and
 * a warning is recorded.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;
using swd::Point;

// Topologies are kept per class name, so contours meant to influence each other have to share this
// one.
constexpr const char* kLandUse = "EGB_KonturUzytkuGruntowego";

class contour_fit : public SchemaWriterTest {
protected:
    // The object is only collected here; it enters an export at the next start_export. The
    // returned pointer shares it with the list, so a test can still change its coordinates or
    // change type afterwards.
    std::shared_ptr<rf::GMLObject> contour(const std::string& id, rf::CoordinateList points,
                                           const std::string& change_type = "modified",
                                           const std::string& class_name = kLandUse) {
        auto obj = make(class_name);
        obj->gml_id = id;
        obj->coordinates = std::move(points);
        obj->change_type = change_type;
        m_objects.push_back(obj);
        return obj;
    }
    /// Starts an export with every contour made so far registered.
    void start_export() {
        // The reset must come first, because it discards the topologies of the previous export.
        // Without it a changed contour would still be fitted to the old vertices.
        swd::reset_export_state(swd::ExportReset::schema_writer_export);
        swd::register_export_objects(m_objects);
    }
    // The list keeps growing within a test, so tests that loop over cases clear it before each
    // one.
    std::vector<std::shared_ptr<rf::GMLObject>> m_objects;
};

// Lets a braced list of points stand inside an assertion macro: the preprocessor would split bare
// braces at their commas, but not the arguments of a parenthesised call.
std::vector<Point> pts(std::initializer_list<Point> points) { return std::vector<Point>(points); }

} // namespace

// Fitting needs at least two contours that contribute segments. The stray vertex of K2 is only
// 0.01 from a corner of K1, yet that corner is written as it stands.
TEST_F(contour_fit, a_class_with_one_contributing_contour_is_written_unfitted) {
    auto alone = contour("K1", coords({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    contour("K2", coords({{0.01, 0}})); // one vertex: no segment, no count
    contour("K3", coords({{0, 0}, {5, 5}, {9, 9}}), "historical"); // contributes nothing
    start_export();
    const auto entry = swd::contour_class_topology(kLandUse);
    // K1 alone is counted, and with nothing to fit it to, no canonical vertices are worked out.
    EXPECT_EQ(entry->related_count, 1);
    EXPECT_TRUE(entry->canonical_points.empty());
    EXPECT_EQ(swd::egib_contour_export_coordinates(*alone),
              pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    // The entry is kept for the rest of the export, even when empty.
    EXPECT_EQ(swd::contour_class_topology(kLandUse), entry);
}

// A vertex joins an existing cluster if it is within 0.02 of one of its members. Clusters that
// already exist are never joined by a later vertex, so the outcome depends on the order in which
// vertices arrive.
TEST_F(contour_fit, vertices_cluster_within_the_snap_tolerance_without_merging_clusters) {
    struct Case {
        const char* name;
        std::vector<rf::CoordinateList> contours;
        std::size_t clusters;
    };
    // Two filler vertices that are far from everything else. They give each contour real segments
    // and add exactly two clusters per contour.
    const auto far = [](double base) {
        return rf::CoordinateList{{base, 1000}, {base + 50, 1000}};
    };
    const auto with = [](rf::Coordinate p, rf::CoordinateList rest) {
        rest.insert(rest.begin(), p);
        return rest;
    };
    // The fillers account for 4 clusters with two contours and 6 with three. In the ordered chain
    // 0.030 joins through 0.015, giving 6 + 1 = 7. In the other order 0 and 0.030 have already
    // started separate clusters, and 0.015 enters one of them without joining the two, giving 6 +
    // 2 = 8.
    const std::vector<Case> cases = {
        {"0.019 apart", {with({0, 0}, far(0)), with({0.019, 0}, far(200))}, 5},
        {"0.021 apart", {with({0, 0}, far(0)), with({0.021, 0}, far(200))}, 6},
        {"chain met in line order",
         {with({0, 0}, far(0)), with({0.015, 0}, far(200)), with({0.030, 0}, far(400))},
         7},
        {"chain met out of order",
         {with({0, 0}, far(0)), with({0.030, 0}, far(200)), with({0.015, 0}, far(400))},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Contours of the previous case would otherwise be registered again and add their own
        // clusters.
        m_objects.clear();
        int n = 0;
        for (const auto& points : c.contours) {
            contour("K" + std::to_string(++n), points);
        }
        start_export();
        EXPECT_EQ(swd::contour_class_topology(kLandUse)->canonical_points.size(), c.clusters);
    }
}

TEST_F(contour_fit, the_canonical_vertex_is_nearest_to_most_boundaries_then_greatest) {
    // Two squares that nearly share their edge along the first axis at 0:
    // each pair of near vertices ties on count and distance, so the greater
    // first coordinate wins.  (2^-6 keeps every distance exact.)
    const double gap = 0.015625;
    auto left = contour("L", coords({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}));
    // The gap is below the snap tolerance of 0.02, so the facing corners form two clusters, while
    // the outer corners stay alone in theirs.
    auto right = contour("R", coords({{gap, 0}, {10, 0}, {10, 10}, {gap, 10}}));
    start_export();
    const auto entry = swd::contour_class_topology(kLandUse);
    EXPECT_EQ(entry->related_count, 2);
    // Eight vertices give six clusters, listed in the order in which they were first met: four
    // from the left square, then the two far corners of the right one.
    EXPECT_EQ(entry->canonical_points,
              pts({{gap, 0}, {gap, 10}, {-10, 10}, {-10, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(swd::egib_contour_export_coordinates(*left),
              pts({{gap, 0}, {gap, 10}, {-10, 10}, {-10, 0}}));
    // The right square supplied both winning vertices, so fitting leaves it as it was and only the
    // left one moves.
    EXPECT_EQ(swd::egib_contour_export_coordinates(*right),
              pts({{gap, 0}, {10, 0}, {10, 10}, {gap, 10}}));
}

// Vertices that came from the register must keep their position, even if the cluster they belong
// to has another canonical vertex.
TEST_F(contour_fit, a_register_vertex_of_the_contour_is_never_snapped) {
    auto edited = contour("K1", coords({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}));
    contour("K2", coords({{0.001, 0}, {10, 0}, {10, 10}}));
    contour("K3", coords({{0.001, 0}, {0, -10}, {10, -10}}));
    start_export();
    // Two of the three contours have their vertex at (0.001, 0), so it becomes canonical and K1 is
    // moved to it.
    EXPECT_EQ(swd::egib_contour_export_coordinates(*edited).front(), (Point{0.001, 0}));

    // The recorded vertex is 0.0004 away from the contour's own and still counts as the same one,
    // so this comparison has a tolerance too. The contour keeps its own (0, 0) and does not take
    // over the recorded value. No new export is started, so the list is read at the time of the
    // call.
    edited->set_field("_source_vertices", Value::list({Value::list({0.0004, 0.0})}));
    EXPECT_EQ(swd::egib_contour_export_coordinates(*edited).front(), (Point{0, 0}));
}

// The first contour has a class that is not fitted, and the other three have change types that are
// not. All four share one ring, so one expected result serves them all.
TEST_F(contour_fit, contours_that_are_not_fitted_come_back_cleaned) {
    const auto ring = coords({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}});
    auto parcel = contour("D1", ring, "modified", "EGB_Dzialka");
    auto unchanged = contour("K1", ring, "unchanged");
    auto supporting = contour("K2", ring, "supporting");
    auto historical = contour("K3", ring, "historical");
    contour("K4", coords({{0.01, 0}, {10, 0}, {10, 10}, {0.01, 10}}));
    start_export();
    for (const auto& obj : {parcel, unchanged, supporting, historical}) {
        SCOPED_TRACE(obj->gml_id);
        EXPECT_EQ(swd::egib_contour_export_coordinates(*obj),
                  pts({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}));
    }
    // The unchanged and supporting contours still shape the class topology.
    EXPECT_EQ(swd::contour_class_topology(kLandUse)->related_count, 3);
}

// Where a neighbour has a vertex in the middle of an edge, the edge is split there so that both
// boundaries have the same nodes. This tolerance is much tighter than the one for snapping: a
// distance of 0.000005 is accepted and 0.00002 is not.
TEST_F(contour_fit, neighbour_vertices_on_an_edge_become_nodes) {
    struct Case {
        const char* name;
        rf::CoordinateList neighbour;
        std::vector<Point> expected;
    };
    // The edge in question runs from (10, 10) down to (10, 0), so nodes appear with falling second
    // coordinate: 7, 4.5, 2, although the neighbour lists 2, 7, 4.5. Where two candidates are too
    // close together, 5.015 is kept even though 5.025 comes earlier along the edge, so position on
    // the edge does not decide that choice.
    const std::vector<Case> cases = {
        {"5e-6 from the middle of an edge", coords({{10.000005, 5}, {20, 5}, {20, 0.5}}),
         pts({{0, 0}, {0, 10}, {10, 10}, {10.000005, 5}, {10, 0}})},
        {"2e-5 from the edge", coords({{10.00002, 5}, {20, 5}, {20, 0.5}}),
         pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}})},
        {"three nodes in edge order",
         coords({{10.000001, 2}, {10.000001, 7}, {20, 8}, {20, 1}, {10.000001, 4.5}}),
         pts({{0, 0},
              {0, 10},
              {10, 10},
              {10.000001, 7},
              {10.000001, 4.5},
              {10.000001, 2},
              {10, 0}})},
        // 5.0 and 5.015 form one cluster whose canonical vertex is 5.015 (the
        // greater second coordinate); 5.025 forms its own, 0.01 away.
        {"two candidates 0.01 apart: the first only",
         coords({{10.000001, 5.0}, {10.000001, 5.025}, {10.000001, 5.015}, {20, 5}}),
         pts({{0, 0}, {0, 10}, {10, 10}, {10.000001, 5.015}, {10, 0}})},
        {"closing edge of an open ring", coords({{5, -0.000001}, {5, -10}, {6, -10}}),
         pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -0.000001}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_objects.clear();
        // The ring is left open, so the edge from (10, 0) back to (0, 0) is only implied. A node
        // on that edge goes to the end of the list, as the last case expects.
        auto edited = contour("K1", coords({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
        contour("K2", c.neighbour);
        start_export();
        EXPECT_EQ(swd::egib_contour_export_coordinates(*edited), c.expected);
    }
}

TEST_F(contour_fit, a_closed_ring_stays_closed_and_repeats_merge) {
    // The ring has six positions, with the first repeated at the end. The second and third are
    // 0.005 apart and fall into one cluster together with the neighbour's (0.001, 10).
    auto edited = contour("K1", coords({{0, 0}, {0, 10}, {0.005, 10}, {10, 10}, {10, 0}, {0, 0}}));
    contour("K2", coords({{0.001, 10}, {5, 20}, {-5, 20}}));
    start_export();
    // (0, 10) and (0.005, 10) snap onto one canonical vertex and appear once.
    const auto fitted = swd::egib_contour_export_coordinates(*edited);
    // Six positions less one merged repeat make five, with the closing one still included.
    ASSERT_EQ(fitted.size(), 5u);
    EXPECT_EQ(fitted.front(), fitted.back());
    EXPECT_EQ(fitted[0], (Point{0, 0}));
    // With (10, 10) at index 2, the merged pair takes up index 1 alone.
    EXPECT_EQ(fitted[2], (Point{10, 10}));
}

TEST_F(contour_fit, a_new_export_builds_the_class_topology_again) {
    auto edited = contour("K1", coords({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}));
    auto other = contour("K2", coords({{0.01, 0}, {10, 0}, {10, 10}, {0.01, 10}}));
    start_export();
    const auto first = swd::contour_class_topology(kLandUse);
    // The near vertices tie on count and distance, so the greater first coordinate wins and this
    // contour keeps its position.
    EXPECT_EQ(swd::egib_contour_export_coordinates(*other).front(), (Point{0.01, 0}));
    // Asking again within the same export returns the same entry, so fitting a contour does not
    // rebuild it.
    EXPECT_EQ(swd::contour_class_topology(kLandUse), first);
    // The neighbour moves away from the shared edge. This takes effect only through the next
    // start_export.
    other->coordinates = coords({{20, 0}, {30, 0}, {30, 10}});
    start_export();
    EXPECT_NE(swd::contour_class_topology(kLandUse), first);
    // No neighbour is within reach any more, so the contour returns to its own vertices.
    EXPECT_EQ(swd::egib_contour_export_coordinates(*edited),
              pts({{0, 0}, {0, 10}, {-10, 10}, {-10, 0}}));
}

TEST_F(contour_fit, a_fit_that_collapses_the_ring_writes_the_own_coordinates_with_a_warning) {
    // The second and third vertices are each 0.015 from the first, so all three fall into one
    // cluster and the fitted ring would shrink to a single point.
    auto sliver = contour("K1", coords({{0, 0}, {0.015, 0}, {0, 0.015}}));
    // This distant contour is there only to give the class a second contributor; with one alone,
    // fitting would be skipped and nothing could collapse.
    contour("K2", coords({{100, 100}, {100, 110}, {110, 110}}));
    start_export();
    EXPECT_EQ(swd::egib_contour_export_coordinates(*sliver), pts({{0, 0}, {0.015, 0}, {0, 0.015}}));
    const auto warnings = sw::pop_program_xsd_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(
        warnings[0],
        "EGIB: EGB_KonturUzytkuGruntowego (K1) po dopasowaniu do topologii konturow mialby "
        "niepoprawny pierscien (mniej niz cztery pozycje pierscienia); zapisano go z wlasnych, "
        "niedopasowanych wspolrzednych.");
}

// Here the fitted ring has enough positions but crosses itself, so counting them would not reveal
// the problem.
TEST_F(contour_fit, a_fit_that_folds_the_ring_writes_the_own_coordinates_with_a_warning) {
    // The notch's apex lies 0.017 m from the neighbour's vertex below the
    // bottom edge; snapping it there would make the ring cross itself.
    auto notched = contour("K1", coords({{0, 0}, {10, 0}, {10, 1}, {5, 0.012}, {0, 1}}));
    contour("K2", coords({{5, -0.005}, {6, -5}, {4, -5}}));
    start_export();
    // Index 3 is the cluster of the apex, after three corners that stay alone. The neighbour's
    // vertex wins because it is only 0.005 from the bottom edge of K1, while the apex is 0.017
    // from K2.
    EXPECT_EQ(swd::contour_class_topology(kLandUse)->canonical_points[3], (Point{5, -0.005}));
    auto obj = notched;
    const auto written = swd::egib_contour_export_coordinates(*obj);
    EXPECT_EQ(written, pts({{0, 0}, {10, 0}, {10, 1}, {5, 0.012}, {0, 1}}));
    // Popping empties the list, so the count at the end of the test covers only the two geometry
    // writes.
    const auto warnings = sw::pop_program_xsd_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("(K1) po dopasowaniu"), std::string::npos);
    EXPECT_NE(warnings[0].find("przecina lub dotyka sam siebie"), std::string::npos);

    // Written through the geometry writer: the ring is the unfitted one, and
    // a second write of the same contour does not repeat the warning.
    const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
    // The written ring is closed by repeating its first position, although the stored one is open,
    // and 0.012 is rounded to 0.01.
    EXPECT_NE(
        outline(geometria).find("'0.00 0.00 10.00 0.00 10.00 1.00 5.00 0.01 0.00 1.00 0.00 0.00'"),
        std::string::npos);
    swd::build_geometry_element(*obj, "egb", SRS);
    EXPECT_EQ(sw::pop_program_xsd_warnings().size(), 1u);
}

// The fit has one path that uses the geometry library and one that does without it. Both must give
// exactly equal coordinates, since a file should not depend on which of them ran.
TEST_F(contour_fit, results_are_the_same_with_and_without_the_geometry_library) {
    // A grid of jittered contours sharing their edges, with a vertex of the
    // neighbour on some edges: every road of the fit is taken.
    const auto build = [this] {
        m_objects.clear();
        int n = 0;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                const double x = i * 10.0;
                const double y = j * 10.0;
                // The offset takes the values 0 to 4 times 0.004, so at most 0.016, which is below
                // the snap tolerance. For i = 1 and j = 0 it is 7 % 5 = 2, thus 0.008. It depends
                // only on the indices, so the grid is the same each time.
                const double jitter = ((i * 7 + j * 3) % 5) * 0.004;
                rf::CoordinateList ring = {{x + jitter, y},
                                           {x, y + 10 - jitter},
                                           {x + 10, y + 10 + jitter},
                                           {x + 10 + jitter, y + 5.000003},
                                           {x + 10 - jitter, y}};
                ++n;
                // Every fourth contour is unchanged and every third belongs to the other class, so
                // the twelfth and twenty-fourth are both. This gives each class fitted contours as
                // well as some that only support the topology.
                contour("K" + std::to_string(n), ring, n % 4 == 0 ? "unchanged" : "modified",
                        n % 3 == 0 ? "EGB_KonturKlasyfikacyjny" : kLandUse);
            }
        }
    };
    const auto run = [&] {
        // Each run needs its own export, or the second would reuse the topologies built while the
        // library was available.
        start_export();
        std::vector<std::vector<Point>> results;
        for (const auto& obj : m_objects) {
            results.push_back(swd::egib_contour_export_coordinates(*obj));
        }
        // The canonical vertices and the edge candidates are compared as well, so a difference is
        // noticed even if it cancels out in the final rings.
        std::vector<std::vector<Point>> tables;
        for (const char* cls : {kLandUse, "EGB_KonturKlasyfikacyjny"}) {
            tables.push_back(swd::contour_class_topology(cls)->canonical_points);
            tables.push_back(swd::contour_class_topology(cls)->candidates);
        }
        return std::make_pair(results, tables);
    };
    build();
    const auto with_library = run();
    // Stops the test before the pointer is followed on the next line.
    ASSERT_NE(swd::contour_class_topology(kLandUse)->canonical_tree, nullptr);
    EXPECT_TRUE(swd::contour_class_topology(kLandUse)->canonical_tree->is_rtree());
    std::pair<std::vector<std::vector<Point>>, std::vector<std::vector<Point>>> without_library;
    {
        // The library is hidden only inside this block, and only for the named component. The
        // result is therefore declared outside it, and the comparison runs with the library
        // available again.
        kal::geom::ScopedForceUnavailable absent("schema_writer");
        without_library = run();
        // The grid stands in for the library's R-tree.
        ASSERT_NE(swd::contour_class_topology(kLandUse)->canonical_tree, nullptr);
        EXPECT_FALSE(swd::contour_class_topology(kLandUse)->canonical_tree->is_rtree());
    }
    // The comparison is exact, without a tolerance: the two paths have to agree to the last bit
    // and in the order of the points.
    EXPECT_EQ(with_library.first, without_library.first);
    EXPECT_EQ(with_library.second, without_library.second);
    // The fit did something: some contour moved.
    bool moved = false;
    for (std::size_t k = 0; k < m_objects.size(); ++k) {
        const std::vector<Point> own(m_objects[k]->coordinates.begin(),
                                     m_objects[k]->coordinates.end());
        // An inserted node makes the lists differ as well, not only a shifted vertex. Without this
        // check, two runs that both left everything untouched would also pass.
        moved = moved || own != with_library.first[k];
    }
    EXPECT_TRUE(moved);
}
