// The profile of a drawn or edited utility line: true-width pipes and cable
// ducts on straight and bulged routes in both directions, the further curve
// members, and the line style read and recorded for later edits.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using testing::BridgeTest;
namespace ts = kal::host::topo_symbology;
using P = std::vector<PointXY>;

// A bulge belongs to the segment that starts at its vertex, so the last one is unused and 0. It is
// the tangent of a quarter of the arc's angle, which makes 1 a half circle, and its sign gives the
// turning sense. Reversing the points therefore needs the opposite sign to keep the same half
// circle, here the one below the x axis.
struct Route {
    const char* name;
    P points;
    std::vector<double> bulges;
};

/// Straight and bulged (a half circle about (5, 0), radius 5), each both ways.
const Route kRoutes[] = {
    {"straight", {{0.0, 0.0}, {10.0, 0.0}}, {}},
    {"straight back", {{10.0, 0.0}, {0.0, 0.0}}, {}},
    {"bulged", {{0.0, 0.0}, {10.0, 0.0}}, {1.0, 0.0}},
    {"bulged back", {{10.0, 0.0}, {0.0, 0.0}}, {-1.0, 0.0}},
};

/// Registers the host before a fixture's importer is made (the fixture's
/// SetUp registers it afresh for the test itself).
struct HostFirst {
    // The old registrations are cleared before the host is registered, so nothing an earlier test
    // changed in it is carried over.
    HostFirst() {
        kal::plugin::Registry::instance().reset_for_tests();
        unload_for_tests();
        testing::register_host();
    }
};

// The order of construction matters: both bases are built before the members, so `HostFirst` has
// run by the time `importer` is initialised. Turning it into a member declared after `importer`
// would undo that.
class LinearProfile : public BridgeTest, private HostFirst {
protected:
    // Weight 25, linetype DOT and colour 4 are deliberately definite values: the tests look for
    // them again on the results and in the recorded attributes.
    static EntityPtr line(const std::string& code, const Route& route,
                          Value attributes = Value::map()) {
        EntityPtr e = kal::host::sheet_items::make_entity();
        e->entity_type = "LWPOLYLINE";
        e->gml_code = code;
        e->layer = "L_" + code;
        e->color = 4;
        e->lineweight = 25;
        e->linetype = "DOT";
        e->points = route.points;
        e->bulges = route.bulges;
        e->gml_attributes = std::move(attributes);
        return e;
    }
    GmlFileImporter importer{500};
};

/// The distance of a point from the route: from the line y = 0 for a
/// straight route, from the arc's centre less its radius for the bulged one.
double offset_of(const PointXY& p, bool bulged) {
    // Positive means outside the circle on a bulged route and above the x axis on a straight one.
    // The sign does not depend on the direction of the route, so one formula serves both ways.
    return bulged ? std::hypot(p.first - 5.0, p.second) - 5.0 : p.second;
}

TEST_F(LinearProfile, APipeAtTrueWidthBecomesItsAxisWithTwoEdgesOnEveryRoute) {
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        EntityPtr pipe = line("SUWP", route, Value::map({{"srednica", 1000}}));
        // The call does two things: it returns the new edges and changes the passed entity in
        // place. The pipe becomes the axis with weight 0, while the edges take over its former
        // weight and linetype. A `srednica` of 1000 stands for a width of 1.0, hence edges 0.5 to
        // each side.
        const EntityList made = detail::regenerate_linear_profile(importer, *pipe);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(pipe->lineweight, 0);
        EXPECT_TRUE(pipe->is_gesut_dimension_axis);
        const bool bulged = !route.bulges.empty();
        std::vector<double> sides;
        for (const EntityPtr& edge : made) {
            EXPECT_EQ(edge->entity_type, "LWPOLYLINE");
            EXPECT_TRUE(edge->is_gesut_dimension_edge);
            EXPECT_TRUE(edge->is_decoration);
            EXPECT_EQ(edge->layer, "L_SUWP");
            EXPECT_EQ(edge->color, 4);
            EXPECT_EQ(edge->gml_code, "SUWP");
            EXPECT_EQ(edge->lineweight, 25);
            EXPECT_EQ(edge->linetype, "DOT");
            ASSERT_GE(edge->points.size(), 2u);
            const double side = offset_of(edge->points.front(), bulged);
            EXPECT_NEAR(std::abs(side), 0.5, 1e-9);
            for (const PointXY& p : edge->points) {
                // Points along the edge are held to 1e-4, its starting point above to 1e-9. On the
                // bulged routes an outer edge, side +0.5, must start at x = -0.5 when the route
                // starts at 0 and at 10.5 when it starts at 10; on straight ones x stays that of
                // the route.
                EXPECT_NEAR(offset_of(p, bulged), side, 1e-4);
            }
            // The edges end on the normals of the route's ends.
            EXPECT_NEAR(edge->points.front().first,
                        route.points.front().first +
                            (bulged ? -side : 0.0) *
                                (route.points.front().first < 5.0 ? 1.0 : -1.0),
                        1e-9);
            sides.push_back(side);
        }
        // Equal and opposite offsets show that the edges lie on both sides, which the absolute
        // values checked in the loop could not tell.
        EXPECT_NEAR(sides[0], -sides[1], 1e-9);
        // Recorded for the next edit.
        EXPECT_EQ(pipe->gml_attributes["_cad_dimension_lineweight"], Value(25));
        EXPECT_EQ(pipe->gml_attributes["_cad_dimension_linetype"], Value("DOT"));

        // A second regeneration draws the same edges with the recorded style.
        const EntityList again = detail::regenerate_linear_profile(importer, *pipe);
        // By now the pipe itself has weight 0, so the 25 on the new edges can come only from the
        // recorded attribute. Without the record a second edit would lose the style.
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[0]->points, made[0]->points);
        EXPECT_EQ(again[1]->lineweight, 25);
    }
}

TEST_F(LinearProfile, ACableDuctGetsItsBandOnEveryRoute) {
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        EntityPtr duct = line("SUKL", route);
        const EntityList made = detail::regenerate_linear_profile(importer, *duct);
        const EntityList band = detail::generate_sukl_decoration(importer, route.points, "L_SUKL",
                                                                 4, false, route.bulges);
        ASSERT_EQ(made.size(), band.size());
        // Keeps the comparison below from passing on two empty lists.
        ASSERT_GT(made.size(), 1u);
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i]->entity_type, band[i]->entity_type) << i;
            EXPECT_EQ(made[i]->points, band[i]->points) << i;
            EXPECT_TRUE(made[i]->is_decoration);
            EXPECT_EQ(made[i]->gml_code, "SUKL");
        }
        EXPECT_EQ(duct->lineweight, 0);
        // The duct also ends with weight 0, but it is not flagged as a dimension axis; that flag
        // goes with the true-width pipe.
        EXPECT_FALSE(duct->is_gesut_dimension_axis);
        // No style keys for a duct, and no map of its own made.
        EXPECT_EQ(duct->gml_attributes.size(), 0u);
    }
}

TEST_F(LinearProfile, FurtherMembersFollowTheOwnLineEachWithItsAxisAndBand) {
    // Coordinates in members are northing first, so {20, 5} becomes the point (5, 20). The first
    // member repeats the entity's own line and is not drawn again. The third has a single point
    // and yields nothing. The fourth has both `coords` and `segments`, and the segments win: its
    // axis runs at y = 100, not through (9, 9).
    const Value members = Value::list({
        Value::map({{"coords", Value::list({Value::list({0.0, 0.0}), Value::list({0.0, 10.0})})}}),
        Value::map({{"coords", Value::list({Value::list({20.0, 0.0}), Value::list({20.0, 5.0}),
                                            Value::list({25.0, 5.0})})}}),
        Value::map({{"coords", Value::list({Value::list({1.0, 1.0})})}}),
        Value::map({{"coords", Value::list({Value::list({9.0, 9.0}), Value::list({9.0, 19.0})})},
                    {"segments", Value::list({Value::map(
                                     {{"type", "LineStringSegment"},
                                      {"coords", Value::list({Value::list({100.0, 0.0}),
                                                              Value::list({100.0, 10.0})})}})})}}),
    });
    EntityPtr duct = line("SUKL", kRoutes[0], Value::map({{"_gml_curve_members", members}}));
    const EntityList made = detail::regenerate_linear_profile(importer, *duct);
    const std::size_t band0 =
        detail::generate_sukl_decoration(importer, kRoutes[0].points, "", 0).size();
    const P second{{0.0, 20.0}, {5.0, 20.0}, {5.0, 25.0}};
    const P third{{0.0, 100.0}, {10.0, 100.0}};
    const std::size_t band1 = detail::generate_sukl_decoration(importer, second, "", 0).size();
    const std::size_t band2 = detail::generate_sukl_decoration(importer, third, "", 0).size();
    // The order is fixed: the band of the own line, then for each further member its axis followed
    // by its band. The two axes therefore stand at `band0` and at `band0 + 1 + band1`.
    ASSERT_EQ(made.size(), band0 + 1 + band1 + 1 + band2);
    for (const std::size_t at : {band0, band0 + 1 + band1}) {
        const EntityPtr& axis = made[at];
        EXPECT_EQ(axis->entity_type, "LWPOLYLINE");
        EXPECT_EQ(axis->lineweight, 0);
        EXPECT_EQ(axis->technical_role, "gml_multicurve_member");
        EXPECT_EQ(axis->points, at == band0 ? second : third);
    }
    for (const EntityPtr& e : made) {
        EXPECT_EQ(e->layer, "L_SUKL");
        EXPECT_EQ(e->color, 4);
        EXPECT_TRUE(e->is_decoration);
        EXPECT_TRUE(e->gml_attributes.contains("_gml_curve_members"));
    }
    // Only the axes of further members carry the role; the band of the own line has none.
    EXPECT_EQ(made[1]->technical_role, "");
    EXPECT_EQ(duct->lineweight, 0);
}

TEST_F(LinearProfile, TheLineStyleFallsThroughItsSources) {
    // The table found here is the one the code under test also looks up, so replacing its
    // functions below changes the style that code sees.
    const auto symbology = kal::plugin::Registry::instance().find<ts::Api>(ts::MODULE_NAME);
    ASSERT_TRUE(symbology);
    struct Case {
        const char* what;
        Value recorded_weight;
        int entity_weight;
        int styled_weight;
        int expected_weight;
        const char* recorded_type;
        const char* entity_type;
        const char* styled_type;
        const char* expected_type;
    };
    // The weight is taken from the first usable source: the recorded attribute, the entity, the
    // style of the code, then 18. A number with a fraction is cut, 35.9 to 35, but text must be a
    // whole number, so "3.5" falls through to the entity's 25. Zero and negative weights count as
    // not set: "-5", -1 and 0 end at 18. Linetypes go through the same sources and end at
    // CONTINUOUS.
    const Case cases[] = {
        {"text", Value("35"), 25, 0, 35, "DASH2", "DOT", "HIDDEN", "DASH2"},
        {"fraction", Value(35.9), 25, 0, 35, "", "DOT", "HIDDEN", "DOT"},
        {"not a number", Value("abc"), 25, 0, 25, "", "", "HIDDEN", "HIDDEN"},
        {"fractional text", Value("3.5"), 25, 0, 25, "", "", "", "CONTINUOUS"},
        {"none", Value(), 0, 0, 18, "", "", "", "CONTINUOUS"},
        {"styled", Value(), 0, 22, 22, "", "", "", "CONTINUOUS"},
        {"negative", Value("-5"), -1, 0, 18, "", "", "", "CONTINUOUS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        symbology->get_dxf_lineweight = [weight = c.styled_weight](const std::string&) {
            return weight;
        };
        symbology->get_dxf_linetype = [type = std::string(c.styled_type)](const std::string&) {
            return type;
        };
        Value attributes = Value::map();
        // With no recorded weight the key is left out altogether, so that the missing attribute is
        // tested and not one holding none.
        if (!c.recorded_weight.is_none()) {
            attributes.set("_cad_dimension_lineweight", c.recorded_weight);
        }
        attributes.set("_cad_dimension_linetype", c.recorded_type);
        EntityPtr pipe = line("SUKP", kRoutes[0], attributes);
        pipe->lineweight = c.entity_weight;
        pipe->linetype = c.entity_type;
        // No dimension: the plain line of the style, taken over by the entity.
        EXPECT_TRUE(detail::regenerate_linear_profile(importer, *pipe).empty());
        EXPECT_EQ(pipe->lineweight, c.expected_weight);
        EXPECT_FALSE(pipe->is_gesut_dimension_axis);
        // The resolved value is written back, so an unusable record such as "abc" is replaced by
        // 25 and the next edit starts from a good one.
        EXPECT_EQ(pipe->gml_attributes["_cad_dimension_lineweight"], Value(c.expected_weight));
        EXPECT_EQ(pipe->gml_attributes["_cad_dimension_linetype"], Value(c.expected_type));
    }
}

TEST_F(LinearProfile, ATrueWidthCodeRecordsItsStyleInAMapOfItsOwnAndEveryResultCopiesIt) {
    // Without `srednica` no edges are drawn, yet the style is still recorded, unlike for the duct
    // above.
    EntityPtr bare = line("SUWP", kRoutes[0]);
    EXPECT_TRUE(detail::regenerate_linear_profile(importer, *bare).empty());
    EXPECT_EQ(bare->gml_attributes["_cad_dimension_lineweight"], Value(25));
    EXPECT_EQ(bare->gml_attributes["_cad_dimension_linetype"], Value("DOT"));

    // A further member of a true-width pipe: its axis and its two edges.
    const Value members = Value::list(
        {Value::map(), Value::map({{"coords", Value::list({Value::list({5.0, 0.0}),
                                                           Value::list({5.0, 10.0})})}})});
    EntityPtr pipe =
        line("SUWP", kRoutes[0], Value::map({{"srednica", 1000}, {"_gml_curve_members", members}}));
    // Runs through the service table instead of the direct call. The empty first member stands for
    // the own line, so the five results are two edges, the member's axis and its two edges.
    EntityList made =
        detail::sketch_decoration_services().regenerate_linear_profile(importer, *pipe);
    ASSERT_EQ(made.size(), 2u + 3u);
    EXPECT_EQ(made[2]->technical_role, "gml_multicurve_member");
    EXPECT_EQ(made[2]->lineweight, 0);
    EXPECT_EQ(made[2]->points, (P{{0.0, 5.0}, {10.0, 5.0}}));
    // A key set on one edge must not show up on the other edge or on the pipe; were the attribute
    // map shared between them, editing one entity would change the rest.
    made[0]->gml_attributes.set("extra", 1);
    for (const EntityPtr& e : made) {
        EXPECT_EQ(e->gml_attributes["_cad_dimension_lineweight"], Value(25));
    }
    EXPECT_FALSE(made[1]->gml_attributes.contains("extra"));
    EXPECT_FALSE(pipe->gml_attributes.contains("extra"));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
