/*
 * Pins down how a point record, held as a map Value, is cleaned, compared and picked for output.
 * The tables run each case under a trace text, so a failure names its case. The comparison tests
 * build on two kinds of record, one that counts as present in GML and one with w_gml false,
 * because different rules apply to them. The base point goes in by pointer, where null means there
 * is none, while the new point goes in by reference and must be a real record.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;
using Names = std::vector<std::string>;

// Trimming comes before the test for a hyphen: "  -  " becomes "-" and is cleared, while "--" and
// "-5" stay because only a lone hyphen counts as empty. Values that are not text take their Python
// form, so 512.0 keeps its ".0", true gives "True", and 0 gives "0" instead of counting as blank.
TEST(point_attributes, attribute_text_clears_absent_empty_and_a_lone_hyphen) {
    struct Case {
        Value value;
        const char* expected;
    };
    const Case cases[] = {
        {Value(), ""},           {Value(""), ""},       {Value("-"), ""},      {Value("  -  "), ""},
        {Value(" A12 "), "A12"}, {Value(0), "0"},       {Value("--"), "--"},   {Value("-5"), "-5"},
        {Value(512.0), "512.0"}, {Value(true), "True"}, {Value("\t7\n"), "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(dc::detail::wartosc_atrybutu_punktu(c.value), c.expected);
    }
}

// The w_gml key decides whenever it is there, and a none value under it reads as false.
// Identifiers matter only when the key is absent; each is cleaned first, so "-" in full_id falls
// through to id_punktu, where 12 is enough.
TEST(point_attributes, presence_in_gml_follows_the_flag_then_the_identifiers) {
    struct Case {
        Value pkt;
        bool expected;
        const char* note;
    };
    const Case cases[] = {
        {Value::map({{"w_gml", Value(false)}, {"full_id", Value("PL.1")}}), false,
         "flag false wins"},
        {Value::map({{"full_id", Value("-")}, {"id_punktu", Value(12)}}), true,
         "id_punktu after a cleared full_id"},
        {Value::map({{"w_gml", Value(true)}}), true, "flag true without identifiers"},
        {Value::map({{"w_gml", Value()}, {"full_id", Value("PL.1")}}), false, "absent flag value"},
        {Value::map({{"full_id", Value(" ")}, {"id_punktu", Value("-")}}), false, "no identifiers"},
        {Value::map(), false, "empty record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dc::detail::punkt_obecny_w_gml(c.pkt), c.expected);
    }
}

// The record counts as present in GML through its full_id, as it has no w_gml key. Entries in
// extra are set last, so they replace a default of the same key and a case names only what
// differs.
Value gml_point(std::initializer_list<std::pair<std::string, Value>> extra) {
    Value pkt = Value::map({{"full_id", Value("PL.1.5")},
                            {"nr_w_operacie", Value("15")},
                            {"x", Value("100.00")},
                            {"y", Value("200.00")},
                            {"spd", Value("1")},
                            {"isd", Value("1")},
                            {"stb", Value("1")},
                            {"operat", Value("P.1.2020")}});
    for (const auto& [key, value] : extra) {
        pkt.set(key, value);
    }
    return pkt;
}

TEST(point_attributes, comparison_table) {
    struct Case {
        Value baz; // none: no base point
        Value now;
        const char* typ;
        Names changed;
        Names missing;
        const char* note;
    };
    const Value not_in_gml =
        Value::map({{"w_gml", Value(false)}, {"x", Value("100.00")}, {"y", Value("200.00")}});
    // Works on a copy, so the extras of one case must not reach not_in_gml or the next case.
    auto nig = [&](std::initializer_list<std::pair<std::string, Value>> extra) {
        Value pkt = not_in_gml;
        for (const auto& [key, value] : extra) {
            pkt.set(key, value);
        }
        return pkt;
    };
    // For x and y the bound lies at 0.005 plus 1e-9, that is 0.005000001. From 200.000 to
    // 200.0050000009 the difference is below it and the points match; to 200.005000002 it is above
    // and y is reported. A coordinate that does not parse, such as "100,00", is compared as text,
    // so it differs from "100.00".
    const Case cases[] = {
        {gml_point({}), gml_point({}), "match", {}, {}, "equal points"},
        {gml_point({{"x", Value(100.0)}}),
         gml_point({{"x", Value("100.005")}}),
         "match",
         {},
         {},
         "exactly 0.005 is no change"},
        {gml_point({{"x", Value(100.0)}}),
         gml_point({{"x", Value("100.0051")}}),
         "modified",
         {"x"},
         {},
         "beyond 0.005"},
        {gml_point({{"y", Value("200.000")}}),
         gml_point({{"y", Value("200.005000002")}}),
         "modified",
         {"y"},
         {},
         "beyond 0.005 plus 1e-9"},
        {gml_point({{"y", Value("200.000")}}),
         gml_point({{"y", Value("200.0050000009")}}),
         "match",
         {},
         {},
         "within 0.005 plus 1e-9"},
        // From zero the difference is the tolerance's own double, exactly.
        {gml_point({{"x", Value("0")}}),
         gml_point({{"x", Value(kal::py::py_repr_float(dc::POINT_COORDINATE_CHANGE_TOLERANCE))}}),
         "match",
         {},
         {},
         "exactly the tolerance is no change"},
        {gml_point({{"x", Value("0")}}),
         gml_point({{"x", Value(kal::py::py_repr_float(
                              std::nextafter(dc::POINT_COORDINATE_CHANGE_TOLERANCE, 1.0)))}}),
         "modified",
         {"x"},
         {},
         "the next double above the tolerance"},
        {gml_point({{"x", Value("100,00")}}),
         gml_point({{"x", Value("100.00")}}),
         "modified",
         {"x"},
         {},
         "a decimal comma compares as text"},
        {Value::map(), nig({}), "modified", {"x", "y"}, {}, "empty base record counts as present"},
        {gml_point({{"operat", Value("")}}),
         gml_point({{"stb", Value("2")}, {"operat", Value("")}}),
         "modified",
         {"stb"},
         {"operat"},
         "changed GML point lists its missing attributes"},
        {nig({}),
         nig({{"y", Value("200.02")}, {"spd", Value("")}}),
         "modified",
         {"x", "y"},
         {},
         "not in GML: both coordinates reported, no missing attributes"},
        {nig({}), nig({{"spd", Value("9")}}), "match", {}, {}, "not in GML: only x and y compared"},
        {Value(),
         gml_point({{"spd", Value("")}, {"operat", Value("-")}}),
         "new",
         {},
         {"spd", "operat"},
         "new GML point"},
        {Value(), nig({{"spd", Value("")}}), "new", {}, {}, "new point not in GML"},
        {gml_point({{"spd", Value("-")}}),
         gml_point({{"spd", Value("")}}),
         "match",
         {},
         {},
         "a match carries no missing attributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Only none turns into a null pointer. An empty map is still passed by address and
        // compared as an existing point with blank fields, which gives "modified" where none gives
        // "new".
        const dc::PointComparison r =
            dc::detail::porownaj_punkt_wzde(c.baz.is_none() ? nullptr : &c.baz, c.now);
        EXPECT_EQ(r.typ, c.typ);
        EXPECT_EQ(r.zmienione_atrybuty, c.changed);
        // The order of the names counts here, as vectors are compared: spd comes before operat.
        EXPECT_EQ(r.brakujace_atrybuty, c.missing);
    }
}

// Two absent coordinates are equal, while an absent x against 5 is a change. Outside GML that
// change reports y as well, though y is "1" on both sides.
TEST(point_attributes, comparison_of_absent_coordinates_and_the_nr_fallback) {
    const Value no_x_baz = Value::map({{"w_gml", Value(false)}, {"y", Value("1")}});
    const Value no_x_now = Value::map({{"w_gml", Value(false)}, {"y", Value("1")}});
    EXPECT_EQ(dc::detail::porownaj_punkt_wzde(&no_x_baz, no_x_now).typ, "match");
    const Value x_now = Value::map({{"w_gml", Value(false)}, {"x", Value(5)}, {"y", Value("1")}});
    EXPECT_EQ(dc::detail::porownaj_punkt_wzde(&no_x_baz, x_now).zmienione_atrybuty,
              (Names{"x", "y"}));

    Value baz = gml_point({});
    baz.erase("nr_w_operacie");
    baz.set("nr", Value(15));
    EXPECT_EQ(dc::detail::porownaj_punkt_wzde(&baz, gml_point({})).typ, "match")
        << "nr stands for nr_w_operacie";
    // The key is present again, now blank, so nr 15 is no longer consulted and blank differs from
    // "15".
    baz.set("nr_w_operacie", Value(""));
    EXPECT_EQ(dc::detail::porownaj_punkt_wzde(&baz, gml_point({})).zmienione_atrybuty,
              Names{"nr_w_operacie"})
        << "nr is read only where the key is absent";
}

TEST(point_attributes, comparison_changes_neither_record_and_refuses_a_missing_new_point) {
    // stb goes from 1 to 2 so that the call has a change to record, not just equal points to pass
    // over.
    const Value baz = gml_point({{"stb", Value("1")}});
    const Value now = gml_point({{"stb", Value("2")}});
    const Value baz_before = baz;
    const Value now_before = now;
    (void)dc::detail::porownaj_punkt_wzde(&baz, now);
    EXPECT_EQ(baz, baz_before);
    EXPECT_EQ(now, now_before);
    EXPECT_THROW((void)dc::detail::porownaj_punkt_wzde(&baz, Value()), kal::TypeError);
}

// Both sides have to parse as numbers: the text "5.0" equals the integer 5, while none and "5,0"
// do not. The bound is far tighter than the one for a changed coordinate, as values 2e-9 apart
// already differ.
TEST(point_attributes, same_coord_is_strictly_below_1e_9) {
    EXPECT_TRUE(dc::detail::same_coord(Value("5.0"), Value(5)));
    EXPECT_FALSE(dc::detail::same_coord(Value(), Value(5)));
    EXPECT_FALSE(dc::detail::same_coord(Value("5,0"), Value(5)));
    EXPECT_FALSE(dc::detail::same_coord(Value(0.0), Value(2e-9)));
    EXPECT_TRUE(dc::detail::same_coord(Value(0.0), Value(0.5e-9)));
    // Starting from 0.0 makes the difference the double 1e-9 itself, with no rounding from the
    // subtraction, so the bound is hit exactly.
    EXPECT_FALSE(dc::detail::same_coord(Value(0.0), Value(1e-9)))
        << "the bound itself is not equal";
}

TEST(point_attributes, existing_point_for_the_egib_list) {
    const Value baz = Value::map({{"full_id", Value("PL.9")},
                                  {"x", Value("1.00")},
                                  {"y", Value("2.00")},
                                  {"spd", Value("1")}});
    const Value now_in_gml = Value::map({{"w_gml", Value(true)}, {"x", Value("1.01")}});
    const Value picked = dc::detail::punkt_istniejacy_do_wykazu_egib(now_in_gml, &baz);
    // Equal payload addresses mean one shared record, which is stricter than equality: a map
    // rebuilt with the same content would fail.
    EXPECT_EQ(picked.payload_address(), now_in_gml.payload_address()) << "the record itself";
    EXPECT_EQ(dc::detail::punkt_istniejacy_do_wykazu_egib(now_in_gml, nullptr).payload_address(),
              now_in_gml.payload_address());

    // Outside GML the base record supplies identity and attributes, and the new record only
    // overlays its coordinates. x becomes 1.05, y stays 2.00 because the new record has none, and
    // w_gml is not carried over, since an extra key would break the equality below.
    const Value now_field = Value::map({{"w_gml", Value(false)}, {"x", Value("1.05")}});
    const Value copy = dc::detail::punkt_istniejacy_do_wykazu_egib(now_field, &baz);
    EXPECT_EQ(copy, Value::map({{"full_id", Value("PL.9")},
                                {"x", Value("1.05")},
                                {"y", Value("2.00")},
                                {"spd", Value("1")}}));
    EXPECT_EQ(baz["x"], Value("1.00")) << "the base record is not changed";
}

} // namespace
