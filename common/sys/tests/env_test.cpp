/*
 * Checks that get reads the process environment and that ScopedEnv lays values over it for the
 * length of a block. Scopes nest: the innermost override answers first, and the end of a scope
 * brings back what the enclosing one showed. Both tests use the same real variable, so each has to
 * unset it before it ends.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/sys/env.hpp"

namespace kal::env {
namespace {

TEST(env, reads_the_real_environment_untrimmed) {
    ASSERT_EQ(::setenv("KAL_SYS_TEST_REAL", "  C:\\osnowa ", 1), 0);
    EXPECT_EQ(get("KAL_SYS_TEST_REAL"), "  C:\\osnowa ");
    ASSERT_EQ(::unsetenv("KAL_SYS_TEST_REAL"), 0);
    EXPECT_EQ(get("KAL_SYS_TEST_REAL"), std::nullopt);
}

TEST(env, scoped_overrides_set_hide_and_restore) {
    ASSERT_EQ(::setenv("KAL_SYS_TEST_REAL", "real", 1), 0);
    {
        ScopedEnv outer;
        outer.set("KAL_SYS_TEST_SWITCH", "1");
        outer.unset("KAL_SYS_TEST_REAL");
        EXPECT_EQ(get("KAL_SYS_TEST_SWITCH"), "1");
        EXPECT_EQ(get("KAL_SYS_TEST_REAL"), std::nullopt);
        {
            ScopedEnv inner;
            inner.set("KAL_SYS_TEST_SWITCH", "0");
            // The later set wins, and an empty value counts as set: get gives an empty text here,
            // not nullopt.
            inner.set("KAL_SYS_TEST_SWITCH", "");
            inner.set("KAL_SYS_TEST_REAL", "inner");
            EXPECT_EQ(get("KAL_SYS_TEST_SWITCH"), "");
            EXPECT_EQ(get("KAL_SYS_TEST_REAL"), "inner");
        }
        EXPECT_EQ(get("KAL_SYS_TEST_SWITCH"), "1");
        EXPECT_EQ(get("KAL_SYS_TEST_REAL"), std::nullopt);
    }
    EXPECT_EQ(get("KAL_SYS_TEST_SWITCH"), std::nullopt);
    EXPECT_EQ(get("KAL_SYS_TEST_REAL"), "real");
    // The real environment was never touched.
    EXPECT_EQ(std::getenv("KAL_SYS_TEST_SWITCH"), nullptr);
    ASSERT_EQ(::unsetenv("KAL_SYS_TEST_REAL"), 0);
}

} // namespace
} // namespace kal::env
