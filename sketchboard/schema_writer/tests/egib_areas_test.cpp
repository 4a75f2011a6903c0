/*
 * Checks how land-use rows and areas of a parcel become EGIB XML and text. The number of decimals
 * depends on the parcel's change type, its accuracy code and whether a row still equals its source
 * row. Most tests build a parcel from rows and read back the written areas; others call the
 * formatting helpers directly. Two policies meet here: a row area that is no number in range stops
 * the export with an error, while the formatters for registered and built-up areas hand unreadable
 * text back unchanged.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class egib_areas : public SourceTest {};

// Empty OZU and ozk texts leave the key out, so the row looks as if the value was never stored.
// The keys mix upper and lower case on purpose for the lookup, which has to accept both. The
// pointers are read at once, so they must not be null.
kal::Value row(const char* ofu, const char* area, const char* ozu = "", const char* ozk = "") {
    kal::Value r = kal::Value::map({{"OFU", ofu}, {"powierzchnia", area}});
    if (*ozu) {
        r.set("OZU", ozu);
    }
    if (*ozk) {
        r.set("ozk", ozk);
    }
    return r;
}

// The id D1 reappears in the expected error messages. The lokalny_id is left unset, which those
// messages show as "brak".
std::shared_ptr<rf::GMLObject> parcel(const char* change_type, const char* code,
                                      const kal::Value& rows) {
    auto obj = make("EGB_Dzialka");
    obj->change_type = change_type;
    obj->gml_id = "D1";
    obj->set_field("dokladnosc_reprezentacji_pola", code);
    obj->set_field("klasouzytki", rows);
    return obj;
}

/// The area texts written for the parcel's rows, "-" for a row without one.
std::vector<std::string> written_areas(const rf::GMLObject& obj, int* count = nullptr) {
    const auto feature = swd::new_root_element("egb", "EGB_DzialkaEwidencyjna");
    // The return value counts the written rows, and a caller can compare it with the wrappers
    // found below.
    const int written = swd::build_egib_klasouzytek(feature, obj, "egb");
    if (count) {
        *count = written;
    }
    std::vector<std::string> areas;
    for (const auto& wrapper : feature.element_children()) {
        const auto klasouzytek = wrapper.element_children().at(0);
        std::string area = "-";
        for (const auto& child : klasouzytek.element_children()) {
            if (child.local_name() == "powierzchnia") {
                area = child.text_or_empty();
            }
        }
        areas.push_back(area);
    }
    return areas;
}

} // namespace

// Four rows give two elements: a row with an empty OFU and an entry that is no map are skipped.
// The row B has an empty area, so it is written without powierzchnia and is not dropped. The
// outline also pins the order OFU, OZU, OZK, powierzchnia.
TEST_F(egib_areas, land_use_rows_are_written_in_schema_form) {
    auto obj = parcel("unchanged", "1",
                      kal::Value::list({row("R", "0.1234", "RIIIa", "x"), row("", "1"),
                                        kal::Value("no map"), row("B", "")}));
    const auto feature = swd::new_root_element("egb", "EGB_DzialkaEwidencyjna");
    EXPECT_EQ(swd::build_egib_klasouzytek(feature, *obj, "egb"), 2);
    EXPECT_EQ(outline(feature),
              "EGB_DzialkaEwidencyjna(klasouzytek(EGB_Klasouzytek(OFU'R' OZU'RIIIa' OZK'x' "
              "powierzchnia[uom=ha]'0.1234')) klasouzytek(EGB_Klasouzytek(OFU'B')))");
}

// Code 2 rounds to two decimals, with a tie going to the even digit, so 0.125 gives 0.12. Code 1
// fills up to four decimals but does not cut a longer value, so 0.123456 stays. Other codes keep
// the written form and change just a decimal comma to a point. Spaces around the code are ignored.
TEST_F(egib_areas, new_parcels_write_areas_in_their_accuracy) {
    struct Case {
        const char* code;
        const char* area;
        const char* written;
    };
    const Case cases[] = {
        {"2", "0,5", "0.50"},          {" 2 ", "0.125", "0.12"}, {"1", "0.5", "0.5000"},
        {"1", "0.123456", "0.123456"}, {"3", "0,5", "0.5"},      {"", "1e-3", "1e-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.area);
        EXPECT_EQ(written_areas(*parcel("new", c.code, kal::Value::list({row("R", c.area)}))),
                  std::vector<std::string>{c.written});
    }
}

// A row found among the source rows keeps its own decimals, and any other row is rounded to the
// parcel's accuracy. R equals its source and stays 0.1234; S changed from 0.1 to 0.5678 and
// becomes 0.57.
TEST_F(egib_areas, modified_parcels_keep_unchanged_rows_in_their_own_form) {
    auto obj = parcel("modified", "2", kal::Value::list({row("R", "0,1234"), row("S", "0.5678")}));
    obj->set_field("_source_klasouzytki", kal::Value::list({row("R", "0,1234"), row("S", "0.1")}));
    EXPECT_EQ(written_areas(*obj), (std::vector<std::string>{"0.1234", "0.57"}));

    // An empty source list is still a list: no row matches it, so both rows count as changed and
    // are rounded.
    obj->set_field("_source_klasouzytki", kal::Value::list());
    EXPECT_EQ(written_areas(*obj), (std::vector<std::string>{"0.12", "0.57"}));

    // A present null suppresses the original attributes; no source rows: own form.
    obj->set_field("_source_klasouzytki", kal::Value());
    obj->set_field("original_attributes",
                   kal::Value::map({{"klasouzytki", kal::Value::list({row("R", "0,1234")})}}));
    EXPECT_EQ(written_areas(*obj), (std::vector<std::string>{"0.1234", "0.5678"}));
    // With the field gone, and not just null, original_attributes supplies the source rows. R
    // matches there and S does not.
    obj->erase_field("_source_klasouzytki");
    EXPECT_EQ(written_areas(*obj), (std::vector<std::string>{"0.1234", "0.57"}));
    // With no source at all nothing can be called changed, so both rows keep their form although
    // the code is 2.
    obj->erase_field("original_attributes");
    EXPECT_EQ(written_areas(*obj), (std::vector<std::string>{"0.1234", "0.5678"}));
}

// An empty list in the field falls through to the JSON in the attributes, but the text "[]" counts
// as an answer and hides it. A tuple is not taken as a list and also gives no rows. Broken JSON
// gives no rows and raises no error.
TEST_F(egib_areas, rows_come_from_the_field_or_the_json_of_the_attributes) {
    auto obj = parcel("unchanged", "", kal::Value::list());
    obj->attributes.set("klasouzytki", R"([{"ofu": "Ls", "powierzchnia": "2"}])");
    EXPECT_EQ(swd::get_egib_klasouzytki_items(*obj).size(), 1u);
    obj->set_field("klasouzytki", "[]");
    EXPECT_TRUE(swd::get_egib_klasouzytki_items(*obj).empty());
    obj->set_field("klasouzytki", kal::Value::tuple({row("R", "1")}));
    EXPECT_TRUE(swd::get_egib_klasouzytki_items(*obj).empty());
    obj->set_field("klasouzytki", "{not json");
    // Starts at -1 so that the 0 below must come from the call.
    int count = -1;
    EXPECT_TRUE(written_areas(*obj, &count).empty());
    EXPECT_EQ(count, 0);
}

// A key holds OFU, OZU, OZK and area as trimmed text, so " R " becomes "R" while "0,5" keeps its
// comma. The row S has no area and is left out; the row with an empty OFU stays.
TEST_F(egib_areas, source_rows_are_keys_of_their_stored_texts) {
    auto obj = parcel("modified", "2", kal::Value::list());
    obj->set_field(
        "_source_klasouzytki",
        R"([{"OFU": " R ", "ozu": "RIIIa", "powierzchnia": "0,5"}, {"OFU": "S"}, {"ofu": "", "powierzchnia": "1"}])");
    const auto rows = swd::egib_source_klasouzytki_rows(*obj);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::set<swd::LandUseRowKey>{{"R", "RIIIa", "", "0,5"}, {"", "", "", "1"}}));
    obj->set_field("_source_klasouzytki", "{bad");
    // Unreadable JSON gives no result, which differs from an empty set: an empty set would make
    // each row count as changed.
    EXPECT_FALSE(swd::egib_source_klasouzytki_rows(*obj));
}

// Text keeps its digits and exponent, losing just spaces and the decimal comma. A number has no
// written form to keep and gets four decimals, so 0.5 gives 0.5000, yet 1e-13 gives a bare 0. An
// explicit number of places overrides this.
TEST_F(egib_areas, area_normalisation_without_places_keeps_the_written_form) {
    EXPECT_EQ(swd::normalize_egib_area_value(kal::Value(" 0,50 ")), "0.50");
    EXPECT_EQ(swd::normalize_egib_area_value(kal::Value("1.5E-3")), "1.5E-3");
    EXPECT_EQ(swd::normalize_egib_area_value(kal::Value(0.5)), "0.5000");
    EXPECT_EQ(swd::normalize_egib_area_value(kal::Value(1e-13)), "0");
    EXPECT_EQ(swd::normalize_egib_area_value(kal::Value(0.5), 2), "0.50");
}

// The text 1e999 looks like a number but is too large for a double, so it is refused along with
// inf and nan. Both the helper and the full row writer must throw.
TEST_F(egib_areas, an_area_that_is_no_finite_number_is_refused_not_written_as_zero) {
    for (const char* text : {"abc", "inf", "nan", "1e999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(swd::normalize_egib_area_value(kal::Value(text)), kal::ValueError);
        auto obj = parcel("new", "2", kal::Value::list({row("R", text)}));
        EXPECT_THROW(
            try { written_areas(*obj); } catch (const kal::ValueError& e) {
                // The message names the feature, its ids, the row and the text as stored, so a
                // user can find the value. Throwing again lets EXPECT_THROW see the exception too.
                EXPECT_EQ(std::string(e.what()),
                          "EGIB: EGB_DzialkaEwidencyjna (D1, lokalnyId brak): powierzchnia "
                          "klasoużytku R '" +
                              std::string(text) +
                              "' nie jest liczbą skończoną większą od 0 i mniejszą niż 10^7 ha. "
                              "Popraw wartość przed eksportem; eksporter jej nie zapisze.");
                throw;
            },
            kal::ValueError);
    }
}

// Both limits are exclusive: 0 and 10000000 are refused, 0.0001 and 9999999.9999 are written. The
// message joins OFU and OZU without a space, so R and RIIIa appear as RRIIIa.
TEST_F(egib_areas, a_land_use_area_is_a_number_above_zero_and_below_ten_million_hectares) {
    struct Case {
        const char* area;
        bool written;
    };
    const Case cases[] = {
        {"NaN", false},   {"0", false},           {"0,0000", false},
        {"-1", false},    {"10000000", false},    {"1234567890123456789012345", false},
        {"0.0001", true}, {"9999999.9999", true}, {"0,5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        // The empty code means no rounding, so each text is judged by its own value.
        auto obj = parcel("modified", "", kal::Value::list({row("R", c.area, "RIIIa")}));
        obj->lokalny_id = "L7";
        if (c.written) {
            EXPECT_EQ(written_areas(*obj).size(), 1u);
            continue;
        }
        // Stays empty if nothing is thrown, and the comparison below then fails.
        std::string message;
        try {
            written_areas(*obj);
        } catch (const kal::ValueError& error) {
            message = error.what();
        }
        EXPECT_EQ(message,
                  std::string("EGIB: EGB_DzialkaEwidencyjna (D1, lokalnyId L7): powierzchnia "
                              "klasoużytku RRIIIa '") +
                      c.area +
                      "' nie jest liczbą skończoną większą od 0 i mniejszą niż 10^7 ha. Popraw "
                      "wartość przed eksportem; eksporter jej nie zapisze.");
    }
}

// Decimals are fixed for new and modified parcels with code 1 (four) or 2 (two). Any other
// combination tried here gives no value, which means the written form is kept. An empty code in
// the field falls back to the attributes.
TEST_F(egib_areas, accuracy_places_need_new_or_modified_and_a_known_code) {
    EXPECT_EQ(swd::egib_parcel_area_places(*parcel("new", "2", kal::Value::list())), 2);
    EXPECT_EQ(swd::egib_parcel_area_places(*parcel("modified", "1", kal::Value::list())), 4);
    EXPECT_EQ(swd::egib_parcel_area_places(*parcel("unchanged", "2", kal::Value::list())),
              std::nullopt);
    EXPECT_EQ(swd::egib_parcel_area_places(*parcel("new", "5", kal::Value::list())), std::nullopt);
    auto by_attribute = parcel("new", "", kal::Value::list());
    by_attribute->attributes.set("dokladnosc_reprezentacji_pola", "2");
    EXPECT_EQ(swd::egib_parcel_area_places(*by_attribute), 2);
    // Has to come after the checks that need the module. Code 2 now throws, while code 7 still
    // gives no value, so the missing module matters just for a known code.
    kal::plugin::Registry::instance().remove(kal::host::landuse_areas::MODULE_NAME);
    EXPECT_THROW(swd::egib_parcel_area_places(*by_attribute), kal::ImportError);
    EXPECT_EQ(swd::egib_parcel_area_places(*parcel("new", "7", kal::Value::list())), std::nullopt);
}

// A missing code means four decimals. Ties go to the even digit: 0.125 gives 0.12 and 0.135 gives
// 0.14. Text that is no finite number, empty text and None come back as they were, with no error.
TEST_F(egib_areas, registered_areas_are_written_in_hectares_with_a_point) {
    struct Case {
        kal::Value value;
        kal::Value code;
        kal::Value expected;
    };
    const Case cases[] = {
        {kal::Value(1), kal::Value("1"), kal::Value("1.0000")},
        {kal::Value("0.125"), kal::Value("2"), kal::Value("0.12")},
        {kal::Value("0.135"), kal::Value("2"), kal::Value("0.14")},
        {kal::Value(7), kal::Value(), kal::Value("7.0000")},
        {kal::Value(" 0,1234 "), kal::Value("1"), kal::Value("0.1234")},
        {kal::Value("12,5"), kal::Value("2"), kal::Value("12.50")},
        {kal::Value("abc"), kal::Value("1"), kal::Value("abc")},
        {kal::Value("Infinity"), kal::Value("1"), kal::Value("Infinity")},
        {kal::Value(""), kal::Value("1"), kal::Value("")},
        {kal::Value(), kal::Value("1"), kal::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(swd::format_egib_area_ha(c.value, c.code), c.expected);
    }
}

// Halves go to the even neighbour, so 122.5 gives 122 and 123.5 gives 124. A small negative value
// such as -0.4 gives 0 without a minus sign.
TEST_F(egib_areas, built_up_areas_are_whole_square_metres) {
    struct Case {
        kal::Value value;
        kal::Value expected;
    };
    const Case cases[] = {
        {kal::Value("122,5"), kal::Value("122")},
        {kal::Value("123.5"), kal::Value("124")},
        {kal::Value("1.5E3"), kal::Value("1500")},
        {kal::Value(-0.4), kal::Value("0")},
        {kal::Value(-7.6), kal::Value("-8")},
        {kal::Value("abc"), kal::Value("abc")},
        {kal::Value(), kal::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(swd::format_egib_square_meter_integer(c.value), c.expected);
    }
}

// A square of 100 m by 100 m is 10000 square metres, or 1 ha, whether or not the first point is
// repeated at the end. Rings that enclose nothing, and a missing list, give no value instead of 0.
// A position with a single number is an error.
TEST_F(egib_areas, ring_area_is_in_hectares) {
    EXPECT_EQ(swd::polygon_area_ha(positions({{0, 0}, {100, 0}, {100, 100}, {0, 100}})), 1.0);
    EXPECT_EQ(swd::polygon_area_ha(positions({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}})),
              1.0);
    EXPECT_EQ(swd::polygon_area_ha(positions({{0, 0}, {1, 1}, {2, 2}})), std::nullopt);
    EXPECT_EQ(swd::polygon_area_ha(positions({{0, 0}, {1, 1}, {0, 0}})), std::nullopt);
    EXPECT_EQ(swd::polygon_area_ha(kal::Value()), std::nullopt);
    EXPECT_THROW(swd::polygon_area_ha(kal::Value::list({kal::Value::list({1})})), kal::ValueError);
}
