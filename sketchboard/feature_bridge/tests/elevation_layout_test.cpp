/*
 * Checks the drawing entities laid out for an elevation point: the height texts, their anchors and
 * attributes, and the bar or leader under the first line. The fixture builds a point at a fixed
 * place, runs the label generator on it and reduces the result to texts or value kinds in drawing
 * order. Expected positions are computed from the text height and the importer's own label
 * scaling, so they follow the scale in use. The later tests cover source label text, absent links
 * and the switch from measured to estimated text widths.
 */
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/caption_metrics/caption_metrics.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/tests/labels_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {
namespace {

namespace cm = kal::host::caption_metrics;
using P = std::pair<double, double>;
using Fields = std::vector<std::pair<std::string, Value>>;

// Shares one importer, inherited from the base fixture, between the layout call and the expected
// values. Both must use the same scale, or the computed spacings would not match.
class ElevationLayout : public LabelTest {
protected:
    static constexpr double kHeight = 2.0;

    /// An elevation point at register (100, 200) with the fields given.
    static std::shared_ptr<rf::GMLObject> point(Fields fields) {
        auto obj = record("GES_Rzedna", std::move(fields));
        // The local id feeds the link attributes, and the value kind read by kinds() is not
        // written when the id is blank.
        obj->lokalny_id = "R1";
        obj->coordinates = {{100.0, 200.0}};
        return obj;
    }

    // Only the height varies between tests; the zero height case passes its own.
    EntityList layout(const rf::GMLObject& obj, double height = kHeight) {
        return detail::generate_ges_rzedna_labels(*importer, obj, "R_OPIS", 3, height, "SURZ");
    }

    // Skips the bar and leader, so a test can compare the printed lines without knowing how many
    // decorations follow them.
    static std::vector<std::string> texts(const EntityList& entities) {
        std::vector<std::string> result;
        for (const auto& e : entities) {
            if (e->entity_type == "TEXT") {
                result.push_back(e->text_content);
            }
        }
        return result;
    }

    // Reads the kind from TEXT entities alone, in the same order as texts(), so the two lists can
    // be compared index by index.
    static std::vector<std::string> kinds(const EntityList& entities) {
        std::vector<std::string> result;
        for (const auto& e : entities) {
            if (e->entity_type == "TEXT") {
                result.push_back(e->gml_attributes["_ges_rzedna_value_kind"].as_str());
            }
        }
        return result;
    }

    // Distance between the centres of neighbouring lines: one text height plus a gap of 0.3 in
    // label units, scaled by the importer.
    double spacing() const { return kHeight + importer->_scale_label_500(0.3); }
};

TEST_F(ElevationLayout, TopAndBottomWithLeaderToTheParent) {
    // Register pairs come out swapped in the drawing: the point (100, 200) is labelled around
    // (200, 100), and the parent centre (90, 210) becomes the leader's end (210, 90).
    auto obj = point({{"rzedna_gory", 123.4},
                      {"rzedna_dolu", 121.1},
                      {"linked_parent_center", Value::tuple({Value(90.0), Value(210.0)})},
                      {"linked_parent_local_ids", Value::list({Value("P1")})},
                      {"label_justification", Value(5)}});
    const auto result = layout(*obj);
    ASSERT_EQ(result.size(), 3U);
    EXPECT_EQ(texts(result), (std::vector<std::string>{"123.40", "121.10"}));
    EXPECT_EQ(kinds(result), (std::vector<std::string>{"top", "bottom"}));
    const double s = spacing();
    // The worked layout: the top-centre s/2 above the label point, lines s apart.
    EXPECT_EQ(result[0]->points, (std::vector<P>{{200.0, 100.0 + s / 2}}));
    // The first coordinate equals that of the label point because justification 5 centres the
    // block, whatever the text width.
    EXPECT_DOUBLE_EQ(result[1]->points[0].first, 200.0);
    EXPECT_NEAR(result[1]->points[0].second, 100.0 - s / 2, 1e-9);
    const DxfEntity& leader = *result[2];
    // The leader belongs to the first text, not to the second, so the two stay tied together
    // through a weak pointer.
    EXPECT_EQ(leader.decoration_of.lock(), result[0]);
    EXPECT_EQ(leader.points.back(), (P{210.0, 90.0}));
    // The bar lies half a text height plus a scaled 0.15 below the centre of the first line, which
    // puts it between the two heights.
    const double bar_y = 100.0 + s / 2 - (kHeight * 0.5 + importer->_scale_label_500(0.15));
    EXPECT_DOUBLE_EQ(leader.points[0].second, bar_y);
    EXPECT_EQ(leader.gml_attributes["linked_parent_local_ids"], Value::list({Value("P1")}));
    EXPECT_EQ(leader.gml_attributes["linked_rzedna_local_ids"], Value::list({Value("R1")}));
    const Value& attrs = result[0]->gml_attributes;
    EXPECT_EQ(attrs["_cad_justification_applied"], Value(true));
    EXPECT_EQ(attrs["label_parent_local_id"], Value("R1"));
    EXPECT_EQ(result[0]->text_valign, "middle");
    EXPECT_EQ(result[0]->gml_code, "SURZ");
    // The anchor offset is stored in multiples of the text height. The first line is s / 2 above
    // the label point, hence s / (2 * kHeight), and the second has the same offset with the
    // opposite sign.
    const Value& offset = attrs["_cad_rzedna_anchor_offset_uv"];
    EXPECT_DOUBLE_EQ(offset.at(0).as_float(), 0.0);
    EXPECT_NEAR(offset.at(1).as_float(), s / (2 * kHeight), 1e-9);
    EXPECT_NEAR(result[1]->gml_attributes["_cad_rzedna_anchor_offset_uv"].at(1).as_float(),
                -s / (2 * kHeight), 1e-9);
}

TEST_F(ElevationLayout, EqualTopAndSingleShowOnce) {
    // The number 123.4 and the text "123.40" both print as 123.40, so the values are compared as
    // equal and the top one is kept.
    const auto result = layout(*point({{"rzedna_gory", 123.4}, {"rzedna", "123.40"}}));
    EXPECT_EQ(texts(result), (std::vector<std::string>{"123.40"}));
    EXPECT_EQ(kinds(result), (std::vector<std::string>{"top"}));
}

TEST_F(ElevationLayout, LoneBottomStandsUnderTheBar) {
    // With no label position the bar is drawn and the bottom height moves one spacing down, below
    // it. The second layout gives a position equal to the point itself, so the base is the same
    // and only the shift differs.
    auto drawn = layout(*point({{"rzedna_dna", 121.1}}));
    ASSERT_EQ(drawn.size(), 2U);
    auto kept = layout(*point(
        {{"rzedna_dna", 121.1}, {"label_position", Value::tuple({Value(100.0), Value(200.0)})}}));
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_DOUBLE_EQ(drawn[0]->points[0].second, kept[0]->points[0].second - spacing());
    // The stored offset must move along with the text: one spacing down is -spacing() / kHeight in
    // text heights.
    EXPECT_NEAR(drawn[0]->gml_attributes["_cad_rzedna_anchor_offset_uv"].at(1).as_float() -
                    kept[0]->gml_attributes["_cad_rzedna_anchor_offset_uv"].at(1).as_float(),
                -spacing() / kHeight, 1e-9);
}

TEST_F(ElevationLayout, BarAloneWithoutPositionOrTarget) {
    // No label position and a reference that gives no target: the bar is
    // drawn alone under the first line, unless the label stands on its parent.
    struct Case {
        const char* what;
        Fields fields;
        bool on_parent;
        bool bar;
    };
    // A pair of the right length whose parts are not numbers, so a reference is present but leads
    // to no target point.
    const Value unreadable = Value::tuple({Value("x"), Value("y")});
    const std::vector<Case> cases = {
        {"unreadable reference",
         {{"rzedna", 120.5}, {"label_reference_position", unreadable}},
         false,
         true},
        {"on its parent", {{"rzedna", 120.5}}, true, false},
        {"on its parent, unreadable reference",
         {{"rzedna", 120.5}, {"label_reference_position", unreadable}},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto obj = point(c.fields);
        // The flag is set in the attribute map after the object is built, separately from the
        // fields passed to point().
        if (c.on_parent) {
            obj->attributes.set("rzedna_label_on_parent", true);
        }
        const auto result = layout(*obj);
        // An assertion that stops the test, because result[1] is read below whenever a bar is
        // expected.
        ASSERT_EQ(result.size(), c.bar ? 2U : 1U);
        ASSERT_EQ(result[0]->entity_type, "TEXT");
        if (!c.bar) {
            continue;
        }
        const DxfEntity& bar = *result[1];
        ASSERT_EQ(bar.points.size(), 2U);
        // The bar reaches 1.5 label units to either side, so its full length is 3 units before
        // scaling.
        const double half = importer->_scale_label_500(1.5);
        EXPECT_NEAR(bar.points[1].first - bar.points[0].first, 2 * half, 1e-9);
        EXPECT_NEAR(bar.points[0].second, bar.points[1].second, 1e-9);
        const double drop = kHeight * 0.5 + importer->_scale_label_500(0.15);
        EXPECT_NEAR(bar.points[0].second, result[0]->points[0].second - drop, 1e-9);
        EXPECT_EQ(bar.decoration_of.lock(), result[0]);
    }
}

// Source text is split into lines at "|" and at line breaks, and "\r\n" counts as one break. When
// the text matches just one end of a top and bottom pair, both heights are printed instead. Two
// lines are marked top and bottom, one line over a single height is marked single, and the other
// cases are marked source.
TEST_F(ElevationLayout, SourceLabelLines) {
    struct Case {
        const char* name;
        const char* label;
        Fields heights;
        std::vector<std::string> texts;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"one end of a pair",
         "123.40",
         {{"rzedna_gory", 123.4}, {"rzedna_dolu", 121.1}},
         {"123.40", "121.10"},
         {"top", "bottom"}},
        {"single", "123.40", {{"rzedna", 123.4}}, {"123.40"}, {"single"}},
        {"two lines one value", "1|2", {{"rzedna", 5.0}}, {"1", "2"}, {"top", "bottom"}},
        {"three lines",
         "a\nb\r\nc",
         {{"rzedna_gory", 1.0}, {"rzedna", 2.0}},
         {"a", "b", "c"},
         {"source", "source", "source"}},
        {"slots kept", "a||b", {}, {"a", "b"}, {"source", "source"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so its heights are copied before the label text and its flag are
        // added.
        Fields fields = c.heights;
        fields.emplace_back("label_text", c.label);
        fields.emplace_back("source_pg_has_etykieta", true);
        const auto result = layout(*point(fields));
        EXPECT_EQ(texts(result), c.texts);
        EXPECT_EQ(kinds(result), c.kinds);
    }
    // Three slots: b stands two spacings below a.
    const auto slots = layout(*point({{"label_text", "a||b"}, {"source_pg_has_etykieta", true}}));
    // The empty middle slot prints no text but still takes its place in the block.
    EXPECT_NEAR(slots[0]->points[0].second - slots[1]->points[0].second, 2 * spacing(), 1e-9);
    // One separator alone: no TEXT, the bar without a parent link.
    const auto bare = layout(*point({{"label_text", "|"}, {"source_pg_has_etykieta", true}}));
    // The bar has no text to be attached to, so its weak pointer locks to null.
    ASSERT_EQ(bare.size(), 1U);
    EXPECT_EQ(bare[0]->entity_type, "LWPOLYLINE");
    EXPECT_FALSE(bare[0]->decoration_of.lock());
    // The source text counts only with the flag.
    EXPECT_EQ(texts(layout(*point({{"label_text", "9"}, {"rzedna", 1.0}}))),
              (std::vector<std::string>{"1.00"}));
}

TEST_F(ElevationLayout, KeysAndLinks) {
    auto obj = point({{"rzedna", 1.0}});
    // An id of blanks counts as no id: the links and the value kind are left out rather than
    // written blank.
    obj->lokalny_id = " ";
    for (const auto& e : layout(*obj)) {
        EXPECT_FALSE(e->gml_attributes.contains("linked_rzedna_local_ids"));
        EXPECT_FALSE(e->gml_attributes.contains("label_parent_local_id"));
        EXPECT_FALSE(e->gml_attributes.contains("_ges_rzedna_value_kind"));
    }
    // The offset is a multiple of the text height, so at height zero it has no meaning and the key
    // is left out.
    for (const auto& e : layout(*point({{"rzedna", 1.0}}), 0.0)) {
        EXPECT_FALSE(e->gml_attributes.contains("_cad_rzedna_anchor_offset_uv"));
    }
    // On the parent without a reference: no bar, no leader.
    auto on_parent = point({{"rzedna", 1.0}});
    on_parent->attributes.set("rzedna_label_on_parent", Value(true));
    on_parent->attributes.set("rzedna_label_position_on_parent",
                              Value::tuple({Value(10.0), Value(20.0)}));
    // The position on the parent replaces the point's own, with the axes swapped: (10, 20) is
    // drawn at (20, 10).
    const auto result = layout(*on_parent);
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(result[0]->points, (std::vector<P>{{20.0, 10.0}}));
    // Heights without any coordinates give no entities, and neither do coordinates without
    // heights.
    EXPECT_TRUE(layout(*record("GES_Rzedna", {{"rzedna", 1.0}})).empty());
    EXPECT_TRUE(layout(*point({})).empty());
}

TEST_F(ElevationLayout, WidthsMeasuredOrEstimated) {
    const Fields fields = {{"rzedna", 123.45},
                           {"label_justification", Value(1)},
                           {"label_position", Value::tuple({Value(0.0), Value(0.0)})}};
    auto measured = layout(*point(fields));
    // Justification 1 puts the label point at the left edge, so the centre lies half a width to
    // the right. "123.45" has six characters, each ADVANCE times the height wide.
    EXPECT_DOUBLE_EQ(measured[0]->points[0].first, 6 * cm::ADVANCE * kHeight / 2);
    EXPECT_TRUE(codes().empty());
    cm::register_unavailable();
    auto estimated = layout(*point(fields));
    // Without a measuring service the width falls back to the estimate of 2.5 label units, and the
    // fallback is recorded as a diagnostic.
    EXPECT_DOUBLE_EQ(estimated[0]->points[0].first, importer->_scale_label_500(2.5) / 2);
    EXPECT_EQ(codes(), std::vector<std::string>{"TEXT_LAYOUT_FALLBACK"});
    // Clears the first code, so that the one found below can only come from the failing service.
    importer->reset_presentation_diagnostics();
    cm::register_failing(cm::Failure::Os);
    layout(*point(fields));
    EXPECT_EQ(codes(), std::vector<std::string>{"TEXT_LAYOUT_FALLBACK"});
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing
