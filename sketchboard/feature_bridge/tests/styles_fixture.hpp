#pragma once

// The bridge fixture with the host modules that the object codes and styles
// use, and a small maker of register objects.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/control_point_glyphs/control_point_glyphs.hpp"
#include "host/level_specs/level_specs.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "host/utility_glyphs/utility_glyphs.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {

using kal::host::register_features::GeometryType;
using kal::host::register_features::GMLNamespace;
using kal::host::register_features::GMLObject;

class StylesTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        levels = kal::host::level_specs::register_standin();
        kal::host::register_field_rules::register_standin();
        blocks = kal::host::symbol_catalog::register_standin();
        control_glyphs = kal::host::control_point_glyphs::register_standin();
        utility_glyphs = kal::host::utility_glyphs::register_standin();
    }
    std::shared_ptr<kal::host::level_specs::Api> levels;
    std::shared_ptr<kal::host::symbol_catalog::Api> blocks;
    std::shared_ptr<kal::host::control_point_glyphs::Api> control_glyphs;
    std::shared_ptr<kal::host::utility_glyphs::Api> utility_glyphs;
};

/// A record of the class with the register fields set.
inline GMLObjectPtr
make_object(std::string_view class_name,
            std::initializer_list<std::pair<std::string, kal::Value>> fields = {}) {
    GMLObjectPtr obj = GMLObject::make(class_name);
    for (const auto& [name, value] : fields) {
        obj->set_field(name, value);
    }
    return obj;
}

/// A symbol expected at a place: its block and insert point.
struct Placed {
    std::string block;
    double x;
    double y;
};

/// The inserts are the expected symbols, in order, within the tolerance.
inline void expect_placed(const EntityList& inserts, const std::vector<Placed>& expected,
                          double tolerance) {
    ASSERT_EQ(inserts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(inserts[i]->block_name, expected[i].block) << i;
        EXPECT_NEAR(inserts[i]->points[0].first, expected[i].x, tolerance) << i;
        EXPECT_NEAR(inserts[i]->points[0].second, expected[i].y, tolerance) << i;
    }
}

} // namespace kal::sketchboard::feature_bridge::testing
