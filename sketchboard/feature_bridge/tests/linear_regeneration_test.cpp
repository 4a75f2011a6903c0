/*
 * Rebuilds the decorations of linear objects from a bare polyline and its stored curve members,
 * and checks the outcome on both sides of the call. The helpers build the input entity and its
 * members, regenerate_bdot_linear returns the new entities, and the tests then look at that list
 * and at the passed entity, which is restyled in place. Line type, weight and the managed flag
 * therefore have to be read after the call.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/linear_regeneration.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using kal::Value;

namespace {

// Pairs are in northing, easting order, as stored in the attributes: {10, 20} here becomes the
// drawing point (20, 10). Points given to line() are already x, y and are not swapped.
Value ne(std::initializer_list<std::pair<double, double>> pairs) {
    Value out = Value::list();
    for (const auto& [a, b] : pairs) {
        out.push_back(Value::tuple({a, b}));
    }
    return out;
}

// Starts with a dashed type and weight 25, so that both a restyling and its absence show in the
// expectations.
fb::EntityPtr line(const std::string& code, P points) {
    fb::EntityPtr e = d::new_entity("LWPOLYLINE", "L", 3);
    e->gml_code = code;
    e->points = std::move(points);
    e->linetype = "GM_DASH_01";
    e->lineweight = 25;
    return e;
}

// The technical role wins over the entity type, so a member polyline is listed by its role and a
// mark without a role as, for example, CIRCLE.
std::vector<std::string> types(const fb::EntityList& entities) {
    std::vector<std::string> out;
    for (const auto& e : entities) {
        out.push_back(e->technical_role.empty() ? e->entity_type : e->technical_role);
    }
    return out;
}

} // namespace

TEST_F(BridgeTest, RegeneratedFenceWithStoredMembers) {
    const Importer importer(500);
    fb::EntityPtr fence = line("OTKB", {{0, 0}, {2, 0}});
    Value members = Value::list();
    // Swapped, this member is (0, 0) to (2, 0), the fence's own line. It yields no entity of its
    // own: three members are stored and two come back.
    members.push_back(Value::map({{"coords", ne({{0, 0}, {0, 2}})}}));
    members.push_back(Value::map({{"coords", ne({{10.0, 20.0}, {11.0, 20.0}})}}));
    // These coords disagree with the segment, so a result taken from them would start at (99, 99)
    // instead of (40, 30).
    members.push_back(Value::map(
        {{"coords", ne({{99, 99}, {98, 98}})},
         {"segments", Value::list({Value::map({{"type", "LineStringSegment"},
                                               {"coords", ne({{30.0, 40.0}, {32.0, 40.0}})}})})}}));
    fence->gml_attributes =
        Value::map({{"_gml_curve_members", members}, {"interior_rings", Value::list()}});
    const fb::EntityList result = d::regenerate_bdot_linear(importer, *fence);
    EXPECT_EQ(types(result), (std::vector<std::string>{"CIRCLE", "gml_multicurve_member",
                                                       "gml_multicurve_member", "CIRCLE"}));
    // Member 1 in drawing order, no bulges; member 2 from its segments only.
    EXPECT_EQ(result[1]->points, (P{{20.0, 10.0}, {20.0, 11.0}}));
    EXPECT_TRUE(result[1]->bulges.empty());
    EXPECT_EQ(result[2]->points.front(), (fb::PointXY{40.0, 30.0}));
    // The mark sits 1.75 along the member, which runs from y = 30 to 32. Member 1 is just 1 long
    // and gets no circle.
    EXPECT_EQ(result[3]->points.front(), (fb::PointXY{40.0, 31.75}));
    // A continuous-line code: the line and its members continuous, the flag set.
    EXPECT_EQ(fence->linetype, "CONTINUOUS");
    EXPECT_EQ(result[1]->linetype, "CONTINUOUS");
    EXPECT_EQ(result[1]->lineweight, 25);
    EXPECT_TRUE(fence->gml_attributes["_cad_linear_decorations_managed"].as_bool());
    EXPECT_TRUE(fence->gml_attributes.contains("interior_rings"));
    for (const auto& e : result) {
        EXPECT_TRUE(e->is_decoration);
        EXPECT_EQ(e->gml_code, "OTKB");
        EXPECT_FALSE(e->gml_attributes.contains("interior_rings"));
        EXPECT_TRUE(e->gml_attributes.contains("_cad_linear_decorations_managed"));
        // The results come back without a link to the line they decorate.
        EXPECT_TRUE(e->decoration_of.expired());
    }
    // Each result has its own map.
    result[0]->gml_attributes.set("x", 1);
    EXPECT_FALSE(result[1]->gml_attributes.contains("x"));
    EXPECT_FALSE(fence->gml_attributes.contains("x"));
}

TEST_F(BridgeTest, RegeneratedLineStylesByCode) {
    const Importer importer(500);
    // A gate keeps its line type and gets no flag.
    fb::EntityPtr gate = line("OTOB", {{0, 0}, {10, 0}});
    const auto arcs = d::regenerate_bdot_linear(importer, *gate);
    EXPECT_EQ(arcs.size(), 2u);
    EXPECT_EQ(gate->linetype, "GM_DASH_01");
    EXPECT_FALSE(gate->gml_attributes.contains("_cad_linear_decorations_managed"));
    // An entity without attributes: the flag only on the results.
    fb::EntityPtr squares = line("OTKL", {{0, 0}, {4, 0}});
    const auto marks = d::regenerate_bdot_linear(importer, *squares);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(squares->gml_attributes.size(), 0u);
    EXPECT_EQ(marks[0]->gml_attributes.size(), 1u);
    // A band code: weight 0, line type kept, no flag; the band from its generator.
    fb::EntityPtr curb = line("OTKY", {{0, 0}, {30, 0}});
    // The first member repeats the curb; the second becomes (10, 0) to (40, 0), 30 long like the
    // curb itself.
    Value members = Value::list({Value::map({{"coords", ne({{0, 0}, {30, 0}})}}),
                                 Value::map({{"coords", ne({{0, 10}, {0, 40}})}})});
    curb->gml_attributes = Value::map({{"_gml_curve_members", members}});
    const auto band = d::regenerate_bdot_linear(importer, *curb);
    EXPECT_EQ(curb->lineweight, 0);
    EXPECT_EQ(curb->linetype, "GM_DASH_01");
    // Four band entities for the curb, the further member, then four for that member.
    ASSERT_EQ(band.size(), 4u + 1u + 4u);
    EXPECT_EQ(band[4]->technical_role, "gml_multicurve_member");
    EXPECT_EQ(band[4]->lineweight, 0);
    EXPECT_FALSE(curb->gml_attributes.contains("_cad_linear_decorations_managed"));
    // OTKT: continuous and flagged, but no marks.
    fb::EntityPtr track = line("OTKT", {{0, 0}, {40, 0}});
    EXPECT_TRUE(d::regenerate_bdot_linear(importer, *track).empty());
    EXPECT_EQ(track->linetype, "CONTINUOUS");
    // A closed fence entity: the closing side decorated too.
    fb::EntityPtr ring = line("OTKB", {{0, 0}, {2, 0}, {2, 2}});
    ring->is_closed = true;
    EXPECT_EQ(d::regenerate_bdot_linear(importer, *ring).size(), 3u);
}
