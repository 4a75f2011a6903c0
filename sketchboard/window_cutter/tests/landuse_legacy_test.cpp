/*
 * Runs the land-use label generator on small drawings and checks which labels come out, with what
 * text and where. A parcel (EGDE) that has rows is labelled from them, in places where land-use
 * contours (EGUG) and soil-class contours (EGKK) agree with the row. A parcel without rows is
 * labelled from the overlay of those contours instead. Both paths are clipped to an extent, and
 * the later tests call add_klasouzytek_label directly to check a single label. Two things can hold
 * a label back: a list of labels already present and a collision index, both handed in through the
 * options.
 */
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/landuse_legacy.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using kal::geom::Geometry;
using testing::box_outline;
using testing::label;

class landuse_legacy : public testing::ModuleTest {
protected:
    // GoogleTest calls this before each test. The override hides the base version, so
    // ModuleTest::SetUp has to be called explicitly, and it runs before the map_ratio
    // registration.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::map_ratio::register_standin();
    }
};

// Takes the keys as written, so each test decides their letter case and whether an empty value is
// present or its key is missing.
Value row(std::initializer_list<std::pair<std::string, Value>> fields) {
    return Value::map(fields);
}

// Accepts any Value as an element, which lets a test mix in something that is not a row.
Value rows_attr(std::initializer_list<Value> rows) {
    return Value::map({{"klasouzytki", Value::list(rows)}});
}

/// A parcel (0, 0)-(20, 10), with rows when given.
EntityPtr parcel(Value attributes = Value::map()) {
    // Without attributes the parcel has no rows and takes the overlay path. With rows it takes the
    // row path. Its area is 200 m², far above the floor of 1 m².
    return box_outline("EGDE", "dz", 0, 0, 20, 10, std::move(attributes));
}

// Much wider than the parcel, so clipping plays no part in the tests that use it. The static is
// built on the first call and shared afterwards.
const Geometry& wide_extent() {
    static const Geometry extent = kal::geom::box(-100, -100, 100, 100);
    return extent;
}

/// The texts of the labels, in order.
std::vector<std::string> texts(const std::vector<EntityPtr>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) {
        out.push_back(l->text_content);
    }
    return out;
}

// All four comparisons are strict, so a label on an edge counts as outside. The label must have at
// least one point, because front() is read unchecked.
bool inside(const EntityPtr& l, double x0, double y0, double x1, double y1) {
    const auto [x, y] = l->points.front();
    return x > x0 && x < x1 && y > y0 && y < y1;
}

TEST_F(landuse_legacy, role_selection_of_parcels) {
    // One parcel carrying a row "R", nothing else: a label means that the
    // entity was taken as a parcel.
    struct Case {
        const char* note;
        // The lambdas capture nothing and so convert to plain function pointers.
        void (*change)(Entity&);
        bool taken;
    };
    // What decides is the code, the entity type, a closed outline with enough points and an area,
    // and not being a decoration. Status, end date and visibility have no say.
    const Case cases[] = {
        {"closed LWPOLYLINE", [](Entity&) {}, true},
        {"closed LINE", [](Entity& e) { e.entity_type = "LINE"; }, true},
        {"historical, ended and hidden still count",
         [](Entity& e) {
             e.gml_status = "historical";
             e.gml_koniec_obiekt = "2020-01-01T00:00:00";
             e.visible = false;
         },
         true},
        {"decoration", [](Entity& e) { e.is_decoration = true; }, false},
        {"open outline", [](Entity& e) { e.is_closed = false; }, false},
        {"two points", [](Entity& e) { e.points.resize(2); }, false},
        {"text of the parcel code", [](Entity& e) { e.entity_type = "TEXT"; }, false},
        {"another code", [](Entity& e) { e.gml_code = "EGBU"; }, false},
        {"no area (collinear), not repaired into one",
         [](Entity& e) {
             e.points = {{0, 0}, {10, 0}, {20, 0}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A new parcel for each case, since change alters the entity in place and would otherwise
        // carry over into the next one.
        EntityPtr p = parcel(rows_attr({row({{"ofu", "R"}})}));
        c.change(*p);
        EXPECT_EQ(texts(generate_klasouzytki_legacy({p}, wide_extent())),
                  c.taken ? std::vector<std::string>{"R"} : std::vector<std::string>{});
    }
}

TEST_F(landuse_legacy, role_selection_of_contours) {
    // A land-use contour over the parcel without rows: its OFU labels the
    // overlay piece when the contour is taken.
    struct Case {
        const char* note;
        void (*change)(Entity&);
        bool taken;
    };
    const Case cases[] = {
        {"current", [](Entity&) {}, true},
        {"historical and ended",
         [](Entity& e) {
             e.gml_status = "historical";
             e.gml_koniec_obiekt = "2020-01-01T00:00:00";
         },
         true},
        {"decoration", [](Entity& e) { e.is_decoration = true; }, false},
        {"open", [](Entity& e) { e.is_closed = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Covers the left half of the parcel, 100 m². The parcel has no rows, so a label can only
        // come from this contour.
        EntityPtr contour = box_outline("EGUG", "u", 0, 0, 10, 10, Value::map({{"ofu", "R"}}));
        c.change(*contour);
        EXPECT_EQ(texts(generate_klasouzytki_legacy({parcel(), contour}, wide_extent())),
                  c.taken ? std::vector<std::string>{"R"} : std::vector<std::string>{});
    }
}

TEST_F(landuse_legacy, no_parcel_and_parcels_not_reaching_into_the_extent) {
    const EntityPtr uzytek = box_outline("EGUG", "u", 0, 0, 10, 10, Value::map({{"ofu", "R"}}));
    const EntityPtr klasa =
        box_outline("EGKK", "k", 0, 0, 10, 10, Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}));
    // Land use, soil class and a text of the land-use code are all present, yet without a parcel
    // there is nothing to label.
    EXPECT_TRUE(
        generate_klasouzytki_legacy({uzytek, klasa, label("EGUG", "R", 5, 5)}, wide_extent())
            .empty());
    const EntityPtr p = parcel(rows_attr({row({{"ofu", "R"}})}));
    // The parcel ends at x = 20 and y = 10, well short of this extent, so its row is not labelled
    // and neither is the contour.
    EXPECT_TRUE(generate_klasouzytki_legacy({p, uzytek}, kal::geom::box(50, 50, 60, 60)).empty());
    // Touching along the boundary only: the visible part has no area.
    EXPECT_TRUE(generate_klasouzytki_legacy({p, uzytek}, kal::geom::box(20, 0, 30, 10)).empty());
}

TEST_F(landuse_legacy, parcel_rows_are_labelled_where_contour_and_class_agree) {
    // Land use R on the left half, Ps on the right; soil class (OZU empty,
    // OZK IIIa) along the bottom, (R, IIIa) along the top.
    const EntityPtr r = box_outline("EGUG", "u1", 0, 0, 10, 10, Value::map({{"OFU", "R"}}));
    // One contour has the key in upper case and the other in lower case, as the row path reads
    // both.
    const EntityPtr ps = box_outline("EGUG", "u2", 10, 0, 20, 10, Value::map({{"ofu", "Ps"}}));
    // This contour has no OZU key at all, while the row below has an empty OZU. The two count as
    // equal.
    const EntityPtr bottom = box_outline("EGKK", "k1", 0, 0, 20, 4, Value::map({{"ozk", "IIIa"}}));
    const EntityPtr top =
        box_outline("EGKK", "k2", 0, 4, 20, 10, Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}));
    // A row with an empty OZU and OZK IIIa goes only where OZU is empty too.
    const EntityPtr p = parcel(rows_attr({row({{"OFU", "R"}, {"OZU", ""}, {"OZK", "IIIa"}})}));
    // The land use R covers x 0 to 10 and the matching class y 0 to 4, so the only place left for
    // the label is the box (0, 0)-(10, 4).
    const auto labels = generate_klasouzytki_legacy({p, r, ps, bottom, top}, wide_extent());
    ASSERT_EQ(texts(labels), std::vector<std::string>{"R-IIIa"});
    EXPECT_TRUE(inside(labels[0], 0, 0, 10, 4));

    // Only classes with OZU R carry IIIa: the row gets no label, and the
    // parcel no overlay label either.
    EXPECT_TRUE(generate_klasouzytki_legacy({p, r, ps, top}, wide_extent()).empty());

    // The largest of the pieces: R-RIIIa lies in the top stripe (6 m high).
    const EntityPtr q = parcel(rows_attr({row({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "IIIa"}})}));
    const EntityPtr top_left =
        box_outline("EGKK", "k3", 0, 0, 20, 3, Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}));
    // Two classes match (R, IIIa). Within the land use R they give pieces of 10 x 3 = 30 m² and 10
    // x 6 = 60 m². The smaller is listed first, so taking the first match instead of the largest
    // piece would put the label below y = 4.
    const auto largest = generate_klasouzytki_legacy({q, r, ps, top_left, top}, wide_extent());
    ASSERT_EQ(texts(largest), std::vector<std::string>{"R-RIIIa"});
    EXPECT_TRUE(inside(largest[0], 0, 4, 10, 10));
}

TEST_F(landuse_legacy, parcel_rows_restrictions_apply_only_where_they_can) {
    struct Case {
        const char* note;
        Value row;
        bool with_uzytki;
        bool with_klasy;
        std::vector<std::string> expected;
    };
    // A restriction needs both sides: a value in the row and at least one contour of that kind in
    // the drawing. If either is missing, that kind of contour does not limit the row. If both are
    // there and nothing matches, the row is skipped.
    const Case cases[] = {
        {"no contours at all: no restriction",
         row({{"ofu", "X"}, {"ozu", "Y"}, {"ozk", "IV"}}),
         false,
         false,
         {"X-YIV"}},
        {"unknown OFU with land-use contours: skipped", row({{"ofu", "X"}}), true, false, {}},
        {"unknown OFU without land-use contours: placed", row({{"ofu", "X"}}), false, true, {"X"}},
        {"empty OFU is not restricted by land use", row({{"ozk", "IIIa"}}), true, false, {"IIIa"}},
        {"no soil class values: not restricted by soil class",
         row({{"ofu", "R"}}),
         true,
         true,
         {"R"}},
        {"OZU alone restricts by (OZU, empty)", row({{"ofu", "R"}, {"ozu", "R"}}), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The row is given as one map instead of a list, which also counts as a row.
        std::vector<EntityPtr> drawing = {parcel(Value::map({{"klasouzytki", c.row}}))};
        if (c.with_uzytki) {
            // Both contours cover the whole parcel, so the outcome depends on their values alone
            // and not on their position.
            drawing.push_back(box_outline("EGUG", "u", 0, 0, 20, 10, Value::map({{"ofu", "R"}})));
        }
        if (c.with_klasy) {
            drawing.push_back(box_outline("EGKK", "k", 0, 0, 20, 10,
                                          Value::map({{"ozu", "R"}, {"ozk", "IIIa"}})));
        }
        EXPECT_EQ(texts(generate_klasouzytki_legacy(drawing, wide_extent())), c.expected);
    }
}

TEST_F(landuse_legacy, parcel_rows_one_label_per_text_and_a_retry) {
    // The first "R" row (OZU R without a class) finds no soil-class contour
    // and is not placed; the second tries again; the third is a repeat.
    const EntityPtr p =
        parcel(rows_attr({row({{"ofu", "R"}, {"ozu", "R"}}), row({{"ofu", "R"}}),
                          row({{"OFU", "R"}}), Value("not a row"), row({{"ozu", "R"}})}));
    // Offers only the pair (R, IIIa). The first row asks for (R, empty) and finds no match, while
    // the second has no soil-class values and is not limited by it.
    const EntityPtr klasa =
        box_outline("EGKK", "k", 0, 0, 20, 10, Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}));
    // A text may be marked as done only after its label was placed. If the failed first row marked
    // "R", the second would be passed over and the result would be empty. The string is no row,
    // and the last row, with OZU alone, has an empty text.
    EXPECT_EQ(texts(generate_klasouzytki_legacy({p, klasa}, wide_extent())),
              std::vector<std::string>{"R"});
}

TEST_F(landuse_legacy, parcel_with_rows_never_gets_overlay_labels) {
    // The row asks for X but the contour offers R, so the row path places nothing. The overlay
    // would have written "R" here, which shows that there is no fallback once a parcel has rows.
    const EntityPtr p = parcel(rows_attr({row({{"ofu", "X"}})}));
    const EntityPtr r = box_outline("EGUG", "u", 0, 0, 20, 10, Value::map({{"ofu", "R"}}));
    EXPECT_TRUE(generate_klasouzytki_legacy({p, r}, wide_extent()).empty());
    // A JSON text is no row: the overlay labels the parcel.
    const EntityPtr json = parcel(Value::map({{"klasouzytki", "[{\"ofu\": \"X\"}]"}}));
    EXPECT_EQ(texts(generate_klasouzytki_legacy({json, r}, wide_extent())),
              std::vector<std::string>{"R"});
}

TEST_F(landuse_legacy, overlay_text_of_the_soil_class_piece) {
    struct Case {
        const char* note;
        Value klasa_attributes;
        const char* klasa_label; // inside the soil-class contour, or none
        const char* ofu;
        std::vector<std::string> expected;
    };
    // With both ozu and ozk the text is the two joined by a dash. If one is missing, the trimmed
    // text of a label inside the soil-class contour is used, and without such a label the OFU of
    // the land use. If that is empty too, no label is made.
    const Case cases[] = {
        {"OZU and OZK", Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}), nullptr, "R", {"R-IIIa"}},
        {"OZK alone, the contour's label", Value::map({{"ozk", "IIIa"}}), "IIIa", "R", {"IIIa"}},
        {"upper-case keys are not read here",
         Value::map({{"OZU", "R"}, {"OZK", "IIIa"}}),
         " RIIIa ",
         "R",
         {"RIIIa"}},
        {"neither: the OFU of the piece", Value::map({{"ozk", "IIIa"}}), nullptr, "R", {"R"}},
        {"none of the three: no label at all", Value::map(), nullptr, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<EntityPtr> drawing = {
            parcel(), box_outline("EGUG", "u", 0, 0, 10, 10, Value::map({{"ofu", c.ofu}})),
            box_outline("EGKK", "k", 0, 0, 20, 10, c.klasa_attributes)};
        if (c.klasa_label != nullptr) {
            // The point (15, 5) lies in the soil-class contour but outside the land-use piece,
            // which ends at x = 10. The label is therefore found through the contour, not through
            // the piece being labelled.
            drawing.push_back(label("EGKK", c.klasa_label, 15, 5));
        }
        const auto labels = generate_klasouzytki_legacy(drawing, wide_extent());
        EXPECT_EQ(texts(labels), c.expected);
        // The label goes into the common part of land use and soil class, although the class
        // contour reaches on to x = 20.
        for (const auto& l : labels) {
            EXPECT_TRUE(inside(l, 0, 0, 10, 10));
        }
    }
}

TEST_F(landuse_legacy, overlay_pieces_must_exceed_one_square_metre) {
    // The soil-class contour meets the land-use piece (`width` by 10) in a
    // strip `width` by 1; below the floor the land use alone is written.
    struct Case {
        double width;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0.99, {"R"}},
        {1.0, {"R"}}, // exactly 1.0 does not count as found
        {1.01, {"R-IIIa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Even at a width of 0.99 this piece has 9.9 m², so the land use can be written whenever
        // the strip is too small.
        const EntityPtr uzytek =
            box_outline("EGUG", "u", 0, 0, c.width, 10, Value::map({{"ofu", "R"}}));
        // Reaches past the land use on both sides, so the strip has exactly the tested width and
        // an area equal to it. At 1.01 it exceeds the floor and the class text replaces the
        // land-use text.
        const EntityPtr klasa =
            box_outline("EGKK", "k", -5, 0, 30, 1, Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}));
        EXPECT_EQ(texts(generate_klasouzytki_legacy({parcel(), uzytek, klasa}, wide_extent())),
                  c.expected);
    }
    // The land-use piece alone at the floor: 1.0 m² gives nothing, a little more a label.
    for (const auto& [height, expected] : {std::pair{1.0, std::vector<std::string>{}},
                                           std::pair{1.01, std::vector<std::string>{"R"}}}) {
        SCOPED_TRACE(height);
        // One metre wide, so the area equals the height. With no soil class in the drawing only
        // the floor for the land-use piece is at work.
        const EntityPtr uzytek =
            box_outline("EGUG", "u", 0, 0, 1, height, Value::map({{"ofu", "R"}}));
        EXPECT_EQ(texts(generate_klasouzytki_legacy({parcel(), uzytek}, wide_extent())), expected);
    }
}

TEST_F(landuse_legacy, ofu_only_under_upper_case_key) {
    // Used three times: alone, with two labels and with a parcel row. Both label points lie inside
    // this contour, and the text expected is that of the second one listed.
    const EntityPtr upper = box_outline("EGUG", "u", 0, 0, 10, 10, Value::map({{"OFU", "R"}}));
    // The overlay reads only "ofu": nothing without a label inside ...
    EXPECT_TRUE(generate_klasouzytki_legacy({parcel(), upper}, wide_extent()).empty());
    // ... and the label's text with one (the first contour holding its point).
    EXPECT_EQ(texts(generate_klasouzytki_legacy(
                  {parcel(), upper, label("EGUG", "Ps", 1, 1), label("EGUG", "Lz", 5, 5)},
                  wide_extent())),
              std::vector<std::string>{"Lz"});
    // The parcel-row path finds the contour by its OFU.
    const EntityPtr p = parcel(rows_attr({row({{"ofu", "R"}})}));
    const auto labels = generate_klasouzytki_legacy({p, upper}, wide_extent());
    ASSERT_EQ(texts(labels), std::vector<std::string>{"R"});
    EXPECT_TRUE(inside(labels[0], 0, 0, 10, 10));
}

TEST_F(landuse_legacy, a_piece_cut_by_the_extent_gets_a_label_per_polygon) {
    // The extent leaves two parts of the parcel: (0..6) and (14..20), and a
    // sliver (9.5..10) of 0.5 x 10 = 5 m² in between counts too; one of 0.09 does not.
    const Geometry extent = kal::geom::multi_polygon([] {
        std::vector<Geometry> parts;
        parts.push_back(kal::geom::box(-1, -1, 6, 11));
        parts.push_back(kal::geom::box(9.5, -1, 10, 11));
        // Clipped by the parcel at y = 10, this part is 0.03 by 0.03, or 0.0009 m², and falls
        // under the floor of 1 m².
        parts.push_back(kal::geom::box(11.99, 9.97, 12.02, 11));
        parts.push_back(kal::geom::box(14, -1, 21, 11));
        return parts;
    }());
    const EntityPtr uzytek = box_outline("EGUG", "u", 0, 0, 20, 10, Value::map({{"ofu", "R"}}));
    const auto labels = generate_klasouzytki_legacy({parcel(), uzytek}, extent);
    // The same text three times is no repeat here. The test for duplicates looks inside the
    // polygon being labelled, and each of the three parts is a polygon of its own.
    ASSERT_EQ(texts(labels), (std::vector<std::string>{"R", "R", "R"}));
    // One in each part (the order is the intersection's).
    for (const auto& [x0, x1] :
         {std::pair{0.0, 6.0}, std::pair{9.5, 10.0}, std::pair{14.0, 20.0}}) {
        // Counting per part keeps the check independent of the order in which the intersection
        // returns its polygons.
        int count = 0;
        for (const auto& l : labels) {
            count += inside(l, x0, 0, x1, 10) ? 1 : 0;
        }
        EXPECT_EQ(count, 1) << x0;
    }
}

TEST_F(landuse_legacy, existing_labels_on_the_sheet_are_not_repeated) {
    const EntityPtr uzytek = box_outline("EGUG", "u", 0, 0, 20, 10, Value::map({{"ofu", "R"}}));
    // Reaches to x = 30, so the kept label at (25, 5) lies on the sheet but outside the piece,
    // which ends at x = 20.
    const Geometry extent = kal::geom::box(-10, -10, 30, 30);
    auto kept_label = [](const char* text, double x, double y) {
        return label("EGKL", text, x, y);
    };
    struct Case {
        const char* note;
        EntityPtr kept;
        std::vector<std::string> expected;
    };
    EntityPtr by_layer = label("", "R", 5, 5);
    // The code of this entity is empty, so only the layer can mark it as a land-use label. The
    // name is in lower case on purpose, as new labels get "EGIB_KLASOUZYTKI".
    by_layer->layer = "egib_klasouzytki";
    EntityPtr untrimmed = kept_label(" R ", 5, 5);
    EntityPtr other_layer = label("EGUG", "R", 5, 5);
    const Case cases[] = {
        {"same text in the piece", kept_label("R", 5, 5), {}},
        {"by its layer, any letter case", by_layer, {}},
        {"text compared trimmed", untrimmed, {}},
        {"another text", kept_label("Ps", 5, 5), {"R"}},
        {"outside the piece", kept_label("R", 25, 5), {"R"}},
        {"neither layer nor code", other_layer, {"R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        LegacyKlasouzytkiOptions options;
        // The labels already on the sheet come in through the options and not through the drawing.
        // Each case has its own options, so nothing is carried over.
        options.kept_entities = std::vector<EntityPtr>{c.kept};
        EXPECT_EQ(texts(generate_klasouzytki_legacy({parcel(), uzytek}, extent, options)),
                  c.expected);
    }
    // The labels made in the call count too: the same text twice in one piece is written once.
    const EntityPtr twice = box_outline("EGUG", "u2", 0, 0, 20, 10, Value::map({{"ofu", "R"}}));
    // Both contours give the same piece. The label of the first lies inside it when the second is
    // handled, so the second "R" is held back even though no kept entities were given.
    EXPECT_EQ(texts(generate_klasouzytki_legacy({parcel(), uzytek, twice}, extent)),
              std::vector<std::string>{"R"});
}

TEST_F(landuse_legacy, label_entity_fields) {
    std::vector<EntityPtr> result;
    ExistingKlLabels existing;
    LegacyKlasouzytekLabelOptions options;
    // The list stays with the caller and is reached through a pointer, so it has to outlive the
    // call. The function both reads it and appends to it.
    options.existing_kl_labels = &existing;
    options.drawing_scale = 1000;
    ASSERT_TRUE(add_klasouzytek_label(result, kal::geom::box(0, 0, 10, 4), "R-IIIa", options));
    ASSERT_EQ(result.size(), 1u);
    const Entity& l = *result[0];
    EXPECT_EQ(l.entity_type, "TEXT");
    EXPECT_EQ(l.layer, "EGIB_KLASOUZYTKI");
    EXPECT_EQ(l.color, 94);
    ASSERT_EQ(l.points.size(), 1u);
    EXPECT_EQ(l.text_content, "R-IIIa");
    // The height is the one for the code EGKK, although the label itself carries EGKL. The next
    // line fixes the number too, so a change in the lookup cannot go unnoticed.
    EXPECT_DOUBLE_EQ(l.text_height, get_label_text_height("EGKK", 1000));
    EXPECT_DOUBLE_EQ(l.text_height, 2.0);
    EXPECT_EQ(l.text_rotation, 0.0);
    EXPECT_EQ(l.gml_code, "EGKL");
    // Everything else keeps the entity type's defaults.
    const Entity defaults;
    EXPECT_EQ(l.gml_attributes, defaults.gml_attributes);
    EXPECT_TRUE(l.gml_local_id.empty());
    EXPECT_TRUE(l.gml_status.empty());
    EXPECT_FALSE(l.is_decoration);
    EXPECT_TRUE(l.decoration_of.expired());
    EXPECT_EQ(l.lineweight, defaults.lineweight);
    EXPECT_EQ(l.extra, defaults.extra);
    // Without an index: the representative point of the polygon.
    const auto rep = kal::geom::box(0, 0, 10, 4).point_on_surface().coords().front();
    EXPECT_EQ(l.points[0], (std::pair{rep.x, rep.y}));
    // The new label is recorded with its point and text, which is how a later call with the same
    // list recognises a repeat.
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(existing[0], (std::pair{XY{rep.x, rep.y}, std::string("R-IIIa")}));
    // A given list, also empty, grows; none is not made.
    std::vector<EntityPtr> more;
    EXPECT_TRUE(add_klasouzytek_label(more, kal::geom::box(20, 0, 30, 4), "R-IIIa"));
    // The second call was given no options, so this list must still hold just the entry from the
    // first.
    EXPECT_EQ(existing.size(), 1u);
}

TEST_F(landuse_legacy, duplicate_test_needs_the_point_strictly_inside) {
    // The point (5, 2) is the centre of this box and (0, 2) lies on its left edge. Only the first
    // can block a label.
    const Geometry piece = kal::geom::box(0, 0, 10, 4);
    struct Case {
        const char* note;
        ExistingKlLabels existing;
        bool added;
    };
    const Case cases[] = {
        {"same text inside", {{{5, 2}, "R"}}, false},
        {"same text on the boundary", {{{0, 2}, "R"}}, true},
        {"other text inside", {{{5, 2}, "Ps"}}, true},
        {"case counts", {{{5, 2}, "r"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A working copy, because the call appends to the list while the size of the original is
        // needed for the comparison below.
        ExistingKlLabels existing = c.existing;
        std::vector<EntityPtr> result;
        LegacyKlasouzytekLabelOptions options;
        options.existing_kl_labels = &existing;
        EXPECT_EQ(add_klasouzytek_label(result, piece, "R", options), c.added);
        EXPECT_EQ(result.size(), c.added ? 1u : 0u);
        // The list grows only with a label that was really added. A refused one leaves both the
        // list and the result as they were.
        EXPECT_EQ(existing.size(), c.existing.size() + (c.added ? 1u : 0u));
    }
}

TEST_F(landuse_legacy, labels_are_placed_through_and_registered_in_the_index) {
    LabelCollisionIndex index;
    LegacyKlasouzytkiOptions options;
    options.collision_index = &index;
    const EntityPtr uzytek = box_outline("EGUG", "u", 0, 0, 20, 10, Value::map({{"ofu", "R"}}));
    // A label already in the middle of the piece: the new one keeps clear of it.
    const EntityPtr blocker = label("EGDE", "12/3", 8, 4.5);
    // The blocker goes in first and so has position 0 in the index. The new label must then be at
    // position 1, which the checks below rely on.
    index.add_from_entities({blocker});
    const auto labels = generate_klasouzytki_legacy({parcel(), uzytek}, wide_extent(), options);
    ASSERT_EQ(labels.size(), 1u);
    const auto [x, y] = labels[0]->points.front();
    // A fatal check, since the lines below read element 1 of the owners and footprints.
    ASSERT_EQ(index.owners().size(), 2u);
    EXPECT_EQ(index.owners()[1], labels[0]); // owned by the very entity
    // The registered footprint must be the one of the final position and text, or later labels
    // would avoid the wrong place.
    EXPECT_TRUE(index.footprints()[1].equals(label_footprint(x, y, "R", 1.0)));
    EXPECT_FALSE(label_footprint(x, y, "R", 1.0).intersects(index.footprints()[0]));
    // The whole footprint has to lie in the piece, not just the point at which the label is
    // placed.
    EXPECT_TRUE(kal::geom::box(0, 0, 20, 10).covers(label_footprint(x, y, "R", 1.0)));
}

TEST_F(landuse_legacy, no_free_position_in_the_index_means_no_label) {
    LabelCollisionIndex index;
    // One long label over the whole piece: no position is free, although
    // the representative point lies inside the piece.
    index.add_from_entities(
        {label("EGDE", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", -1, -1, 10.0)});
    std::vector<EntityPtr> result;
    LegacyKlasouzytekLabelOptions options;
    options.collision_index = &index;
    // When no position is free the call reports false and does not fall back to the representative
    // point. Nothing is added to the result, and the index keeps only the label it started with.
    EXPECT_FALSE(add_klasouzytek_label(result, kal::geom::box(0, 0, 10, 4), "R", options));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(index.owners().size(), 1u);
}

TEST_F(landuse_legacy, indexed_overlay_gives_the_plain_scan_result) {
    // A grid of parcels under land-use stripes and soil-class stripes listed
    // out of spatial order, with an extent cutting through them: the labels
    // and their order are those of a plain scan of the lists.
    std::vector<EntityPtr> drawing;
    // Twenty-five parcels of 12 by 12 covering 0 to 60 in both directions. They go into the
    // drawing first, and the scan below counts on them being elements 0 to 24.
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            drawing.push_back(box_outline("EGDE", "dz" + std::to_string(i * 5 + j), 12.0 * i,
                                          12.0 * j, 12.0 * i + 12.0, 12.0 * j + 12.0));
        }
    }
    std::vector<EntityPtr> uzytki;
    std::vector<EntityPtr> klasy;
    // Vertical stripes 9 wide, so stripe and parcel borders mostly differ and a parcel meets more
    // than one stripe. The shuffled order would expose a spatial index that returns its hits by
    // position instead of by place in the list.
    for (const int s : {3, 0, 6, 2, 5, 1, 4}) {
        uzytki.push_back(box_outline("EGUG", "u" + std::to_string(s), 9.0 * s, -5, 9.0 * s + 9.0,
                                     65, Value::map({{"ofu", "U" + std::to_string(s)}})));
    }
    // Horizontal stripes 13 high. The last one listed, s = 1 from y = 13 to 26, is removed again
    // below.
    for (const int s : {2, 4, 0, 3, 1}) {
        klasy.push_back(box_outline("EGKK", "k" + std::to_string(s), -5, 13.0 * s, 65,
                                    13.0 * s + 13.0,
                                    Value::map({{"ozu", "K" + std::to_string(s)}, {"ozk", "I"}})));
    }
    // One soil stripe leaves a gap where the land use stands alone.
    klasy.pop_back();
    drawing.insert(drawing.end(), uzytki.begin(), uzytki.end());
    drawing.insert(drawing.end(), klasy.begin(), klasy.end());
    // A slanted quadrilateral, so it cuts many pieces obliquely and leaves some parcels out
    // entirely.
    const Geometry extent = kal::geom::polygon({{3, 3}, {50, 7}, {55, 52}, {8, 45}, {3, 3}});

    // The expected result, found by testing every pair in list order: parcel, land use, soil
    // class, then the fragments of each piece. Parcels and stripes do not overlap among
    // themselves, so no test for repeated labels is needed here.
    std::vector<std::tuple<std::string, double, double>> plain;
    for (int n = 0; n < 25; ++n) {
        const Geometry p = *entity_to_geometry(*drawing[static_cast<std::size_t>(n)]);
        if (!p.intersects(extent)) {
            continue;
        }
        for (const auto& u : uzytki) {
            const Geometry ug = *entity_to_geometry(*u);
            if (!p.intersects(ug)) {
                continue;
            }
            const Geometry pu = p.intersection(ug);
            // Set once any soil class gives a fragment above 1 m² within the extent. A class that
            // only touches the piece, or meets it outside the extent, does not count.
            bool found = false;
            for (const auto& k : klasy) {
                const Geometry kg = *entity_to_geometry(*k);
                if (!pu.intersects(kg)) {
                    continue;
                }
                // The points are compared exactly at the end, so the intersections are best kept
                // in this order. Another order may round coordinates differently or start the
                // polygon at another vertex.
                const Geometry pieces = pu.intersection(kg).intersection(extent);
                const auto fragments = polygon_fragments(&pieces, {1.0});
                found = found || !fragments.empty();
                for (const auto& f : fragments) {
                    // The generator gets no collision index in this test, so its labels are
                    // expected at the representative point of each fragment.
                    const auto c = f.point_on_surface().coords().front();
                    plain.emplace_back(k->gml_attributes["ozu"].as_str() + "-I", c.x, c.y);
                }
            }
            // The land use is written for the piece as a whole, and only if no class was found in
            // it. A partly covered piece gets no extra label for the rest.
            if (!found) {
                const Geometry pieces = pu.intersection(extent);
                for (const auto& f : polygon_fragments(&pieces, {1.0})) {
                    const auto c = f.point_on_surface().coords().front();
                    plain.emplace_back(u->gml_attributes["ofu"].as_str(), c.x, c.y);
                }
            }
        }
    }
    std::vector<std::tuple<std::string, double, double>> indexed;
    for (const auto& l : generate_klasouzytki_legacy(drawing, extent)) {
        indexed.emplace_back(l->text_content, l->points[0].first, l->points[0].second);
    }
    // Guards against a hollow success, as two empty or very short lists would also compare equal.
    EXPECT_GT(plain.size(), 40u);
    // Compares texts, exact coordinates and order at once, so a piece that is missing, doubled or
    // out of turn makes the test fail.
    EXPECT_EQ(indexed, plain);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
