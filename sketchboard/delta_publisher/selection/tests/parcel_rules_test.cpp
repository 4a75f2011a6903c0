// Parcel rules pinned where a changed comparison or a dropped step would slip
// through: the ring order and step of a technical-only outline change, the
// area recalculation bound at exactly one square metre, the hand-edit
// exclusion of the land-use pre-selection and the class-piece bound of the
// contour overlay.

#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;
namespace cr = kal::host::coordinate_rounding;
namespace la = kal::host::landuse_areas;

namespace {

class parcel_rules : public ModuleTest {};

PointList rect(double x0, double y0, double w, double h) {
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

EntityPtr parcel(const std::string& id, PointList points, Value attrs,
                 const char* status = "from_gml") {
    Value all = Value::map({{"identyfikator_dzialki", Value("061304_5.0001." + id)},
                            {cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(4)}});
    for (const auto& [key, value] : attrs.as_map()) {
        all.set(key, value);
    }
    auto ent = register_entity("EGDE", std::move(points), std::move(all));
    ent->gml_status = status;
    ent->gml_local_id = "dz" + id;
    ent->gml_version_id = "v1";
    return ent;
}

EntityPtr contour(const char* code, const char* local_id, PointList points, Value attrs) {
    auto ent = register_entity(code, std::move(points), std::move(attrs));
    ent->gml_status = "from_gml";
    ent->gml_local_id = local_id;
    return ent;
}

Value land_rows(const char* ofu, double area) {
    return Value::list({Value::map({{"ofu", Value(ofu)}, {"powierzchnia", Value(area)}})});
}

} // namespace

// --- ring order and step of the collinear-vertex rule -------------------------------------

TEST_F(parcel_rules, register_vertices_must_follow_their_ring_order_one_step_at_a_time) {
    struct Case {
        const char* name;
        PointList registered;
        PointList current;
        bool collinear;
    };
    // A regular-ish pentagon: taking every second vertex (step 2) meets all five
    // in a consistent order, so only the step test refuses the star.
    const PointList pentagon = {{0, 0}, {10, 0}, {13, 9}, {5, 15}, {-3, 9}};
    const PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Case cases[] = {
        {"pentagon as drawn", pentagon, pentagon, true},
        {"pentagon reversed", pentagon, {{0, 0}, {-3, 9}, {5, 15}, {13, 9}, {10, 0}}, true},
        {"pentagon threaded as a star (step 2)",
         pentagon,
         {{0, 0}, {13, 9}, {-3, 9}, {10, 0}, {5, 15}},
         false},
        // The first step is one, the rest breaks the ring order: a bow tie.
        {"square crossed after a first good step",
         square,
         {{0, 0}, {10, 0}, {0, 10}, {10, 10}},
         false},
        {"square with an inserted vertex, then crossed",
         square,
         {{0, 0}, {5, 0}, {10, 0}, {0, 10}, {10, 10}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ent = parcel("12", c.registered, Value::map(), "modified");
        ent->points = c.current;
        EXPECT_EQ(dpd::only_collinear_vertex_changes(*ent), c.collinear);
    }
}

// --- the area recalculation bound --------------------------------------------------------

TEST_F(parcel_rules, an_area_difference_of_exactly_one_square_metre_is_no_difference) {
    // 2 m2 give 0.0002 ha, twice the binary value of 0.0001: (0.0002 - 0.0001) * 10000
    // and (0.0001 - 0.0002) * 10000 are exactly 1.0 and -1.0.
    ASSERT_EQ((2.0 / 10000.0 - 0.0001) * 10000.0, 1.0);
    ASSERT_EQ((0.0001 - 2.0 / 10000.0) * 10000.0, -1.0);
    struct Case {
        const char* name;
        PointList outline;
        const char* registered;
        bool differs;
    };
    const Case cases[] = {
        {"geometry 1 m2 above the register", rect(0, 0, 1, 2), "0.0001", false},
        {"geometry 1 m2 below the register", rect(0, 0, 1, 1), "0.0002", false},
        {"just above 1 m2", rect(0, 0, 1, 2.0001), "0.0001", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ent = parcel("12", c.outline, Value::map({{"pole_ewidencyjne", Value(c.registered)}}));
        const auto rows = dp::znajdz_dzialki_egib_do_przeliczenia_pola({ent});
        EXPECT_EQ(rows.size(), c.differs ? 1u : 0u);
        // The recalculation itself keeps the same bound.
        const auto applied =
            dp::zastosuj_przeliczenie_pola_dzialek_egib({ent}, Value::list({Value("dz12|v1")}));
        EXPECT_EQ(applied.size(), c.differs ? 1u : 0u);
        EXPECT_EQ(ent->gml_attributes["pole_ewidencyjne"] == Value(c.registered), !c.differs);
    }
}

// --- land-use rows entered by hand are never pre-selected ---------------------------------

TEST_F(parcel_rules, land_use_rows_entered_by_hand_are_listed_but_never_checked_in_advance) {
    struct Case {
        const char* name;
        bool by_hand;
        bool checked;
    };
    const Case cases[] = {{"rows from the register", false, true},
                          {"rows entered by hand", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The register says arable land; the drawing holds built-up land, and one
        // corner of the parcel moved 1 m outwards (+50 m2 on a hectare).
        auto arable =
            contour("EGUG", "u1", rect(-10, -10, 130, 130), Value::map({{"ofu", Value("R")}}));
        auto ent = parcel("12", rect(0, 0, 100, 100),
                          Value::map({{"pole_ewidencyjne", Value("1.0000")},
                                      {"klasouzytki", land_rows("R", 1.0)}}),
                          "modified");
        ent->points[2].second += 1.0;
        Value current = ent->gml_attributes;
        current.set("klasouzytki", land_rows("B", 1.0));
        if (c.by_hand) {
            current.set(la::KLASOUZYTKI_RECZNE_ATTR, Value(true));
        }
        ent->gml_attributes = current;
        const auto rows = dp::znajdz_dzialki_egib_do_przeliczenia_pola({ent, arable});
        ASSERT_EQ(rows.size(), 1u);
        const Value& row = rows.front();
        EXPECT_EQ(row["klasouzytki_rozne"], Value(true));
        EXPECT_EQ(row["klasouzytki_edytowane_recznie"], Value(c.by_hand));
        EXPECT_EQ(row["default_checked_klasouzytki"], Value(c.checked));
        // The area itself is pre-selected either way.
        EXPECT_EQ(row["default_checked"], Value(true));
    }
}

// --- class pieces of the overlay count from half a square metre ---------------------------

TEST_F(parcel_rules, a_class_piece_of_exactly_half_a_square_metre_counts) {
    struct Case {
        const char* name;
        double class_width; // of the class contour's part inside the parcel, 1 m high
        bool classed;
    };
    const Case cases[] = {{"0.5 m2 class piece", 0.5, true}, {"0.25 m2 class piece", 0.25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ent = parcel("12", rect(0, 0, 100, 100), Value::map());
        auto arable =
            contour("EGUG", "u1", rect(0, 0, 100, 100), Value::map({{"ofu", Value("R")}}));
        auto klass = contour("EGKK", "k1", rect(-1, -1, 1 + c.class_width, 2),
                             Value::map({{"ozu", Value("R")}, {"ozk", Value("IIIa")}}));
        const auto sets = dpd::active_egib_contours({arable, klass});
        const auto rows = dpd::spatial_klasouzytki_for_parcel(*ent, sets.uzytki, sets.klasy);
        ASSERT_EQ(rows.size(), 1u);
        if (c.classed) {
            // A land-use contour with a class piece gives its class pieces only.
            EXPECT_EQ(rows[0]["ozk"], Value("IIIa"));
            EXPECT_DOUBLE_EQ(rows[0]["_area_ha"].as_float(), 0.5 / 10000.0);
        } else {
            EXPECT_EQ(rows[0]["ozk"], Value(""));
            EXPECT_DOUBLE_EQ(rows[0]["_area_ha"].as_float(), 1.0);
        }
    }
}
