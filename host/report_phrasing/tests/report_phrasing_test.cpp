// The stand-in's sentence on the survey date.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/report_phrasing/report_phrasing.hpp"

namespace rp = kal::host::report_phrasing;

namespace {

using kal::Value;

TEST(report_phrasing, one_date_or_several_give_their_sentence) {
    // The four-item list exercises the whole filter: the blank is dropped, the date value becomes
    // "06.03.2024" and the second "05.03.2024" is a repeat, which leaves two dates and the plural
    // sentence. The last three cases leave no date at all and expect null rather than an empty
    // string.
    const std::vector<std::pair<Value, Value>> cases = {
        {Value(" 05.03.2024 "), Value("Pomiar wykonano w dniu 05.03.2024.")},
        {Value(kal::Date(2024, 3, 5)), Value("Pomiar wykonano w dniu 05.03.2024.")},
        {Value(kal::DateTime(2024, 3, 5, 23, 59, 0)), Value("Pomiar wykonano w dniu 05.03.2024.")},
        {Value::list(
             {Value("05.03.2024"), Value(""), Value(kal::Date(2024, 3, 6)), Value("05.03.2024")}),
         Value("Pomiar wykonano w dniach 05.03.2024, 06.03.2024.")},
        {Value::list({Value(" 05.03.2024 ")}), Value("Pomiar wykonano w dniu 05.03.2024.")},
        {Value(), Value()},
        {Value("  "), Value()},
        {Value::list({Value(), Value(" ")}), Value()},
    };
    for (const auto& [value, expected] : cases) {
        // Names the input in a failure message, since all cases share one EXPECT line.
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_EQ(rp::zdanie_daty_pomiaru(value), expected);
    }
}

TEST(report_phrasing, the_registered_module_offers_the_sentence) {
    auto& registry = kal::plugin::Registry::instance();
    // The registry is shared within the process, so the name is cleared first; otherwise an
    // earlier registration could make the null check below fail.
    registry.remove(rp::MODULE_NAME);
    EXPECT_EQ(registry.find<rp::Api>(rp::MODULE_NAME), nullptr);
    rp::register_standin();
    const auto api = kal::plugin::require_module<rp::Api>(rp::MODULE_NAME);
    // Text is trimmed but not parsed as a date, so "1.2.2025" comes back without padding zeros.
    EXPECT_EQ(api->zdanie_daty_pomiaru(Value("1.2.2025")),
              Value("Pomiar wykonano w dniu 1.2.2025."));
}

} // namespace
