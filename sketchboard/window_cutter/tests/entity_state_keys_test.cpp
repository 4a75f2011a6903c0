// The end-of-object mark under spellings of its key whose byte length
// differs from the plain one: the key is still found by its folded form.

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class entity_state_keys : public testing::ModuleTest {};

TEST_F(entity_state_keys, folded_spellings_of_the_key) {
    struct Case {
        const char* key;
        bool ended;
    };
    const Case cases[] = {
        {"KoniecObiekt", true},
        // The Kelvin sign folds to "k": 14 bytes.
        {"\xE2\x84\xAAONIECOBIE\xE2\x84\xAAT", true},
        {"koniec_obiekt", false},
        {"koniecobiek", false},
        {" koniecobiekt", false},
    };
    for (const auto& c : cases) {
        Entity e;
        e.gml_attributes = kal::Value::map({{c.key, kal::Value("2024-01-01")}});
        EXPECT_EQ(has_end_of_object(e), c.ended) << c.key;
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
