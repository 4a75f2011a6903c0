/*
 * Checks how relations are inferred from geometry when an object carries no explicit reference:
 * which polygon contains it, which boundary points lie at its vertices and which parcels a
 * building overlaps. The tests place simple squares and boxes with known distances and areas,
 * register them as one export and call the resolvers directly. Registration order is part of the
 * input, because it settles ties and decides which containing object is found first. The later
 * tests cover the named resolvers, where explicit values are tried before geometry.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

using containment = RelationsTest;

// Containment and matching work on vertices, so a ring that repeats its first position at the end
// must not count that vertex twice.
TEST_F(containment, ring_vertices_drop_one_closing_repeat) {
    using P = swd::Point;
    struct Case {
        const char* note;
        std::vector<P> ring;
        std::size_t count;
    };
    // The first and last positions are compared with a tolerance: a gap of 0.0005 closes the ring
    // and one of 0.002 does not. A single pair is its own first and last position but must
    // survive, while two equal pairs reduce to one.
    const Case cases[] = {
        {"closed", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 3},
        {"closed within 0.001", {{0, 0}, {1, 0}, {1, 1}, {0.0005, 0}}, 3},
        {"open beyond 0.001", {{0, 0}, {1, 0}, {1, 1}, {0.002, 0}}, 4},
        {"two equal pairs", {{2, 2}, {2, 2}}, 1},
        {"one pair", {{2, 2}}, 1},
        {"none", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(swd::polygon_vertices(c.ring).size(), c.count);
    }
}

// The search tests the centroid of the object against the polygons of the requested class and
// stops at the first hit in registration order.
TEST_F(containment, the_first_containing_object_other_than_the_object_itself_is_found) {
    auto inner = object("EGB_ObrebEwidencyjny", "O1");
    inner->coordinates = square(0, 0, 10);
    auto outer = object("EGB_ObrebEwidencyjny", "O2");
    // The square runs from -10 to 30 on both axes and so contains the centre of O1 at (5, 5). O3
    // contains it too but is registered later.
    outer->coordinates = square(-10, -10, 40);
    auto third = object("EGB_ObrebEwidencyjny", "O3");
    third->coordinates = square(-20, -20, 60);
    register_export({inner, outer, third});
    // The object's own polygon contains its centroid but never counts.
    EXPECT_EQ(swd::find_containing_polygon_object(*inner, "EGB_ObrebEwidencyjny"), outer);
    // The centre (2.5, 2.5) lies in all three precincts, and O1 is registered first. The parcel
    // itself is not registered, so the searched object need not belong to the export.
    auto parcel = object("EGB_DzialkaEwidencyjna", "D1");
    parcel->coordinates = square(2, 2, 1);
    EXPECT_EQ(swd::find_containing_polygon_object(*parcel, "EGB_ObrebEwidencyjny"), inner);
    parcel->coordinates = square(500, 500, 1);
    EXPECT_EQ(swd::find_containing_polygon_object(*parcel, "EGB_ObrebEwidencyjny"), nullptr);
    // Lying outside every polygon gives a null pointer, but having no outline at all is an error,
    // so callers have to handle the two cases separately.
    parcel->coordinates.clear();
    EXPECT_THROW(swd::find_containing_polygon_object(*parcel, "EGB_ObrebEwidencyjny"),
                 kal::ValueError);
}

// Each vertex in turn takes the closest unused point within 0.25, and the result follows the order
// of the vertices, not that of registration.
TEST_F(containment, boundary_points_are_matched_greedily_to_the_vertices) {
    auto parcel = object("EGB_DzialkaEwidencyjna", "D1", "", "modified");
    parcel->coordinates = square(0, 0, 10);
    const auto point = [](const char* id, double n, double e) {
        auto p = object("EGB_PunktGraniczny", id);
        p->coordinates = {{n, e}};
        return p;
    };
    auto exact = point("P_exact", 0.25, 0.0);    // 0.25 from (0,0): matched
    auto far = point("P_far", 10.2501, 0.0);     // 0.2501 from (10,0): not matched
    auto near = point("P_near", 10.0, 10.05);    // 0.05 from (10,10)
    auto nearer = point("P_second", 10.0, 10.1); // 0.1 from (10,10)
    auto shared = point("P_shared", 0.0, 9.9);   // 0.1 from (0,10) only
    auto bare = object("EGB_PunktGraniczny", "P_bare");
    // P_second is registered before P_near, so the choice of P_near at (10, 10) can only come from
    // its smaller distance. The point without coordinates has to be passed over without an error.
    register_export({exact, far, nearer, near, shared, bare});
    EXPECT_EQ(swd::find_matching_boundary_point_hrefs(*parcel),
              (std::vector<std::string>{"#P_exact", "#P_near", "#P_shared"}));

    // One point within reach of two consecutive vertices serves the first only.
    auto small = object("EGB_DzialkaEwidencyjna", "D2");
    // The first two vertices are 0.2 apart and the point lies midway, 0.1 from each. It is used up
    // by the first vertex, so its link is not written twice.
    small->coordinates = {{0, 0}, {0.2, 0}, {0.2, 5}, {0, 5}};
    register_export({point("P_one", 0.1, 0.0)});
    EXPECT_EQ(swd::find_matching_boundary_point_hrefs(*small),
              (std::vector<std::string>{"#P_one"}));
    // Unlike the containment search, point matching accepts an object without an outline and
    // returns an empty list.
    EXPECT_TRUE(
        swd::find_matching_boundary_point_hrefs(*object("EGB_DzialkaEwidencyjna", "D3")).empty());
}

class overlap : public RelationsTest {
protected:
    // The ring is taken by value and moved into the object. Callers choose whether it is closed.
    ObjectPtr parcel(const char* id, rf::CoordinateList ring) {
        auto p = object("EGB_DzialkaEwidencyjna", id);
        p->coordinates = std::move(ring);
        return p;
    }
};

TEST_F(overlap, degenerate_outlines_give_no_polygon_and_a_bow_tie_is_repaired) {
    auto building = object("EGB_Budynek", "B1");
    // Once the closing repeat is dropped only two vertices remain, which enclose nothing.
    building->coordinates = {{0, 0}, {5, 5}, {0, 0}};
    EXPECT_FALSE(swd::polygon_for_overlap(*building).has_value());
    // Three distinct vertices are enough in number, but they lie on one line and the area is zero.
    building->coordinates = {{0, 0}, {5, 0}, {10, 0}, {0, 0}};
    EXPECT_FALSE(swd::polygon_for_overlap(*building).has_value());
    // The edges cross at (5, 5). The two halves run in opposite directions, so their signed areas
    // cancel out; the positive area expected below shows that the ring was really repaired and not
    // just accepted.
    building->coordinates = {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};
    const auto repaired = swd::polygon_for_overlap(*building);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_GT(repaired->area(), 0.0);
}

// Parcels are sorted by shared area, largest first, and the limit of one square metre itself is
// excluded.
TEST_F(overlap, parcels_are_ordered_by_overlap_above_one_square_metre) {
    auto building = object("EGB_Budynek", "B1", "", "new");
    building->coordinates = square(0, 0, 10);
    // Takes two opposite corners, first axis before second, and returns a closed ring. The shared
    // area is then the product of the overlaps per axis; for B it is (10 - 7) * 10 = 30.
    const auto box = [](double n0, double e0, double n1, double e1) {
        return rf::CoordinateList{{n0, e0}, {n1, e0}, {n1, e1}, {n0, e1}, {n0, e0}};
    };
    auto a = parcel("A", box(-5, 0, 1.2, 10));       // 12 square metres
    auto b = parcel("B", box(7, 0, 20, 10));         // 30
    auto exact = parcel("E", box(4.5, 9, 5.5, 20));  // exactly 1.0: not enough
    auto g = parcel("G", box(2, -5, 4, 6));          // 12, registered after A
    auto above = parcel("F", box(5.5, 9, 6.51, 20)); // just over 1.0
    auto apart = parcel("X", box(50, 50, 60, 60));
    register_export({a, b, exact, g, above, apart, building});
    // A and G share 12 square metres each, from 1.2 * 10 and 2 * 6, so only registration order
    // puts A ahead. F passes with 1.01 * 1.
    EXPECT_EQ(swd::resolve_building_parcel_hrefs_by_overlap(*building),
              (std::vector<std::string>{"#B", "#A", "#G", "#F"}));
}

// Both versions have the local id L1 and both overlap the building, with 25 and 64 square metres.
// Links to either one lead to the current version, so the duplicates must be removed after that
// redirection.
TEST_F(overlap, parcels_redirected_to_one_written_version_appear_once) {
    auto building = object("EGB_Budynek", "B1");
    building->coordinates = square(0, 0, 10);
    auto older = object("EGB_DzialkaEwidencyjna", "PL_L1_old", "L1");
    older->coordinates = square(0, 0, 5);
    auto current = object("EGB_DzialkaEwidencyjna", "PL_L1_new", "L1");
    current->coordinates = square(0, 0, 8);
    register_export({older, current, building});
    EXPECT_EQ(swd::resolve_building_parcel_hrefs_by_overlap(*building),
              (std::vector<std::string>{"#PL_L1_new"}));
}

TEST_F(overlap, without_the_geometry_library_nothing_is_inferred) {
    auto building = object("EGB_Budynek", "B1");
    building->coordinates = square(0, 0, 10);
    register_export({parcel("A", square(0, 0, 10)), building});
    // The library counts as absent until the end of the test. The parcel covers the whole
    // building, so the empty result comes from the missing library and not from the geometry; no
    // exception is expected.
    kal::geom::ScopedForceUnavailable absent;
    EXPECT_TRUE(swd::resolve_building_parcel_hrefs_by_overlap(*building).empty());
}

TEST_F(overlap, named_resolvers_take_explicit_references_before_the_export) {
    auto unit = object("EGB_JednostkaEwidencyjna", "J1");
    // The outlines are nested: the unit contains the precinct, which contains both the plot and
    // the contour. Each lookup therefore has exactly one candidate of the class it asks for.
    unit->coordinates = square(0, 0, 100);
    auto precinct = object("EGB_ObrebEwidencyjny", "O1");
    precinct->coordinates = square(0, 0, 50);
    auto plot = parcel("D1", square(10, 10, 5));
    plot->change_type = "unchanged";
    auto contour = object("EGB_KonturUzytkuGruntowego", "K1");
    contour->coordinates = square(11, 11, 1);
    register_export({unit, precinct, plot, contour});

    EXPECT_EQ(swd::resolve_lokalizacja_dzialki_href(*plot), "#O1");
    EXPECT_EQ(swd::resolve_lokalizacja_uzytku_href(*contour), "#O1");
    EXPECT_EQ(swd::resolve_lokalizacja_obrebu_href(*precinct), "#J1");
    EXPECT_EQ(swd::resolve_lokalizacja_obrebu_href(*plot), "#J1");
    // A urn is passed through unchanged, while the plain name below gains a leading hash sign.
    // Neither target is in the export, so an explicit value does not have to exist there.
    precinct->attributes.set("lokalizacja_obrebu_ref", Value("urn:jednostka"));
    EXPECT_EQ(swd::resolve_lokalizacja_obrebu_href(*precinct), "urn:jednostka");
    plot->attributes.set("lokalizacjaDzialki", Value("inny"));
    EXPECT_EQ(swd::resolve_lokalizacja_dzialki_href(*plot), "#inny");
    plot->attributes.set("jrg2_ref", Value("J_L_v"));
    EXPECT_EQ(swd::resolve_dzialka_jrg2_href(*plot), "#J_L_v");
    EXPECT_TRUE(swd::resolve_dzialka_adres_hrefs(*plot).empty());

    // An unchanged parcel infers no boundary points; a modified one does.
    auto p1 = object("EGB_PunktGraniczny", "P1");
    // The point sits exactly on a corner of the plot, so distance cannot be the reason for the
    // empty result that follows.
    p1->coordinates = {{10, 10}};
    register_export({unit, precinct, plot, p1});
    EXPECT_TRUE(
        swd::resolve_granica_hrefs(*plot, {"punkt_granicy_dzialki_refs", "punktGranicyDzialki"})
            .empty());
    // Nothing but the change type differs between the two calls, and no new registration is needed
    // for it to take effect.
    plot->change_type = "modified";
    EXPECT_EQ(
        swd::resolve_granica_hrefs(*plot, {"punkt_granicy_dzialki_refs", "punktGranicyDzialki"}),
        (std::vector<std::string>{"#P1"}));

    auto lonely = parcel("D9", square(900, 900, 1));
    register_export(
        {lonely, object("EGB_ObrebEwidencyjny", "O8"), object("EGB_ObrebEwidencyjny", "O9")});
    // The resolver reports failure as an empty string; turning that into an error or an empty
    // element is left to the code that writes the relation.
    EXPECT_EQ(swd::resolve_lokalizacja_dzialki_href(*lonely), "");
}

// Blank input counts as missing, surrounding blanks are removed, and a plain identifier gains a
// hash sign while a urn does not.
TEST_F(overlap, the_version_basis_is_normalised_but_not_looked_up) {
    auto plot = parcel("D1", square(0, 0, 1));
    EXPECT_EQ(swd::resolve_podstawa_utworzenia_wersji_href(*plot), "");
    plot->attributes.set("podstawaUtworzeniaWersjiObiektu", Value("  "));
    EXPECT_EQ(swd::resolve_podstawa_utworzenia_wersji_href(*plot), "");
    // The other attribute still holds only blanks, and it must not hide this filled one.
    plot->attributes.set("podstawa_utworzenia_wersji_obiektu_ref", Value(" urn:doc:1 "));
    EXPECT_EQ(swd::resolve_podstawa_utworzenia_wersji_href(*plot), "urn:doc:1");
    // The value given through set_field is the one used, in place of the urn stored just before.
    plot->set_field("podstawa_utworzenia_wersji_obiektu_ref", Value(" D1 "));
    register_export({plot});
    EXPECT_EQ(swd::resolve_podstawa_utworzenia_wersji_href(*plot), "#D1");
}

} // namespace
} // namespace schema_writer_test
