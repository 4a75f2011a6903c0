/*
 * Checks the predicates that decide whether an entity takes part in the drawing: its normalized
 * status, its end-of-object mark, its activity, which combines these with visibility, and whether
 * it is a technical extent. It also covers the cancellation check that stops a clip by throwing.
 * The predicates are run over tables of fresh entities, so a row sets just the fields it is about.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class entity_state : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

TEST_F(entity_state, normalized_status) {
    Entity e;
    EXPECT_EQ(normalized_entity_status(e), "");
    // Blanks and tabs are trimmed and the case is folded, so later comparisons can use plain
    // lower-case words.
    e.gml_status = " Deleted \t";
    EXPECT_EQ(normalized_entity_status(e), "deleted");
}

TEST_F(entity_state, end_of_object_marks) {
    struct Case {
        const char* field;
        Value attributes;
        bool ended;
        const char* note;
    };
    // The mark comes either from the entity's own field or from an attribute whose key matches
    // without regard to case. When two spellings of the key are present, the later entry decides
    // even if it is empty: "2020" followed by "" counts as not ended.
    const Case cases[] = {
        {"", Value::map(), false, "nothing"},
        {"   ", Value::map(), false, "white space only"},
        {"2020-01-01T00:00:00", Value::map(), true, "a date-time"},
        {"", Value::map({{"KoniecObiekt", "2020-01-01"}}), true, "mixed-case key"},
        {"", Value::map({{"koniecobiekt", ""}}), false, "empty value"},
        {"", Value::map({{"koniecobiekt", " "}}), false, "blank value"},
        {"", Value::map({{"koniec_obiekt", "2020-01-01"}}), false, "separator between the words"},
        {"", Value::map({{" koniecobiekt", "2020-01-01"}}), false, "keys are not trimmed"},
        {"", Value::map({{"koniecobiekt", 0}}), false, "zero counts as empty"},
        {"", Value::map({{"KONIECOBIEKT", "2020"}, {"koniecobiekt", ""}}), false,
         "the last spelling wins"},
        {"", Value::map({{"koniecobiekt", ""}, {"KONIECOBIEKT", "2020"}}), true,
         "the last spelling wins (2)"},
        {"", Value(), false, "no map"},
        {"", Value::list({"koniecobiekt"}), false, "a list counts as empty"},
    };
    for (const Case& c : cases) {
        Entity e;
        e.gml_koniec_obiekt = c.field;
        e.gml_attributes = c.attributes;
        EXPECT_EQ(has_end_of_object(e), c.ended) << c.note;
        // Activity is the exact opposite here only because a default entity is visible and has no
        // status; either could make it inactive by itself.
        EXPECT_EQ(is_active_for_cartography(&e), !c.ended) << c.note;
    }
}

TEST_F(entity_state, activity) {
    EXPECT_FALSE(is_active_for_cartography(nullptr));
    Entity plain;
    EXPECT_TRUE(is_active_for_cartography(&plain));
    struct Case {
        const char* status;
        bool visible;
        bool active;
    };
    // Status words are compared whole after normalizing, so "deleted_x" stays active. The
    // "unchanged" row is inactive through its visibility alone.
    const Case cases[] = {{" Deleted ", true, false},
                          {"historical", true, false},
                          {"MISSING_STATUS", true, false},
                          {"new", true, true},
                          {"", true, true},
                          {"unchanged", false, false},
                          {"deleted_x", true, true}};
    for (const Case& c : cases) {
        Entity e;
        e.gml_status = c.status;
        e.visible = c.visible;
        EXPECT_EQ(is_active_for_cartography(&e), c.active) << c.status << " " << c.visible;
    }
}

TEST_F(entity_state, technical_extents) {
    struct Case {
        const char* role;
        const char* layer;
        bool technical;
    };
    // The role is looked at before the layer: work_extent clears an entity even on layer "zakres",
    // and CLIP_EXTENT marks one on any other layer tried. Without a role the layer name decides,
    // trimmed and case-folded but otherwise exact, so the space in "Zakres- Zakres" matters and
    // "zakres-zakres" does not match.
    const Case cases[] = {{"", "zakres", true},
                          {"", " ZAKRES ", true},
                          {"", "Zakres- Zakres", true},
                          {"work_extent", "zakres", false},
                          {" Work_Extent ", "zakres", false},
                          {"CLIP_EXTENT", "opis", true},
                          {"", "zakres-zakres", false},
                          {"", "opis", false}};
    for (const Case& c : cases) {
        Entity e;
        e.technical_role = c.role;
        e.layer = c.layer;
        EXPECT_EQ(is_technical_extent_entity(e), c.technical) << c.role << "/" << c.layer;
    }
}

TEST_F(entity_state, cancellation) {
    // An empty callback means that nobody can cancel, and must not be called.
    EXPECT_NO_THROW(check_cancel({}));
    EXPECT_NO_THROW(check_cancel([] { return false; }));
    EXPECT_THROW(check_cancel([] { return true; }), ClipCancelled);
    // A failing callback's own error passes through unchanged.
    EXPECT_THROW(check_cancel([]() -> bool { throw std::logic_error("callback"); }),
                 std::logic_error);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
