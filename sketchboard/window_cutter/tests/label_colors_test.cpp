#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class label_colors : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

// The parent link is stored only when the argument is not empty; a string of blanks is therefore
// stored and reaches the code under test.
EntityPtr text(int color, const std::string& code, const std::string& parent = "") {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "TEXT";
    e->points = {{0, 0}};
    e->color = color;
    e->gml_code = code;
    if (!parent.empty()) {
        e->gml_attributes.set("label_parent_local_id", parent);
    }
    return e;
}

TEST_F(label_colors, dominant_colours_and_ties) {
    struct Case {
        std::vector<int> colors;
        int dominant;
    };
    // The most frequent colour wins and a tie goes to the lower number: {5, 3, 5, 3} gives 3
    // although 5 comes first. In {3, 3, 5, 5, 1} the 1 is lower still, but it occurs once and is
    // out of the tie.
    const Case cases[] = {
        {{5, 3, 5, 3}, 3}, {{7, 7, 1}, 7}, {{2}, 2}, {{3, 3, 5, 5, 1}, 3}, {{9, 4, 9}, 9}};
    for (const Case& c : cases) {
        std::vector<EntityPtr> entities;
        for (const int color : c.colors) {
            // All labels share one parent and one code, so both maps must reach the same result
            // from the same counts.
            entities.push_back(text(color, "EGDE", "P1"));
        }
        const auto [by_parent, by_code] = source_label_color_context(entities);
        EXPECT_EQ(by_parent.find("P1")->as_int(), c.dominant);
        EXPECT_EQ(by_code.find("EGDE")->as_int(), c.dominant);
    }
}

TEST_F(label_colors, which_labels_count) {
    std::vector<EntityPtr> entities;
    entities.push_back(text(0, "AAAA"));   // by block
    entities.push_back(text(256, "AAAB")); // by layer
    entities.push_back(
        text(1, " aaac ")); // the lowest explicit colour, code trimmed and upper-cased
    entities.push_back(text(255, "AAAD")); // the highest
    EntityPtr hidden = text(3, "AAAE");
    hidden->visible = false;
    entities.push_back(hidden);
    EntityPtr ended = text(3, "AAAF");
    ended->gml_koniec_obiekt = "2020-01-01";
    entities.push_back(ended);
    EntityPtr insert = text(3, "AAAG");
    insert->entity_type = "INSERT";
    entities.push_back(insert);
    EntityPtr by_layer_code = text(4, "");
    by_layer_code->layer = "egug_opis"; // the surface code of its layer
    entities.push_back(by_layer_code);
    // A label with no parent link takes the id of an (even inactive) line as its parent.
    EntityPtr line = kal::host::sheet_items::make_entity();
    line->entity_type = "LWPOLYLINE";
    line->gml_local_id = " L1 ";
    line->visible = false;
    entities.push_back(line);
    // Its id matches the line's once that is trimmed, so its colour is counted under parent L1 as
    // well as under its code.
    EntityPtr on_line = text(6, "SUEP");
    on_line->gml_local_id = "L1";
    entities.push_back(on_line);
    // No line carries the id B1, so this label counts by its code only.
    EntityPtr not_a_line = text(8, "EGBU");
    not_a_line->gml_local_id = "B1";
    entities.push_back(not_a_line);
    // Neither a code nor a usable parent: the blank link is ignored and colour 9 appears in
    // neither map.
    entities.push_back(text(9, "", "  "));
    const auto [by_parent, by_code] = source_label_color_context(entities);
    // Comparing whole maps also proves what is left out: colours 0 and 256, the hidden and the
    // ended label, and the INSERT.
    EXPECT_EQ(by_code,
              Value::map({{"AAAC", 1}, {"AAAD", 255}, {"EGUG", 4}, {"SUEP", 6}, {"EGBU", 8}}));
    EXPECT_EQ(by_parent, Value::map({{"L1", 6}}));
    const auto [none_by_parent, none_by_code] = source_label_color_context({});
    EXPECT_EQ(none_by_parent, Value::map());
    EXPECT_EQ(none_by_code, Value::map());
}

TEST_F(label_colors, generated_label_colour_order) {
    // Replaces the host's colour lookup with one that records each code it is asked for, so the
    // test can see both the answer and the form of the question.
    auto symbology = kal::host::topo_symbology::register_standin();
    std::vector<std::string> asked;
    symbology->get_dxf_color_aci = [&asked](const std::string& code) {
        asked.push_back(code);
        return code == "EGDE" ? 40 : 123; // 123: the host's answer for a code it does not know
    };
    const Value by_parent = Value::map({{"D1", 11}});
    const Value by_code = Value::map({{"EGDE", 6}});
    Entity parent;
    parent.gml_local_id = " D1 ";
    parent.gml_code = "egde";
    parent.color = 2;
    struct Case {
        const char* local_id;
        int color;
        bool prefer;
        bool with_maps;
        int expected;
        const char* note;
    };
    // The order these rows fix: the labels of the same parent, then an explicit colour from 1 to
    // 255, then the labels of the same code, then the host's style colour. The prefer flag moves
    // the code's labels ahead of the explicit colour: D2 with colour 2 gives 2 without it and 6
    // with it.
    const Case cases[] = {
        {" D1 ", 2, true, true, 11, "the parent's labels win, also over code presentation"},
        {"D2", 2, false, true, 2, "explicit colour before the code's labels"},
        {"D2", 2, true, true, 6, "code presentation first when preferred"},
        {"D2", 255, false, true, 255, "255 is explicit"},
        {"D2", 256, false, true, 6, "by layer: the code's labels"},
        {"D2", 0, false, false, 40, "by block, no maps: the style colour"},
        {"D2", 1, false, false, 1, "1 is explicit"},
    };
    for (const Case& c : cases) {
        parent.gml_local_id = c.local_id;
        parent.color = c.color;
        // A null value stands for a missing map, which must simply find nothing.
        const Value parents = c.with_maps ? by_parent : Value();
        const Value codes = c.with_maps ? by_code : Value();
        EXPECT_EQ(generated_label_color(parent, {parents, codes, c.prefer}), c.expected) << c.note;
    }
    Entity unknown;
    unknown.gml_code = " xyzq ";
    unknown.color = 256;
    // Forgets the lookups made by the table, so the final check sees only the two calls below.
    asked.clear();
    EXPECT_EQ(generated_label_color(unknown, {by_parent, by_code}), 123);
    Entity no_code;
    no_code.color = 256;
    EXPECT_EQ(generated_label_color(no_code), 123);
    // The code reaches the host trimmed and in upper case, and an entity without a code still
    // asks, with an empty string, instead of using a colour of its own.
    EXPECT_EQ(asked, (std::vector<std::string>{"XYZQ", ""}));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
