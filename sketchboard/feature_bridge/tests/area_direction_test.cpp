// The direction line of an "OTDN" area: pairs or triples (with a height) in
// the register's axis order orient its hatches; an unusable line leaves them
// to the area's own axis and never ends the conversion.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/tests/conversion_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

/// A 20 m by 4 m "OTDN" area along the easting (its own axis runs along x).
GMLObjectPtr wall_area(const kal::Value& direction) {
    GMLObjectPtr obj = make_object("OT_Budowle", {{"rodzaj_budowli", "dn"}});
    obj->geometry_type = GeometryType::POLYGON;
    obj->coordinates = {{0, 0}, {0, 20}, {4, 20}, {4, 0}, {0, 0}};
    if (!direction.is_none()) {
        obj->set_field("polilinia_kierunkowa", direction);
    }
    return obj;
}

kal::Value triples_northward() {
    return kal::Value::list({kal::Value::tuple({0, 10, 101.5}), kal::Value::tuple({4, 10, 101.7})});
}

kal::Value with_malformed_item() {
    return kal::Value::list(
        {kal::Value::tuple({0, 10}), kal::Value::tuple({"x", 10}), kal::Value::tuple({4, 10})});
}

TEST_F(ConversionTest, WallAreaDirectionReachesTheHatching) {
    struct Case {
        const char* what;
        kal::Value direction;
        const char* hatches;
    };
    const std::vector<Case> cases = {
        {"pairs", kal::Value::list({kal::Value::tuple({0, 10}), kal::Value::tuple({4, 10})}),
         "otdn_hatches:2"},
        {"triples", triples_northward(), "otdn_hatches:2"},
        {"malformed item", with_malformed_item(), "otdn_hatches:0"},
        {"one item of one member", kal::Value::list({kal::Value::tuple({0})}), "otdn_hatches:0"},
        {"no line", kal::Value(), "otdn_hatches:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityList entities;
        ASSERT_NO_THROW(entities = convert(*wall_area(c.direction)));
        EXPECT_EQ(roles(entities), (Strings{"LWPOLYLINE", c.hatches}));
    }
}

class WallAreaHatchesTest : public StylesTest {};

/// The angle, in degrees within [0, 180), of the first hatch line.
double first_hatch_angle(const EntityList& entities) {
    for (const EntityPtr& entity : entities) {
        if (entity->entity_type == "LINE" && entity->points.size() == 2) {
            const double dx = entity->points[1].first - entity->points[0].first;
            const double dy = entity->points[1].second - entity->points[0].second;
            const double degrees = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
            return std::fmod(degrees + 360.0, 180.0);
        }
    }
    ADD_FAILURE() << "no hatch line";
    return -1.0;
}

TEST_F(WallAreaHatchesTest, TriplesTurnTheHatchesAMalformedLineLeavesThemOnTheAxis) {
    GmlFileImporter importer(500);
    // Along the area's own axis (x) the hatches run at 60 degrees.
    EXPECT_NEAR(
        first_hatch_angle(importer._convert_object(*wall_area(kal::Value()), {}, {}, {}, {})), 60.0,
        1e-6);
    // A northward direction line (drawing y, 90 degrees) turns them to 150.
    EXPECT_NEAR(first_hatch_angle(
                    importer._convert_object(*wall_area(triples_northward()), {}, {}, {}, {})),
                150.0, 1e-6);
    EntityList malformed;
    ASSERT_NO_THROW(
        malformed = importer._convert_object(*wall_area(with_malformed_item()), {}, {}, {}, {}));
    EXPECT_NEAR(first_hatch_angle(malformed), 60.0, 1e-6);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
