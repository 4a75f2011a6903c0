/*
 * Pins the fixed values the adjacency checks share, namely tolerances, marker texts and name sets,
 * and how findings and results compare. Each test builds its own values, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace aa = kal::conformance::adjacency_audit;

TEST(Tolerances, ValuesAreFixed) {
    // The doubles are compared exactly, with no rounding allowance.
    EXPECT_EQ(aa::EGIB_MICRO_OVERLAP_TOLERANCE, 0.0001);
    EXPECT_EQ(aa::EGIB_OVERLAP_TOLERANCE, 0.01);
    EXPECT_EQ(aa::EGIB_SHORT_SEGMENT_TOLERANCE, 0.5);
    EXPECT_EQ(aa::EGIB_SHARED_BOUNDARY_TOLERANCE, 0.01);
    EXPECT_EQ(aa::EGIB_JUNCTION_TOLERANCE, 0.02);
    EXPECT_EQ(aa::EGIB_T_JUNCTION_TOLERANCE, 0.00001);
    EXPECT_EQ(aa::EGIB_T_JUNCTION_VERTEX_REACH, 0.001);
    EXPECT_EQ(aa::BUILDING_CONFLICT_BOUNDARY_TOLERANCE, 0.02);
    EXPECT_EQ(aa::EGIB_POINT_VERTEX_TOLERANCE, 0.05);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(aa::AREA_KIND_OVERLAP, "nakladka");
    EXPECT_STREQ(aa::AREA_KIND_GAP, "luka");
    EXPECT_STREQ(aa::BASE_STATE_MARKER, "(stan z pliku bazowego)");
    EXPECT_STREQ(aa::XLINK_HREF, "{http://www.w3.org/1999/xlink}href");
}

TEST(NameSets, MembersDifferWhereTheyShould) {
    EXPECT_TRUE(aa::is_curve_tag("OrientableCurve"));
    // The two curve sets are not interchangeable: this name is in the tag set only.
    EXPECT_FALSE(aa::is_curve_geometry_kind("OrientableCurve"));
    EXPECT_TRUE(aa::is_curve_geometry_kind("CompositeCurve"));
    EXPECT_TRUE(aa::is_surface_tag("LinearRing"));
    EXPECT_FALSE(aa::is_surface_tag("Curve"));
    EXPECT_FALSE(aa::is_curve_tag("Polygon"));
    EXPECT_TRUE(aa::is_skarpa_presentation_code("OTWW"));
    // Codes are matched with regard to case.
    EXPECT_FALSE(aa::is_skarpa_presentation_code("otww"));
    EXPECT_TRUE(aa::is_building_conflict_excluded_bdot_class("OT_BlokBudynku"));
    EXPECT_TRUE(aa::is_building_conflict_excluded_bdot_class("OT_ObiektTrwaleZwiazanyZBudynkami"));
    EXPECT_FALSE(aa::is_building_conflict_excluded_bdot_class("OT_Budynek"));
}

TEST(TopoError, RequiredFieldsAloneLeaveTheRestEmpty) {
    const aa::TopoError e{"C1", "id1", "Komunikat", "error"};
    EXPECT_EQ(e.gml_id_2, "");
    EXPECT_FALSE(e.location.has_value());
    EXPECT_EQ(e.area, nullptr);
    EXPECT_EQ(e.area_kind, "");
    aa::TopoError other = e;
    EXPECT_EQ(e, other);
    other.location = aa::Location{1.0, 2.0};
    // The location takes part in equality, so the same message at another place is another
    // finding.
    EXPECT_NE(e, other);
}

TEST(TopoError, AreasCompareByShape) {
    aa::TopoError a{"C", "g", "m", "error"};
    aa::TopoError b = a;
    a.area = std::make_shared<kal::geom::Geometry>(
        kal::geom::from_wkt("POLYGON ((0 0, 1 0, 1 1, 0 0))"));
    // A finding with an area differs from one whose area is null.
    EXPECT_NE(a, b);
    b.area = std::make_shared<kal::geom::Geometry>(
        kal::geom::from_wkt("POLYGON ((0 0, 1 0, 1 1, 0 0))"));
    // The two pointers differ but the shapes agree, so the shapes are compared and not the
    // addresses.
    EXPECT_EQ(a, b);
}

TEST(TopoCheckResult, SeparateListsAndOk) {
    aa::TopoCheckResult first{"C1", "Kontrola"};
    const aa::TopoCheckResult second{"C1", "Kontrola"};
    EXPECT_TRUE(first.ok());
    first.errors.push_back({"C1", "g", "Ostrzezenie", "warning"});
    EXPECT_FALSE(first.ok());
    // Adding to one result must leave the other's list empty.
    EXPECT_TRUE(second.errors.empty());
    EXPECT_NE(first, second);
}

TEST(GeometryLibrary, AvailabilityFollowsTheProbe) {
    EXPECT_TRUE(aa::has_shapely());
    // Works only while this variable lives, so the normal answer is asked for first.
    kal::geom::ScopedForceUnavailable off(aa::MODULE_NAME);
    EXPECT_FALSE(aa::has_shapely());
}
