/*
 * Checks the primitives that point matching rests on: turning a coordinate into text, deciding
 * whether two points are the same, finding the first such pair in two lists, and keeping the
 * points near a set of reference points. The coordinate-text tests share a fixture that registers
 * the rounding service and lets each test swap its formatter function. The remaining tests need no
 * such setup and call the functions directly, with the area filter's console report captured and
 * compared as exact text.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/host_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace cr = kal::host::coordinate_rounding;
using kal::Value;

// Takes Values rather than doubles so that a case can put texts, nulls and unreadable coordinates
// into a point.
Value P(Value x, Value y) { return Value::map({{"x", std::move(x)}, {"y", std::move(y)}}); }

class point_comparison : public ::testing::Test {
protected:
    // The registered service itself, so a formatter assigned here is the one the tested code
    // calls.
    std::shared_ptr<cr::Api> rounding;
    // Arguments of each formatter call in call order. GoogleTest builds a new fixture object for
    // every test, so the list starts empty.
    std::vector<std::pair<Value, int>> calls;

    void SetUp() override {
        host_fixture::register_standard_hosts();
        rounding = cr::register_standin();
        // The hosts are registered first, then the library is unloaded before it is loaded, so
        // that loading starts afresh whatever ran earlier in the process.
        dc::unload_for_tests();
        dc::load();
    }
    void TearDown() override { dc::unload_for_tests(); }

    void spy(std::string answer) {
        // The lambda keeps a pointer to the fixture, so it must not be called once the test object
        // is gone.
        rounding->format_coordinate = [this, answer](const Value& value, int decimals) {
            calls.emplace_back(value, decimals);
            return answer;
        };
    }
};

TEST_F(point_comparison,
       coordinate_text_goes_to_the_formatter_unchanged_once_it_reads_as_a_number) {
    // No number formats to this text, so seeing it returned proves that the result is the
    // formatter's answer, unaltered.
    spy("<formatted>");
    EXPECT_EQ(dc::formatuj_wspolrzedna(Value(" 12,5 ")), "<formatted>");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, Value(" 12,5 ")) << "blanks and comma passed on";
    EXPECT_EQ(calls[0].second, 2) << "default precision";
    EXPECT_EQ(dc::formatuj_wspolrzedna(Value(512.5), {3}), "<formatted>");
    EXPECT_EQ(calls[1].first, Value(512.5));
    EXPECT_EQ(calls[1].second, 3);

    struct Case {
        Value value;
        const char* expected;
    };
    // None of these reads as a number, so each comes back as its own text, blanks included. Null
    // becomes "None", and the two commas of "1,2,3" rule it out although a single decimal comma is
    // accepted.
    const Case plain[] = {{Value(""), ""},
                          {Value("abc"), "abc"},
                          {Value(" x "), " x "},
                          {Value(), "None"},
                          {Value("1,2,3"), "1,2,3"}};
    for (const Case& c : plain) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(dc::formatuj_wspolrzedna(c.value), c.expected);
    }
    EXPECT_EQ(calls.size(), 2u) << "no number, no formatter call";
}

TEST_F(point_comparison,
       coordinate_text_falls_back_on_type_and_value_errors_of_the_formatter_only) {
    // A ValueError or TypeError from the formatter is absorbed and the value's plain text is
    // returned: " 7 " keeps its blanks and 7.25 gives "7.25".
    rounding->format_coordinate = [](const Value&, int) -> std::string {
        throw kal::ValueError("zly");
    };
    EXPECT_EQ(dc::formatuj_wspolrzedna(Value(" 7 ")), " 7 ");
    rounding->format_coordinate = [](const Value&, int) -> std::string {
        throw kal::TypeError("zly");
    };
    EXPECT_EQ(dc::formatuj_wspolrzedna(Value(7.25)), "7.25");
    rounding->format_coordinate = [](const Value&, int) -> std::string {
        throw kal::RuntimeError("awaria");
    };
    // Other failures must reach the caller instead of being hidden behind the fallback text.
    EXPECT_THROW((void)dc::formatuj_wspolrzedna(Value(7.25)), kal::RuntimeError);
}

TEST_F(point_comparison, coordinate_text_with_the_standard_policy) {
    EXPECT_EQ(dc::formatuj_wspolrzedna(Value(512.126)), "512.13");
    EXPECT_EQ(dc::formatuj_wspolrzedna(Value("100,5"), {3}), "100.500");
}

TEST(point_primitives, same_point_by_identifier_or_inclusive_distance) {
    struct Case {
        Value a;
        Value b;
        double tolerance;
        bool expected;
        const char* note;
    };
    // Puts the points on the x axis, so the distance between two of them is simply the difference
    // of their x values.
    auto with_id = [](Value id, double x) {
        return Value::map({{"id", std::move(id)}, {"x", Value(x)}, {"y", Value(0.0)}});
    };
    // Equal identifiers decide at once, even 500 m apart, unless they are empty or zero. Otherwise
    // the distance decides: "5" and 5 differ as identifiers, yet at 0.05 they are within 0.1 and
    // match. A missing coordinate reads as 0, whereas a present null or "abc" makes the answer
    // false, even against an identical point.
    const Case cases[] = {
        {with_id(Value("A"), 0), with_id(Value("A"), 500), 0.1, true, "same identifier far apart"},
        {with_id(Value(""), 0), with_id(Value(""), 500), 0.1, false,
         "empty identifiers fall to the distance"},
        {with_id(Value(0), 0), with_id(Value(0), 500), 0.1, false,
         "zero identifiers fall to the distance"},
        {with_id(Value("5"), 0), with_id(Value(5), 500), 0.1, false, "a text is not a number"},
        {with_id(Value("5"), 0), with_id(Value(5), 0.05), 0.1, true, "the distance decides"},
        {P(Value(0.0), Value(0.0)), P(Value(0.1), Value(0.0)), 0.1, true,
         "distance equal to the tolerance"},
        {P(Value(0.0), Value(0.0)), P(Value(0.1000001), Value(0.0)), 0.1, false, "just beyond"},
        {P(Value(0.0), Value(0.0)), P(Value(0.01), Value(0.0)), 0.01, true,
         "a given tolerance, inclusive"},
        {Value::map(), Value::map(), 0.1, true, "both without coordinates stand at (0, 0)"},
        {P(Value("abc"), Value(0.0)), P(Value("abc"), Value(0.0)), 0.1, false, "unconvertible x"},
        {P(Value("3.0"), Value("4")), P(Value(3), Value(4.0)), 0.1, true, "numeric texts"},
        {P(Value(), Value(0.0)), P(Value(0.0), Value(0.0)), 0.1, false,
         "a present null does not convert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dc::punkty_sa_takie_same(c.a, c.b, {c.tolerance}), c.expected);
    }
    EXPECT_THROW((void)dc::punkty_sa_takie_same(Value("A"), Value::map()), kal::TypeError);
}

TEST(point_primitives, anchor_is_the_lowest_base_then_the_lowest_new_position) {
    const Value base = Value::list(
        {P(Value(50.0), Value(50.0)), P(Value(0.0), Value(0.0)), P(Value(5.0), Value(5.0))});
    const Value fresh = Value::list({P(Value(5.0), Value(5.0)), P(Value(9.0), Value(9.0)),
                                     P(Value(0.05), Value(0.0)), P(Value(0.0), Value(0.0))});
    // Base 0 at (50, 50) meets nothing. Base 1 at (0, 0) meets new 2 at 0.05, within the default
    // tolerance, so the search ends at (1, 2) although new 3 coincides exactly. The exact pair of
    // base 2 and new 0 comes too late, as the base order leads.
    const auto anchor = dc::znajdz_anchor(base, fresh);
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(*anchor, std::make_pair(std::size_t{1}, std::size_t{2}));
    // At 0.01 the point 0.05 away no longer counts, which moves the result on to new 3.
    EXPECT_EQ(dc::znajdz_anchor(base, fresh, {0.01}),
              std::make_pair(std::size_t{1}, std::size_t{3}))
        << "the tolerance is passed on";
    EXPECT_FALSE(dc::znajdz_anchor(Value::list(), fresh).has_value());
    EXPECT_FALSE(dc::znajdz_anchor(base, Value::list({P(Value(99.0), Value(99.0))})).has_value());
}

TEST(point_primitives, area_filter_keeps_points_in_the_widened_box) {
    // These corners span 0 to 10 on both axes; the default margin of 10 widens that to -10 to 20,
    // with the edges included.
    const Value refs = Value::list({P(Value(0.0), Value(0.0)), P(Value(10.0), Value(10.0))});
    const Value points = Value::list({P(Value(20.0), Value(5.0)),    // on the edge
                                      P(Value(20.0001), Value(5.0)), // beyond it
                                      P(Value("abc"), Value(5.0)),   // dropped without a message
                                      Value::map({{"y", Value(-10.0)}}), // x read as 0, on the edge
                                      P(Value("5"), Value("-10.5"))});
    kal::console::ConsoleCapture capture;
    const Value kept = dc::filtruj_punkty_po_obszarze(points, refs);
    EXPECT_EQ(kept, Value::list({points[0], points[3]}));
    // The first count is the whole input, unreadable points included, and the second is what was
    // kept.
    EXPECT_EQ(capture.text(), "[FILTROWANIE] Z 5 punktow, 2 w obszarze dzialki (+10.0m)\n");
}

TEST(point_primitives, area_filter_returns_the_input_itself_when_it_cannot_filter) {
    const Value points = Value::list({P(Value(1.0), Value(1.0))});
    {
        // Comparing payload addresses shows that the input itself comes back, not an equal copy.
        // The block ends this capture before the next one starts, so each text holds its own calls
        // alone.
        kal::console::ConsoleCapture capture;
        EXPECT_EQ(dc::filtruj_punkty_po_obszarze(points, Value::list()).payload_address(),
                  points.payload_address());
        EXPECT_EQ(dc::filtruj_punkty_po_obszarze(points, Value()).payload_address(),
                  points.payload_address());
        EXPECT_EQ(dc::filtruj_punkty_po_obszarze(points, Value::list({P(Value("x"), Value(1.0))}))
                      .payload_address(),
                  points.payload_address())
            << "an unreadable reference point";
        EXPECT_EQ(capture.text(), "");
    }
    kal::console::ConsoleCapture capture;
    // Read as (0, 100) and (100, 100), the references give x from -1 to 101 with a margin of 1, so
    // the point at x = -1 lies just on the edge.
    const Value refs =
        Value::list({Value::map({{"y", Value(100.0)}}), P(Value(100.0), Value(100.0))});
    EXPECT_EQ(
        dc::filtruj_punkty_po_obszarze(Value::list({P(Value(-1.0), Value(100.0))}), refs, {1.0})
            .size(),
        1u)
        << "a reference point without x pulls the box to 0";
    // An empty point list is still filtered and reported, unlike an empty reference list, which
    // returns early without a message.
    EXPECT_EQ(dc::filtruj_punkty_po_obszarze(Value::list(), refs, {2.5}), Value::list());
    EXPECT_EQ(capture.text(), "[FILTROWANIE] Z 1 punktow, 1 w obszarze dzialki (+1.0m)\n"
                              "[FILTROWANIE] Z 0 punktow, 0 w obszarze dzialki (+2.5m)\n");
}

} // namespace
