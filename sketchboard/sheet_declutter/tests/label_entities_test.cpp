// Parcel-number shortening, the split into geometry, old and preserved
// labels, and the label entities of placed objects.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

using kal::Value;
using kal::sketchboard::window_cutter::testing::box_outline;

// Builds a label with one insertion point at (10, 20) and a layer made from the code, so an empty
// code gives the layer "_OPIS". The attributes default to an empty map; a caller can pass a null
// Value() instead to get an entity whose attributes are no map at all.
EntityPtr text_entity(const std::string& type, const std::string& code, const std::string& text,
                      Value attributes = Value::map()) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = type;
    e->gml_code = code;
    e->layer = code + "_OPIS";
    e->text_content = text;
    e->points = {{10.0, 20.0}};
    e->gml_attributes = std::move(attributes);
    return e;
}

// The rows pin two rules for TEXT and MTEXT. With the code EGDE one dot is enough: "0005.123/4"
// becomes "123/4". With another code or none the text needs both an underscore and two dots:
// "AB_1.2.3" becomes "3", while "AB_1.2" lacks a dot and "1.2.3" lacks the underscore, so both
// stay.
TEST(label_entities, parcel_numbers_are_cut_after_the_last_dot) {
    struct Case {
        std::string type;
        std::string code;
        std::string text;
        std::string expected; // the text after the call
        // Tells a new entity in the list from the old one kept. It cannot be read off the text
        // alone, because an entity that needs no cut must stay the very same object.
        bool replaced;
    };
    // A blank text must come back with its spaces, not as an empty string: trimming serves the
    // search for the dot and is not written back unless a cut is made.
    const std::vector<Case> cases = {
        {"TEXT", "EGDE", "0005.123/4", "123/4", true},
        {"TEXT", "EGDE", "7.15 ", "15", true},     // trimmed before cutting
        {"TEXT", "EGDE", " 12.", "", true},        // a final dot leaves nothing
        {"TEXT", "EGDE", "123/4", "123/4", false}, // no dot
        {"TEXT", "EGDE", "", "", false},
        {"TEXT", "EGDE", "   ", "   ", false},   // blank reads as empty
        {"TEXT", "EGBU", "AB_1.2.3", "3", true}, // underscore and two dots
        {"TEXT", "", "AB_1.2.3", "3", true},     // also without a code
        {"TEXT", "EGBU", "AB_1.2", "AB_1.2", false},
        {"TEXT", "EGBU", "1.2.3", "1.2.3", false},
        {"MTEXT", "EGDE", "0001.77", "77", true},
        {"LWPOLYLINE", "EGDE", "0005.123/4", "0005.123/4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.code + " '" + c.text + "'");
        const EntityPtr original = text_entity(c.type, c.code, c.text);
        const EntityPtr before = kal::host::sheet_items::make_entity();
        const EntityPtr after = text_entity("LWPOLYLINE", "EGDE", "");
        // The entity under test stands between two that must not change: a default one, and an
        // outline that has the code EGDE but is no text. This shows that only the matching slot is
        // exchanged and that the order holds.
        std::vector<EntityPtr> list = {before, original, after};
        // Copies the pointers, not the entities, so both lists share the same three objects. A
        // change made in place would therefore show up in this list too.
        const std::vector<EntityPtr> other_list = list;
        detail::shorten_egde_labels(list);
        // Stops the test here on a wrong size, as the lines below index up to list[2].
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0], before);
        EXPECT_EQ(list[2], after);
        EXPECT_EQ(list[1]->text_content, c.expected);
        // Compares pointers, so it checks identity: a shortened label must be a new object, and an
        // untouched one must not be copied.
        EXPECT_EQ(list[1] != original, c.replaced);
        // The replaced entity keeps its text, so another list holding it
        // keeps the long number; the copy carries the other fields.
        EXPECT_EQ(original->text_content, c.text);
        EXPECT_EQ(other_list[1], original);
        EXPECT_EQ(list[1]->layer, c.code + "_OPIS");
        EXPECT_EQ(list[1]->entity_type, c.type);
        EXPECT_EQ(list[1]->points, original->points);
    }
}

TEST(label_entities, labels_are_split_into_old_and_preserved) {
    // The values also serve as indexes into the expected array below, so they must run from 0 to 2
    // without gaps, in step with its three slots.
    enum Goes { geometry, old_label, preserved };
    struct Case {
        const char* note;
        EntityPtr entity;
        Goes goes;
    };
    // The entity type is looked at first: the circle has a text and no code, yet goes to the
    // geometry. Among texts, a missing code, the code GES_Rzedna or a link that names at least one
    // parent preserves the label. An empty list or an empty string counts as no link, and null
    // attributes must be read without failing.
    const std::vector<Case> cases = {
        {"outline", box_outline("EGDE", "D1", 0, 0, 10, 10), geometry},
        {"text of a code", text_entity("TEXT", "EGDE", "1/2"), old_label},
        {"elevation label", text_entity("TEXT", "GES_Rzedna", "101.5"), preserved},
        {"elevation label with link",
         text_entity("TEXT", "GES_Rzedna", "101.5",
                     Value::map({{"linked_parent_local_ids", Value::list({"P1"})}})),
         preserved},
        {"linked label",
         text_entity("TEXT", "EGBU", "mj",
                     Value::map({{"linked_parent_local_ids", Value::list({"B1", "B2"})}})),
         preserved},
        {"empty link",
         text_entity("TEXT", "EGBU", "mj",
                     Value::map({{"linked_parent_local_ids", Value::list()}})),
         old_label},
        {"empty text link",
         text_entity("TEXT", "EGBU", "mj", Value::map({{"linked_parent_local_ids", ""}})),
         old_label},
        {"no attributes", text_entity("MTEXT", "EGBU", "mj", Value()), old_label},
        {"no code", text_entity("TEXT", "", "opis"), preserved},
        {"mtext without code", text_entity("MTEXT", "", "opis"), preserved},
        {"circle", text_entity("CIRCLE", "", "opis"), geometry},
    };
    std::vector<EntityPtr> input;
    std::vector<EntityPtr> expected[3];
    for (const Case& c : cases) {
        input.push_back(c.entity);
        const bool is_text = c.entity->entity_type == "TEXT" || c.entity->entity_type == "MTEXT";
        // An entity that is not a text is expected among the geometry whatever its row says; for
        // texts the row decides. Pushing in input order makes the expected lists check the order
        // within each group as well.
        expected[is_text ? c.goes : geometry].push_back(c.entity);
    }
    // The three lists are taken by position, so their order is part of the contract: geometry, old
    // labels, preserved labels.
    const auto [geometry_entities, old_labels, preserved_labels] =
        detail::separate_geometry_labels(input);
    // The lists hold shared pointers, so equality means the same entities in the same order, not
    // equal copies.
    EXPECT_EQ(geometry_entities, expected[geometry]);
    EXPECT_EQ(old_labels, expected[old_label]);
    EXPECT_EQ(preserved_labels, expected[preserved]);
    // Fixed totals guard the table itself: 2 + 4 + 5 covers its 11 rows, so no entity is lost or
    // put in two groups.
    EXPECT_EQ(geometry_entities.size(), 2u);
    EXPECT_EQ(old_labels.size(), 4u);
    EXPECT_EQ(preserved_labels.size(), 5u);

    const auto [g, o, p] = detail::separate_geometry_labels({});
    EXPECT_TRUE(g.empty() && o.empty() && p.empty());
}

// Position and rotation are filled in even when `placed` is false, so that the flag alone can keep
// an object from getting a label. `label_entity` is left unset, which makes the builder create the
// entity itself. The designated initializers must follow the order in which ObjectInfo declares
// its fields.
detail::ObjectInfo placed_object(const std::string& code, bool placed) {
    return detail::ObjectInfo{.gml_local_id = "ID-" + code,
                              .gml_code = code,
                              .gml_attributes = Value::map({{"numer_dzialki", "12/3"}}),
                              .geometry_type = "polygon",
                              .shapely_geom =
                                  kal::geom::from_wkt("POLYGON((0 0,10 0,10 10,0 10,0 0))"),
                              .entities = {},
                              .label_text = "12/3",
                              .label_height = 1.75,
                              .label_color = 3,
                              .label_valign = "middle",
                              .placed_x = 4.5,
                              .placed_y = 6.25,
                              .placed_rotation = 30.0,
                              .placed = placed};
}

TEST(label_entities, every_placed_object_gets_one_text_entity) {
    std::vector<detail::ObjectInfo> objects;
    objects.push_back(placed_object("EGDE", true));
    objects.push_back(placed_object("EGBU", false));
    objects.push_back(placed_object("EGUG", true));
    const std::vector<EntityPtr> labels = detail::build_label_entities(objects);
    // Of the three objects the middle one is not placed, so the third object's label moves up to
    // index 1.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->layer, "EGDE_OPIS");
    EXPECT_EQ(labels[1]->layer, "EGUG_OPIS");

    const kal::host::sheet_items::DxfEntity defaults;
    const EntityPtr& label = labels[0];
    EXPECT_EQ(label->entity_type, "TEXT");
    EXPECT_EQ(label->color, 3);
    ASSERT_EQ(label->points.size(), 1u);
    // The parentheses around the point keep the comma inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(label->points[0], (kal::host::sheet_items::Point{4.5, 6.25}));
    EXPECT_EQ(label->text_content, "12/3");
    // Exact comparison of doubles is right here, because the numbers are handed through from the
    // object and not computed.
    EXPECT_EQ(label->text_height, 1.75);
    EXPECT_EQ(label->text_rotation, 30.0);
    EXPECT_EQ(label->text_valign, "middle");
    EXPECT_EQ(label->gml_code, "EGDE");
    // Tied to its object only by code and place.
    EXPECT_EQ(label->gml_local_id, defaults.gml_local_id);
    EXPECT_EQ(label->gml_attributes, defaults.gml_attributes);
    EXPECT_EQ(label->lineweight, defaults.lineweight);
    EXPECT_EQ(label->from_gml, defaults.from_gml);
    // The objects stay as they were.
    EXPECT_FALSE(objects[0].label_entity);
    EXPECT_EQ(objects[0].label_text, "12/3");

    std::vector<detail::ObjectInfo> none;
    none.push_back(placed_object("EGDE", false));
    EXPECT_TRUE(detail::build_label_entities(none).empty());
    EXPECT_TRUE(detail::build_label_entities({}).empty());
}

/// Every field of two entities compared, named in each failure.
void expect_same_fields(const detail::Entity& got, const detail::Entity& want) {
// Tests with == inside EXPECT_TRUE and prints the field's name, as the failure message would
// otherwise not carry the values.
#define KAL_SAME_FIELD(name) EXPECT_TRUE(got.name == want.name) << #name
    KAL_SAME_FIELD(entity_type);
    KAL_SAME_FIELD(layer);
    KAL_SAME_FIELD(color);
    KAL_SAME_FIELD(lineweight);
    KAL_SAME_FIELD(linetype);
    KAL_SAME_FIELD(linetype_components);
    KAL_SAME_FIELD(linetype_scale);
    KAL_SAME_FIELD(points);
    KAL_SAME_FIELD(bulges);
    KAL_SAME_FIELD(is_closed);
    KAL_SAME_FIELD(radius);
    KAL_SAME_FIELD(start_angle);
    KAL_SAME_FIELD(end_angle);
    KAL_SAME_FIELD(rotation);
    KAL_SAME_FIELD(text_content);
    KAL_SAME_FIELD(text_height);
    KAL_SAME_FIELD(text_rotation);
    KAL_SAME_FIELD(text_valign);
    KAL_SAME_FIELD(text_style_name);
    KAL_SAME_FIELD(text_font);
    KAL_SAME_FIELD(text_font_path);
    KAL_SAME_FIELD(text_family);
    KAL_SAME_FIELD(text_is_shx);
    KAL_SAME_FIELD(text_bold);
    KAL_SAME_FIELD(text_italic);
    KAL_SAME_FIELD(text_oblique);
    KAL_SAME_FIELD(text_width_factor);
    KAL_SAME_FIELD(text_width);
    KAL_SAME_FIELD(text_attachment);
    KAL_SAME_FIELD(text_line_spacing_factor);
    KAL_SAME_FIELD(text_line_spacing_style);
    KAL_SAME_FIELD(fill_color);
    KAL_SAME_FIELD(fill_opaque);
    KAL_SAME_FIELD(hatch_loops);
    KAL_SAME_FIELD(hatch_solid_fill);
    KAL_SAME_FIELD(hatch_pattern_name);
    KAL_SAME_FIELD(draw_outline);
    KAL_SAME_FIELD(ellipse_center);
    KAL_SAME_FIELD(ellipse_major_axis);
    KAL_SAME_FIELD(ellipse_ratio);
    KAL_SAME_FIELD(ellipse_start_param);
    KAL_SAME_FIELD(ellipse_end_param);
    KAL_SAME_FIELD(block_name);
    KAL_SAME_FIELD(block_scale_x);
    KAL_SAME_FIELD(block_scale_y);
    KAL_SAME_FIELD(block_rotation);
    KAL_SAME_FIELD(children);
    KAL_SAME_FIELD(visible);
    KAL_SAME_FIELD(printable);
    KAL_SAME_FIELD(draw_order);
    KAL_SAME_FIELD(technical_role);
    KAL_SAME_FIELD(is_gesut_dimension_axis);
    KAL_SAME_FIELD(is_gesut_dimension_edge);
    KAL_SAME_FIELD(gml_code);
    KAL_SAME_FIELD(gml_status);
    KAL_SAME_FIELD(gml_local_id);
    KAL_SAME_FIELD(gml_version_id);
    KAL_SAME_FIELD(gml_przestrzen_nazw);
    KAL_SAME_FIELD(gml_start_obiekt);
    KAL_SAME_FIELD(gml_koniec_obiekt);
    KAL_SAME_FIELD(gml_geometry);
    KAL_SAME_FIELD(gml_attributes);
    KAL_SAME_FIELD(gml_original_attributes);
    KAL_SAME_FIELD(gml_original_points);
    KAL_SAME_FIELD(from_gml);
    KAL_SAME_FIELD(is_decoration);
    KAL_SAME_FIELD(extra);
#undef KAL_SAME_FIELD
    // A weak pointer has no ==, so both are locked first. Two that are empty or expired both lock
    // to null and count as equal.
    EXPECT_TRUE(got.decoration_of.lock() == want.decoration_of.lock()) << "decoration_of";
    EXPECT_EQ(got.bbox(), want.bbox());
}

// A label entity is a default entity with the nine fields of its object set
// and no other: whatever the object's own entities carry stays with them.
TEST(label_entities, a_label_entity_sets_its_fields_and_no_other) {
    // Carries the same identifier and code as the object, plus values a label must not take over.
    // A builder that started from a copy of the drawn entity would fail on the status, geometry,
    // style or extra data set below.
    EntityPtr drawn =
        box_outline("EGDE", "ID-EGDE", 0, 0, 10, 10, Value::map({{"numer_dzialki", "12/3"}}));
    drawn->layer = "EGIB_DZIALKI";
    drawn->from_gml = true;
    drawn->gml_status = "istniejacy";
    drawn->gml_geometry = "polygon";
    drawn->text_style_name = "ISO";
    drawn->extra = Value::map({{"uwagi", "x"}});
    std::vector<detail::ObjectInfo> objects;
    objects.push_back(placed_object("EGDE", true));
    objects[0].entities = {drawn};
    const std::vector<EntityPtr> labels = detail::build_label_entities(objects);
    ASSERT_EQ(labels.size(), 1u);

    const kal::host::sheet_items::DxfEntity defaults;
    // Starts from the defaults, so every field not set below is expected to keep its default
    // value.
    kal::host::sheet_items::DxfEntity expected;
    expected.entity_type = "TEXT";
    expected.layer = "EGDE_OPIS";
    expected.color = 3;
    expected.points = {{4.5, 6.25}};
    expected.text_content = "12/3";
    expected.text_height = 1.75;
    expected.text_rotation = 30.0;
    expected.text_valign = "middle";
    expected.gml_code = "EGDE";
    // Each named field differs from its default, so that each is seen set.
    EXPECT_NE(expected.layer, defaults.layer);
    EXPECT_NE(expected.color, defaults.color);
    EXPECT_NE(expected.text_height, defaults.text_height);
    EXPECT_NE(expected.text_rotation, defaults.text_rotation);
    EXPECT_NE(expected.text_valign, defaults.text_valign);
    expect_same_fields(*labels[0], expected);
    // Checks the direct maker too, since a label may be made by it before the list is built; both
    // ways must give the same fields.
    expect_same_fields(*detail::make_label_entity(objects[0]), expected);
}

// The placement registers each footprint under the entity it builds; the
// list handed on must hold those very entities, or a stage that retires a
// label by identity would leave its footprint behind.
TEST(label_entities, the_entity_built_at_placement_is_the_one_returned) {
    std::vector<detail::ObjectInfo> objects;
    objects.push_back(placed_object("EGDE", true));
    objects.push_back(placed_object("EGUG", true));
    objects.push_back(placed_object("EGBU", false));
    // Covers three states: placed with an entity ready, placed without one, and not placed but
    // with one ready. The first entity is reused, the second is made during the call, and the
    // third is left out because `placed` decides, not the presence of an entity.
    objects[0].label_entity = detail::make_label_entity(objects[0]);
    objects[2].label_entity = detail::make_label_entity(objects[2]);
    // Holds the pointer apart from the object, so the checks after the call compare with the
    // entity as it was before.
    const EntityPtr built = objects[0].label_entity;
    const std::vector<EntityPtr> labels = detail::build_label_entities(objects);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], built);
    EXPECT_EQ(labels[0]->text_content, "12/3");
    EXPECT_EQ(labels[1]->layer, "EGUG_OPIS");
    EXPECT_NE(labels[1], objects[2].label_entity);
    // The object must still hold its entity afterwards: the pointer is shared with the list, not
    // moved out.
    EXPECT_EQ(objects[0].label_entity, built);
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
