#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class declutter_least : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

TEST_F(declutter_least, technical_extents_and_activity) {
    struct Case {
        const char* role;
        const char* layer;
        bool technical;
    };
    const Case cases[] = {{"", " ZAKRES ", true}, {" Work_Extent ", "zakres", false}, {"clip_extent", "0", true},
                          {"", "opis", false}};
    for (const auto& c : cases) {
        Entity e;
        e.technical_role = c.role;
        e.layer = c.layer;
        EXPECT_EQ(is_technical_extent_entity(e), c.technical) << c.role << "/" << c.layer;
    }
    Entity active;
    EXPECT_TRUE(is_active_for_cartography(&active));
    EXPECT_FALSE(is_active_for_cartography(nullptr));
    for (const char* status : {" Deleted", "historical ", "MISSING_STATUS"}) {
        Entity e;
        e.gml_status = status;
        EXPECT_FALSE(is_active_for_cartography(&e)) << status;
    }
    Entity ended;
    ended.gml_attributes.set("KoniecObiekt", "2020-01-01");
    EXPECT_FALSE(is_active_for_cartography(&ended));
    Entity blank_end;
    blank_end.gml_attributes.set("koniecobiekt", "  ");
    EXPECT_TRUE(is_active_for_cartography(&blank_end));
    Entity hidden;
    hidden.visible = false;
    EXPECT_FALSE(is_active_for_cartography(&hidden));
}

TEST_F(declutter_least, label_texts_and_colours) {
    EXPECT_TRUE(surface_label_texts_match("EGDE", " 0001.12/3 ", "12/3"));
    EXPECT_TRUE(surface_label_texts_match("EGBU", "m  3\n", "m 3"));
    EXPECT_FALSE(surface_label_texts_match("EGBU", "0001.12/3", "12/3"));
    EXPECT_FALSE(surface_label_texts_match("EGBU", " ", " "));
    Entity parent;
    parent.gml_local_id = " D1 ";
    parent.gml_code = "egdE";
    parent.color = 256;
    const Value by_parent = Value::map({{"D1", 11}});
    const Value by_code = Value::map({{"EGDE", "12"}});
    EXPECT_EQ(generated_label_color(parent, {by_parent, by_code, false}), 11);
    EXPECT_EQ(generated_label_color(parent, {Value(), by_code, false}), 12);
    parent.color = 255;
    EXPECT_EQ(generated_label_color(parent, {Value(), by_code, false}), 255);
    EXPECT_EQ(generated_label_color(parent, {Value(), by_code, true}), 12);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
