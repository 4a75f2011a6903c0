#pragma once

#include <string>

#include <gtest/gtest.h>

namespace kal::geom::testing {

/// Expects `run` to throw exactly an `E` whose what() is `message`.
template <class E, class F> void expect_error(F&& run, const std::string& message) {
    EXPECT_THROW(
        {
            try {
                run();
            } catch (const E& error) {
                EXPECT_EQ(std::string(error.what()), message);
                throw;
            }
        },
        E);
}

} // namespace kal::geom::testing
