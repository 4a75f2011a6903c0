/*
 * Pins down the contract of drawing entities: field defaults, identity, cloning, bounding boxes,
 * the colour palette and the registry lookup of their module. The tests build entities in memory
 * and write their public fields directly, so no file or reader is involved. Identity is a serial
 * that belongs to the object and does not travel with its fields. The bounding box is computed on
 * first request and then kept, so code that edits geometry has to invalidate it before asking
 * again. The last test works on the shared plugin registry and takes its module out again at the
 * end.
 */
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace si = kal::host::sheet_items;
using kal::Value;

namespace {

// E has to be named by the caller, while F is deduced. An exception of another type is not caught
// here and fails the test by itself. If nothing is thrown, the placeholder text comes back, so the
// comparison fails with a readable message instead of passing silently.
template <class E, class F> std::string message_of(F action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    }
    return "<no exception>";
}

// A failed ASSERT_TRUE returns from this helper, so an empty box is not dereferenced; the calling
// test still goes on. The tolerance absorbs rounding in corners that come from arcs or rotations.
void expect_box(const std::optional<si::BBox>& box, double min_x, double min_y, double max_x,
                double max_y) {
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->min_x, min_x, 1e-9);
    EXPECT_NEAR(box->min_y, min_y, 1e-9);
    EXPECT_NEAR(box->max_x, max_x, 1e-9);
    EXPECT_NEAR(box->max_y, max_y, 1e-9);
}

} // namespace

TEST(dxf_entity, missing_fields_read_as_the_host_defaults) {
    const si::DxfEntity entity;
    EXPECT_TRUE(entity.visible);
    EXPECT_TRUE(entity.draw_outline);
    EXPECT_TRUE(entity.printable);
    EXPECT_EQ(entity.fill_color, -1);
    EXPECT_FALSE(entity.is_decoration);
    // An unset link locks to null, so callers have to check the result before using it.
    EXPECT_EQ(entity.decoration_of.lock(), nullptr);
    // Two kinds of "nothing" are told apart below: none for data that was not given, and an empty
    // map or list that can be filled at once, as the clone test does with set().
    EXPECT_TRUE(entity.hatch_loops.is_none());
    EXPECT_TRUE(entity.gml_attributes.is_map());
    EXPECT_TRUE(entity.gml_original_attributes.is_none());
    EXPECT_TRUE(entity.extra.is_map());
    EXPECT_TRUE(entity.linetype_components.is_list());
    EXPECT_EQ(entity.text_valign, "");
    EXPECT_EQ(entity.gml_status, "");
}

TEST(dxf_entity, every_entity_gets_its_own_serial) {
    // A set drops duplicates, so 50 elements mean 50 distinct serials. Each handle is dropped at
    // the end of its statement, so a serial has to stay unique even when entities do not live at
    // the same time.
    std::set<std::uint64_t> serials;
    for (int i = 0; i < 50; ++i) {
        serials.insert(si::make_entity()->serial());
    }
    EXPECT_EQ(serials.size(), 50u);
    EXPECT_EQ(serials.count(0), 0u);

    si::DxfEntity first;
    si::DxfEntity second;
    // Read before the assignment; read afterwards, it would match even if the serial had been
    // overwritten.
    const std::uint64_t kept = second.serial();
    second = first;
    EXPECT_EQ(second.serial(), kept); // assignment copies fields, not identity
    // Copy construction creates a new object, so unlike assignment it has to draw a fresh serial.
    const si::DxfEntity copied(first);
    EXPECT_NE(copied.serial(), first.serial());
}

TEST(dxf_entity, clone_is_a_separate_entity_with_every_field) {
    // This handle keeps the parent alive for the whole test; the link is read through lock(),
    // which gives null once its target is gone.
    auto parent = si::make_entity();
    auto source = si::make_entity();
    source->entity_type = "LWPOLYLINE";
    source->layer = "EGDE";
    source->color = 3;
    source->points = {{1.0, 2.0}, {3.0, 4.0}};
    source->bulges = {0.5, 0.0};
    source->text_style_name = "ISOCPEUR";
    source->draw_order = 12.5;
    source->is_decoration = true;
    source->decoration_of = parent;
    // A list inside the map is needed here: a copy of the outer map alone would still share this
    // list, and the push_back further down would expose it.
    source->gml_attributes.set("refs", Value::list({Value("a")}));
    source->gml_original_attributes = Value::map({{"k", Value(1)}});
    source->extra.set("own", Value(true));
    auto child = si::make_entity();
    child->points = {{0.0, 0.0}};
    child->gml_attributes.set("x", Value(1));
    source->children = {child};

    const si::EntityPtr copy = source->clone();
    // Fatal on purpose, because every later check compares two objects and would prove nothing if
    // they were one.
    ASSERT_NE(copy.get(), source.get());
    EXPECT_NE(copy->serial(), source->serial());
    EXPECT_EQ(copy->entity_type, "LWPOLYLINE");
    EXPECT_EQ(copy->layer, "EGDE");
    EXPECT_EQ(copy->color, 3);
    EXPECT_EQ(copy->points, source->points);
    EXPECT_EQ(copy->bulges, source->bulges);
    EXPECT_EQ(copy->text_style_name, "ISOCPEUR");
    EXPECT_EQ(copy->draw_order, 12.5);
    EXPECT_EQ(copy->extra, source->extra);
    // The decoration link is kept as it is: it still names the original parent.
    EXPECT_EQ(copy->decoration_of.lock(), parent);

    // Children are cloned, not shared.
    ASSERT_EQ(copy->children.size(), 1u);
    EXPECT_NE(copy->children[0].get(), child.get());
    EXPECT_NE(copy->children[0]->serial(), child->serial());
    copy->children[0]->gml_attributes.set("x", Value(2));
    EXPECT_EQ(child->gml_attributes["x"], Value(1));

    // Writes to the clone, nested ones included, never reach the source.
    copy->gml_attributes.find_mutable("refs")->push_back(Value("b"));
    copy->gml_attributes.set("new", Value(1));
    copy->gml_original_attributes.set("k", Value(2));
    copy->points[0] = {9.0, 9.0};
    copy->extra.set("own", Value(false));
    // One text checks both writes: a shared list would show ['a', 'b'], a shared map would show
    // the key 'new'.
    EXPECT_EQ(kal::py::py_repr(source->gml_attributes), "{'refs': ['a']}");
    EXPECT_EQ(kal::py::py_repr(source->gml_original_attributes), "{'k': 1}");
    EXPECT_EQ(source->points[0], (si::Point{1.0, 2.0}));
    EXPECT_EQ(source->extra["own"], Value(true));
}

TEST(dxf_entity, the_bounding_box_is_cached_until_invalidated) {
    si::DxfEntity entity;
    // Having no geometry gives no box, and that empty answer is cached like a real one. This call
    // is what makes the next check see a stale result.
    EXPECT_FALSE(entity.bbox().has_value());
    entity.points = {{1.0, 2.0}, {5.0, -1.0}};
    // The cache still holds the box computed before the points changed.
    EXPECT_FALSE(entity.bbox().has_value());
    EXPECT_TRUE(entity.bbox_cached());
    entity.invalidate_bbox();
    EXPECT_FALSE(entity.bbox_cached());
    expect_box(entity.bbox(), 1.0, -1.0, 5.0, 2.0);
    // Points are a plain public field, so a change in place goes unnoticed: (10, 10) lies outside
    // the box, yet the old corners are still returned.
    entity.points.push_back({10.0, 10.0});
    expect_box(entity.bbox(), 1.0, -1.0, 5.0, 2.0);
    entity.invalidate_bbox();
    expect_box(entity.bbox(), 1.0, -1.0, 10.0, 10.0);
}

TEST(dxf_entity, the_bounding_box_covers_arcs_circles_hatches_and_blocks) {
    si::DxfEntity half_circle;
    // A bulge of 1 is a half circle; travelling from (0, 0) to (2, 0)
    // counter-clockwise it passes below the chord.
    half_circle.points = {{0.0, 0.0}, {2.0, 0.0}};
    // A bulge belongs to the segment that starts at the point with the same index, so one value is
    // enough for two points. It is the tangent of a quarter of the arc's angle: 1 gives 45
    // degrees, hence 180. The chord is 2 long, so the radius is 1 and the lowest point is (1, -1).
    half_circle.bulges = {1.0};
    expect_box(half_circle.bbox(), 0.0, -1.0, 2.0, 0.0);

    si::DxfEntity clockwise = half_circle;
    clockwise.bulges = {-1.0};
    // The box of half_circle has already been computed, so the copy is invalidated in case the
    // cached box was copied along with the fields.
    clockwise.invalidate_bbox();
    expect_box(clockwise.bbox(), 0.0, 0.0, 2.0, 1.0);

    si::DxfEntity circle;
    circle.entity_type = "CIRCLE";
    circle.points = {{10.0, 10.0}};
    circle.radius = 2.0;
    expect_box(circle.bbox(), 8.0, 8.0, 12.0, 12.0);

    si::DxfEntity hatch;
    hatch.entity_type = "HATCH";
    // A hatch keeps its outline in the loops and leaves points empty, so the box has to come from
    // these nested values.
    hatch.hatch_loops =
        Value::list({Value::map({{"points", Value::list({Value::tuple({Value(0.0), Value(0.0)}),
                                                         Value::tuple({Value(3.0), Value(4.0)})})},
                                 {"flags", Value(1)}})});
    expect_box(hatch.bbox(), 0.0, 0.0, 3.0, 4.0);

    auto square = si::make_entity();
    square->points = {{0.0, 0.0}, {1.0, 1.0}};
    si::DxfEntity insert;
    insert.entity_type = "INSERT";
    insert.points = {{100.0, 50.0}};
    // Unequal scales make the order of steps visible. Turning first would send (1, 1) to (-1, 1)
    // and then scale it to (-2, 3), which gives a different box. The child's (0, 0) lands on the
    // insertion point and supplies the corner values 100 and 50.
    insert.block_scale_x = 2.0;
    insert.block_scale_y = 3.0;
    insert.block_rotation = 90.0;
    insert.children = {square};
    // (1, 1) scaled to (2, 3), turned a quarter to (-3, 2), placed at (100, 50).
    expect_box(insert.bbox(), 97.0, 50.0, 100.0, 52.0);
}

TEST(dxf_entity, the_palette_is_the_standard_autocad_one_in_index_order) {
    ASSERT_EQ(si::ACI_TO_RGB.size(), 256u);
    for (std::size_t i = 0; i < si::ACI_TO_RGB.size(); ++i) {
        // Position and index have to agree, because the table is addressed by position, as in the
        // sample checks below.
        ASSERT_EQ(si::ACI_TO_RGB[i].index, static_cast<int>(i));
    }
    struct Case {
        int index;
        si::Rgb rgb;
    };
    const Case cases[] = {
        {1, {255, 0, 0}},     {2, {255, 255, 0}},   {3, {0, 255, 0}},       {4, {0, 255, 255}},
        {5, {0, 0, 255}},     {6, {255, 0, 255}},   {7, {255, 255, 255}},   {8, {128, 128, 128}},
        {9, {192, 192, 192}}, {10, {255, 0, 0}},    {11, {255, 127, 127}},  {12, {204, 0, 0}},
        {19, {76, 38, 38}},   {20, {255, 63, 0}},   {21, {255, 159, 127}},  {30, {255, 127, 0}},
        {44, {153, 114, 0}},  {45, {153, 133, 76}}, {61, {223, 255, 127}},  {65, {133, 153, 76}},
        {150, {0, 127, 255}}, {170, {0, 0, 255}},   {200, {191, 0, 255}},   {240, {255, 0, 63}},
        {249, {76, 38, 47}},  {250, {51, 51, 51}},  {253, {173, 173, 173}}, {255, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(si::ACI_TO_RGB[static_cast<std::size_t>(c.index)].rgb, c.rgb);
        // The lookup returns an optional, so an empty result also fails this comparison.
        EXPECT_EQ(si::aci_rgb(c.index), c.rgb);
    }
    // 256 is one past the last entry; the DXF reader uses that number for "by layer", so it has no
    // colour of its own.
    EXPECT_FALSE(si::aci_rgb(256).has_value());
    EXPECT_FALSE(si::aci_rgb(-1).has_value());
}

TEST(dxf_entity, the_module_reports_a_missing_name_as_an_import_error) {
    auto& registry = kal::plugin::Registry::instance();
    const auto module = si::register_standin();
    // Finding the same object matters: the erase below is then made on the registered module, not
    // on a copy.
    ASSERT_EQ(registry.find<si::Module>(si::MODULE_NAME), module);
    // Passes by not throwing, which shows that the later error comes from the erased name alone.
    module->require("DxfEntity");
    module->names.erase("ACI_TO_RGB");
    EXPECT_THROW(module->require("ACI_TO_RGB"), kal::ImportError);
    EXPECT_EQ(message_of<kal::ImportError>([&] { module->require("ACI_TO_RGB"); }),
              "cannot import name 'ACI_TO_RGB' from 'sketchboard.sheet_items'");
    // The registry is a single shared instance, so the module with the missing name is removed
    // before other tests can find it.
    registry.remove(si::MODULE_NAME);
    EXPECT_EQ(registry.find<si::Module>(si::MODULE_NAME), nullptr);
}
