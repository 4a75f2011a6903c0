#pragma once

// what() of the exception that `action` throws, which must be exactly of type
// E; a missing exception or one of another type fails the test.

#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

namespace kal::testing {

template <typename E, typename F> std::string what_of(F&& action) {
    try {
        action();
    } catch (const E& e) {
        EXPECT_EQ(typeid(e), typeid(E)) << "a subclass was thrown: " << typeid(e).name();
        return e.what();
    }
    ADD_FAILURE() << "expected an exception of type " << typeid(E).name();
    return "<no exception>";
}

} // namespace kal::testing
