/*
 * Checks how loosely typed point records become mapping points of thirteen, ten or eleven keys,
 * and when a project's stored point columns call for a reload. The conversion tests build a
 * record, pass it to one function and compare the whole result or a single key, so key order,
 * defaults and fallbacks are pinned apart. The reload check runs first on hand-built project maps,
 * then on rows written to a seeded database and read back through a session, which ties the column
 * names used in the maps to the stored ones.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

// Exposes the key sequence, so that a test can pin the order of the keys as well as their content.
std::vector<std::string> keys_of(const Value& map) { return map.keys(); }

TEST(mapping_point, gml_form_has_thirteen_keys_in_order_with_defaults) {
    // x enters as a double and y as text, and both leave as text. The trailing zero of "300.120"
    // survives, which it would not if the text went through a number on the way.
    const Value pkt =
        dc::detail::punkt_do_mapowania(Value::map({{"x", Value(512.12)}, {"y", Value("300.120")}}));
    EXPECT_EQ(keys_of(pkt),
              (std::vector<std::string>{"full_id", "id", "id_punktu", "nr_w_operacie", "x", "y",
                                        "spd", "isd", "stb", "operat", "w_gml", "zrd", "bpp"}));
    // With neither identifiers nor a flag in the record, the identifying keys fall back to empty
    // text, the descriptive ones to "-", and w_gml to false.
    EXPECT_EQ(pkt, Value::map({{"full_id", Value("")},
                               {"id", Value("")},
                               {"id_punktu", Value("")},
                               {"nr_w_operacie", Value("")},
                               {"x", Value("512.12")},
                               {"y", Value("300.120")},
                               {"spd", Value("-")},
                               {"isd", Value("-")},
                               {"stb", Value("-")},
                               {"operat", Value("-")},
                               {"w_gml", Value(false)},
                               {"zrd", Value("-")},
                               {"bpp", Value("-")}}));
}

// A fallback is taken when a key is absent, not when its value is empty. A present empty id_punktu
// therefore still beats id 17 and gives an empty id, and a present empty zrd is not replaced by
// "-".
TEST(mapping_point, gml_form_fallbacks_test_presence_of_the_key) {
    struct Case {
        Value pkt;
        const char* key;
        Value expected;
        const char* note;
    };
    // Numbers behave differently by key: nr 5 stays an integer in nr_w_operacie, while x becomes
    // text, 512 as "512" and 512.0 as "512.0". For w_gml, "-" and a lone blank do not count as
    // identifiers, but id_punktu "7" alone makes it true, and so does a set flag without any
    // identifier.
    const Case cases[] = {
        {Value::map({{"id_punktu", Value("12")}, {"id", Value("X.12")}}), "id", Value("12"),
         "id_punktu wins"},
        {Value::map({{"id_punktu", Value("12")}, {"id", Value("X.12")}}), "id_punktu", Value("12"),
         ""},
        {Value::map({{"id", Value("X.12")}}), "id", Value("X.12"), "id alone"},
        {Value::map({{"id", Value("X.12")}}), "id_punktu", Value("X.12"), "id alone"},
        {Value::map({{"id_punktu", Value("")}, {"id", Value(17)}}), "id", Value(""),
         "present empty id_punktu"},
        {Value::map({{"nr", Value(5)}, {"nr_w_operacie", Value(7)}}), "nr_w_operacie", Value(5),
         "nr wins"},
        {Value::map({{"nr_w_operacie", Value(7)}}), "nr_w_operacie", Value(7), ""},
        {Value::map({{"x", Value(512)}}), "x", Value("512"), "int text"},
        {Value::map({{"x", Value(512.0)}}), "x", Value("512.0"), "float keeps a decimal"},
        {Value::map({{"full_id", Value("-")}, {"id_punktu", Value(" ")}}), "w_gml", Value(false),
         "no identifiers"},
        {Value::map({{"full_id", Value("-")}, {"w_gml", Value(true)}}), "w_gml", Value(true),
         "flag"},
        {Value::map({{"id_punktu", Value("7")}}), "w_gml", Value(true), "identifier"},
        {Value::map({{"zrd", Value("")}}), "zrd", Value(""), "present empty zrd kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.note);
        EXPECT_EQ(dc::detail::punkt_do_mapowania(c.pkt)[c.key], c.expected);
    }
}

TEST(mapping_point, gml_form_leaves_the_record_and_refuses_a_non_record) {
    const Value pkt = Value::map({{"x", Value(1.5)}});
    const Value before = pkt;
    (void)dc::detail::punkt_do_mapowania(pkt, Value("P.1"));
    EXPECT_EQ(pkt, before);
    // The optional second argument leaves the result for this record unchanged: "P.1" does not
    // appear in operat, which stays "-".
    EXPECT_EQ(dc::detail::punkt_do_mapowania(pkt, Value("P.1")),
              dc::detail::punkt_do_mapowania(pkt));
    EXPECT_THROW((void)dc::detail::punkt_do_mapowania(Value("x")), kal::TypeError);
}

TEST(mapping_point, base_form_has_ten_keys_read_from_the_stored_names) {
    // The two "ignored" values sit beside the keys that win over them: id_punktu fills both id and
    // id_punktu, and nr fills nr_w_operacie. zrd is present to show that this form drops it.
    const Value stored = Value::map({{"full_id", Value("PL.1")},
                                     {"id_punktu", Value("12")},
                                     {"id", Value("ignored")},
                                     {"nr", Value("15")},
                                     {"nr_w_operacie", Value("ignored")},
                                     {"x", Value(512.0)},
                                     {"y", Value("300.1")},
                                     {"spd", Value("1")},
                                     {"zrd", Value("x")}});
    EXPECT_EQ(dc::base_mapping_point(stored), Value::map({{"full_id", Value("PL.1")},
                                                          {"id", Value("12")},
                                                          {"id_punktu", Value("12")},
                                                          {"nr_w_operacie", Value("15")},
                                                          {"x", Value("512.0")},
                                                          {"y", Value("300.1")},
                                                          {"spd", Value("1")},
                                                          {"isd", Value("-")},
                                                          {"stb", Value("-")},
                                                          {"operat", Value("-")}}));
    // An empty record is accepted and its id is empty text, not the "-" used for the missing
    // attributes.
    EXPECT_EQ(dc::base_mapping_point(Value::map())["id"], Value(""));
    // The w_gml flag belongs to the other two forms; here the key is absent rather than false.
    EXPECT_FALSE(dc::base_mapping_point(Value::map()).contains("w_gml"));
}

TEST(mapping_point, field_list_form_defaults) {
    // The integer id 101 feeds all four identifying keys as text, and the second argument supplies
    // operat. The defaults also differ from the other forms: spd and isd are "1", stb is "2", and
    // w_gml is true without a flag in the record.
    const Value pkt = dc::field_list_mapping_point(
        Value::map({{"id", Value(101)}, {"x", Value(1.5)}, {"y", Value("2.50")}}),
        Value("GKN.1.2024"));
    EXPECT_EQ(pkt, Value::map({{"full_id", Value("101")},
                               {"id", Value("101")},
                               {"id_punktu", Value("101")},
                               {"nr_w_operacie", Value("101")},
                               {"x", Value("1.5")},
                               {"y", Value("2.50")},
                               {"spd", Value("1")},
                               {"isd", Value("1")},
                               {"stb", Value("2")},
                               {"operat", Value("GKN.1.2024")},
                               {"w_gml", Value(true)}}));
    EXPECT_EQ(keys_of(pkt).size(), 11u);
    // An empty and a null second argument both end as "-", so operat is never left blank by the
    // caller's value.
    EXPECT_EQ(dc::field_list_mapping_point(Value::map({{"id", Value(1)}}), Value(""))["operat"],
              Value("-"));
    EXPECT_EQ(dc::field_list_mapping_point(Value::map({{"id", Value(1)}}), Value())["operat"],
              Value("-"));
    // The record's own nr_w_operacie comes before the id: 9 gives "9", not "1".
    EXPECT_EQ(
        dc::field_list_mapping_point(Value::map({{"id", Value(1)}, {"nr_w_operacie", Value(9)}}),
                                     Value())["nr_w_operacie"],
        Value("9"));
    // An operat in the record wins over the argument, so "P.7" stays although "Z" is passed.
    EXPECT_EQ(dc::field_list_mapping_point(Value::map({{"id", Value(1)}, {"operat", Value("P.7")}}),
                                           Value("Z"))["operat"],
              Value("P.7"));
}

TEST(mapping_point, cache_needs_a_reload_when_a_point_lacks_zrd) {
    // A zrd of "-" counts as filled in, so this text alone asks for no reload.
    const std::string complete = R"([{"nr":"1","_points":[{"x":1,"y":2,"zrd":"-"}]}])";
    // Holds both kinds of gap at once, an empty zrd and a missing zrd key, so the cases using it
    // do not tell the two apart. The test on stored rows below covers the missing key by itself.
    const std::string lacking = R"([{"nr":"1","_points":[{"x":1,"y":2,"zrd":""},{"x":3,"y":4}]}])";
    struct Case {
        Value nowy;
        Value przed;
        Value cache;
        bool expected;
        const char* note;
    };
    // One gap in any of the three columns is enough for true. Content that cannot be read as an
    // array of parcel records asks for nothing: the object case gives false although its point
    // lacks zrd. A damaged first column must not end the search either, since the gap may be in
    // the next one.
    const Case cases[] = {
        {Value(), Value(), Value(), false, "all empty"},
        {Value(""), Value(""), Value(""), false, "empty texts"},
        {Value(lacking), Value(complete), Value(complete), true, "state-new lacks zrd"},
        {Value(complete), Value(complete), Value(lacking), true, "the third column lacks zrd"},
        {Value("{broken"), Value(lacking), Value(), true, "a damaged column is passed over"},
        {Value(complete), Value(R"({"_points":[{"x":1}]})"), Value(), false, "no array"},
        {Value(R"([1, "a", {"_points": [5, {"zrd": "1"}]}])"), Value(), Value(), false,
         "non-records skipped"},
        {Value(R"([{"nr":"1"}])"), Value(), Value(), false, "no points"},
        {Value(7), Value(), Value(), false, "not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Value projekt = Value::map({{"gml_stan_nowy_data", c.nowy},
                                          {"gml_przed_podzialem_data", c.przed},
                                          {"gml_cache_json", c.cache}});
        EXPECT_EQ(dc::czy_cache_punktow_wymaga_odswiezenia(projekt), c.expected);
    }
    // A record without the three columns is answered with false instead of failing on a missing
    // key.
    EXPECT_FALSE(dc::czy_cache_punktow_wymaga_odswiezenia(Value::map()))
        << "columns the record lacks";
}

} // namespace

namespace {

TEST(mapping_point, cache_check_reads_the_columns_of_a_stored_project_row) {
    project_fixture::SeededDatabase database;
    // Sets one column and leaves the other two out, so the check also meets whatever the database
    // returns for columns that were not given.
    const std::int64_t complete = database.add_project(Value::map(
        {{"gml_stan_nowy_data", Value(R"([{"nr":"1","_points":[{"x":1,"y":2,"zrd":"1"}]}])")}}));
    // The first column is the same as in the complete project, so a true result can come only from
    // the second one, whose point has no zrd key.
    const std::int64_t lacking = database.add_project(Value::map(
        {{"gml_stan_nowy_data", Value(R"([{"nr":"1","_points":[{"x":1,"y":2,"zrd":"1"}]}])")},
         {"gml_przed_podzialem_data", Value(R"([{"nr":"1","_points":[{"x":1,"y":2}]}])")}}));
    kal::host::database::DbSession session(database.engine());
    const auto row_complete = kal::dossier_core::pobierz_dane_projektu(Value(complete), session);
    const auto row_lacking = kal::dossier_core::pobierz_dane_projektu(Value(lacking), session);
    EXPECT_FALSE(kal::dossier_core::czy_cache_punktow_wymaga_odswiezenia(*row_complete));
    EXPECT_TRUE(kal::dossier_core::czy_cache_punktow_wymaga_odswiezenia(*row_lacking));
}

} // namespace
