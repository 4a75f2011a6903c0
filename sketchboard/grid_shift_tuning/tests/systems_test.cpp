/*
 * Pins how the grid shift tuning reads its settings and which EPSG pairs it supports. Most tests
 * loop over a local table, so a new case is a new row, and failing rows print their input. The
 * tests share no state and can run in any order. Rejected text must raise kal::ValueError; for
 * frames the exact message is checked too.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/grid_shift_tuning.hpp"

namespace kal::sketchboard::grid_shift_tuning {
namespace {

// Absent, empty and blank input all give PL-ETRF2000. Case, outer blanks, an inner space, an
// underscore and a left-out PL prefix are tolerated.
TEST(Pl2000Frame, AcceptedSpellings) {
    const struct {
        std::optional<std::string> input;
        const char* expected;
    } cases[] = {
        {std::nullopt, "PL-ETRF2000"}, {"", "PL-ETRF2000"},          {"   ", "PL-ETRF2000"},
        {"etrf89", "PL-ETRF89"},       {"pl_etrf89", "PL-ETRF89"},   {"  PL-ETRF89  ", "PL-ETRF89"},
        {"PL-ETRF 89", "PL-ETRF89"},   {"ETRF 2000", "PL-ETRF2000"}, {"pl-etrf2000", "PL-ETRF2000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_pl2000_frame(c.input), c.expected) << c.input.value_or("<absent>");
    }
}

// The message quotes the input without its outer blanks but otherwise as typed: " wgs84 " appears
// as wgs84, while the inner tab of the last row stays.
TEST(Pl2000Frame, RejectedSpellingsNameTheTrimmedText) {
    const struct {
        const char* input;
        const char* shown;
    } cases[] = {
        {"PL ETRF89", "PL ETRF89"}, {"PL-PL-ETRF89", "PL-PL-ETRF89"}, {"2000", "2000"},
        {" wgs84 ", "wgs84"},       {"ETRF89\t2", "ETRF89\t2"},
    };
    for (const auto& c : cases) {
        try {
            normalize_pl2000_frame(std::string(c.input));
            // Reached only when nothing was thrown; the failure is non-fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << c.input;
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Nieznana rama ukladu PL-2000: '") + c.shown +
                          "'. Dozwolone: PL-ETRF2000 (domyslna) albo PL-ETRF89.");
        }
    }
}

// Both predicates accept either direction, as 2176 to 3120 and 2173 to 2179 show. Code 0 matches
// neither.
TEST(PairTests, Table) {
    const struct {
        int source;
        int target;
        bool pl2000;
        bool pl1992;
    } cases[] = {
        {2176, 3120, true, false},  {2173, 2179, true, false},  {2180, 2175, false, true},
        {2172, 2180, false, true},  {2180, 2176, false, false}, {3120, 2172, false, false},
        {2176, 2177, false, false}, {0, 2172, false, false},    {2172, 0, false, false},
        {2179, 2175, true, false},  {2177, 2171, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_supported_puwg_1965_2000_pair(c.source, c.target), c.pl2000)
            << c.source << " " << c.target;
        EXPECT_EQ(is_supported_puwg_1965_1992_pair(c.source, c.target), c.pl1992)
            << c.source << " " << c.target;
    }
}

// Blank text is code 0 for an EPSG code, yet an empty coordinate is an error.
TEST(PairTests, CodesAsText) {
    EXPECT_EQ(parse_epsg_code(""), 0);
    EXPECT_EQ(parse_epsg_code("  "), 0);
    EXPECT_EQ(parse_epsg_code(" 2177 "), 2177);
    EXPECT_THROW(parse_epsg_code("2177.0"), kal::ValueError);
    EXPECT_THROW(parse_epsg_code("EPSG:2177"), kal::ValueError);
    EXPECT_DOUBLE_EQ(parse_coordinate("5800000.25"), 5800000.25);
    EXPECT_THROW(parse_coordinate("5800000,25"), kal::ValueError);
    EXPECT_THROW(parse_coordinate(""), kal::ValueError);
}

} // namespace
} // namespace kal::sketchboard::grid_shift_tuning
