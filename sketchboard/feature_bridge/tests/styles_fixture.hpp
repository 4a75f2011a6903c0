#pragma once

// The bridge fixture with the host modules that the object codes and styles
// use, and a small maker of register objects.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "host/level_specs/level_specs.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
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
    }
    std::shared_ptr<kal::host::level_specs::Api> levels;
};

/// A record of the class with the register fields set.
inline GMLObjectPtr make_object(std::string_view class_name,
                                std::initializer_list<std::pair<std::string, kal::Value>> fields = {}) {
    GMLObjectPtr obj = GMLObject::make(class_name);
    for (const auto& [name, value] : fields) {
        obj->set_field(name, value);
    }
    return obj;
}

} // namespace kal::sketchboard::feature_bridge::testing
