#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/sheet_index/sheet_index.hpp"

namespace {

namespace si = kal::host::sheet_index;

TEST(sheet_index, designates_the_half_thousand_sheet_of_a_point) {
    // Sheet 1:10 000 row 115 (x 5 575 000 - 5 580 000), column 27 (y from
    // 6 516 000 - 300 000 + ... = zone 6, 8 km columns): its north-west
    // corner cell.
    const double x_north = 5'580'000.0 - 10.0;
    const double y_west = 6'000'000.0 - 300'000.0 + (27 + 37) * 8000.0 + 10.0;
    EXPECT_EQ(si::sheet_designation(x_north, y_west), "6.115.27.01.1.1");
    // South-east corner cell of the same 1:10 000 sheet.
    EXPECT_EQ(si::sheet_designation(5'575'000.0 + 10.0, y_west + 8000.0 - 20.0), "6.115.27.25.4.4");
    // Within one 1:1000 sheet of 500 x 800 m: the 1:500 quarters.
    const double x0 = 5'580'000.0 - 1000.0; // south edge of 1:2000 row 0
    const double y0 = y_west - 10.0;        // west edge
    EXPECT_EQ(si::sheet_designation(x0 + 1000.0 - 1.0, y0 + 1.0), "6.115.27.01.1.1");
    EXPECT_EQ(si::sheet_designation(x0 + 500.0 + 1.0, y0 + 799.0), "6.115.27.01.1.4");
    EXPECT_EQ(si::sheet_designation(x0 + 1.0, y0 + 1.0), "6.115.27.01.3.3");
    EXPECT_EQ(si::sheet_designation(x0 + 1.0, y0 + 1599.0), "6.115.27.01.4.4");
    // Outside PL-2000, or another scale: nothing.
    EXPECT_EQ(si::sheet_designation(500'000.0, 600'000.0), "");
    EXPECT_EQ(si::sheet_designation(x_north, y_west, 1000), "");
}

TEST(sheet_index, places_a_project_by_its_first_parcel_point) {
    const std::string parcels = R"([{"nr": "1", "_points": [{"x": 5579990.0, "y": 6212010.0}]}])";
    const si::ProjectFields project = [&](std::string_view name) -> std::optional<kal::Value> {
        if (name == "gml_cache_json") {
            return kal::Value(parcels);
        }
        return std::nullopt;
    };
    EXPECT_EQ(si::oblicz_godlo_dla_projektu(project, 500), kal::Value("6.115.27.01.1.1"));
    const si::ProjectFields empty = [](std::string_view) -> std::optional<kal::Value> {
        return std::nullopt;
    };
    EXPECT_EQ(si::oblicz_godlo_dla_projektu(empty, 500), kal::Value(""));
    const si::ProjectFields broken = [](std::string_view) -> std::optional<kal::Value> {
        return kal::Value("{x");
    };
    EXPECT_EQ(si::oblicz_godlo_dla_projektu(broken, 500), kal::Value(""));
}

TEST(sheet_index, reads_the_first_parcel_record_alone) {
    struct Case {
        std::string stored;
        std::string designation;
    };
    const std::string first =
        R"({"nr": "1,]}\"[", "_points": [{"x": 5579990.0, "y": 6212010.0}, [1, 2]]})";
    const std::vector<Case> cases = {
        // What follows the first record is never read, not even a broken tail.
        {" [ " + first + " , {\"nr\": ", "6.115.27.01.1.1"},
        {"[" + first + "]", "6.115.27.01.1.1"},
        {"[\n" + first + "\n]", "6.115.27.01.1.1"},
        {"[]", ""},
        {"[ ]", ""},
        {"{\"a\": 1}", ""},
        {"[" + first, ""}, // the first record does not end
        {"[{\"nr\": \"1\"", ""},
        {"[7, " + first + "]", ""}, // the first record is no map
    };
    for (const Case& c : cases) {
        const si::ProjectFields project = [&](std::string_view name) -> std::optional<kal::Value> {
            return name == "gml_cache_json" ? std::optional<kal::Value>(kal::Value(c.stored))
                                            : std::nullopt;
        };
        EXPECT_EQ(si::oblicz_godlo_dla_projektu(project, 500), kal::Value(c.designation))
            << c.stored;
    }
}

} // namespace
