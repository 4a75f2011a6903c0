/*
 * Runs the label check on small input and result lists and compares the report's counts, ids and
 * key order. Two builders make an object and a label that names it by local id; the tests then
 * drop, hide or replace labels between input and result. A counting callback pins down how often
 * cancellation is polled, and the last test covers the registration.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"

namespace {

namespace review = kal::host::trimmed_caption_review;
namespace si = kal::host::sheet_items;
using kal::Value;

// The type is not a text, so the check treats the entity as an object and reads its gml_local_id.
si::EntityPtr object(const std::string& id, const std::string& layer = "EGDE") {
    auto e = si::make_entity();
    e->entity_type = "LWPOLYLINE";
    e->gml_local_id = id;
    e->layer = layer;
    return e;
}

// The link to the object is the attribute alone; the two entities share no pointer.
si::EntityPtr label_of(const std::string& parent, const std::string& layer = "EGDE_OPIS") {
    auto e = si::make_entity();
    e->entity_type = "TEXT";
    e->layer = layer;
    e->gml_attributes = Value::map({{"label_parent_local_id", Value(parent)}});
    return e;
}

// The static box lives on after the call, so the returned reference stays valid.
const kal::geom::Geometry& extent() {
    static const kal::geom::Geometry box = kal::geom::box(0, 0, 10, 10);
    return box;
}

TEST(TrimmedCaptionReview, CountsKeptObjectsThatLostTheirLabel) {
    const auto a = object("A");
    const auto b = object("B");
    const auto c = object("C");
    const review::EntityList input{a, label_of("A"), b, label_of("B"), c, label_of("C")};
    // C is cut away, B keeps its object but loses its label, A keeps both.
    const review::EntityList result{a->clone(), label_of("A"), b->clone()};
    const Value report = review::check_clipped_labels(input, result, extent(), {});
    ASSERT_TRUE(report.is_map());
    const std::vector<std::string> keys{"labelled_objects", "kept_objects", "unlabelled_objects",
                                        "unlabelled_local_ids", "cancelled"};
    // Keys are collected in iteration order, so the comparison fails on a changed order as well as
    // on a missing key.
    std::vector<std::string> seen;
    for (const auto& [key, value] : report.as_map()) {
        seen.push_back(key);
    }
    EXPECT_EQ(seen, keys);
    EXPECT_EQ(report["labelled_objects"].as_int(), 3);
    EXPECT_EQ(report["kept_objects"].as_int(), 2);
    EXPECT_EQ(report["unlabelled_objects"].as_int(), 1);
    EXPECT_EQ(report["unlabelled_local_ids"], Value::list({Value("B")}));
    EXPECT_EQ(report["cancelled"], Value(false));
}

TEST(TrimmedCaptionReview, LandUseLabelsNameTheContoursOfTheirGroup) {
    const auto contour = object("U1", "EGUG");
    const review::EntityList input{contour, label_of("U1", "EGUG_OPIS")};
    auto generated = si::make_entity();
    generated->entity_type = "TEXT";
    generated->layer = "EGIB_KLASOUZYTKI";
    // This label has no label_parent_local_id, so it serves U1 only through egug_local_id. The
    // empty egkk_local_id matches nothing, because empty ids are not collected from the input.
    generated->gml_attributes =
        Value::map({{"_clip_klasouzytek_key",
                     Value::map({{"egug_local_id", Value("U1")}, {"egkk_local_id", Value("")}})}});
    const Value served =
        review::check_clipped_labels(input, {contour->clone(), generated}, extent(), {});
    EXPECT_EQ(served["unlabelled_objects"].as_int(), 0);
    const Value lost = review::check_clipped_labels(input, {contour->clone()}, extent(), {});
    EXPECT_EQ(lost["unlabelled_objects"].as_int(), 1);
}

TEST(TrimmedCaptionReview, HiddenLayersAreLeftOut) {
    const auto a = object("A");
    const auto b = object("B", "Ukryta");
    const review::EntityList input{a, label_of("A", "egde_opis"), b, label_of("B", "B_OPIS")};
    const review::EntityList result{a->clone(), b->clone()};
    // The label of A stands on a hidden layer (other case, blanks), B on one.
    const Value hidden = Value::list({Value(" EGDE_OPIS "), Value("ukryta"), Value(7)});
    const Value report = review::check_clipped_labels(input, result, extent(), {}, hidden);
    // Hiding removes A's label from the input, so only B is labelled; B's object then lies on a
    // hidden layer of the result and is not kept.
    EXPECT_EQ(report["labelled_objects"].as_int(), 1);
    EXPECT_EQ(report["kept_objects"].as_int(), 0);
    // A text value hides nothing.
    const Value plain =
        review::check_clipped_labels(input, result, extent(), {}, Value("EGDE_OPIS"));
    // With nothing hidden, both objects are labelled and kept, and the result holds no label for
    // either.
    EXPECT_EQ(plain["unlabelled_objects"].as_int(), 2);
}

TEST(TrimmedCaptionReview, CancellationStopsTheCheck) {
    review::EntityList input;
    for (int i = 0; i < 200; ++i) {
        input.push_back(object("O" + std::to_string(i)));
        input.push_back(label_of("O" + std::to_string(i)));
    }
    // The first poll comes before any entity is read, so the values 1, 2 and 5 stop the check at
    // the start, at index 64 and at index 256 of the input.
    for (const int answer_true_at : {1, 2, 5}) {
        int calls = 0;
        const auto is_cancelled = [&] { return ++calls >= answer_true_at; };
        const Value report = review::check_clipped_labels(input, input, extent(), is_cancelled);
        EXPECT_EQ(report["cancelled"], Value(true)) << answer_true_at;
        // At the fifth poll 128 labels have already been read, yet the report must show 0: partial
        // counts are discarded.
        EXPECT_EQ(report["labelled_objects"].as_int(), 0);
        EXPECT_EQ(calls, answer_true_at);
    }
    // 400 + 400 entities: one poll before, six in each list (64, 128, ... 384).
    int calls = 0;
    // The counter never drops below zero, so this callback counts the polls without cancelling.
    const Value report =
        review::check_clipped_labels(input, input, extent(), [&] { return ++calls < 0; });
    EXPECT_EQ(report["cancelled"], Value(false));
    EXPECT_EQ(calls, 13);
}

TEST(TrimmedCaptionReview, RegistersUnderItsModuleName) {
    kal::plugin::Registry::instance().reset_for_tests();
    const auto api = review::register_standin();
    // Compares pointers: the registry must hand out the very object that was returned.
    EXPECT_EQ(kal::plugin::Registry::instance().find<review::Api>(review::MODULE_NAME), api);
    EXPECT_TRUE(api->check_clipped_labels);
}

} // namespace
