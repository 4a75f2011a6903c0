// The export envelope and the frame of the export document.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

class export_document : public DriverTest {};

// Gives an object with plain coordinates and no geometry attributes; a test that needs a curve
// adds the attribute that says so.
std::shared_ptr<rf::GMLObject> with_coords(std::initializer_list<rf::Coordinate> points) {
    auto obj = make("OT_Budowle");
    obj->coordinates = coords(points);
    return obj;
}

TEST_F(export_document, the_envelope_rounds_outwards_to_hundredths_on_the_floating_product) {
    struct Case {
        const char* note;
        std::vector<rf::Coordinate> points;
        swd::ExportBbox expected;
    };
    // Each value is multiplied by 100, then the minimum is floored and the maximum raised. 12.341
    // becomes 1234.1 and gives 12.34 and 12.35. For 0.29 the product lies just under 29, so the
    // minimum drops to 0.28 while the maximum stays 0.29. An exact value such as 5.0 gives 500 and
    // does not move.
    const Case cases[] = {
        {"one point still spans a hundredth", {{12.341, 56.789}}, {12.34, 56.78, 12.35, 56.79}},
        {"0.29 * 100 is 28.999999999999996", {{0.29, 0.29}}, {0.28, 0.28, 0.29, 0.29}},
        {"minimum down, maximum up", {{12.3456, 5.0}, {12.3411, 6.0}}, {12.34, 5.0, 12.35, 6.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto obj = make("OT_Budowle");
        obj->coordinates = c.points;
        const auto box = swd::calculate_bbox({obj});
        ASSERT_TRUE(box.has_value());
        EXPECT_DOUBLE_EQ(box->min_n, c.expected.min_n);
        EXPECT_DOUBLE_EQ(box->min_e, c.expected.min_e);
        EXPECT_DOUBLE_EQ(box->max_n, c.expected.max_n);
        EXPECT_DOUBLE_EQ(box->max_e, c.expected.max_e);
    }
}

TEST_F(export_document, arcs_reach_their_extremes_and_structures_count_at_any_depth) {
    // Centre (0, 0), radius 10, walked clockwise: through angle 0 and 3 pi / 2.
    auto arc = with_coords({{8, 6}, {6, -8}, {-6, -8}});
    // The attribute makes the three points an arc. As bare vertices they would span -6 to 8 north
    // and -8 to 6 east. The arc also passes through (10, 0) and (0, -10), which lie between the
    // given points, so the maximum north becomes 10 and the minimum east -10.
    arc->attributes.set("_gml_curve_segment_type", "ArcString");
    auto box = swd::calculate_bbox({arc});
    ASSERT_TRUE(box.has_value());
    EXPECT_DOUBLE_EQ(box->min_n, -6.0);
    EXPECT_DOUBLE_EQ(box->min_e, -10.0);
    EXPECT_DOUBLE_EQ(box->max_n, 10.0);
    EXPECT_DOUBLE_EQ(box->max_e, 6.0);

    // The same arc as a recorded segment map deep inside a structure; an
    // interior ring only counts where a structure holds it under a coordinate key.
    auto nested = make("EGB_Dzialka");
    nested->interior_rings = {coords({{500, 500}, {501, 501}, {500, 501}})};
    nested->attributes.set(
        "_gml_surface_parts",
        kal::Value::list({kal::Value::map(
            {{"exterior",
              kal::Value::map(
                  {{"segments", kal::Value::list({kal::Value::map(
                                    {{"type", "ArcString"},
                                     {"coords", positions({{8, 6}, {6, -8}, {-6, -8}})}})})}})},
             {"label", kal::Value::tuple({1000.0, 1000.0})}})}));
    // The ring near 500 and the pair of 1000s under "label" would both enlarge the box if they
    // counted. The maxima stay at 10 and 6, so neither was read as coordinates.
    box = swd::calculate_bbox({nested});
    ASSERT_TRUE(box.has_value());
    EXPECT_DOUBLE_EQ(box->min_e, -10.0);
    EXPECT_DOUBLE_EQ(box->max_n, 10.0);
    EXPECT_DOUBLE_EQ(box->max_e, 6.0);
}

TEST_F(export_document, no_coordinates_give_no_envelope_and_bad_pairs_fail) {
    // Having no coordinates is reported as an absent box and not as one filled with zeros. This
    // holds for an empty list and for an object without geometry.
    EXPECT_FALSE(swd::calculate_bbox({}).has_value());
    EXPECT_FALSE(swd::calculate_bbox({make("EGB_ObrebEwidencyjny")}).has_value());

    auto bad = make("OT_Budowle");
    bad->attributes.set("_gml_curve_members",
                        kal::Value::list({kal::Value::map({{"coords", positions({{1, 2}})}})}));
    // The members above hold a valid pair, while this segment holds a position of three numbers.
    // One malformed position fails the whole calculation; it is not skipped in favour of the good
    // ones.
    bad->attributes.set("_gml_exterior_segments",
                        kal::Value::list({kal::Value::map(
                            {{"coords", kal::Value::list({kal::Value::list({1.0, 2.0, 3.0})})}})}));
    EXPECT_THROW(swd::calculate_bbox({bad}), kal::ValueError);

    // The arc functions are bound on every run, also for objects without arcs.
    kal::plugin::Registry::instance().remove(kal::host::arc_vertices::MODULE_NAME);
    // The module is removed only at this point because the calls above have to get past the
    // binding to reach their own results.
    EXPECT_THROW(swd::calculate_bbox({with_coords({{1, 2}})}), kal::ImportError);
}

TEST_F(export_document, the_frame_declares_every_prefix_and_names_every_schema) {
    auto document = swd::new_export_document(
        "EXPORT-1", swd::ExportBbox{12.34, 56.78, 12.35, 56.79}, "urn:ogc:def:crs:EPSG::2177");
    const std::string text = kal::xml::write_document(document);
    // The prefixes are searched for in the written text because namespace declarations are not
    // listed among the root's attributes, of which there are exactly two below.
    for (const char* prefix : {"gml", "xlink", "xsi", "bt", "ot2021", "egb", "ges2021", "os"}) {
        EXPECT_NE(text.find(std::string("xmlns:") + prefix + "="), std::string::npos) << prefix;
    }
    const auto root = document.root();
    const auto attributes = root.attributes();
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].first, std::string("{") + GML + "}id");
    EXPECT_EQ(attributes[0].second, "EXPORT-1");
    EXPECT_EQ(attributes[1].second, sw::SCHEMA_LOCATION());
    // The description is copied from the document itself, so this comparison covers structure and
    // corner values; how the description begins is checked separately. The corners put north
    // before east: min_n 12.34 and min_e 56.78 give "12.34 56.78".
    EXPECT_EQ(outline(root),
              "FeatureCollection[id,schemaLocation](description'" +
                  root.element_children()[0].text_or_empty() +
                  "' boundedBy(Envelope[srsName,srsDimension=2](lowerCorner'12.34 56.78' "
                  "upperCorner'12.35 56.79')))");
    // The outline shows srsName without its value, so the value is read directly from the
    // envelope.
    EXPECT_EQ(root.element_children()[1].element_children()[0].get("srsName"),
              "urn:ogc:def:crs:EPSG::2177");
    EXPECT_EQ(root.element_children()[0].text_or_empty().rfind("Eksporter: KALVIRON", 0), 0u);
    // The XML declaration must be the very first thing in the text; even a space before it would
    // make the document malformed.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);

    // Without a box the boundedBy element is left out altogether, not written empty.
    const auto bare = swd::new_export_document("DIFF-EXPORT-1", std::nullopt, SRS);
    EXPECT_EQ(outline(bare.root()).find("boundedBy"), std::string::npos);
}

} // namespace
