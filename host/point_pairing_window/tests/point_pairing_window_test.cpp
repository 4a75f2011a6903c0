#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace {

namespace ppw = kal::host::point_pairing_window;
using kal::Value;

TEST(PointPairingWindow, NamesTheRegisterAttributesThatDiffer) {
    const Value base = Value::map({{"nr_w_operacie", "12"}, {"spd", "1"}, {"isd", "-"}, {"stb", ""}, {"x", "1.00"}});
    EXPECT_EQ(ppw::get_zmienione_atrybuty(base, Value::map({{"nr_w_operacie", " 12 "}, {"spd", "1"}, {"x", "1.01"}})),
              Value::list());
    EXPECT_EQ(ppw::get_zmienione_atrybuty(base, Value::map({{"nr_w_operacie", "13"}, {"spd", "1"}, {"stb", "2"},
                                                            {"operat", "P.1"}})),
              Value::list({"nr_w_operacie", "stb", "operat"}));
    EXPECT_EQ(ppw::get_zmienione_atrybuty(Value(), Value::map({{"spd", "1"}})), Value::list({"spd"}));
}

TEST(PointPairingWindow, IsFoundUnderItsModuleName) {
    ppw::register_standin();
    const auto api = kal::plugin::require_module<ppw::Api>(ppw::MODULE_NAME);
    EXPECT_EQ(api->get_zmienione_atrybuty(Value::map({{"isd", "1"}}), Value::map({{"isd", "2"}})), Value::list({"isd"}));
}

} // namespace
