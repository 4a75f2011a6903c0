// The stand-in's sentence on the register update.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/update_phrasing/update_phrasing.hpp"

namespace up = kal::host::update_phrasing;

namespace {

// One table row: a record and the exact sentence expected for it, which also marks the row in a
// failure message.
struct PhraseCase {
    kal::Value rejestr;
    std::string sentence;
};

TEST(update_phrasing, set_keys_give_their_phrases_in_the_table_order) {
    // The first record gives "punkty" before "dzialki", yet its sentence names the parcels first:
    // the order comes from the phrase table and not from the record.
    const std::vector<PhraseCase> cases = {
        {kal::Value::map({{"punkty", kal::Value(2)}, {"dzialki", kal::Value(true)}}),
         "Zaktualizowano dane ewidencji gruntów i budynków w zakresie działek ewidencyjnych, "
         "punktów granicznych."},
        {kal::Value::map({{"budynki", kal::Value::list({kal::Value("B1")})}}),
         "Zaktualizowano dane ewidencji gruntów i budynków w zakresie budynków."},
        // Keys that are not set, or unknown, say nothing.
        {kal::Value::map(
             {{"dzialki", kal::Value(0)}, {"budynki", kal::Value("")}, {"inne", kal::Value(true)}}),
         ""},
        {kal::Value::map(), ""},
        {kal::Value(), ""},
        {kal::Value("dzialki"), ""},
    };
    // Must run before the lookup below, which needs the module in the registry. The calls then go
    // through the Api member, so its default binding is tested as well.
    up::register_standin();
    const auto api = kal::plugin::require_module<up::Api>(up::MODULE_NAME);
    for (const PhraseCase& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(api->zdanie_aktualizacji(c.rejestr), c.sentence);
    }
}

} // namespace
