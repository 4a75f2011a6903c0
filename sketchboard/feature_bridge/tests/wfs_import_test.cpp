// The web-feature planning import and its geometry reading on hand-written
// GeoJSON features.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/value/json.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/feature_bridge/tests/planning_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace zp = kal::host::zoning_plan_palette;
using fb::testing::PlanningTest;
using kal::Value;
using Points = std::vector<fb::PointXY>;

namespace {

// The defaults describe a source with no code of its own: a response code of 0 leaves coordinates
// as they are, as the transformation test below shows. Only the link field and the code vary
// between tests; the rest is changed on a copy.
fb::WfsSourceConfig config(const std::string& gml_link_field = "gml", int response_epsg = 0) {
    fb::WfsSourceConfig c;
    c.response_epsg = Value(response_epsg);
    c.oznaczenie_field = "symbol";
    c.nazwa_field = "nazwa";
    c.rysunek_field = "rys";
    c.gml_link_field = gml_link_field;
    c.name = Value("Gmina");
    return c;
}

// The text has to be a JSON array; its elements become the zone or plan list handed to the import.
kal::ValueList features(const std::string& json) { return kal::json::parse(json).elements(); }

// Gives a closed ring of five positions, so an outline read from it has four points. square(2, 52,
// 2) runs (2, 52), (4, 52), (4, 54), (2, 54) and back to (2, 52). The stream keeps its default six
// significant digits, which is enough for the small numbers passed here.
std::string square(double x0, double y0, double size) {
    std::ostringstream out;
    out << "[[" << x0 << ", " << y0 << "], [" << x0 + size << ", " << y0 << "], [" << x0 + size
        << ", " << y0 + size << "], [" << x0 << ", " << y0 + size << "], [" << x0 << ", " << y0
        << "]]";
    return out.str();
}

} // namespace

TEST_F(PlanningTest, GeoJsonParts) {
    const fb::GmlFileImporter importer;
    // Each row gives the expected size of every outer ring and the hole count of every part, in
    // part order. Sizes are counted after a repeated closing position is removed: four positions
    // ending on the first one give 3, while three such positions leave two points and therefore no
    // part.
    const struct {
        const char* geometry;
        std::vector<std::size_t> outer_sizes;
        std::vector<std::size_t> hole_counts;
    } cases[] = {
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [0, 3], [0, 0]]]})", {3}, {0}},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [0, 0]]]})", {}, {}},
        {R"({"type": "Polygon", "coordinates": [[[0, 0, 9], [4, 0, 9], [0, 3, 9]]]})", {3}, {0}},
        // A single-member position is skipped; the ring is judged on the rest.
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [7], [4, 0], [0, 3]]]})", {3}, {0}},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [7], [4, 0], [0, 0]]]})", {}, {}},
        // Open rings keep every position.
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 3], [0, 3]]]})", {4}, {0}},
        {R"({"type": "MultiPolygon", "coordinates": [[[[0, 0], [4, 0], [0, 3]]], [], [[[9, 9], [12, 9], [9, 12]]]]})",
         {3, 3},
         {0, 0}},
        // A degenerate outer ring drops its good hole; a degenerate hole is dropped alone.
        {R"({"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 1]], [[0, 0], [4, 0], [0, 3]]],
             [[[0, 0], [10, 0], [10, 10], [0, 10]], [[1, 1], [2, 1]], [[3, 3], [4, 3], [4, 4]], [[5, 5], [6, 5], [6, 6]]]]})",
         {4},
         {2}},
        {R"({"type": "polygon", "coordinates": [[[0, 0], [4, 0], [0, 3]]]})", {}, {}},
        {R"({"type": "Point", "coordinates": [1, 2]})", {}, {}},
        {R"({"coordinates": [[[0, 0], [4, 0], [0, 3]]]})", {}, {}},
        {R"({"type": "Polygon"})", {}, {}},
    };
    for (const auto& row : cases) {
        const auto parts = importer._geojson_to_polygon_parts(kal::json::parse(row.geometry));
        std::vector<std::size_t> outer_sizes;
        std::vector<std::size_t> hole_counts;
        for (const auto& [outer, holes] : parts) {
            outer_sizes.push_back(outer.size());
            hole_counts.push_back(holes.size());
        }
        EXPECT_EQ(outer_sizes, row.outer_sizes) << row.geometry;
        EXPECT_EQ(hole_counts, row.hole_counts) << row.geometry;
        // The plain polygon list has to hold as many entries as the part list, also for geometries
        // that give nothing.
        EXPECT_EQ(importer._geojson_to_polygons(kal::json::parse(row.geometry)).size(),
                  outer_sizes.size());
    }
    // Row 7 is the MultiPolygon with the degenerate rings, so a row inserted above it would shift
    // this index. The holes are copied, because the returned part list is gone at the end of the
    // statement.
    const auto holes =
        importer._geojson_to_polygon_parts(kal::json::parse(cases[7].geometry))[0].second;
    // The two-point hole that starts at (1, 1) is gone, and the two good holes keep their order.
    EXPECT_EQ(holes[0][0], (fb::PointXY{3, 3}));
    EXPECT_EQ(holes[1][0], (fb::PointXY{5, 5}));

    // A position that is too short is skipped, but a number where a position or a ring list
    // belongs is an error, and so is an array in place of the geometry object.
    for (const char* bad : {R"({"type": "Polygon", "coordinates": [[[0, 0], 5, [0, 3]]]})",
                            R"({"type": "Polygon", "coordinates": 7})", "[1, 2]"}) {
        EXPECT_THROW(importer._geojson_to_polygon_parts(kal::json::parse(bad)), kal::Error) << bad;
    }
}

// The optional callback is applied to each position, and its results replace the source
// coordinates in the parts.
TEST_F(PlanningTest, GeoJsonPartsTransformEveryPoint) {
    const fb::GmlFileImporter importer;
    const auto shift = [](double x, double y) { return fb::PointXY{x + 100, y + 200}; };
    const auto parts = importer._geojson_to_polygon_parts(
        kal::json::parse(
            R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [0, 3], [0, 0]]]})"),
        shift);
    ASSERT_EQ(parts.size(), 1u);
    // The repeated closing position disappears here too, so three shifted points remain in source
    // order.
    EXPECT_EQ(parts[0].first, (Points{{100, 200}, {104, 200}, {100, 203}}));
    // One point that fails: the geometry fails with the failure of its own kind.
    const auto failing = [](double x, double y) {
        // Only the second vertex fails, after the first has already been converted, so a partly
        // converted ring would show up here.
        if (x == 4) {
            throw kal::RuntimeError("poza zasiegiem");
        }
        return fb::PointXY{x, y};
    };
    // The callback's RuntimeError comes out as WfsPointTransformError. This separate type tells a
    // failing point from a failed set-up, which ends the whole import in the tests below.
    EXPECT_THROW(
        importer._geojson_to_polygon_parts(
            kal::json::parse(R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [0, 3]]]})"),
            failing),
        fb::WfsPointTransformError);
}

// Checks the label point twice: first with the geometry engine, where it has to lie inside the
// shape, then with the engine forced off, where the plain vertex mean is expected.
TEST_F(PlanningTest, GeoJsonLabelPoint) {
    const fb::GmlFileImporter importer;
    // A U open at the top: its vertex mean (2.5, 2.75) lies in the gap.
    const Value u =
        kal::json::parse("[[0, 0], [5, 0], [5, 5], [4, 5], [4, 1], [1, 1], [1, 5], [0, 5]]");
    const kal::host::polygon_holes::Ring u_ring{{0, 0}, {5, 0}, {5, 5}, {4, 5},
                                                {4, 1}, {1, 1}, {1, 5}, {0, 5}};
    {
        const auto [x, y] = importer._geojson_centroid(u);
        // Both coordinates are optionals. They must be present before they are dereferenced, hence
        // ASSERT rather than EXPECT.
        ASSERT_TRUE(x && y);
        EXPECT_TRUE(kal::host::polygon_holes::point_in_polygon_xy({*x, *y}, u_ring));
    }
    {
        // The middle of this square, (5, 5), lies inside the hole, so a centroid that ignored
        // holes would fail the check.
        const Value square = kal::json::parse("[[0, 0], [10, 0], [10, 10], [0, 10]]");
        const Value hole = kal::json::parse("[[[2, 2], [8, 2], [8, 8], [2, 8]]]");
        const auto [x, y] = importer._geojson_centroid(square, hole);
        ASSERT_TRUE(x && y);
        EXPECT_FALSE(kal::host::polygon_holes::point_in_polygon_xy(
            {*x, *y}, {{2, 2}, {8, 2}, {8, 8}, {2, 8}}));
    }
    // Two positions enclose no area, so there is no label point.
    EXPECT_FALSE(
        importer._geojson_centroid(kal::json::parse("[[0, 0], [5, 0]]")).first.has_value());

    // The guard comes before load() so that the module is loaded with the engine already
    // unavailable. It lasts to the end of the test, so everything below runs on the fallback.
    const kal::geom::ScopedForceUnavailable no_geos(fb::MODULE_NAME);
    fb::load();
    const auto [x, y] = importer._geojson_centroid(u);
    ASSERT_TRUE(x && y);
    // The eight x values add up to 20 and the y values to 22, which gives 20 / 8 = 2.5 and 22 / 8
    // = 2.75. The fallback accepts a point outside the shape.
    EXPECT_DOUBLE_EQ(*x, 2.5);
    EXPECT_DOUBLE_EQ(*y, 2.75);
    // The fallback gives no point for a ring that mixes positions of two and three members.
    EXPECT_FALSE(importer._geojson_centroid(kal::json::parse("[[0, 0], [5, 0], [5, 5, 1]]"))
                     .first.has_value());
    EXPECT_FALSE(
        importer._geojson_centroid(kal::json::parse("[[0, 0], [5, 0]]")).first.has_value());
}

// One import covering the whole path from features to entities, attributes and link lists. The
// first zone has three parts and a label, the second one part and no label, and the third is a
// Point and draws nothing. The first plan gives a boundary and a label, the second only links:
// seven entities in all.
TEST_F(PlanningTest, WfsZonesAndPlans) {
    // The configured field "symbol" is present but empty in the first two zones, so the
    // designation has to come from a later candidate: "etykieta" gives "3MW" for the first, and
    // nothing is left for the second.
    const kal::ValueList zones =
        features(R"([
      {"type": "Feature", "properties": {"symbol": "", "etykieta": "3MW", "opis": "wielorodzinna", "stylms": "s1",
                                         "plan": "Plan B", "WWW": "http://w", "plan_id": 7},
       "geometry": {"type": "MultiPolygon", "coordinates": [[)" +
                 square(0, 0, 10) + "], [" + square(20, 0, 5) + "], [" + square(40, 0, 5) + R"(]]}},
      {"properties": {"symbol": "", "etykieta": "", "oznaczenie": ""},
       "geometry": {"type": "Polygon", "coordinates": [)" +
                 square(0, 50, 10) + ", " + square(2, 52, 2) + R"(]}},
      {"properties": {"symbol": "1U"}, "geometry": {"type": "Point", "coordinates": [1, 1]}}
    ])");
    // Two empty name properties come before "tytul", so the title has to be "Plan C". The same
    // image address appears in two properties of the first plan and again in the second plan to
    // exercise the removal of duplicates.
    const kal::ValueList plans = features(R"([
      {"properties": {"nazwa": "", "Nazwa_planu": "", "tytul": "Plan C", "rys": "http://r/1.png", "rysunek_lacze": "http://r/1.png",
                      "geotiff": "http://r/1.tif", "app": "http://x/appv.php?id=1", "gml": "", "numeruchwaly": "XI/1",
                      "id": "P-1"},
       "geometry": {"type": "Polygon", "coordinates": [)" +
                                          square(0, 0, 100) + R"(]}},
      {"properties": {"nazwa": "Plan D", "rys": "http://r/1.png", "gml": "http://x/d.gml"},
       "geometry": {"type": "Point", "coordinates": [1, 1]}}
    ])");
    fb::GmlFileImporter importer;
    kal::console::ConsoleCapture capture;
    // The scene has code 2180 but the source declares none, so nothing is transformed and the
    // console stays empty.
    const fb::EntityList entities = importer._import_mpzp_wfs(config(), zones, plans, 2180);
    EXPECT_EQ(capture.text(), "");

    std::vector<std::string> layers;
    for (const auto& entity : entities) {
        layers.push_back(entity->layer);
    }
    // The order is fixed: zones before plans, and within a feature all outlines before the single
    // label. The indexes used below rely on it.
    EXPECT_EQ(layers, (std::vector<std::string>{"MPSP", "MPSP", "MPSP", "MPSP_OPIS", "MPSP", "MPGR",
                                                "MPGR_OPIS"}));
    const auto& outline = *entities[0];
    EXPECT_EQ(outline.points, (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(outline.is_closed);
    EXPECT_EQ(outline.color, zp::STREFA_OUTLINE_COLOR_ACI);
    EXPECT_EQ(outline.lineweight, 70);
    EXPECT_EQ(outline.linetype, "GM_MPZP_AREA_DIVIDER");
    // The expected fill is asked from the palette with the fallback designation, so the check
    // follows the palette's own table.
    EXPECT_EQ(outline.fill_color, zp::get_strefa_fill_aci("3MW", ""));
    EXPECT_EQ(outline.gml_code, "MPSP");
    // The whole map is compared, so a surplus key fails as well. "plan" feeds both "nazwa_mpzp"
    // and "plan", plan_id stays a number, and "zrodlo" is "WFS " followed by the configured name.
    EXPECT_EQ(outline.gml_attributes,
              kal::json::parse(
                  R"({"oznaczenie": "3MW", "opis_oznac": "wielorodzinna", "rodzaj_oznaczenia": "s1",
                                   "nazwa_mpzp": "Plan B", "www": "http://w", "plan": "Plan B", "plan_id": 7,
                                   "zrodlo": "WFS Gmina"})"));
    // One label, on the first part.
    const auto& zone_label = *entities[3];
    EXPECT_EQ(zone_label.text_content, "3MW");
    EXPECT_EQ(zone_label.text_height, 3.0);
    ASSERT_EQ(zone_label.points.size(), 1u);
    // The first part spans x from 0 to 10 and the others start at 20 and 40, so an x below 10
    // places the label on the first part.
    EXPECT_LT(zone_label.points[0].first, 10.0);
    EXPECT_TRUE(zone_label.gml_attributes.empty());
    // No designation: outlines with the empty text, no label; holes stored.
    EXPECT_EQ(entities[4]->gml_attributes["oznaczenie"], Value(""));
    EXPECT_EQ(entities[4]->gml_attributes["interior_rings"],
              kal::json::parse("[[[2, 52], [4, 52], [4, 54], [2, 54]]]"));
    // A part without holes has no "interior_rings" key at all, rather than an empty list.
    EXPECT_EQ(outline.gml_attributes.find("interior_rings"), nullptr);

    const auto& boundary = *entities[5];
    EXPECT_EQ(boundary.color, zp::GRANICA_COLOR_ACI);
    EXPECT_EQ(boundary.lineweight, zp::GRANICA_LINEWEIGHT);
    EXPECT_EQ(boundary.linetype, "GM_MPZP_PLAN_BOUNDARY");
    // A fill of -1 means none: a plan boundary is drawn as a line only, even though zone filling
    // is on in this importer.
    EXPECT_EQ(boundary.fill_color, -1);
    // Properties the feature lacks are stored as empty strings, not left out. The empty "gml"
    // property makes "gml_app" fall back to "app".
    EXPECT_EQ(boundary.gml_attributes,
              kal::json::parse(
                  R"({"tytul": "Plan C", "status": "", "obowiazuje_od": "", "uchwala": "XI/1",
                                   "dokument_numer": "", "dokument_lacze": "", "geotiff": "http://r/1.tif", "legenda": "",
                                   "plan_oznaczenie": "P-1", "gml_app": "http://x/appv.php?id=1", "zrodlo": "WFS Gmina"})"));
    EXPECT_EQ(entities[6]->text_content, "Plan C");
    EXPECT_EQ(entities[6]->text_height, 5.0);
    // Addresses are listed once, in order of first appearance, across properties and across plans:
    // three uses of 1.png leave one entry.
    EXPECT_EQ(importer._mpzp_rysunek_urls,
              (std::vector<std::string>{"http://r/1.png", "http://r/1.tif"}));
    // Plan D is a Point and draws nothing, yet its link is collected, so links do not depend on a
    // usable geometry.
    EXPECT_EQ(importer._mpzp_gml_app_urls,
              (std::vector<std::string>{"http://x/appv.php?id=1", "http://x/d.gml"}));

    // gml_link_field empty: the "app" property.
    const fb::EntityList again = importer._import_mpzp_wfs(
        config(""), {},
        features(R"([{"properties": {"gml": "http://x/nie.gml", "app": "http://x/tak.gml"}}])"));
    EXPECT_TRUE(again.empty());
    // The lists hold the links of the latest call only; nothing from the first import is left.
    EXPECT_EQ(importer._mpzp_gml_app_urls, std::vector<std::string>{"http://x/tak.gml"});
    EXPECT_TRUE(importer._mpzp_rysunek_urls.empty());
}

TEST_F(PlanningTest, WfsFillOffAndEmptyAnswers) {
    fb::GmlFileImporter importer({.mpzp_area_fill = false});
    // A leftover entry shows that an import without plans still clears the list.
    importer._mpzp_rysunek_urls = {"stary"};
    const auto entities = importer._import_mpzp_wfs(
        config(),
        features(
            R"([{"properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates": [)" +
            square(0, 0, 1) + "]}}]"),
        {});
    // Switching the fill off changes only the fill colour; the outline and its label are still
    // made.
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0]->fill_color, -1);
    EXPECT_TRUE(importer._import_mpzp_wfs(config(), {}, {}).empty());
    EXPECT_TRUE(importer._mpzp_rysunek_urls.empty());
    EXPECT_TRUE(importer._mpzp_gml_app_urls.empty());
}

// Malformed features and missing settings end the call with an exception, unlike the coordinate
// failures further down, which cost one feature. A setting is looked up only when it is needed, so
// the same gap can pass or fail depending on the features.
TEST_F(PlanningTest, WfsBadFeaturesAndConfiguration) {
    fb::GmlFileImporter importer;
    EXPECT_THROW(importer._import_mpzp_wfs(config(), features(R"([{"properties": null}])"), {}),
                 kal::TypeError);
    EXPECT_THROW(importer._import_mpzp_wfs(config(), features("[7]"), {}), kal::TypeError);
    // A field that is reset counts as missing, which is different from an empty one: config("")
    // above falls back to "app" without an error.
    fb::WfsSourceConfig no_field = config();
    no_field.rysunek_field.reset();
    // Zones do not reach the drawing field; plans do.
    EXPECT_NO_THROW(importer._import_mpzp_wfs(no_field, features(R"([{"properties": {}}])"), {}));
    EXPECT_THROW(importer._import_mpzp_wfs(no_field, {}, features(R"([{"properties": {}}])")),
                 kal::KeyError);

    // The source name is needed only for the attributes of drawn entities. A plan without geometry
    // gets through without it, while a zone with a polygon does not.
    fb::WfsSourceConfig no_name = config();
    no_name.name.reset();
    EXPECT_NO_THROW(importer._import_mpzp_wfs(
        no_name, {}, features(R"([{"properties": {"rys": "http://r"}}])")));
    EXPECT_THROW(importer._import_mpzp_wfs(
                     no_name, features(R"([{"properties": {}, "geometry": {"type": "Polygon",
                                                                  "coordinates": [[[0, 0], [1, 0], [1, 1]]]}}])"),
                     {}),
                 kal::KeyError);

    // The palette is checked before the link lists are cleared, so this failure leaves the result
    // of the earlier import in place.
    importer._mpzp_rysunek_urls = {"zostaje"};
    palette->GRANICA_LINEWEIGHT.reset();
    EXPECT_THROW(importer._import_mpzp_wfs(config(), {}, {}), kal::ImportError);
    EXPECT_EQ(importer._mpzp_rysunek_urls, std::vector<std::string>{"zostaje"});
}

// Coordinates are converted only when both codes are non-zero and differ. Equal codes, or a 0 on
// either side, keep them exactly as received.
TEST_F(PlanningTest, WfsTransformationOnlyBetweenTwoCodes) {
    const std::string zone =
        R"([{"properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates": [[[500000, 300000], [500100, 300000], [500100, 300100]]]}}])";
    const struct {
        int response;
        int scene;
        bool transformed;
    } cases[] = {{2180, 2180, false}, {0, 2178, false}, {2180, 0, false}, {2180, 2178, true}};
    for (const auto& row : cases) {
        fb::GmlFileImporter importer;
        kal::console::ConsoleCapture capture;
        const auto entities =
            importer._import_mpzp_wfs(config("gml", row.response), features(zone), {}, row.scene);
        ASSERT_FALSE(entities.empty());
        // Without a transformation the first vertex must equal the source exactly; from 2180 to
        // 2178 it has to move.
        EXPECT_EQ(entities[0]->points[0] != (fb::PointXY{500000, 300000}), row.transformed)
            << row.response;
        // The console line is expected once for the call, and only when a transformation takes
        // place.
        EXPECT_EQ(capture.text(), row.transformed
                                      ? "[WFS] Transformacja koordynatow: EPSG:2180 -> EPSG:2178\n"
                                      : "");
    }
}

TEST_F(PlanningTest, WfsSetUpFailureFailsTheCall) {
    fb::GmlFileImporter importer;
    importer._mpzp_gml_app_urls = {"stary"};
    kal::console::ConsoleCapture capture;
    // The zone and the plan are well formed, so the unknown code 999999 is the only cause of the
    // failure.
    EXPECT_THROW(
        importer._import_mpzp_wfs(config("gml", 999999),
                                  features(R"([{"properties": {}, "geometry": {"type": "Polygon",
                                                         "coordinates": [[[0, 0], [1, 0], [1, 1]]]}}])"),
                                  features(R"([{"properties": {"rys": "http://r"}}])"), 2178),
        kal::RuntimeError);
    // The line says the import stops, in Polish, PROJ's words in parentheses.
    EXPECT_TRUE(std::regex_match(
        capture.text(),
        std::regex(
            R"(\[WFS\] Import przerwany: nie mozna utworzyc przeliczenia EPSG:999999 -> EPSG:2178 \(.+\)\n)")))
        << capture.text();
    // The old entry is gone and the plan's image was not collected: the lists are cleared before
    // the transformation is set up, and features are read only after it.
    EXPECT_TRUE(importer._mpzp_rysunek_urls.empty());
    EXPECT_TRUE(importer._mpzp_gml_app_urls.empty());

    // A host without the engine fails the same way.
    frames->_transform_point_east_north = nullptr;
    // There are no features in this call, so the engine is required as soon as two different codes
    // are given, not at the first point.
    EXPECT_THROW(importer._import_mpzp_wfs(config("gml", 2180), {}, {}, 2178), kal::ImportError);
}

// A point that cannot be converted costs its whole feature, with a console line, while the other
// features are still imported.
TEST_F(PlanningTest, WfsPointFailureDropsTheFeature) {
    // Only x = 500100 fails. The first zone and the plan contain it; the second zone uses 500050
    // and gets through.
    frames->fail_point = [](double x, double) { return x == 500100; };
    const std::string zones = R"([
      {"properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates": [[[500000, 300000], [500100, 300000], [500100, 300100]]]}},
      {"properties": {"symbol": "2MN"}, "geometry": {"type": "Polygon", "coordinates": [[[500000, 300000], [500050, 300000], [500050, 300100]]]}}])";
    const std::string plans = R"([{"properties": {"nazwa": "Plan E", "rys": "http://r/e.png"},
       "geometry": {"type": "Polygon", "coordinates": [[[500000, 300000], [500100, 300000], [500100, 300100]]]}}])";
    fb::GmlFileImporter importer;
    kal::console::ConsoleCapture capture;
    const auto entities =
        importer._import_mpzp_wfs(config("gml", 2180), features(zones), features(plans), 2178);
    // What remains is the outline and the label of 2MN.
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[1]->text_content, "2MN");
    // Features are numbered from 1 in the messages and named by their designation or title. The
    // text after the colon is left open.
    EXPECT_NE(capture.text().find("[WFS] Strefa nr 1 (1MN) pominieto, blad transformacji: "),
              std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("[WFS] Plan nr 1 (Plan E) pominieto, blad transformacji: "),
              std::string::npos)
        << capture.text();
    // The dropped plan still contributes its drawing link.
    EXPECT_EQ(importer._mpzp_rysunek_urls, std::vector<std::string>{"http://r/e.png"});
}

TEST_F(PlanningTest, WfsNonFiniteCoordinateDropsTheFeature) {
    // The host's values may carry Python's NaN and infinities (its JSON reads them).
    const struct {
        const char* position;
        int response_epsg;
        const char* shown;
    } cases[] = {{"[NaN, 300000]", 0, "[nan, 300000]"},
                 {"[500000, Infinity]", 0, "[500000, inf]"},
                 {"[-Infinity, 300000, 5]", 0, "[-inf, 300000, 5]"},
                 {"[NaN, 300000]", 2180, "[nan, 300000]"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.position);
        // The bad position follows two good ones, so the failure comes in the middle of a ring.
        const std::string ring = std::string("[[[500000, 300000], [500100, 300000], ") +
                                 row.position + ", [500100, 300100]]]";
        const std::string zones =
            R"([{"properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates": )" +
            ring +
            R"(}}, {"properties": {"symbol": "2MN"}, "geometry": {"type": "Polygon", "coordinates": [[[500000, 300000], [500050, 300000], [500050, 300100]]]}}])";
        // The first part of the plan is sound and only the second holds the bad ring, yet the
        // whole plan has to go, not just that part.
        const std::string plans = R"([{"properties": {"nazwa": "Plan E", "rys": "http://r/e.png"},
           "geometry": {"type": "MultiPolygon", "coordinates": [[[[0, 0], [9, 0], [0, 9]]], )" +
                                  std::string(ring) + "]}}]";
        fb::GmlFileImporter importer;
        kal::console::ConsoleCapture capture;
        const auto entities =
            importer._import_mpzp_wfs(config("gml", row.response_epsg), features(zones),
                                      features(plans), row.response_epsg == 0 ? 0 : 2178);
        // The second zone alone: its outline and its label.
        ASSERT_EQ(entities.size(), 2u);
        EXPECT_EQ(entities[1]->text_content, "2MN");
        for (const auto& entity : entities) {
            for (const auto& [x, y] : entity->points) {
                EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
            }
        }
        const std::string text = capture.text();
        // In the transformed row too, the message shows the source position, so the check comes
        // before the conversion.
        EXPECT_NE(text.find("[WFS] Strefa nr 1 (1MN) pominieto, wspolrzedne pozycji nie sa "
                            "liczbami skonczonymi: " +
                            std::string(row.shown) + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("[WFS] Plan nr 1 (Plan E) pominieto, wspolrzedne pozycji nie sa "
                            "liczbami skonczonymi: "),
                  std::string::npos)
            << text;
        EXPECT_EQ(importer._mpzp_rysunek_urls, std::vector<std::string>{"http://r/e.png"});
    }
}

TEST_F(PlanningTest, WfsTransformationToNonFiniteDropsTheFeature) {
    fb::GmlFileImporter importer;
    // This transformer reports no error and simply returns infinity for x = 4, so the result
    // itself has to be checked after conversion.
    const fb::GmlFileImporter::WfsTransform transformer = [](double x, double y) {
        return fb::PointXY{x == 4 ? std::numeric_limits<double>::infinity() : x, y};
    };
    EXPECT_THROW(importer._geojson_to_polygon_parts(
                     Value::map({{"type", Value("Polygon")},
                                 {"coordinates", kal::json::parse("[[[0, 0], [4, 0], [0, 3]]]")}}),
                     transformer),
                 fb::WfsPointTransformError);
    // With 5 in place of 4 the same transformer gives one part, so the infinite result alone
    // caused the failure above.
    EXPECT_EQ(importer
                  ._geojson_to_polygon_parts(
                      Value::map({{"type", Value("Polygon")},
                                  {"coordinates", kal::json::parse("[[[0, 0], [5, 0], [0, 3]]]")}}),
                      transformer)
                  .size(),
              1u);
}

namespace {

/// cs2cs on the lines (EPSG axis order on both sides).
std::vector<fb::PointXY> cs2cs(const std::string& from, const std::string& to,
                               const std::vector<fb::PointXY>& input) {
    // The input goes through a file because popen in "r" mode connects only the command's output.
    const std::string in_path = ::testing::TempDir() + "kal_wfs_cs2cs_in.txt";
    {
        std::ofstream file(in_path);
        // The default six significant digits would write 427570.25 as 427570.
        file.precision(12);
        for (const auto& [a, b] : input) {
            file << a << " " << b << "\n";
        }
    }
    const std::string command = "cs2cs -f %.6f " + from + " " + to + " < " + in_path;
    std::vector<fb::PointXY> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    double a = 0;
    double b = 0;
    double c = 0;
    // Each output line carries a third number, which is read and discarded. Reading stops at the
    // first line that is not three numbers, so the result can be shorter than the input and the
    // caller has to check its size.
    while (std::fscanf(pipe, "%lf %lf %lf", &a, &b, &c) == 3) {
        out.emplace_back(a, b);
    }
    pclose(pipe);
    return out;
}

} // namespace

// Compares the import with two independent references: the cs2cs program for the corners, and a
// real parcel that the zone was drawn around.
TEST_F(PlanningTest, WfsZoneAroundARegisterParcelLandsWhereCs2csPutsIt) {
    // The first parcel of the EGiB sample (EPSG:2179, northing first).
    std::ifstream sample(std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml");
    const std::string text((std::istreambuf_iterator<char>(sample)),
                           std::istreambuf_iterator<char>());
    const auto parcel_at = text.find("EGB_DzialkaEwidencyjna");
    ASSERT_NE(parcel_at, std::string::npos);
    std::smatch match;
    // The rest of the text is kept in a named string because the match refers into it. Cutting at
    // the first parcel makes the first posList found the one that follows it.
    const std::string rest = text.substr(parcel_at);
    ASSERT_TRUE(
        std::regex_search(rest, match, std::regex("<gml:posList[^>]*>([^<]*)</gml:posList>")));
    std::istringstream numbers(match[1].str());
    std::vector<fb::PointXY> parcel; // (easting, northing)
    double n = 0;
    double e = 0;
    // Pairs are read northing first and stored swapped, since the imported points have the easting
    // first.
    while (numbers >> n >> e) {
        parcel.emplace_back(e, n);
    }
    ASSERT_GE(parcel.size(), 4u);

    // A hand-written EPSG:2180 zone (easting, northing) around it.
    const Points zone = {{776530, 427570}, {776610, 427570}, {776610, 427720}, {776530, 427720}};
    std::ostringstream ring;
    ring.precision(12);
    ring << "[";
    for (const auto& [x, y] : zone) {
        ring << "[" << x << ", " << y << "], ";
    }
    // The ring is closed with its first position, which the import removes again, so four drawn
    // points are expected.
    ring << "[" << zone[0].first << ", " << zone[0].second << "]]";
    fb::GmlFileImporter importer;
    kal::console::ConsoleCapture capture;
    const auto entities = importer._import_mpzp_wfs(
        config("gml", 2180),
        features(
            R"([{"properties": {"symbol": "1MN"}, "geometry": {"type": "Polygon", "coordinates": [)" +
            ring.str() + "]}}]"),
        {}, 2179);
    ASSERT_EQ(entities.size(), 2u);
    const Points& drawn = entities[0]->points;
    ASSERT_EQ(drawn.size(), 4u);

    // cs2cs takes and returns northing first here, so the corners are swapped on the way in and
    // compared crosswise below.
    std::vector<fb::PointXY> northing_first;
    for (const auto& [x, y] : zone) {
        northing_first.emplace_back(y, x);
    }
    const auto expected = cs2cs("EPSG:2180", "EPSG:2179", northing_first);
    ASSERT_EQ(expected.size(), 4u) << "cs2cs gave no answer";
    // The tolerance is 0.01 m, as both systems use metres.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(drawn[i].first, expected[i].second, 0.01) << i;
        EXPECT_NEAR(drawn[i].second, expected[i].first, 0.01) << i;
    }
    const kal::host::polygon_holes::Ring outline(drawn.begin(), drawn.end());
    // Swapped axes or a wrong target system would move the outline far away from the parcel, so
    // this check holds without cs2cs.
    for (const auto& vertex : parcel) {
        EXPECT_TRUE(kal::host::polygon_holes::point_in_polygon_xy(vertex, outline));
    }
    EXPECT_TRUE(kal::host::polygon_holes::point_in_polygon_xy(entities[1]->points[0], outline));
}
