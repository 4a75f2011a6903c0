/*
 * Checks how a drawn label is read and compared with the text its object should show. Small
 * builders make a text entity and an expected-text map, which the tests pass to the justification,
 * code, text and matching helpers. The converter tests go through the process-wide plugin
 * registry, so what a test provides or removes there decides what the next call finds. The last
 * test covers plain geometry and needs no fixture.
 */
#include <memory>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using labels = ModuleTest;

namespace {

EntityPtr label(const char* text, Value attrs = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->text_content = text;
    ent->gml_attributes = std::move(attrs);
    ent->points = {{0, 0}};
    return ent;
}

Value info(const char* expected, const char* code = "") {
    return Value::map({{"expected_label_text", Value(expected)}, {"code", Value(code)}});
}

} // namespace

TEST_F(labels, justification) {
    // A real number is cut, not rounded (4.9 gives 4), but text must be a whole number once
    // trimmed, so "4.5" gives no value.
    EXPECT_EQ(dpd::coerce_label_justification(Value(4.9)), 4);
    EXPECT_EQ(dpd::coerce_label_justification(Value(" 3 ")), 3);
    EXPECT_EQ(dpd::coerce_label_justification(Value(true)), 1);
    EXPECT_FALSE(dpd::coerce_label_justification(Value("")).has_value());
    EXPECT_FALSE(dpd::coerce_label_justification(Value("4.5")).has_value());
    EXPECT_FALSE(dpd::coerce_label_justification(Value::list({Value(1)})).has_value());

    EXPECT_EQ(dpd::label_justification_from_label_entity(
                  *label("x", Value::map({{"label_justification", Value("7")}})), 2),
              7);
    // An attribute that cannot be read as a number yields the caller's fallback, here 2.
    EXPECT_EQ(dpd::label_justification_from_label_entity(
                  *label("x", Value::map({{"label_justification", Value("ab")}})), 2),
              2);
    // With no justification attribute the vertical alignment decides, and its spelling is
    // case-sensitive: "middle" gives 5, "Middle" drops to 1.
    auto middle = label("x");
    middle->text_valign = "middle";
    EXPECT_EQ(dpd::label_justification_from_label_entity(*middle), 5);
    middle->text_valign = "Middle";
    EXPECT_EQ(dpd::label_justification_from_label_entity(*middle), 1);
}

TEST_F(labels, candidate_codes_and_shown_texts) {
    auto opis = label("12");
    opis->gml_code = " GES_Rzedna_OPIS ";
    EXPECT_EQ(dpd::label_candidate_code(*opis), "GES_Rzedna");
    opis->gml_code = " EGBU ";
    EXPECT_EQ(dpd::label_candidate_code(*opis), "EGBU");
    // This label has no code of its own, so the layer name supplies one; a layer that is not
    // recognised gives an empty code.
    auto point = label("124");
    point->layer = "txt_punkty";
    EXPECT_EQ(dpd::label_candidate_code(*point), "EGPG");
    point->layer = "TXT_INNE";
    EXPECT_EQ(dpd::label_candidate_code(*point), "");

    // An empty text falls back to the attributes in a fixed order: id_punktu wins over nr_punktu,
    // which wins over identyfikator.
    auto numbered =
        label("", Value::map({{"nr_punktu", Value("5")}, {"identyfikator", Value("9")}}));
    EXPECT_EQ(dpd::label_text_value(*numbered), "5");
    numbered->gml_attributes.set("id_punktu", Value("7"));
    EXPECT_EQ(dpd::label_text_value(*numbered), "7");

    // The layer is compared trimmed and without regard to case, but a matching layer is not
    // enough: the entity must also be a text.
    auto rzedna = label("1.0");
    rzedna->layer = " ges_rzedna_opis ";
    EXPECT_TRUE(dpd::is_rzedna_opis_entity(*rzedna));
    rzedna->entity_type = "LINE";
    EXPECT_FALSE(dpd::is_rzedna_opis_entity(*rzedna));
}

TEST_F(labels, shown_text_against_expected_text) {
    struct Case {
        const char* expected;
        const char* shown;
        bool match;
    };
    // A trailing dot is forgiven for "12" but not for the one-character "1". A full identifier
    // matches its last dotted part in either direction, so "061304_5.0012.123" and "123" agree.
    const Case cases[] = {
        {"", "", true},
        {"12", "", false},
        {"12", "12", true},
        {"1", "1.", false},
        {"12", "12.", true},
        {"12.", "12", true},
        {"061304_5.0012.123", "123", true},
        {"123", "061304_5.0012.123", true},
        {"123", "12.", false},
        {"12", "13", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " / " + c.shown);
        EXPECT_EQ(dpd::label_text_matches_expected(info(c.expected), *label(c.shown)), c.match);
    }
    EXPECT_EQ(dpd::last_identifier_token(Value("a.b. ")), "");
    EXPECT_TRUE(dpd::requires_strict_label_text(info("1", "EGPG")));
    // The code is compared untrimmed here: a leading blank makes it a different code.
    EXPECT_FALSE(dpd::requires_strict_label_text(info("1", " EGPG")));
}

namespace {

// Pads its text with blanks so that the caller's trimming shows, and throws for one id to stand
// for an object without a label.
struct CountingConverter final : dp::GmlFileImporter {
    Value generate_label_text(const kal::host::register_features::GMLObject& obj) override {
        if (obj.lokalny_id == "boom") {
            throw kal::ValueError("no label");
        }
        return Value(" " + obj.lokalny_id + " ");
    }
};

} // namespace

// Runs through an absent module, a factory that throws and one that works. A failed start is not
// remembered, while a converter once made serves the later calls.
TEST_F(labels, the_converter_is_made_once_and_its_absence_reaches_the_caller) {
    auto& registry = kal::plugin::Registry::instance();
    registry.remove(dp::FEATURE_BRIDGE_MODULE_NAME);
    kal::host::register_features::GMLObject obj;
    obj.lokalny_id = "b1";
    EXPECT_THROW(dpd::get_expected_label_text(obj), kal::ImportError);

    int created = 0;
    auto failing = std::make_shared<dp::FeatureBridgeApi>();
    failing->make_gml_file_importer = []() -> std::shared_ptr<dp::GmlFileImporter> {
        throw kal::RuntimeError("converter cannot start");
    };
    registry.provide<dp::FeatureBridgeApi>(dp::FEATURE_BRIDGE_MODULE_NAME, failing);
    EXPECT_THROW(dpd::get_expected_label_text(obj), kal::RuntimeError);
    EXPECT_THROW(dpd::get_expected_label_text(obj), kal::RuntimeError); // tried again

    auto working = std::make_shared<dp::FeatureBridgeApi>();
    working->make_gml_file_importer = [&created] {
        ++created;
        return std::make_shared<CountingConverter>();
    };
    registry.provide<dp::FeatureBridgeApi>(dp::FEATURE_BRIDGE_MODULE_NAME, working);
    EXPECT_EQ(dpd::get_expected_label_text(obj), "b1");
    // An error for one object becomes an empty text, unlike errors from making the converter,
    // which reach the caller.
    obj.lokalny_id = "boom";
    EXPECT_EQ(dpd::get_expected_label_text(obj), "");
    EXPECT_EQ(created, 1);
}

TEST_F(labels, the_least_converter_shows_the_point_number) {
    auto point = kal::host::register_features::GMLObject::make("EGB_PunktGraniczny");
    point->set_field("ozn_w_materiale_zrodlowym", Value("124"));
    EXPECT_EQ(dpd::get_expected_label_text(*point), "124");
    // A label entity carrying the same number matches strictly.
    auto shown = label("", Value::map({{"ozn_w_materiale_zrodlowym", Value("124")}}));
    EXPECT_TRUE(dpd::label_text_matches_expected(info("124", "EGPG"), *shown));
    EXPECT_EQ(dpd::get_expected_label_text(kal::host::register_features::GMLObject()), "");
}

TEST(labels_layout, top_line_centre_by_justification) {
    // Three lines, width 4, height 1, spacing 1.4: block height 3.8.
    struct Case {
        Value just;
        double x;
        double y;
    };
    // The block is 2 * 1.4 + 1 = 3.8 high. Justification 1 anchors its bottom left corner, so the
    // top line's centre is at (4 / 2, 3.8 - 0.5) = (2, 3.3); 5 anchors the middle, giving 1.9 -
    // 0.5 = 1.4. Values outside 1 to 9, or not numeric, leave the point as it was.
    const Case cases[] = {
        {Value(1), 2.0, 3.3}, {Value(5), 0.0, 1.4},  {Value(9), -2.0, -0.5},
        {Value(0), 0.0, 0.0}, {Value(10), 0.0, 0.0}, {Value("x"), 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.just));
        const auto [x, y] =
            dp::adjust_rzedna_top_center_by_just(0.0, 0.0, c.just, 4.0, 1.0, 3, 1.4, 0.0);
        EXPECT_NEAR(x, c.x, 1e-12);
        EXPECT_NEAR(y, c.y, 1e-12);
    }
    // One line is 1 high, so the unrotated offset is (2, 0.5); turned by 90 degrees it becomes
    // (-0.5, 2) and is added to x = 10.
    const auto [rx, ry] =
        dp::adjust_rzedna_top_center_by_just(10.0, 0.0, Value(1), 4.0, 1.0, 1, 1.4, 90.0);
    EXPECT_NEAR(rx, 10.0 - 0.5, 1e-12);
    EXPECT_NEAR(ry, 2.0, 1e-12);
}
