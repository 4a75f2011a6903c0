/*
 * Checks the small text rules behind identifiers: choosing the first usable value, labelling
 * objects in messages, deriving a short suffix, and choosing the identifier written for a contour.
 * The functions are called directly on single objects, without registering an export. The suffix
 * and contour rules depend on the object's own fields, so the tests change one object between
 * calls and compare again.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/sys/hash.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class identifier_suffixes : public SourceTest {};

} // namespace

TEST_F(identifier_suffixes, the_first_usable_value_is_picked_trimmed) {
    EXPECT_EQ(swd::pick_first_non_empty({}), "");
    EXPECT_EQ(swd::pick_first_non_empty({kal::Value(), kal::Value("   ")}), "");
    EXPECT_EQ(swd::pick_first_non_empty({kal::Value(), kal::Value(" \t"), kal::Value(" a ")}), "a");
    // Zero and false count as usable and are written as Python prints them; null and blank text
    // are passed over.
    EXPECT_EQ(swd::pick_first_non_empty({kal::Value(0), kal::Value("b")}), "0");
    EXPECT_EQ(swd::pick_first_non_empty({kal::Value(false)}), "False");
}

TEST_F(identifier_suffixes, messages_label_objects_by_their_first_identifier) {
    auto obj = make("EGB_Budynek");
    // Blank identifiers do not count, so the label comes from the attribute, trimmed. With no
    // identifier at all, the class name serves.
    obj->gml_id = " ";
    obj->lokalny_id = " ";
    obj->attributes.set("lokalny_id", " L7 ");
    EXPECT_EQ(swd::egib_obj_label(*obj), "L7");
    auto bare = make("EGB_Budynek");
    EXPECT_EQ(swd::egib_obj_label(*bare), "EGB_Budynek");
}

TEST_F(identifier_suffixes, suffixes_keep_letters_and_digits_of_the_identifier) {
    auto obj = make("EGB_Dzialka");
    // Each run of other characters becomes one underscore, and those at the ends are dropped, so "
    // / " gives a single one. The result is cut at 48 characters.
    obj->lokalny_id = "/ab.12 / cd-3 /";
    EXPECT_EQ(swd::make_identifier_suffix(*obj), "ab_12_cd_3");
    obj->lokalny_id = std::string(60, 'x');
    EXPECT_EQ(swd::make_identifier_suffix(*obj), std::string(48, 'x'));
    obj->lokalny_id = " ";
    obj->gml_id = "G.1";
    EXPECT_EQ(swd::make_identifier_suffix(*obj), "G_1");
}

TEST_F(identifier_suffixes, without_identifiers_the_suffix_is_a_digest) {
    auto obj = make("EGB_Dzialka");
    // This text is not blank, so it is chosen over gml_id, yet no letter or digit of it remains.
    // The suffix is then the first 12 hex digits of an MD5 over class name, version and point
    // count, here 2.
    obj->lokalny_id = "--";
    obj->gml_id = "usable";
    obj->wersja_id = "v1";
    obj->coordinates = coords({{0, 0}, {1, 1}});
    const std::string suffix = swd::make_identifier_suffix(*obj);
    EXPECT_EQ(suffix, kal::hash::md5_hex("EGB_DzialkaEwidencyjna|v1|2").substr(0, 12));
    obj->coordinates.push_back({2, 2});
    EXPECT_NE(swd::make_identifier_suffix(*obj), suffix);
}

TEST_F(identifier_suffixes, new_contours_get_the_placeholder_for_generated_identifiers) {
    struct Case {
        kal::Value value;
        const char* expected;
    };
    // The part after the last dot is used, so "146501_1.0001.12" gives 12. If nothing follows that
    // dot, the whole trimmed text stays, as in "a.b.". A dashed UUID becomes the placeholder, but
    // 32 hex digits without dashes are kept.
    const Case cases[] = {
        {kal::Value(), "0"},
        {kal::Value(""), "0"},
        {kal::Value(0), "0"},
        {kal::Value("kontur_12"), "0"},
        {kal::Value("Uzytek-3"), "0"},
        {kal::Value("146501_1.0001.12"), "12"},
        {kal::Value("a.b. "), "a.b."},
        {kal::Value("0123abcd-0123-ABCD-0123-0123456789ab"), "0"},
        {kal::Value("x.0123456789abcdef0123456789abcdef"), "0123456789abcdef0123456789abcdef"},
        {kal::Value(" Ls-12 "), "Ls-12"},
    };
    auto obj = make("EGB_KonturUzytkuGruntowego");
    obj->change_type = "new";
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(swd::contour_identifier_for_export(*obj, c.value), c.expected);
    }
}

TEST_F(identifier_suffixes, other_contours_keep_their_identifier_as_written) {
    // An empty change type is treated like modified: blanks and case stay, and null becomes empty
    // text.
    for (const char* type : {"modified", "unchanged", ""}) {
        SCOPED_TRACE(type);
        auto obj = make("EGB_KonturKlasyfikacyjny");
        obj->change_type = type;
        EXPECT_EQ(swd::contour_identifier_for_export(*obj, kal::Value(" KONTUR_1 ")), " KONTUR_1 ");
        EXPECT_EQ(swd::contour_identifier_for_export(*obj, kal::Value()), "");
    }
}
