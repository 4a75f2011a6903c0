/*
 * Checks the texts that the inserter makes from parcel maps: parcel numbers at the parcel's centre
 * and owner names just below it. A centre comes from the centroid field or, for numbers, also from
 * the mean of the outline's vertices, and is swapped from north first to east first. Parcels that
 * lack a usable text or position are left out, so the results are fewer than the parcels and their
 * indexes do not match. Inserting numbers also changes the inserter's stored text height, while
 * inserting names does not.
 */
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using kal::Value;

namespace {

Value pair(double a, double b) { return Value::tuple({a, b}); }

// The closing pair counts as a vertex in the mean: four corners give (5, 5), while the repeated
// corner pulls the centre to 20 / 5 = 4 on both axes.
Value square_outline(bool closed) {
    Value outline = Value::list({pair(0, 0), pair(0, 10), pair(10, 10), pair(10, 0)});
    if (closed) {
        outline.mutable_elements().push_back(pair(0, 0));
    }
    return outline;
}

} // namespace

TEST(DataInserter, ParcelNumbersAtTheirCentres) {
    fb::GmlDataInserter inserter;
    EXPECT_EQ(inserter.text_height, 0.5);
    EXPECT_TRUE(inserter.insert_parcel_numbers({}).empty());
    // The first three parcels give texts: an empty number falls back to the attributes map, and
    // the other two take their centre from the outline. The last three give none, for want of a
    // position, a complete centroid or a number.
    const std::vector<Value> parcels = {
        Value::map({{"numer_dzialki", ""},
                    {"attributes", Value::map({{"numer_dzialki", "123/4"}})},
                    {"centroid", pair(20.0, 10.0)}}),
        Value::map({{"numer_dzialki", "7"}, {"coordinates", square_outline(false)}}),
        Value::map({{"numer_dzialki", "8"}, {"coordinates", square_outline(true)}}),
        Value::map({{"numer_dzialki", "9"}}),
        Value::map({{"numer_dzialki", "10"}, {"centroid", Value::tuple({1.0})}}),
        Value::map({{"centroid", pair(1, 1)}}),
    };
    const fb::EntityList texts = inserter.insert_parcel_numbers(parcels, 0.8);
    // The height passed in is kept by the inserter after the call, not just used for these texts.
    EXPECT_EQ(inserter.text_height, 0.8);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->text_content, "123/4");
    EXPECT_EQ(texts[0]->points, (std::vector<fb::PointXY>{{10.0, 20.0}}));
    EXPECT_EQ(texts[0]->entity_type, "TEXT");
    EXPECT_EQ(texts[0]->layer, "GML_DANE");
    EXPECT_EQ(texts[0]->color, 7);
    EXPECT_EQ(texts[0]->text_height, 0.8);
    EXPECT_EQ(texts[0]->text_rotation, 0.0);
    EXPECT_EQ(texts[1]->points, (std::vector<fb::PointXY>{{5.0, 5.0}}));
    EXPECT_EQ(texts[2]->points, (std::vector<fb::PointXY>{{4.0, 4.0}}));
    // A call without a height puts the default back, even when there are no parcels to draw.
    inserter.insert_parcel_numbers({});
    EXPECT_EQ(inserter.text_height, 0.5);
}

TEST(DataInserter, OwnerNamesBelowTheNumber) {
    const fb::GmlDataInserter inserter;
    EXPECT_TRUE(inserter.insert_owner_names({}).empty());
    // Owners may come as JSON text or as a ready list. Broken JSON, an empty list, a missing
    // centre and an owner with an empty name each give no text. In the mixed list only the plain
    // string survives: the number is skipped, and the map with an empty nazwisko does not fall
    // back to its nazwa.
    const std::vector<Value> parcels = {
        Value::map({{"centroid", pair(20.0, 10.0)},
                    {"wlasciciele_json", R"([{"nazwisko": "S", "imie": "F"}, {"nazwa": "N"}])"}}),
        Value::map({{"centroid", pair(1, 1)}, {"wlasciciele_json", "{nie json"}}),
        Value::map({{"centroid", pair(1, 1)}, {"wlasciciele_json", "[]"}}),
        Value::map({{"wlasciciele_json", R"(["A"])"}}),
        Value::map(
            {{"centroid", pair(2, 2)},
             {"wlasciciele_json", Value::list({Value::map({{"nazwisko", ""}, {"nazwa", "X"}}),
                                               Value("Jan Kowalski"), Value(5)})}}),
        Value::map({{"centroid", pair(3, 3)},
                    {"wlasciciele_json", Value::list({Value::map({{"nazwa", ""}})})}}),
    };
    const fb::EntityList texts = inserter.insert_owner_names(parcels);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text_content, "S F, N");
    // The centre, north 20 and east 10, becomes (10, 20), and the names sit 1 lower at 19.
    EXPECT_EQ(texts[0]->points, (std::vector<fb::PointXY>{{10.0, 19.0}}));
    EXPECT_EQ(texts[0]->color, 8);
    EXPECT_EQ(texts[0]->text_height, 0.3);
    EXPECT_EQ(texts[0]->layer, "GML_DANE");
    EXPECT_EQ(texts[1]->text_content, "Jan Kowalski");
    EXPECT_EQ(inserter.text_height, 0.5);
}

TEST(DataInserter, PlainMeanOfTheVertices) {
    const fb::GmlDataInserter inserter;
    // An empty outline has no mean, so the result is empty instead of a division by zero.
    EXPECT_FALSE(inserter._compute_centroid(Value::list()).has_value());
    EXPECT_EQ(inserter._compute_centroid(square_outline(true)), (fb::PointXY{4.0, 4.0}));
}
