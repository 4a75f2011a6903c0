// The stand-in's check of the additional documents of the operat.

#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/bundle_outline/bundle_outline.hpp"

namespace bo = kal::host::bundle_outline;

namespace {

// Passed because the signature asks for it; the check gives the same result for any decision.
const kal::Value kDecision =
    kal::Value::map({{"id", kal::Value("operat_dodatkowe")}, {"kind", kal::Value("text")}});

// Covers the registered object and the free function. Only the outer blanks go, the one after the
// comma stays, and the number 3 comes back as the text "3".
TEST(bundle_outline, the_answer_is_stored_without_its_surrounding_white_space) {
    bo::register_standin();
    const auto api = kal::plugin::require_module<bo::Api>(bo::MODULE_NAME);
    EXPECT_EQ(api->sprawdz_dodatkowe(kDecision, kal::Value("  szkic.pdf, mapa.pdf \n")),
              kal::Value("szkic.pdf, mapa.pdf"));
    EXPECT_EQ(bo::sprawdz_dodatkowe(kDecision, kal::Value(3)), kal::Value("3"));
}

// The number 0 counts as an empty answer, unlike the 3 above, which is stored.
TEST(bundle_outline, an_empty_answer_is_refused) {
    for (const kal::Value& empty :
         {kal::Value(), kal::Value(""), kal::Value(" \t "), kal::Value(0)}) {
        SCOPED_TRACE(kal::Value(empty).is_none() ? "null" : "value");
        try {
            bo::sprawdz_dodatkowe(kDecision, empty);
            // FAIL leaves the test at once, so the values after an accepted one are not tried.
            FAIL() << "accepted";
        } catch (const kal::ValueError& error) {
            EXPECT_STREQ(error.what(), "Podaj dodatkowe dokumenty operatu albo 'brak'.");
        }
    }
}

} // namespace
