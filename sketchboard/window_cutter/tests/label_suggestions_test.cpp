/*
 * Tests the labelling that follows a cut to a sheet: which source labels belong to an object, what
 * style and parent ids a new label takes from them, and where analyze_labels puts its suggestions.
 * The first two tests call the lookup helpers directly. The others pass analyze_labels the kept
 * entities, a list of former ones, the sheet and the drawing before the cut. Pieces of a line are
 * clones with shortened points, so the GML ids they share tie them to the line. The last test
 * counts the calls of the cancellation callback.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class label_suggestions : public kal::sketchboard::window_cutter::testing::ModuleTest {
protected:
    // The map ratio is needed here because a suggestion without a former label to copy takes its
    // height from the code.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::map_ratio::register_standin();
    }
};

using kal::Value;

EntityPtr make(const std::string& type, XYList points, bool closed = false) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = type;
    e->points = std::move(points);
    e->is_closed = closed;
    return e;
}

// No parent link is set, so each test chooses whether a label is tied to its object by local id,
// by GML id or not at all.
EntityPtr text(const std::string& code, const std::string& content, double x, double y) {
    EntityPtr t = make("TEXT", {{x, y}});
    t->gml_code = code;
    t->text_content = content;
    return t;
}

// Each case changes one field of a copy. The id is joined from namespace, local id and version,
// with the colons of the time turned into hyphens; without a namespace there is none. A version
// that is already a full id is returned as it stands, and a stored gml_id wins over the joined
// one.
TEST_F(label_suggestions, parent_gml_ids) {
    Entity parent;
    parent.gml_local_id = "L1";
    parent.gml_version_id = "2021-03-04T05:06:07";
    parent.gml_przestrzen_nazw = "NS";
    EXPECT_EQ(clip_label_parent_gml_id(parent), "NS_L1_2021-03-04T05-06-07");
    Entity without_space = parent;
    without_space.gml_przestrzen_nazw.clear();
    EXPECT_EQ(clip_label_parent_gml_id(without_space), "");
    Entity pl = parent;
    pl.gml_version_id = "PL.X.L1.7";
    EXPECT_EQ(clip_label_parent_gml_id(pl), "PL.X.L1.7");
    Entity stored = parent;
    stored.gml_attributes.set("gml_id", "G");
    EXPECT_EQ(clip_label_parent_gml_id(stored), "G");
}

TEST_F(label_suggestions, source_labels_and_style) {
    EntityPtr parent = make("LWPOLYLINE", {{0, 0}, {1, 0}, {1, 1}}, true);
    parent->gml_code = "EGDE";
    parent->gml_local_id = "L1";
    parent->gml_version_id = "NS_L1_2021-03-04T05-06-07";
    // Without a code of its own, this label is assigned to EGDE by its layer name, and to the
    // parent by its own local id.
    EntityPtr by_layer = text("", "A", 0, 0);
    by_layer->layer = "EGDE_OPIS";
    by_layer->gml_local_id = "L1";
    by_layer->text_height = 0;
    EntityPtr both = text("EGDE", "B", 0, 0);
    both->layer = "x_opis";
    both->text_height = 2.0;
    both->text_font = "Arial";
    both->gml_attributes = Value::map({{"label_parent_local_id", "L1"},
                                       {"label_parent_gml_id", "G1"},
                                       {"label_parent_version_id", "2021-03-04T05:06:07"},
                                       {"label_justification", "MC"}});
    EntityPtr other_code = text("EGBU", "C", 0, 0);
    other_code->gml_local_id = "L1";
    // The GML id matches the parent, but the local id names another object, and that conflict
    // rules the label out.
    EntityPtr other_local = text("EGDE", "D", 0, 0);
    other_local->gml_attributes =
        Value::map({{"label_parent_local_id", "L2"}, {"label_parent_gml_id", "G1"}});
    EntityPtr inactive = text("EGDE", "E", 0, 0);
    inactive->gml_local_id = "L1";
    inactive->visible = false;
    parent->gml_attributes.set("gml_id", "G1");
    const auto index =
        index_clip_source_labels({by_layer, both, other_code, other_local, inactive});
    // The lookup returns plain pointers to the labels, so the entities must outlive the result;
    // the local variables here hold them. The version "2021-03-04T05:06:07" of the second label is
    // accepted because the parent's version ends in the same time, written with hyphens.
    const auto labels = clip_source_labels(*parent, index);
    ASSERT_EQ(labels, (std::vector<const Entity*>{by_layer.get(), both.get()}));
    // A label with the same text is preferred as style source; failing that, the first one serves,
    // and an empty list gives null.
    EXPECT_EQ(clip_label_style_source("B", labels), both.get());
    EXPECT_EQ(clip_label_style_source("Z", labels), by_layer.get());
    EXPECT_EQ(clip_label_style_source("Z", {}), nullptr);
    // A height of zero counts as no height, so the code's own height is used instead.
    EXPECT_FALSE(source_label_height(by_layer.get()));
    EXPECT_DOUBLE_EQ(clip_label_text_height(by_layer.get(), "EGDE", 1000),
                     2.0); // the code's height
    // A version that does not end the parent's: rejected.
    parent->gml_version_id = "other";
    // The label without a version still matches. The index was not rebuilt, so the parent's fields
    // are read at lookup time.
    EXPECT_EQ(clip_source_labels(*parent, index), (std::vector<const Entity*>{by_layer.get()}));

    Entity label;
    label.text_content = "B";
    label.layer = "mine";
    // The list found before the version changed still holds both labels, and the text "B" selects
    // the second as style source. The parent ids are written as well, so that a later lookup can
    // find the new label.
    inherit_clip_label_style(label, *parent, labels);
    EXPECT_EQ(label.gml_attributes["label_parent_local_id"].as_str(), "L1");
    EXPECT_EQ(label.gml_attributes["label_parent_gml_id"].as_str(), "G1");
    EXPECT_EQ(label.gml_attributes["label_justification"].as_str(), "MC");
    EXPECT_EQ(label.layer, "x_opis"); // the suffix in lower case still counts
    EXPECT_EQ(label.text_height, 2.0);
    EXPECT_EQ(label.text_font, "Arial");
}

// A label counts for its parcel when its insert point lies inside; one exactly on the boundary
// does not, and a new one is suggested. A negative label_x stands for no label.
TEST_F(label_suggestions, a_parcel_label_outside_or_on_the_edge) {
    const kal::geom::Geometry sheet = kal::geom::box(0, 0, 100, 100);
    struct Case {
        const char* name;
        double label_x;
        bool suggested;
    };
    const Case cases[] = {{"label inside", 20, false},
                          {"label on the piece's edge", 10, true},
                          {"no label", -1, true}};
    for (const auto& c : cases) {
        EntityPtr parcel = make("LWPOLYLINE", {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true);
        parcel->gml_code = "EGDE";
        parcel->gml_local_id = "D1";
        parcel->gml_attributes.set("numer_dzialki", "12/3");
        std::vector<EntityPtr> kept{parcel};
        if (c.label_x >= 0) {
            // The spaces around the number do not stop the label from counting as the parcel's
            // own.
            kept.push_back(text("EGDE", " 12/3 ", c.label_x, 20));
        }
        // The index starts empty, so the collision checked at the end can come only from the
        // suggestion registered during the analysis.
        LabelCollisionIndex index;
        const auto suggestions = analyze_labels(kept, {}, sheet, kept, {&index});
        ASSERT_EQ(suggestions.size(), c.suggested ? 1u : 0u) << c.name;
        if (c.suggested) {
            const Entity& s = *suggestions[0];
            EXPECT_EQ(s.text_content, "12/3");
            EXPECT_EQ(s.layer, "EGDE_OPIS");
            EXPECT_TRUE(s.gml_attributes["_clip_suggestion"].as_bool());
            EXPECT_EQ(s.gml_attributes["label_parent_local_id"].as_str(), "D1");
            // Registered: the same place now collides.
            EXPECT_TRUE(
                index.has_collision(s.points[0].first, s.points[0].second, "12/3", s.text_height));
        }
    }
    EXPECT_TRUE(analyze_labels({}, {}, sheet, {}).empty());
}

TEST_F(label_suggestions, line_labels_near_the_cut_end) {
    const kal::geom::Geometry sheet = kal::geom::box(0, 0, 200, 200);
    struct Case {
        bool reversed;
        double height;
        double fraction;
        double x;
    };
    // Fractions run from the start of the piece, so a reversed piece from x = 100 to 0 with 0.95
    // gives x = 100 - 95 = 5, the same place near the cut. The fraction appears just in failure
    // messages; x is what is compared.
    const Case cases[] = {
        {false, 1.0, 0.05, 5}, {false, 5.0, 0.15, 15}, {true, 1.0, 0.95, 5}, {true, 5.0, 0.85, 15}};
    for (const auto& c : cases) {
        EntityPtr line = make("LWPOLYLINE", c.reversed ? XYList{{100, 50}, {-50, 50}}
                                                       : XYList{{-50, 50}, {100, 50}});
        line->gml_code = "SUWP";
        line->gml_local_id = "W1";
        // The clone keeps code and local id, by which the piece is recognised as part of the
        // longer line; only its points change.
        EntityPtr piece = line->clone();
        piece->points = c.reversed ? XYList{{100, 50}, {0, 50}} : XYList{{0, 50}, {100, 50}};
        // At x = -20 the former label lies off the sheet, so the piece has lost its label, but its
        // text and style can still be taken over.
        EntityPtr old_label = text("SUWP", "wo", -20, 51);
        old_label->gml_local_id = "W1";
        old_label->text_height = c.height;
        old_label->text_valign = "top";
        const auto suggestions =
            analyze_labels({piece}, {line, old_label}, sheet, {line, old_label});
        ASSERT_EQ(suggestions.size(), 1u) << c.fraction;
        const Entity& s = *suggestions[0];
        EXPECT_NEAR(s.points[0].first, c.x, 1e-9) << c.fraction;
        EXPECT_EQ(s.text_content, "wo");
        EXPECT_EQ(s.text_valign, "top"); // the former label's style
        EXPECT_EQ(s.text_height, c.height);
        // The reversed line runs at 180 degrees, yet its label gets 0 and so reads upright.
        EXPECT_EQ(s.text_rotation, 0.0);
        // Without former labels: the code's height and a utility line's alignment.
        const auto bare = analyze_labels({piece}, {}, sheet, {line});
        ASSERT_EQ(bare.size(), 1u);
        EXPECT_EQ(bare[0]->text_valign, "middle");
        EXPECT_DOUBLE_EQ(bare[0]->text_height, 0.75);
    }
    // Wholly inside the sheet, or with a stored label position inside it: none.
    EntityPtr inside = make("LWPOLYLINE", {{10, 50}, {100, 50}});
    inside->gml_code = "SUWP";
    inside->gml_local_id = "W2";
    // The line before the cut equals the kept one, so there is no cut end that would call for a
    // new label.
    EXPECT_TRUE(analyze_labels({inside}, {}, sheet, {inside}).empty());
    EntityPtr placed = make("LWPOLYLINE", {{-50, 50}, {100, 50}});
    placed->gml_code = "SUWP";
    placed->gml_local_id = "W3";
    // The position is stored as y, then x: the point (20, 50) lies on the line and inside the
    // sheet.
    placed->gml_attributes.set("label_position", Value::list({50.0, 20.0}));
    EntityPtr kept = placed->clone();
    kept->points = {{0, 50}, {100, 50}};
    EXPECT_TRUE(analyze_labels({kept}, {}, sheet, {placed}).empty());
}

TEST_F(label_suggestions, a_line_label_linked_by_the_gml_id_alone_keeps_its_line_labelled) {
    const kal::geom::Geometry sheet = kal::geom::box(0, 0, 200, 200);
    EntityPtr line = make("LWPOLYLINE", {{-50, 50}, {100, 50}});
    line->gml_code = "SUWP";
    line->gml_local_id = "W1";
    line->gml_attributes.set("gml_id", "G-W1");
    EntityPtr piece = line->clone();
    piece->points = {{0, 50}, {100, 50}};
    EntityPtr label = text("SUWP", "wo", 50, 51);
    // This is the label's sole link: its own local id and the attribute label_parent_local_id stay
    // unset, so a lookup by local id alone would miss it.
    label->gml_attributes.set("label_parent_gml_id", "G-W1");
    const auto index = index_clip_source_labels({label});
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(clip_source_labels(*line, index), (std::vector<const Entity*>{label.get()}));
    // The label is still on the sheet: no second one.
    EXPECT_TRUE(analyze_labels({piece, label}, {}, sheet, {line, label}).empty());
    // Off the sheet it is taken as the new label's style source.
    label->points = {{-20, 51}};
    label->text_height = 3.0;
    const auto suggestions = analyze_labels({piece}, {}, sheet, {line, label});
    ASSERT_EQ(suggestions.size(), 1u);
    // The value 3.0 can come only from the former label, as the code's own height for SUWP is
    // 0.75.
    EXPECT_EQ(suggestions[0]->text_height, 3.0);
}

TEST_F(label_suggestions, a_line_cut_at_both_ends_is_labelled_near_its_end) {
    // Both ends of the piece lie on the sheet's edge: a tie of the distances,
    // which goes to the end (0.95 of the way), not to the start.
    const kal::geom::Geometry sheet = kal::geom::box(0, 0, 200, 200);
    for (const bool reversed : {false, true}) {
        EntityPtr line = make("LWPOLYLINE", reversed ? XYList{{250, 50}, {-50, 50}}
                                                     : XYList{{-50, 50}, {250, 50}});
        line->gml_code = "SUWP";
        line->gml_local_id = "W1";
        EntityPtr piece = line->clone();
        piece->points = reversed ? XYList{{200, 50}, {0, 50}} : XYList{{0, 50}, {200, 50}};
        const auto suggestions = analyze_labels({piece}, {line}, sheet, {line});
        ASSERT_EQ(suggestions.size(), 1u);
        // With 0.95 of 200 the label lies 190 from the start of the piece: at x = 190, or at 200 -
        // 190 = 10 when reversed.
        EXPECT_NEAR(suggestions[0]->points[0].first, reversed ? 10.0 : 190.0, 1e-9) << reversed;
    }
}

TEST_F(label_suggestions, the_analysis_polls_the_cancellation_in_each_pass) {
    // 65 kept parcels without labels, all cut: two polls over the kept
    // entities (0 and 64) and two over the drawing before the cut.
    const kal::geom::Geometry sheet = kal::geom::box(0, 0, 1000, 1000);
    std::vector<EntityPtr> kept;
    // 65 is the smallest count that reaches a second poll in a pass, because polls fall on
    // entities 0 and 64. The parcels are 8 wide at steps of 10, so they do not touch.
    for (int i = 0; i < 65; ++i) {
        EntityPtr parcel =
            make("LWPOLYLINE",
                 {{10.0 * i, 10}, {10.0 * i + 8, 10}, {10.0 * i + 8, 18}, {10.0 * i, 18}}, true);
        parcel->gml_code = "EGDE";
        parcel->gml_local_id = "D" + std::to_string(i);
        parcel->gml_attributes.set("numer_dzialki", std::to_string(i));
        kept.push_back(parcel);
    }
    struct Case {
        int cancel_at_poll;
        bool cancelled;
    };
    // Polls 1 and 2 fall in the first pass, 3 and 4 in the second. A fifth is not reached, so that
    // case runs to the end.
    const Case cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        int polls = 0;
        AnalyzeLabelsOptions options;
        // Counts every poll and asks to stop at just one of them, so the counter also shows
        // whether the analysis polled again after the request.
        options.is_cancelled = [&] { return ++polls == c.cancel_at_poll; };
        if (c.cancelled) {
            EXPECT_THROW(
                {
                    try {
                        analyze_labels(kept, {}, sheet, kept, options);
                    } catch (const ClipCancelled& error) {
                        EXPECT_STREQ(error.what(), "Anulowano przycinanie do zakresu.");
                        // Rethrown so that the enclosing EXPECT_THROW still sees the exception;
                        // the inner handler is there just to compare the message.
                        throw;
                    }
                },
                ClipCancelled)
                << c.cancel_at_poll;
            EXPECT_EQ(polls, c.cancel_at_poll);
        } else {
            // A callback that keeps answering false must not change the result: every parcel gets
            // its suggestion.
            EXPECT_EQ(analyze_labels(kept, {}, sheet, kept, options).size(), 65u);
            EXPECT_EQ(polls, 4);
        }
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
