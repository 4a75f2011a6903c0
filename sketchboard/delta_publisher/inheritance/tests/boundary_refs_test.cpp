// Boundary-point relations of parcels: one point per vertex within the
// tolerances, no tie-break, each point used once; supporting parcels keep
// their source relations and rewrite only those of points with a new version.

#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

class boundary_refs : public ModuleTest {};

// Builds a boundary point as an entity with a single vertex; the default status is that of an
// unchanged register point.
EntityPtr point_at(const std::string& local_id, double x, double y,
                   const std::string& status = "from_gml") {
    return egib("EGPG", local_id, status, {{x, y}});
}

/// A triangle parcel with its corners at (0,0), (10,0), (0,10).
EntityPtr triangle(const std::string& status = "modified", Value attrs = Value::map()) {
    // The ring is closed by repeating its first corner, yet the tests expect three relations, so
    // the closing vertex must not ask for a point of its own.
    return egib("EGDE", "d1", status, {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, std::move(attrs));
}

// Fixes the fallback namespace and the version time for the tests. "DEF" appears in none of the
// expected hrefs, because the fixture's points carry their own namespace.
std::vector<std::string> match(const EntityPtr& parcel, const EntityList& points,
                               const dpd::PointStatusOverrides* overrides = nullptr,
                               std::vector<std::string>* warnings = nullptr) {
    return dpd::match_boundary_point_hrefs_for_entity(*parcel, points, "DEF", "2025-01-02T03:04:05",
                                                      overrides, warnings);
}

// Turns a ValueError into its text and success into an empty string. Other exceptions pass through
// and fail the test.
std::string error_of(const EntityPtr& parcel, const EntityList& points,
                     std::vector<std::string>* warnings = nullptr) {
    try {
        match(parcel, points, nullptr, warnings);
    } catch (const kal::ValueError& exc) {
        return exc.what();
    }
    return "";
}

// The ending of an href to a newly written version: the time given in match() with its colons
// replaced by dashes.
const std::string kNew = "_2025-01-02T03-04-05";

} // namespace

TEST_F(boundary_refs, each_vertex_takes_the_one_point_within_the_tolerance) {
    // Points 0.2 m and 0.0005 m away both serve their corners, and the one at (50, 50) is left
    // over without an error.
    const EntityList points = {point_at("a", 0.2, 0), point_at("b", 10, 0.0005),
                               point_at("c", 0, 10), point_at("far", 50, 50)};
    EXPECT_EQ(match(triangle(), points),
              (std::vector<std::string>{"#PL.TEST.EGIB_a" + kNew, "#PL.TEST.EGIB_b" + kNew,
                                        "#PL.TEST.EGIB_c" + kNew}));
    // A parcel without an outline has no vertices to match, so the result is empty and nothing is
    // thrown.
    EXPECT_TRUE(match(egib("EGDE", "x", "modified"), points).empty());
}

TEST_F(boundary_refs, tolerance_boundaries_and_no_tie_break) {
    const std::string prefix = "EGIB: brak punktu dla wierzcholka (0.000, 0.000) dzialki d1";
    // Adds exact points for the two other corners, so that the outcome depends on the corner (0,
    // 0) alone.
    const auto others = [](EntityList list) {
        list.push_back(point_at("b", 10, 0));
        list.push_back(point_at("c", 0, 10));
        return list;
    };
    // The outer tolerance includes its limit: 0.25 m matches and 0.2501 m does not.
    EXPECT_EQ(error_of(triangle(), others({point_at("a", 0.25, 0)})), "");
    EXPECT_EQ(error_of(triangle(), others({point_at("a", 0.2501, 0)})).rfind(prefix, 0), 0u);
    // With both points inside the outer tolerance, the nearer one at 0.1 m is not preferred; the
    // vertex is reported as ambiguous.
    EXPECT_EQ(error_of(triangle(), others({point_at("a", 0.1, 0), point_at("a2", 0.2, 0)})),
              "EGIB: wiele punktow w tolerancji dla wierzcholka (0.000, 0.000) dzialki d1; relacja "
              "nie zostala "
              "odgadnieta.");
    // Two points within the inner tolerance of 0.001 m are ambiguous as well.
    EXPECT_EQ(error_of(triangle(), others({point_at("a", 0.0005, 0), point_at("a2", 0, 0.001)}))
                  .rfind("EGIB: wiele", 0),
              0u);
    // A single point within 0.001 m wins although another lies within 0.25 m. The limit is
    // inclusive, and at 0.0011 m the first point loses this precedence, so the next case is
    // ambiguous again.
    EXPECT_EQ(error_of(triangle(), others({point_at("a", 0.001, 0), point_at("a2", 0.2, 0)})), "");
    EXPECT_EQ(error_of(triangle(), others({point_at("a", 0.0011, 0), point_at("a2", 0.2, 0)}))
                  .rfind("EGIB: wiele", 0),
              0u);
    // Coordinates with three decimals.
    auto odd = egib("EGDE", "d1", "modified", {{12.34567, 8.5}, {20, 8.5}, {12.34567, 20}});
    // The first vertex without a point is the one reported, and its easting 12.34567 appears
    // rounded as 12.346.
    EXPECT_EQ(error_of(odd, {}),
              "EGIB: brak punktu dla wierzcholka (12.346, 8.500) dzialki d1; relacja nie zostala "
              "odgadnieta.");
}

TEST_F(boundary_refs, a_point_serves_one_vertex_and_deleted_points_count_only_with_an_override) {
    // Point a lies 0.05 m from both of the first two vertices. The first one takes it, so the
    // error names the second at (0.100, 0.000).
    auto close_pair = egib("EGDE", "d1", "modified", {{0, 0}, {0.1, 0}, {10, 0}, {0, 10}});
    const EntityList points = {point_at("a", 0.05, 0), point_at("b", 10, 0), point_at("c", 0, 10)};
    EXPECT_EQ(
        error_of(close_pair, points).rfind("EGIB: brak punktu dla wierzcholka (0.100, 0.000)", 0),
        0u);

    // The deleted point stands exactly on the corner, which shows that its status and not its
    // distance rules it out.
    auto gone = point_at("a", 0, 0, "deleted");
    const EntityList with_deleted = {gone, point_at("b", 10, 0), point_at("c", 0, 10)};
    EXPECT_EQ(error_of(triangle(), with_deleted).rfind("EGIB: brak punktu", 0), 0u);
    // Overrides are keyed by the entity's address, so they affect this one object. As "new" the
    // point counts again and its href gets the new version time.
    const dpd::PointStatusOverrides revive = {{gone.get(), "new"}};
    EXPECT_EQ(match(triangle(), with_deleted, &revive).front(), "#PL.TEST.EGIB_a" + kNew);
    // An override "supporting" keeps the point's source version.
    const dpd::PointStatusOverrides keep = {{gone.get(), "supporting"}};
    EXPECT_EQ(match(triangle(), with_deleted, &keep).front(), "#" + gml_id_of("a"));
    // A point entity without coordinates must be passed over, leaving the corner without a match.
    auto empty_point = egib("EGPG", "e", "from_gml");
    EXPECT_EQ(error_of(triangle(), {empty_point, point_at("b", 10, 0), point_at("c", 0, 10)})
                  .rfind("EGIB: brak", 0),
              0u);

    // The point fits by position but has no id, version or namespace, and the call below passes an
    // empty fallback namespace too. No href can be formed, which is an error of its own and not a
    // missing point.
    auto anonymous = point_at("", 0, 0);
    anonymous->gml_version_id = "";
    anonymous->gml_przestrzen_nazw = "";
    const EntityList incomplete = {anonymous, point_at("b", 10, 0), point_at("c", 0, 10)};
    try {
        dpd::match_boundary_point_hrefs_for_entity(*triangle(), incomplete, "", "T");
        // Reached only if the call did not throw; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& exc) {
        EXPECT_STREQ(exc.what(),
                     "EGIB: brak kompletnej tozsamosci punktu granicznego dla dzialki d1.");
    }
}

TEST_F(boundary_refs, a_supporting_parcel_keeps_its_source_relations) {
    // Mixes the forms a source list can hold: a URN, a reference to a point of the job, one to an
    // unknown point, one padded with spaces and an empty entry.
    const Value refs = Value::list({Value(" urn:pzgik:id:X "), Value("#NS_p1_V"),
                                    Value("#NS_unknown_V"), Value(" #NS_p2_V "), Value("")});
    auto parcel = triangle("supporting", Value::map({{"punkt_granicy_dzialki_refs", refs}}));
    const EntityList points = {point_at("p1", 0, 0, "deleted"), point_at("p1", 0, 0, "new"),
                               point_at("p2", 1, 1)};
    // The reference to p1 alone is rewritten, to its live new version. The URN, the unknown one
    // and the unchanged p2 keep their text, spaces included, and the empty entry disappears. Point
    // p2 lies at (1, 1), off the corners, so position plays no part here.
    EXPECT_EQ(match(parcel, points),
              (std::vector<std::string>{" urn:pzgik:id:X ", "#PL.TEST.EGIB_p1" + kNew,
                                        "#NS_unknown_V", " #NS_p2_V "}));
    // Exactly one live version is required: two of them, or a deleted one alone as in the next
    // check, end in the same error.
    const EntityList two_live = {point_at("p1", 0, 0, "new"), point_at("p1", 0, 0, "modified")};
    EXPECT_EQ(error_of(parcel, two_live),
              "EGIB: nie mozna jednoznacznie odtworzyc aktywnej wersji punktu p1 dla dzialki d1.");
    EXPECT_EQ(error_of(parcel, {point_at("p1", 0, 0, "deleted")}),
              "EGIB: nie mozna jednoznacznie odtworzyc aktywnej wersji punktu p1 dla dzialki d1.");
}

TEST_F(boundary_refs, source_relations_come_from_the_first_map_that_holds_some) {
    auto parcel = triangle("supporting");
    // The first key holds an empty text and so does not end the search; the second key of the same
    // map supplies the three relations. The "#z" in the current attributes must not appear, as the
    // original attributes come first.
    parcel->gml_original_attributes =
        Value::map({{"punkt_granicy_dzialki_refs", Value("")},
                    {"punktGranicyDzialki", Value::list({Value("#a"), Value("#b"), Value("#c")})}});
    parcel->gml_attributes =
        Value::map({{"punkt_granicy_dzialki_refs", Value::list({Value("#z")})}});
    EXPECT_EQ(match(parcel, {}), (std::vector<std::string>{"#a", "#b", "#c"}));
    parcel->gml_original_attributes =
        Value::map({{"punkt_granicy_dzialki_refs", Value::list()},
                    {"punktGranicyDzialki", Value::list({Value("#a")})}});
    // With one relation where three are required, a list for warnings turns the defect into a
    // message and the export goes on.
    std::vector<std::string> warnings;
    EXPECT_EQ(error_of(parcel, {}, &warnings), "");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.front(),
              "Dzialka d1 nie byla edytowana, ale w pliku z zasobu ma tylko 1 relacje "
              "punktGranicyDzialki (wymagane 3). Wyeksportowano ja bez zmian, razem z tym bledem z "
              "zasobu - zglos go do PODGiK.");
    parcel->gml_original_attributes =
        Value::map({{"punktGranicyDzialki", Value::list({Value("#a"), Value("#b")})}});
    // The same kind of defect, now with two relations and no list to report it in, becomes an
    // error.
    EXPECT_EQ(
        error_of(parcel, {})
            .rfind("EGIB: Dzialka d1 nie byla edytowana, ale w pliku z zasobu ma tylko 2 relacje",
                   0),
        0u);
    parcel->gml_original_attributes = Value::map();
    parcel->gml_attributes = Value::map();
    // No relations in either map is a different case from too few: the result is empty and no
    // error is raised.
    EXPECT_EQ(match(parcel, {}), std::vector<std::string>{});
}

TEST_F(boundary_refs, a_register_vertex_without_a_point_goes_without_a_relation) {
    // The register's square names three points; its corner (10, 10) has none.
    const Value refs = Value::list({Value("#NS_a_V"), Value("#NS_b_V"), Value("#NS_c_V")});
    // Creates the parcel with the register's square, then replaces the current points alone, so
    // the drawn outline can differ from the register's.
    const auto parcel = [&refs](PointList now) {
        auto ent = egib("EGDE", "d1", "modified", square(0, 0, 10),
                        Value::map({{"punkt_granicy_dzialki_refs", refs}}));
        ent->points = std::move(now);
        return ent;
    };
    const EntityList points = {point_at("a", 0, 0), point_at("b", 10, 0), point_at("c", 0, 10)};
    const std::string warning = "Działka d1: wierzchołek (10.000, 10.000) jej obrysu z zasobu nie "
                                "ma w pliku z zasobu punktu granicznego (relacje działki nie "
                                "wskazują tam punktu). Wyeksportowano ją bez relacji "
                                "punktGranicyDzialki dla tego wierzchołka - zgłoś brak punktu do "
                                "PODGiK.";
    // Four corners but three hrefs: the corner (10, 10) gets no relation and the others keep
    // theirs.
    const std::vector<std::string> three = {"#PL.TEST.EGIB_a" + kNew, "#PL.TEST.EGIB_b" + kNew,
                                            "#PL.TEST.EGIB_c" + kNew};
    struct Case {
        const char* what;
        double corner_x; // the drawn corner's easting (the register has 10)
        bool skipped;
    };
    // Pins how far a drawn corner may stand from the register's and still count as the same
    // vertex: 0.001 m is accepted and 0.0011 m is not. Past that limit the missing point is an
    // error even though a list for warnings is given.
    for (const Case& c :
         {Case{"at the register vertex", 10.0, true}, Case{"0.001 m off", 10.001, true},
          Case{"0.0011 m off: moved in the job", 10.0011, false},
          Case{"moved 0.5 m", 10.5, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> warnings;
        const auto drawn = parcel({{0, 0}, {10, 0}, {c.corner_x, 10}, {0, 10}, {0, 0}});
        if (c.skipped) {
            EXPECT_EQ(match(drawn, points, nullptr, &warnings), three);
            ASSERT_EQ(warnings.size(), 1u);
            // The message gives the drawn coordinate, not the register's: for the second case it
            // says 10.001.
            EXPECT_EQ(warnings.front().rfind("Działka d1: wierzchołek (" +
                                                 kal::py::fixed(c.corner_x, 3) + ", 10.000)",
                                             0),
                      0u);
        } else {
            // The text is rounded to three decimals, so the corner at 10.0011 is named as 10.001,
            // just like the accepted one.
            EXPECT_EQ(
                error_of(drawn, points, &warnings)
                    .rfind("EGIB: brak punktu dla wierzcholka (" + kal::py::fixed(c.corner_x, 3),
                           0),
                0u);
        }
    }
    std::vector<std::string> warnings;
    // The unmoved square checks the full wording, and that one defect gives exactly one warning.
    EXPECT_EQ(match(parcel(square(0, 0, 10)), points, nullptr, &warnings), three);
    EXPECT_EQ(warnings, std::vector<std::string>{warning});

    // Without a list for the register's defects the export ends as before.
    EXPECT_EQ(error_of(parcel(square(0, 0, 10)), points).rfind("EGIB: brak punktu", 0), 0u);
    // The register names a point there (deleted in the job): the job's to mend.
    const Value four =
        Value::list({Value("#NS_a_V"), Value("#NS_b_V"), Value("#NS_c_V"), Value("#NS_d_V")});
    auto named = egib("EGDE", "d1", "modified", square(0, 0, 10),
                      Value::map({{"punkt_granicy_dzialki_refs", four}}));
    // Point d is missing from the points offered for matching and appears, deleted, in this second
    // list alone. At 10.25 it is 0.25 m from the corner, just within the tolerance, so the
    // register does have a point there and the vertex may not be skipped.
    const EntityList with_gone = {point_at("a", 0, 0), point_at("b", 10, 0), point_at("c", 0, 10),
                                  point_at("d", 10.25, 10, "deleted")};
    warnings.clear();
    try {
        dpd::match_boundary_point_hrefs_for_entity(*named, points, "DEF", "2025-01-02T03:04:05",
                                                   nullptr, &warnings, &with_gone);
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& exc) {
        EXPECT_EQ(std::string(exc.what()).rfind("EGIB: brak punktu dla wierzcholka (10.000", 0),
                  0u);
    }
    // Standing 0.2501 m off, the named point is not the vertex's.
    const EntityList farther = {point_at("a", 0, 0), point_at("b", 10, 0), point_at("c", 0, 10),
                                point_at("d", 10.2501, 10, "deleted")};
    // Here the distance is 0.2501 m, so the corner again counts as one without a register point,
    // and three hrefs come back although four relations are named.
    EXPECT_EQ(dpd::match_boundary_point_hrefs_for_entity(
                  *named, points, "DEF", "2025-01-02T03:04:05", nullptr, &warnings, &farther),
              three);
    // A register outline with no relations at all says nothing of its points.
    warnings.clear();
    EXPECT_EQ(error_of(egib("EGDE", "d1", "modified", square(0, 0, 10)), points, &warnings)
                  .rfind("EGIB: brak punktu", 0),
              0u);
    // The list was emptied before the call because the checks above share it; it must stay empty,
    // as this case is an error and not a defect of the register.
    EXPECT_TRUE(warnings.empty());
}
