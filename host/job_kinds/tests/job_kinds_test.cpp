/*
 * Runs tables of goals through the normaliser and the profile detection, then reaches the same two
 * functions through the plugin registry. Only the last test depends on registration, and it does
 * that itself, so the tests can run in any order.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/job_kinds/job_kinds.hpp"

namespace {

namespace jk = kal::host::job_kinds;
using kal::Value;

TEST(JobKinds, GoalsAreNormalisedToTheirComparableForm) {
    // "celowy projekt" marks the limit of the design phrase: the "y" after "celow" stops the
    // match, so the text stays as it is.
    const struct {
        Value goal;
        const char* expected;
    } cases[] = {
        {Value("Mapa do celów projektowych"), "mapa do cp"},
        {Value("  MAPY   do  CELÓW  PROJEKTOWYCH. "), "mapy do cp"},
        {Value("mapa do cel. proj. i podział działki"), "mapa do cp i podzial dzialki"},
        {Value("Wznowienie znaków granicznych"), "wznowienie znakow granicznych"},
        {Value("celowy projekt"), "celowy projekt"},
        {Value(), ""},
        {Value(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(jk::normalize_goal(c.goal), c.expected);
    }
}

TEST(JobKinds, WorkProfileKeysComeFromBothGoalsInTableOrder) {
    // The pair "podział" and "mapa do celów" names the goals against the table order, yet "mdcp"
    // must come first in the key.
    const struct {
        Value cel;
        Value cel2;
        const char* key;
    } cases[] = {
        {Value("Mapa do celów projektowych"), Value(), "mdcp"},
        {Value(), Value("MDCP"), "mdcp"},
        {Value("mdcpx"), Value(), "inne"},
        {Value("podział nieruchomości"), Value("mapa do celów projektowych"),
         "combined:mdcp+podzial"},
        {Value("inwentaryzacja powykonawcza budynku"), Value(), "inwentaryzacja"},
        {Value("wyznaczenie punktów granicznych"), Value("rozgraniczenie"),
         "combined:wznowienie+rozgraniczenie"},
        {Value(), Value(), "inne"},
    };
    for (const auto& c : cases) {
        // Names the failing row in the test output, since all rows share one assertion.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(jk::detect_work_profile(c.cel, c.cel2).key, c.key);
    }
}

TEST(JobKinds, StandInRegistersBothNames) {
    jk::register_standin();
    const auto api = kal::plugin::Registry::instance().find<jk::Api>(jk::MODULE_NAME);
    // Stops the test here when nothing is registered, before the pointer is used below.
    ASSERT_TRUE(api);
    EXPECT_EQ(api->detect_work_profile(Value("mapa do cp"), Value()).key, "mdcp");
    EXPECT_EQ(api->normalize_goal(Value("Mapa do celów projektowych")), "mapa do cp");
}

} // namespace
