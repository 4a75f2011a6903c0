/*
 * Checks that error_kind_name gives the expected name for the project's error classes and for some
 * standard exceptions. Each table row throws one exception, kind_of catches it through the common
 * base class, and the resulting name is compared with the row's expected text.
 */
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "common/core/error_kinds.hpp"
#include "common/core/errors.hpp"

namespace kal {
namespace {

// Catches by reference to std::exception, so the object is not sliced and its real type is still
// there to be named. A callable that returns normally yields a text that matches no row.
std::string kind_of(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const std::exception& error) {
        return error_kind_name(error);
    }
    return "(nothing raised)";
}

TEST(error_kinds, the_most_derived_kind_names_the_error_whatever_it_is_caught_as) {
    struct Case {
        const char* expected;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"XmlSyntaxError", [] { throw XmlSyntaxError("unclosed token", 3, 7); }},
        {"SyntaxError", [] { throw SyntaxError("x"); }},
        {"ExpressionSyntaxError", [] { throw ExpressionSyntaxError("x"); }},
        {"SourceGmlMissingError", [] { throw SourceGmlMissingError("x"); }},
        {"JSONDecodeError", [] { throw JsonDecodeError("x"); }},
        {"ValueError", [] { throw ValueError("x"); }},
        {"TypeError", [] { throw TypeError("x"); }},
        {"KeyError", [] { throw KeyError("'nr'"); }},
        {"IndexError", [] { throw IndexError("x"); }},
        {"ZeroDivisionError", [] { throw ZeroDivisionError("x"); }},
        {"FileNotFoundError", [] { throw FileNotFoundError("x"); }},
        {"PermissionError", [] { throw PermissionError("x"); }},
        {"OSError", [] { throw OsError("x"); }},
        {"OSError",
         [] {
             // A standard library exception gets the same name as the project's own OsError in the
             // row above.
             throw std::filesystem::filesystem_error("x",
                                                     std::make_error_code(std::errc::io_error));
         }},
        {"NotImplementedError", [] { throw NotImplementedError("x"); }},
        {"RuntimeError", [] { throw RuntimeError("x"); }},
        {"ImportError", [] { throw ImportError("x"); }},
        {"GeometryError", [] { throw GeometryError("x"); }},
        {"Error", [] { throw Error("x"); }},
        {"MemoryError", [] { throw std::bad_alloc(); }},
        {"Exception", [] { throw std::out_of_range("x"); }},
    };
    for (const auto& c : cases) {
        // Adds the expected name to a failure message, since all rows share one assertion.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(kind_of(c.raise), c.expected);
    }
}

} // namespace
} // namespace kal
