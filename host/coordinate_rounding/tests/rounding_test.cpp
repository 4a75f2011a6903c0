/*
 * Pins down how one coordinate is rounded, written as text and joined into a position list.
 * Rounding works on the shortest decimal text of a double, with ties going to the even digit, and
 * the numeric path (quantize_coordinate) must give the same double as writing the value with
 * format_coordinate and reading it back. That agreement is checked on hand-picked edges and on
 * long pseudo-random runs with fixed seeds, so a failure can be repeated. The other tests cover
 * counting decimals in a token, closing rings, and which inputs raise which error.
 */
#include "host/coordinate_rounding/tests/test_support.hpp"

TEST(rounding, quantize_rounds_the_shortest_text_half_to_even) {
    struct Case {
        double value;
        int places;
        double expected;
    };
    // Ties are judged on the text: 2.675 lies between 2.67 and 2.68 and goes to the even 8, while
    // 0.125 goes to 0.12 and 1.005 to 1.0. Negative places round to the left of the point, so
    // 1250.0 at -2 is a tie between 1200 and 1300 and gives 1200. For 1e20 at 10 places the result
    // would need 31 digits, over the context's 28, so the value comes back unchanged.
    const Case cases[] = {
        {2.675, 2, 2.68}, // the double lies below 2.675; its text does not
        {-2.675, 2, -2.68},
        {0.125, 2, 0.12},
        {0.135, 2, 0.14},
        {1.005, 2, 1.0},
        {101.237, 2, 101.24},
        {5432100.12345, 3, 5432100.123},
        {5432100.1235, 3, 5432100.124},
        {1234.5, 0, 1234.0},
        {1235.5, 0, 1236.0},
        {1250.0, -2, 1200.0},
        {7.0, 2, 7.0},
        {1e20, 10, 1e20}, // more digits than the decimal context holds: unchanged
        {1.5e-7, 9, 1.5e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr_float(c.value) + " at " + std::to_string(c.places));
        EXPECT_EQ(cr::quantize_coordinate(c.value, c.places), c.expected);
    }
}

// A value whose shortest text has no more decimals than asked comes back as it
// is; one decimal more and it is rounded.  Checked against the written form,
// which always rounds the text.
TEST(rounding, quantize_agrees_with_the_written_coordinate_at_every_count_of_decimals) {
    const auto written = [](double value, int places) {
        const double read_back = kal::py::py_float(cr::format_coordinate(Value(value), places));
        // Either zero is folded into positive zero, which is the form quantize_coordinate has to
        // return.
        return read_back == 0.0 ? 0.0 : read_back;
    };
    struct Case {
        double value;
        int places;
        double expected;
    };
    const Case cases[] = {
        {5432100.125, 3, 5432100.125}, // as many decimals as asked
        {5432100.125, 2, 5432100.12},  // one more: half to even
        {5432100.135, 2, 5432100.14},
        {0.1, 1, 0.1},
        {0.15, 1, 0.2},
        {1e-7, 7, 1e-7},
        {1.5e-7, 7, 2e-7},
        {1e22, 0, 1e22},
        {-0.0, 0, 0.0},
        {-3.5, 1, -3.5},
        {-3.25, 1, -3.2},
        {123.0, 0, 123.0},
        {123.5, 0, 124.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr_float(c.value) + " at " + std::to_string(c.places));
        EXPECT_EQ(cr::quantize_coordinate(c.value, c.places), c.expected);
        EXPECT_EQ(cr::quantize_coordinate(c.value, c.places), written(c.value, c.places));
        // Equality holds between 0.0 and -0.0, so the sign needs a check of its own.
        if (c.expected == 0.0) {
            EXPECT_FALSE(std::signbit(cr::quantize_coordinate(c.value, c.places)));
        }
    }
    // Coordinates of every length of fraction, above and below each precision.
    std::uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The decimals and the digits come from the same state, and 900000000000 is a multiple of
        // 10. The whole number's last digit is therefore nonzero whenever decimals is, so dividing
        // by the scale leaves a fraction of exactly that many decimals. Both operands are exact
        // doubles, so the quotient is the double nearest to that decimal.
        const int decimals = static_cast<int>(state % 10);
        const double scale = std::pow(10.0, decimals);
        const double value =
            kal::py::py_float(std::to_string(static_cast<std::int64_t>(state % 900000000000ULL) -
                                             450000000000LL)) /
            scale;
        // The places come from higher bits, so they fall below, at and above the number of
        // decimals in the value.
        const int places = static_cast<int>((state >> 20) % 10);
        SCOPED_TRACE(kal::py::py_repr_float(value) + " at " + std::to_string(places));
        ASSERT_EQ(cr::quantize_coordinate(value, places), written(value, places));
    }
    // An excessive count of places is refused even for a value that would need no rounding.
    EXPECT_THROW(cr::quantize_coordinate(1.0, 401), kal::ValueError);
}

// Values written with up to 25 decimals at magnitudes up to 1e22, asked for
// the places they were written with, one fewer and one more: kept exactly when
// their shortest text has no more decimals than asked, else rounded as the
// written form rounds them; the places past a double's exact powers of ten
// (23 and more) included.
TEST(rounding, quantize_agrees_with_the_written_coordinate_at_every_magnitude) {
    const auto written = [](double value, int places) {
        const double read_back = kal::py::py_float(cr::format_coordinate(Value(value), places));
        return read_back == 0.0 ? 0.0 : read_back;
    };
    for (const auto& [value, decimals] : written_coordinates(0x9E3779B97F4A7C15ULL, 26, 20000)) {
        // One place fewer forces a rounding step, while the same count and one more must keep the
        // value. With no decimals the first choice is -1, which is skipped because
        // format_coordinate refuses negative counts.
        for (const int places : {decimals - 1, decimals, decimals + 1}) {
            if (places < 0) {
                continue;
            }
            SCOPED_TRACE(kal::py::py_repr_float(value) + " at " + std::to_string(places));
            const double rounded = cr::quantize_coordinate(value, places);
            ASSERT_EQ(rounded, written(value, places));
            ASSERT_FALSE(rounded == 0.0 && std::signbit(rounded));
        }
    }
    // At the edges of the exact powers of ten and of the exact whole numbers.
    for (const double value : {9007199254740993.0, 9007199254740992.0, 1e22, 1.5e22, 4.35e-21,
                               5e-324, 0.5, 2.5, 1e-22, 123456789.123456789}) {
        // A double holds powers of ten exactly up to 1e22, so 21, 22 and 23 places lie on both
        // sides of that limit. Among the values, 9007199254740992 is 2 to the 53rd, where doubles
        // stop holding each whole number.
        for (const int places : {0, 1, 2, 21, 22, 23, 30}) {
            SCOPED_TRACE(kal::py::py_repr_float(value) + " at " + std::to_string(places));
            ASSERT_EQ(cr::quantize_coordinate(value, places), written(value, places));
        }
    }
}

TEST(rounding, quantize_never_gives_a_negative_zero) {
    // Each value rounds to zero at two places; -0.005 does so as a tie between 0.00 and -0.01,
    // where zero is the even choice.
    for (const double value : {-0.001, -0.005, -0.0, -0.0049}) {
        SCOPED_TRACE(kal::py::py_repr_float(value));
        const double rounded = cr::quantize_coordinate(value, 2);
        EXPECT_EQ(rounded, 0.0);
        EXPECT_FALSE(std::signbit(rounded));
    }
    const Point point = cr::canonicalize_point({2.675, -0.004}, 2);
    EXPECT_EQ(point.first, 2.68);
    EXPECT_EQ(point.second, 0.0);
    EXPECT_FALSE(std::signbit(point.second));
}

TEST(rounding, quantize_refuses_non_finite_numbers) {
    EXPECT_THROW(cr::quantize_coordinate(kInf, 2), kal::ValueError);
    EXPECT_THROW(cr::quantize_coordinate(kNan, 2), kal::ValueError);
    // One infinite ordinate is enough to refuse the whole point.
    EXPECT_THROW(cr::canonicalize_point({1.0, -kInf}, 2), kal::ValueError);
    EXPECT_EQ(message_of<kal::ValueError>([] { cr::quantize_coordinate(kInf, 2); }),
              "Współrzędna nie jest liczbą skończoną: inf");
}

TEST(rounding, decimal_places_of_a_token) {
    struct Case {
        const char* token;
        int expected;
    };
    // The exponent shifts the count: "1.25e-2" has 2 + 2 = 4 decimals, "1.2345E+2" has 4 - 2 = 2,
    // and "1.5E3" would have -2 and gives 0. Trailing zeros count, as in "+3.0000". Text that is
    // no number gives 0 instead of an error, and the unfinished exponent in "1.5e" is ignored.
    const Case cases[] = {
        {"5432100.12", 2},
        {"  12.50 ", 2},
        {"12", 0},
        {"12.", 0},
        {"-0.125", 3},
        {"1.25e-2", 4},
        {"1.5E3", 0},
        {"1.2345E+2", 2},
        {"1e-5", 5},
        {"7.5e1", 0},
        {"abc", 0},
        {"", 0},
        {"1.5e", 1},
        {"+3.0000", 4},
        // A double holds no more than 17 decimals: more written count as 17.
        {"0.1234567890123456", 16},
        {"0.12345678901234567", 17},
        {"0.123456789012345678", 17},
        {"5600000.1234567890123456789", 17},
        {"1e-17", 17},
        {"1e-18", 17},
        {"1.5e-16", 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(cr::coordinate_decimal_places(c.token), c.expected);
    }
}

TEST(rounding, pos_list_repeats_the_first_pair_only_to_close_an_open_ring) {
    struct Case {
        const char* note;
        PointList coords;
        int decimals;
        bool close_ring;
        const char* expected;
    };
    // Whether a ring is closed is decided on the rounded pairs: 1.001 2 and 1 2.004 both become
    // 1.00 2.00, so no third copy is added. A single position is not repeated even when closing is
    // asked for, and an empty list gives empty text.
    const Case cases[] = {
        {"open ring", {{1, 2}, {3, 4}, {5, 6}}, 2, true, "1.00 2.00 3.00 4.00 5.00 6.00 1.00 2.00"},
        {"closed ring",
         {{1, 2}, {3, 4}, {5, 6}, {1, 2}},
         2,
         true,
         "1.00 2.00 3.00 4.00 5.00 6.00 1.00 2.00"},
        {"closed once rounded",
         {{1.001, 2}, {3, 4}, {5, 6}, {1, 2.004}},
         2,
         true,
         "1.00 2.00 3.00 4.00 5.00 6.00 1.00 2.00"},
        {"line", {{1, 2}, {3, 4}}, 2, false, "1.00 2.00 3.00 4.00"},
        {"single position", {{5600000.125, 7400000.135}}, 2, true, "5600000.12 7400000.14"},
        {"no decimals", {{2.5, 3.5}}, 0, false, "2 4"},
        {"negative zero", {{-0.001, 1.0}}, 2, false, "0.00 1.00"},
        {"three places", {{1.0005, 2.675}}, 3, false, "1.000 2.675"},
        {"empty", {}, 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(cr::format_pos_list(c.coords, c.decimals, c.close_ring), c.expected);
    }
    EXPECT_THROW(cr::format_pos_list({{1, 2}}, -1, false), kal::ValueError);
    EXPECT_THROW(cr::format_pos_list({{kNan, 2}}, 2, false), kal::ValueError);
}

TEST(rounding, format_coordinate_writes_exactly_the_decimals_asked) {
    struct Case {
        Value value;
        int decimals;
        const char* expected;
    };
    // Text may use a decimal comma and outer spaces, so " 7,125 " is read as 7.125 and the tie
    // gives 7.12. A boolean is written as a number here, unlike in the precision lookup, which
    // ignores it. With no decimals the point is left out too.
    const Case cases[] = {
        {Value(12.5), 2, "12.50"},
        {Value("12,5"), 2, "12.50"},
        {Value(" 7,125 "), 2, "7.12"},
        {Value("7.135"), 2, "7.14"},
        {Value(3), 3, "3.000"},
        {Value(2.675), 2, "2.68"},
        {Value(-0.001), 2, "0.00"},
        {Value("-0,001"), 2, "0.00"},
        {Value("1.5E3"), 1, "1500.0"},
        {Value(true), 1, "1.0"},
        {Value(5432100.1), 0, "5432100"},
        // Beyond the decimal context's 28 digits a double is written in full.
        {Value(1e30), 2, "1000000000000000000000000000000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(cr::format_coordinate(c.value, c.decimals), c.expected);
    }
}

TEST(rounding, format_coordinate_refuses_what_is_no_number) {
    // A comma is accepted only as the decimal mark, so "1,234.5" is refused. "NaN" and "inf" are
    // refused as well, although Python's float would read them.
    for (const char* text : {"abc", "", "1,234.5", "12,5 m", "NaN", "inf"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(cr::format_coordinate(Value(text), 2), kal::ValueError);
    }
    EXPECT_EQ(message_of<kal::ValueError>([] { cr::format_coordinate(Value("abc"), 2); }),
              "Tekst 'abc' nie jest liczbą");
    EXPECT_THROW(cr::format_coordinate(Value(kNan), 2), kal::ValueError);
    EXPECT_THROW(cr::format_coordinate(Value(1.0), -2), kal::ValueError);

    // A value of the wrong kind raises TypeError, whereas unreadable text or a non-finite number
    // raises ValueError; callers can tell the two apart.
    for (const Value& value : {Value(), Value::list({Value(1.0)}), Value::map()}) {
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_THROW(cr::format_coordinate(value, 2), kal::TypeError);
    }
    // The message names the type as Python does, so a null Value appears as 'NoneType'. The whole
    // text is compared, and rewording it breaks this test.
    EXPECT_EQ(message_of<kal::TypeError>([] { cr::format_coordinate(Value(), 2); }),
              "Współrzędna musi być liczbą albo tekstem liczby, a jest typu 'NoneType'");
}
