/*
 * Checks how the comparison-map rule asks the registered job kinds about the two goals of a
 * project. The test registers an api with a scripted normaliser that records its calls.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "host/job_kinds/job_kinds.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
namespace jk = kal::host::job_kinds;
using kal::Value;

class ComparisonMapGoals : public ::testing::Test {
protected:
    // The registry outlives the test, and the registered lambda refers to a local of the test
    // body, so the entry has to be replaced before anything else uses it.
    void TearDown() override { jk::register_standin(); }
};

TEST_F(ComparisonMapGoals,
       BothGoalsAreNormalisedBeforeEitherDecidesAndAFailureOfTheSecondReachesTheCaller) {
    std::vector<std::string> asked;
    auto api = std::make_shared<jk::Api>();
    // This profile does not ask for the map, which leaves the decision to the goals.
    api->detect_work_profile = [](const Value&, const Value&) { return jk::WorkProfile{"inne"}; };
    api->normalize_goal = [&asked](const Value& goal) {
        asked.push_back(goal.as_str());
        if (goal.as_str() == "zepsuty") {
            throw kal::ValueError("nieczytelny cel");
        }
        return goal.as_str() == "pierwszy" ? std::string("mapa do cp") : std::string("inne");
    };
    kal::plugin::Registry::instance().provide<jk::Api>(jk::MODULE_NAME, api);

    // The first goal already names the map; the second is still normalised.
    EXPECT_TRUE(dd::sprawozdanie_cel_wymaga_mapy_porownania(
        Value::map({{"zgl_cel", "pierwszy"}, {"zgl_cel2", "drugi"}})));
    EXPECT_EQ(asked, (std::vector<std::string>{"pierwszy", "drugi"}));

    // A goal that cannot be normalised gives no answer, whatever the other says.
    try {
        // The first goal alone would give true, yet the error from the second must come through.
        dd::sprawozdanie_cel_wymaga_mapy_porownania(
            Value::map({{"zgl_cel", "pierwszy"}, {"zgl_cel2", "zepsuty"}}));
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "nieczytelny cel");
    }
}

} // namespace
