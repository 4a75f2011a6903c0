#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace {

namespace ppw = kal::host::point_pairing_window;
using kal::Value;
using Names = std::vector<std::string>;

TEST(point_pairing_window, differing_attributes_of_a_base_and_a_pool_point) {
    const Value base = kal::json::parse(
        R"({"full_id": "PL.1", "id_punktu": "1", "nr_w_operacie": "15", "x": "100.0", "y": "200.0",
            "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"})");
    struct Case {
        const char* pool;
        Names names;
    };
    const Case cases[] = {
        // A GML point: the seven attributes, `nr` read for `nr_w_operacie`.
        {R"({"full_id": "PL.1", "nr": "15", "x": "100.005", "y": "200.0", "spd": "1", "isd": "1", "stb": "2",
             "operat": "P.1", "w_gml": true})", {}},
        {R"({"full_id": "PL.1", "nr_w_operacie": "16", "x": "100.0051", "y": "200.0", "spd": "1", "isd": "1",
             "stb": "3", "operat": "P.1", "w_gml": true})", {"nr_w_operacie", "x", "stb"}},
        // A point outside the GML: both coordinates whichever moved.
        {R"({"x": "100.0", "y": "200.02", "spd": "", "w_gml": false})", {"x", "y"}},
        {R"({"x": "100.0", "y": "200.0", "stb": "9", "w_gml": false})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        EXPECT_EQ(ppw::get_zmienione_atrybuty(base, kal::json::parse(c.pool)), c.names);
    }
}

TEST(point_pairing_window, the_registered_module_answers_through_its_name) {
    ppw::register_standin();
    const auto api = kal::plugin::Registry::instance().find<ppw::Api>(ppw::MODULE_NAME);
    ASSERT_TRUE(api && api->get_zmienione_atrybuty);
    EXPECT_EQ(api->get_zmienione_atrybuty(kal::json::parse(R"({"x": "1", "y": "1"})"),
                                          kal::json::parse(R"({"x": "2", "y": "1", "w_gml": false})")),
              (Names{"x", "y"}));
    kal::plugin::Registry::instance().remove(ppw::MODULE_NAME);
    EXPECT_FALSE(kal::plugin::Registry::instance().find<ppw::Api>(ppw::MODULE_NAME));
}

} // namespace
