/*
 * Checks how a pair of heights becomes one two-line label, from the name built of the attributes
 * to the anchor stored on the object. The first tests call the name and width helpers directly;
 * the later ones pass a drawn height label and the pair to apply_ges_rzedna_pair_label and read
 * back what it stored. Positions are read northing first, while labels are drawn at (easting,
 * northing), so expected values look swapped. The width test removes the caption module from the
 * registry to reach the fallback width.
 */
#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using elevation_labels = ModuleTest;

// The upper height stands before the bar and the lower after it, both at two decimals; without an
// upper height the bar stays, without a lower one it goes. In the next to last case the blank
// rzedna_gory hides the 5 under rzednaGory.
TEST_F(elevation_labels, presentation_names) {
    struct Case {
        const char* note;
        Value attrs;
        const char* name;
    };
    const Case cases[] = {
        {"top and bottom", Value::map({{"rzedna_gory", Value("12.3")}, {"rzedna_dolu", Value(10)}}),
         "12.30|10.00"},
        {"decimal comma",
         Value::map({{"rzedna_gory", Value("12,3")}, {"rzedna_dolu", Value("10")}}), "12.30|10.00"},
        {"bottom and single", Value::map({{"rzedna_dna", Value("9.5")}, {"rzedna", Value("11")}}),
         "11.00|9.50"},
        {"bottom only", Value::map({{"rzednaDolu", Value("9.5")}}), "|9.50"},
        {"top only", Value::map({{"rzedna_gory", Value("1")}}), "1.00"},
        {"nothing usable", Value::map({{"rzedna", Value("abc")}}), ""},
        {"first key present decides",
         Value::map({{"rzedna_gory", Value("")}, {"rzednaGory", Value("5")}}), ""},
        {"absent", Value(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dpd::ges_rzedna_presentation_name(c.attrs), c.name);
    }
}

TEST_F(elevation_labels, text_width_with_and_without_the_layout) {
    EXPECT_NEAR(dpd::rzedna_text_width("12.35", 2.0), 5 * kal::host::caption_metrics::ADVANCE * 2.0,
                1e-12);
    // The removal must follow the check above, which needs the module. The fallback is not a plain
    // rate per character: five give 2.8 while two give 2.4, not 1.12.
    kal::plugin::Registry::instance().remove(kal::host::caption_metrics::MODULE_NAME);
    EXPECT_NEAR(dpd::rzedna_text_width("12.35", 1.0), 2.8, 1e-12);
    EXPECT_NEAR(dpd::rzedna_text_width("12", 1.0), 2.4, 1e-12);
}

namespace {

EntityPtr height_label(const char* text, double rotation) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->text_content = text;
    ent->text_height = 0.5;
    ent->text_rotation = rotation;
    ent->points = {{100.0, 200.0}};
    return ent;
}

Value pair_heights() {
    return Value::map({{"rzedna_gory", Value("12.35")}, {"rzedna_dolu", Value("10")}});
}

} // namespace

TEST_F(elevation_labels, the_anchor_of_a_two_line_label) {
    // Justification outside 1..9: the anchor is the top line point itself,
    // 0.7 (1.4 text heights) above the lower line.
    for (const auto& [rotation, x, y] :
         {std::tuple{0.0, 100.0, 200.7}, std::tuple{90.0, 99.3, 200.0}}) {
        SCOPED_TRACE(rotation);
        kal::host::register_features::GMLObject obj;
        obj.set_field("label_justification", Value(0));
        // The text 10.00 equals the lower height, so the drawn label is the lower line and the
        // anchor is raised from it by 0.7. Turned by 90 degrees, up points to smaller x, which
        // gives x 99.3 instead of y 200.7.
        dpd::apply_ges_rzedna_pair_label(obj, *height_label("10.00", rotation), pair_heights());
        EXPECT_EQ(obj.get_field("label_text"), Value("12.35|10.00"));
        const auto position = dpd::normalize_label_point_ne(*obj.get_field("label_position"));
        ASSERT_TRUE(position.has_value());
        EXPECT_NEAR(position->first, y, 1e-9);
        EXPECT_NEAR(position->second, x, 1e-9);
        EXPECT_TRUE(
            kal::py::py_eq(obj.attributes["label_position"], *obj.get_field("label_position")));
    }
    // The upper line with justification 5: the anchor lies half the block
    // below the top line centre (block 0.5 + 0.7; offset 0.6 - 0.25).
    kal::host::register_features::GMLObject centred;
    centred.set_field("label_justification", Value(5));
    dpd::apply_ges_rzedna_pair_label(centred, *height_label("12.35", 0.0), pair_heights());
    const auto anchor = dpd::normalize_label_point_ne(*centred.get_field("label_position"));
    ASSERT_TRUE(anchor.has_value());
    EXPECT_NEAR(anchor->first, 200.0 - 0.35, 1e-9);
    EXPECT_NEAR(anchor->second, 100.0, 1e-9);
}

TEST_F(elevation_labels, what_leaves_the_object_alone) {
    kal::host::register_features::GMLObject done;
    done.set_field("label_text", Value("12.35|10.00"));
    done.set_field("label_position", Value::tuple({Value(1.0), Value(2.0)}));
    dpd::apply_ges_rzedna_pair_label(done, *height_label("10.00", 0.0), pair_heights());
    EXPECT_EQ(done.get_field("label_position"), Value::tuple({Value(1.0), Value(2.0)}));

    kal::host::register_features::GMLObject single;
    dpd::apply_ges_rzedna_pair_label(single, *height_label("1.00", 0.0),
                                     Value::map({{"rzedna_gory", Value(1)}}));
    // Passes when the field is absent and when it is present but empty; the has_field test comes
    // first so that an absent field is not dereferenced.
    EXPECT_FALSE(single.has_field("label_text") &&
                 kal::py::truthy(*single.get_field("label_text")));

    kal::host::register_features::GMLObject own_anchor;
    auto anchored = height_label("10.00", 0.0);
    // The stored offset is in text heights and is subtracted from the insertion point: (0.5, -1.0)
    // at height 2 is (1, -2), so (100, 200) becomes x 99 and y 202, written northing first.
    anchored->gml_attributes.set("_cad_rzedna_anchor_offset_uv",
                                 Value::list({Value(0.5), Value(-1.0)}));
    anchored->text_height = 2.0;
    dpd::apply_ges_rzedna_pair_label(own_anchor, *anchored, pair_heights());
    EXPECT_EQ(dpd::normalize_label_point_ne(*own_anchor.get_field("label_position")),
              (dpd::Point{202.0, 99.0}));
}
