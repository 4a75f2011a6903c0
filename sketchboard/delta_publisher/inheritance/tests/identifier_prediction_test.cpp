// Predicted gml:ids, fresh local identifiers, identifier lists, lenient
// numbers, area texts, parcel areas, scaled land-use rows and the contour
// class tests.

#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks the small helpers that name and measure exported entities. Predicting a gml:id joins
// namespace, local id and a version, where the effective status decides whether the version is the
// export time or the stored one; for a new entity the prediction also stores a fresh local id, so
// later calls agree with the first. The other tests feed loosely typed values to the identifier,
// number and area helpers and pin down what happens on null, blank, zero and unreadable input.
// Scaling of land-use rows builds on those areas, since its factor is child area over parent area.
class identifier_prediction : public ModuleTest {};

// The cases fill the fields by position, and swapped strings would still compile, so keep the
// order when adding a field.
struct PredictionCase {
    std::string status;
    std::string local_id;
    std::string version;
    // nullopt means no override. An empty string is an override of its own, covered by the next
    // test.
    std::optional<std::string> override_status;
    std::string timestamp;
    std::string expected;
};

} // namespace

TEST_F(identifier_prediction, the_version_follows_the_effective_status) {
    // Modified and from_gml take the export time; deleted, historical and supporting keep their
    // stored version, or take the export time if they have none. Colons become hyphens, so
    // 07:08:09 turns into 07-08-09, while a dot and a plus stay. Without a local id, or without an
    // export time where one is needed, the stored version is returned bare, as with V1 and V.
    const std::vector<PredictionCase> cases = {
        {"modified", "L", "2020-01-01T00:00:00", std::nullopt, "2024-05-06T07:08:09",
         "NS_L_2024-05-06T07-08-09"},
        {"from_gml", "L", "2020-01-01T00:00:00", std::nullopt, "2024-05-06T07:08:09",
         "NS_L_2024-05-06T07-08-09"},
        {"deleted", "L", "2020-01-01T00:00:00", std::nullopt, "2024-05-06T07:08:09",
         "NS_L_2020-01-01T00-00-00"},
        {"historical", "L", "2020-01-01T00:00:00", std::nullopt, "T1", "NS_L_2020-01-01T00-00-00"},
        {"supporting", "L", "2020-01-01T00:00:00", std::nullopt, "T1", "NS_L_2020-01-01T00-00-00"},
        {"deleted", "L", "", std::nullopt, "2024:1", "NS_L_2024-1"},
        {"modified", "L", "2020-01-01T00:00:00", std::string("supporting"), "T1",
         "NS_L_2020-01-01T00-00-00"},
        {"modified", "", "V1", std::nullopt, "T1", "V1"},
        {"modified", "", "", std::nullopt, "T1", ""},
        {"modified", "L", "V", std::nullopt, "", "V"},
        {"modified", "L", "", std::nullopt, "2024.1+2", "NS_L_2024.1+2"},
    };
    for (const auto& c : cases) {
        auto ent = egib("EGDE", c.local_id, c.status);
        ent->gml_version_id = c.version;
        // The entity's own namespace must win over the DEFAULT passed below, which appears in no
        // expected id.
        ent->gml_przestrzen_nazw = "NS";
        EXPECT_EQ(
            dpd::predict_entity_export_gml_id(*ent, "DEFAULT", c.timestamp, c.override_status),
            c.expected)
            << c.status << " " << c.local_id << " " << c.version;
        // For these statuses prediction must not write to the entity, not even where the local id
        // is empty.
        EXPECT_EQ(ent->gml_local_id, c.local_id);
    }
}

TEST_F(identifier_prediction, a_new_entity_gets_its_local_id_once_and_only_with_a_namespace) {
    auto fresh = egib("EGDE", "", "");
    fresh->gml_przestrzen_nazw = "";
    // With no namespace on the entity or in the call no id can be formed, and no local id may be
    // spent on it.
    EXPECT_EQ(dpd::predict_entity_export_gml_id(*fresh, "", "T:1"), "");
    EXPECT_EQ(fresh->gml_local_id, "");

    const std::string first = dpd::predict_entity_export_gml_id(*fresh, "B", "T:1");
    // The value is generated, so only its length is checked: 36 characters, as in a hyphenated
    // UUID.
    ASSERT_EQ(fresh->gml_local_id.size(), 36u);
    EXPECT_EQ(first, "B_" + fresh->gml_local_id + "_T-1");
    // The first call stored the local id on the entity, so the second repeats it. Without that,
    // references predicted earlier would point to nothing.
    EXPECT_EQ(dpd::predict_entity_export_gml_id(*fresh, "B", "T:1"), first);

    // An empty override reads "new": a modified entity without lokalnyId gets one.
    auto modified = egib("EGDE", "", "modified");
    modified->gml_przestrzen_nazw = "A";
    const std::string predicted =
        dpd::predict_entity_export_gml_id(*modified, "B", "T", std::string());
    EXPECT_EQ(predicted, "A_" + modified->gml_local_id + "_T");
    EXPECT_EQ(modified->gml_local_id.size(), 36u);

    auto padded = egib("EGDE", " L ", "new");
    // The trimmed id is only returned; the stored text keeps its spaces.
    EXPECT_EQ(dpd::ensure_entity_local_id(*padded), "L");
    EXPECT_EQ(padded->gml_local_id, " L ");
}

TEST_F(identifier_prediction, identifier_lists_are_trimmed_unique_and_ordered) {
    using List = std::vector<std::string>;
    EXPECT_EQ(dpd::clean_id_list(Value()), List{});
    EXPECT_EQ(dpd::clean_id_list(Value("")), List{});
    EXPECT_EQ(dpd::clean_id_list(Value("  ")), List{});
    EXPECT_EQ(dpd::clean_id_list(Value::list()), List{});
    // Text is one identifier even with a comma in it: only the ends are trimmed, nothing is split.
    EXPECT_EQ(dpd::clean_id_list(Value(" a,b ")), List{"a,b"});
    EXPECT_EQ(dpd::clean_id_list(Value(12)), List{"12"});
    // Zero and false count as empty, whereas 12 above becomes the text 12.
    EXPECT_EQ(dpd::clean_id_list(Value(0)), List{});
    EXPECT_EQ(dpd::clean_id_list(Value(false)), List{});
    // Trimming comes before the comparison, so " x" repeats "x" and is dropped along with the
    // blank and the null.
    EXPECT_EQ(
        dpd::clean_id_list(Value::list({Value("x"), Value(" x"), Value("y"), Value(""), Value()})),
        (List{"x", "y"}));
    List target{"a"};
    dpd::append_unique_ids(target, Value::list({Value("b"), Value("a"), Value("c")}));
    EXPECT_EQ(target, (List{"a", "b", "c"}));
    List twice{"a", "a", "b "};
    dpd::append_unique_ids(twice, Value::list({Value("a"), Value("b")}));
    // Only incoming values are cleaned. The existing double a and the padded "b " stay as they
    // are, and since "b " differs from "b", the latter is appended.
    EXPECT_EQ(twice, (List{"a", "a", "b ", "b"}));
    dpd::append_unique_ids(twice, Value());
    EXPECT_EQ(twice.size(), 4u);
}

TEST_F(identifier_prediction, numbers_area_texts_and_parcel_areas) {
    EXPECT_EQ(dpd::float_or_zero(Value("12,5")), 12.5);
    // A single decimal comma is accepted, but a space inside or a second comma makes the text
    // unreadable and gives zero, not a partial number.
    EXPECT_EQ(dpd::float_or_zero(Value("1 234,5")), 0.0);
    EXPECT_EQ(dpd::float_or_zero(Value("1,234,5")), 0.0);
    EXPECT_EQ(dpd::float_or_zero(Value()), 0.0);
    EXPECT_EQ(dpd::float_or_zero(Value("-3")), -3.0);
    EXPECT_EQ(dpd::float_or_zero(Value(7)), 7.0);
    // At most four decimals, with trailing zeros dropped, as 12 and 0.1 show.
    EXPECT_EQ(dpd::format_area_ha(1.23456), "1.2346");
    EXPECT_EQ(dpd::format_area_ha(12.0), "12");
    EXPECT_EQ(dpd::format_area_ha(0.1), "0.1");
    EXPECT_EQ(dpd::format_area_ha(0.00004), "0");
    // Here 0.00005 goes up to 0.0001, while round_klasouzytki_to_target gives no unit for the same
    // number, so the two roundings are not interchangeable.
    EXPECT_EQ(dpd::format_area_ha(0.00005), "0.0001");

    auto registered = egib("EGDE", "a", "new", square(0, 0, 100),
                           Value::map({{"pole_ewidencyjne", Value("0,1523")}}));
    // The registered area wins over the drawn 100 × 100 m, which would be 1 ha.
    EXPECT_EQ(dpd::entity_area_ha(*registered), 0.1523);
    // A zero, unreadable or null registered area falls back to the drawn outline: 10,000 m² = 1
    // ha.
    for (const Value& pole : {Value(0), Value("x"), Value()}) {
        auto drawn =
            egib("EGDE", "a", "new", square(0, 0, 100), Value::map({{"pole_ewidencyjne", pole}}));
        EXPECT_DOUBLE_EQ(dpd::entity_area_ha(*drawn), 1.0);
    }
}

TEST_F(identifier_prediction, land_use_rows_scale_to_the_child_one_by_one) {
    auto parent = egib("EGDE", "p", "deleted", {}, Value::map({{"pole_ewidencyjne", Value(2.0)}}));
    auto child = egib("EGDE", "c", "new", {}, Value::map({{"pole_ewidencyjne", Value(0.5)}}));
    const Value rows =
        Value::list({Value::map({{"ofu", Value("R")}, {"powierzchnia", Value("1.2")}}),
                     Value::map({{"ofu", Value("B")}, {"powierzchnia", Value(0.8)}}),
                     Value::map({{"ofu", Value("W")}, {"powierzchnia", Value(0)}}), Value("junk")});
    // The factor is 0.5 / 2.0 = 0.25, so 1.2 becomes 0.3 and 0.8 becomes 0.2. The zero row keeps
    // its number instead of turning into text, and the entry that is not a map is dropped: four
    // in, three out.
    const Value scaled = dpd::scaled_klasouzytki_for_child(rows, *child, *parent);
    ASSERT_EQ(scaled.size(), 3u);
    EXPECT_EQ(scaled.at(0)["powierzchnia"], Value("0.3"));
    EXPECT_EQ(scaled.at(1)["powierzchnia"], Value("0.2"));
    EXPECT_EQ(scaled.at(2)["powierzchnia"], Value(0));
    // A parent without area takes the sum of its rows; a child without area gives the rows back.
    auto bare_parent = egib("EGDE", "p", "deleted");
    // The rows add up to 1.2 + 0.8 + 0 = 2.0, the same base as the registered area above, so the
    // result is again 0.3.
    EXPECT_EQ(dpd::scaled_klasouzytki_for_child(rows, *child, *bare_parent).at(0)["powierzchnia"],
              Value("0.3"));
    auto bare_child = egib("EGDE", "c", "new");
    EXPECT_EQ(dpd::scaled_klasouzytki_for_child(rows, *bare_child, *parent), rows);
    const Value junk = Value::list({Value("a"), Value(1)});
    // With no usable row the input comes back as it is, not as an empty list.
    EXPECT_EQ(dpd::scaled_klasouzytki_for_child(junk, *child, *parent), junk);
}

TEST_F(identifier_prediction, pick_attr_and_contour_classes) {
    const Value attrs = Value::map({{"a", Value("")}, {"b", Value()}, {"c", Value(0)}});
    // Empty text and null are skipped, but the number zero counts as a value.
    EXPECT_EQ(dpd::pick_attr(attrs, {"a", "b", "c"}), Value(0));
    // When nothing is found the result is empty text, not null; a null attribute map gives the
    // same.
    EXPECT_EQ(dpd::pick_attr(attrs, {}), Value(""));
    EXPECT_EQ(dpd::pick_attr(Value(), {"a"}), Value(""));
    EXPECT_TRUE(dpd::entity_is_egib_land_use(*egib("EGUG", "u")));
    EXPECT_TRUE(dpd::entity_is_egib_class_contour(*egib("EGKK", "k")));
    EXPECT_TRUE(dpd::entity_is_egib_kontur(*egib("EGKK", "k")));
    EXPECT_FALSE(dpd::entity_is_egib_kontur(*egib("EGDE", "d")));
    // The class code is compared exactly: a leading space is not trimmed away.
    EXPECT_FALSE(dpd::entity_is_egib_land_use(*egib(" EGUG", "u")));
}
