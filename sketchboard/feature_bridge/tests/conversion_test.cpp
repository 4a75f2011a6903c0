/*
 * Runs GML objects through the importer's conversion and checks the drawing entities that come
 * out, often as an ordered list of roles. Tests build an object from one of two small shapes or by
 * hand, adjust its fields and attributes, and pass it to the geometry preparation or the whole
 * conversion; the direction line reader is also called directly. Input pairs hold north first
 * while the drawing holds east first, so expected points appear swapped. Where an outline or axis
 * is drawn it leads the list, and the tests on links expect the entities after it to point back
 * through decoration_of, so order and links both matter.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/tests/conversion_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;
namespace rf = kal::host::register_features;

// Gives a 10 by 10 square whose ring repeats its first pair, so it holds five pairs for four
// corners. Read north first, the second pair {0, 10} is drawn at (10, 0), a value several tests
// use to recognise this square.
GMLObjectPtr area(std::string_view class_name,
                  std::initializer_list<std::pair<std::string, kal::Value>> fields = {}) {
    GMLObjectPtr obj = make_object(class_name, fields);
    obj->geometry_type = GeometryType::POLYGON;
    obj->coordinates = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    return obj;
}

// Gives a line that is drawn from (0, 0) to (10, 0), since the second pair has north 0 and east
// 10.
GMLObjectPtr line(std::string_view class_name,
                  std::initializer_list<std::pair<std::string, kal::Value>> fields = {}) {
    GMLObjectPtr obj = make_object(class_name, fields);
    obj->geometry_type = GeometryType::CURVE;
    obj->coordinates = {{0, 0}, {0, 10}};
    return obj;
}

// Builds the nested form in which attributes and fields hold coordinates: a list of two-member
// tuples, north first.
kal::Value ne_pairs(std::initializer_list<std::pair<double, double>> pairs) {
    kal::ValueList items;
    for (const auto& [a, b] : pairs) {
        items.push_back(kal::Value::tuple({a, b}));
    }
    return kal::Value::list(std::move(items));
}

TEST_F(ConversionTest, GeometryKeepsTheClosingDuplicateAndTakesMembers) {
    GMLObjectPtr square = area("EGB_Dzialka");
    const auto geometry = imp()._prepare_drawing_geometry(*square);
    EXPECT_EQ(geometry.points.size(), 5u);
    EXPECT_EQ(geometry.points[1], (PointXY{10, 0}));
    EXPECT_TRUE(geometry.area_bulges.empty());

    GMLObjectPtr fence = line("OT_Ogrodzenia");
    // Four items test the choice of members: one with a single pair, one that is not a map, and
    // two usable ones. The unusable two are passed over without an error, and of the rest the
    // first replaces the line's own coordinates while the last stays a member.
    fence->attributes.set(
        "_gml_curve_members",
        kal::Value::list({kal::Value::map({{"coords", ne_pairs({{1, 1}})}}), kal::Value("nie mapa"),
                          kal::Value::map({{"coords", ne_pairs({{1, 2}, {3, 4}})}}),
                          kal::Value::map({{"coords", ne_pairs({{5, 6}, {7, 8}})}})}));
    const auto members = imp()._prepare_drawing_geometry(*fence);
    // The first member is too short: the second becomes the line itself.
    EXPECT_EQ(members.points, (std::vector<PointXY>{{2, 1}, {4, 3}}));
    // The size must be asserted before the member is indexed, because a failed EXPECT would run on
    // into an out-of-range access.
    ASSERT_EQ(members.members.size(), 1u);
    EXPECT_EQ(members.members[0].first, (std::vector<PointXY>{{6, 5}, {8, 7}}));
    EXPECT_TRUE(members.members[0].second.empty());

    // One member only: the line stays as its coordinates give it.
    fence->attributes.set(
        "_gml_curve_members",
        kal::Value::list({kal::Value::map({{"coords", ne_pairs({{1, 2}, {3, 4}})}})}));
    EXPECT_EQ(imp()._prepare_drawing_geometry(*fence).points,
              (std::vector<PointXY>{{0, 0}, {10, 0}}));
}

TEST_F(ConversionTest, ArcStringAreaGetsBulgesAndLosesItsClosingPoint) {
    GMLObjectPtr round = area("OT_Budowle");
    // Five points on a circle of radius 1 around (0, 1), the last repeating the first. As arcs
    // they give four points and four bulges: the closing pair is dropped, unlike in the plain
    // square, which keeps all five.
    round->coordinates = {{0, 0}, {1, 1}, {0, 2}, {-1, 1}, {0, 0}};
    round->attributes.set("_gml_exterior_segment_type", "ArcString");
    const auto geometry = imp()._prepare_drawing_geometry(*round);
    EXPECT_EQ(geometry.points.size(), 4u);
    ASSERT_EQ(geometry.area_bulges.size(), 4u);
    EXPECT_NE(geometry.area_bulges[0], 0.0);
}

TEST_F(ConversionTest, BadPairEndsTheConversion) {
    GMLObjectPtr fence = line("OT_Ogrodzenia");
    // A three-member tuple is an error in curve segments and throws. The direction line reader
    // differs: it takes the first two members of such a tuple and ignores the rest.
    fence->attributes.set("_gml_curve_segments",
                          kal::Value::list({kal::Value::map(
                              {{"type", "LineStringSegment"},
                               {"coords", kal::Value::list({kal::Value::tuple({1, 2, 3})})}})}));
    EXPECT_THROW(convert(*fence), kal::ValueError);
}

TEST_F(ConversionTest, DirectionLineInDrawingAxes) {
    // The pair {1, 2} is north 1, east 2 and so becomes the point (2, 1).
    EXPECT_EQ(detail::direction_ne_to_dxf(ne_pairs({{1, 2}, {3, 4}})),
              (std::vector<PointXY>{{2, 1}, {4, 3}}));
    // Texts holding numbers are read, members after the second ignored.
    EXPECT_EQ(detail::direction_ne_to_dxf(kal::Value::list(
                  {kal::Value::tuple({1, 2}), kal::Value::tuple({" 3.5", "4e1"}),
                   kal::Value::tuple({1, 2, 3}), kal::Value::list({5, 6, "x", kal::Value()})})),
              (std::vector<PointXY>{{2, 1}, {40, 3.5}, {2, 1}, {6, 5}}));
    // Any unusable item gives no line at all.
    for (const kal::Value& bad : {kal::Value::tuple({"a", 3}), kal::Value::tuple({5}),
                                  kal::Value("5 6"), kal::Value::tuple({5, kal::Value()}),
                                  kal::Value::tuple({"nan", 6}), kal::Value::tuple({5, "inf"})}) {
        // The bad item stands between two good ones. Skipping it would still leave a two-point
        // line, so an empty result proves that one bad item discards the whole line. The items
        // cover a non-numeric text, a missing or null member, a plain string, and texts that parse
        // to nan or infinity.
        EXPECT_TRUE(detail::direction_ne_to_dxf(kal::Value::list({kal::Value::tuple({1, 2}), bad,
                                                                  kal::Value::tuple({5, 6})}))
                        .empty())
            << kal::py::py_repr(bad);
    }
    // One point makes no line, so the result is empty although the pair itself is valid.
    EXPECT_TRUE(detail::direction_ne_to_dxf(ne_pairs({{1, 2}})).empty());
    // A text is not read as a list, even when it holds enough numbers for two points.
    EXPECT_TRUE(detail::direction_ne_to_dxf(kal::Value("1 2 3 4")).empty());
}

TEST_F(ConversionTest, UnboundDecorationsDrawNothing) {
    // With no services bound, the conversion must still draw what it makes itself. The nine
    // expected entities are the outline, the arrow's polyline with two barbs, and five dots spaced
    // 7.5 apart; a sixth dot at 41.25 would lie past the 40 long outline.
    detail::set_decoration_services(nullptr);
    GMLObjectPtr fence = area("OT_Ogrodzenia");
    fence->set_field("polilinia_kierunkowa", ne_pairs({{0, 0}, {0, 10}}));
    // The outline, the direction arrow and the fence dots along the closed
    // outline (40 long: dots at 3.75, 11.25, ..., 33.75); no area fill.
    EXPECT_EQ(roles(convert(*fence)), (Strings{"LWPOLYLINE", "LWPOLYLINE", "LINE", "LINE", "CIRCLE",
                                               "CIRCLE", "CIRCLE", "CIRCLE", "CIRCLE"}));
}

// Objects without enough geometry give an empty list instead of an error: a point without
// coordinates, a line of one pair, an area with no geometry type and an area of two pairs.
TEST_F(ConversionTest, EmptyResults) {
    GMLObjectPtr point = make_object("OT_Komunikacja");
    point->geometry_type = GeometryType::POINT;
    EXPECT_TRUE(convert(*point).empty());
    GMLObjectPtr short_line = line("OT_Ogrodzenia");
    short_line->coordinates = {{0, 0}};
    EXPECT_TRUE(convert(*short_line).empty());
    GMLObjectPtr none = area("EGB_Dzialka");
    none->geometry_type.reset();
    EXPECT_TRUE(convert(*none).empty());
    GMLObjectPtr thin = area("OT_Budowle");
    thin->coordinates = {{0, 0}, {1, 1}};
    EXPECT_TRUE(convert(*thin).empty());
    // The ticks of a slope still come.
    GMLObjectPtr slope = area("OT_Skarpa");
    // The same two pairs that yield nothing for the structure above are enough for the slope's
    // ticks, so a missing outline must not end the conversion early for this class.
    slope->coordinates = {{0, 0}, {1, 1}};
    EXPECT_EQ(roles(convert(*slope)), (Strings{"skarpa_ticks"}));
}

TEST_F(ConversionTest, BandLine) {
    GMLObjectPtr wall = line("OT_Budowle", {{"rodzaj_budowli", "dn"}});
    const EntityList entities = convert(*wall);
    ASSERT_EQ(roles(entities), (Strings{"LWPOLYLINE", "band"}));
    EXPECT_EQ(entities[0]->lineweight, 0);
    EXPECT_EQ(entities[0]->linetype, "CONTINUOUS");
    EXPECT_EQ(entities[0]->gml_code, "OTDN");
    EXPECT_EQ(entities[0]->gml_geometry, "line");
    EXPECT_TRUE(entities[1]->is_decoration);
    // decoration_of is a weak link, so it has to be locked before use and gives the main entity
    // only while something else, here the list, keeps that entity alive.
    EXPECT_EQ(entities[1]->decoration_of.lock(), entities[0]);
}

TEST_F(ConversionTest, PipeWithAndWithoutTrueWidth) {
    GmlFileImporter wide(100);
    GMLObjectPtr pipe = line("GES_PrzewodWodociagowy", {{"srednica", 150}});
    // The diameter turns the pipe into three entities: the axis first, then the edges, with the
    // edge checked here linked to the axis as a decoration is to its main entity.
    const EntityList with = wide._convert_object(*pipe, {}, {}, {}, {});
    ASSERT_EQ(with.size(), 3u);
    EXPECT_TRUE(with[0]->is_gesut_dimension_axis);
    EXPECT_TRUE(with[1]->is_gesut_dimension_edge);
    EXPECT_EQ(with[1]->decoration_of.lock(), with[0]);
    // On a pipe drawn with its width, the lineweight and linetype for dimensions travel as
    // attributes of the axis. The edge must not carry the lineweight attribute as well.
    EXPECT_EQ(with[0]->gml_attributes["_cad_dimension_lineweight"], kal::Value(25));
    EXPECT_EQ(with[0]->gml_attributes["_cad_dimension_linetype"], kal::Value("CONTINUOUS"));
    EXPECT_TRUE(with[0]->gml_attributes.contains("_native_mline_scale_factor"));
    EXPECT_FALSE(with[1]->gml_attributes.contains("_cad_dimension_lineweight"));

    // Without a diameter there is a single entity. It has the lineweight 25 as its own property
    // and no scale factor attribute.
    GMLObjectPtr narrow = line("GES_PrzewodWodociagowy");
    const EntityList plain = convert(*narrow);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->lineweight, 25);
    EXPECT_FALSE(plain[0]->gml_attributes.contains("_native_mline_scale_factor"));
}

TEST_F(ConversionTest, ThreeMemberFence) {
    GMLObjectPtr fence = line("OT_Ogrodzenia");
    // Three usable members: the first becomes the line itself and the other two are drawn as
    // member entities. Each of the three is followed directly by its own linear decoration, which
    // gives the six roles in alternating order.
    fence->attributes.set(
        "_gml_curve_members",
        kal::Value::list({kal::Value::map({{"coords", ne_pairs({{0, 0}, {0, 1}})}}),
                          kal::Value::map({{"coords", ne_pairs({{1, 0}, {1, 1}})}}),
                          kal::Value::map({{"coords", ne_pairs({{2, 0}, {2, 1}})}})}));
    const EntityList entities = convert(*fence);
    ASSERT_EQ(roles(entities), (Strings{"LWPOLYLINE", "linear:OTOO", "gml_multicurve_member",
                                        "linear:OTOO", "gml_multicurve_member", "linear:OTOO"}));
    // Members count as decorations too, and the marks along a member link to the main line, not to
    // that member. Code that follows links therefore needs one step to reach the main entity.
    for (std::size_t i = 1; i < entities.size(); ++i) {
        EXPECT_TRUE(entities[i]->is_decoration);
        EXPECT_EQ(entities[i]->decoration_of.lock(), entities[0]);
        EXPECT_EQ(entities[i]->gml_code, "OTOO");
    }
    // The line and its members are forced to a continuous line; the
    // decorations keep theirs.
    EXPECT_EQ(entities[0]->linetype, "CONTINUOUS");
    EXPECT_EQ(entities[2]->linetype, "CONTINUOUS");
    EXPECT_EQ(entities[1]->linetype, "MARKER");
}

TEST_F(ConversionTest, OtktGetsNoFenceCodeButAContinuousLine) {
    // The layer definition offers DASHED, so the CONTINUOUS expected below can only come from the
    // conversion overriding the layer's linetype.
    levels->get_layer_def = [](const std::string&) {
        return std::optional<kal::host::level_specs::LayerDef>({7, 18, "DASHED"});
    };
    GMLObjectPtr track = line("OT_Komunikacja", {{"rodzaj_obiektu", "t"}});
    const EntityList entities = convert(*track);
    ASSERT_EQ(roles(entities), (Strings{"LWPOLYLINE", "linear:OTKT"}));
    EXPECT_EQ(entities[0]->linetype, "CONTINUOUS");
    EXPECT_EQ(entities[1]->gml_code, "OTKT");
}

TEST_F(ConversionTest, OverheadLineComesLastAndLinked) {
    GMLObjectPtr power = line("GES_PrzewodElektroenergetyczny");
    power->start_wersja_obiekt = "2020-01-01";
    const EntityList entities = convert(*power);
    ASSERT_EQ(roles(entities), (Strings{"LWPOLYLINE", "overhead"}));
    EXPECT_EQ(entities[1]->decoration_of.lock(), entities[0]);
    // The version context belongs to the main entity only; the overhead decoration, though linked
    // to it, must not repeat it.
    EXPECT_FALSE(entities[1]->gml_attributes.contains("_cad_source_version_context"));
    const kal::Value context = entities[0]->gml_attributes["_cad_source_version_context"];
    // The test sets only start_wersja_obiekt, yet all five keys are expected. The comparison is
    // between vectors, so the order of the keys counts as well.
    EXPECT_EQ(context.keys(), (Strings{"start_wersja_obiekt", "wersja_id", "start_obiekt",
                                       "koniec_wersja_obiekt", "koniec_obiekt"}));
    EXPECT_EQ(context["start_wersja_obiekt"], kal::Value("2020-01-01"));
}

TEST_F(ConversionTest, SueaOutline) {
    // The layer definition holds 5, 35 and DASHED, while the outline is expected with 7, 18 and
    // Continuous. None of the three values may pass through to this outline.
    levels->get_layer_def = [](const std::string&) {
        return std::optional<kal::host::level_specs::LayerDef>({5, 35, "DASHED"});
    };
    GMLObjectPtr station =
        area("GES_UrzadzeniaSiecElektroenergetyczna", {{"rodzaj_urzadzenia", "a"}});
    const EntityList entities = convert(*station);
    ASSERT_EQ(roles(entities), (Strings{"LWPOLYLINE", "inner_lines", "line_fill", "fill_symbols"}));
    EXPECT_EQ(entities[0]->color, 7);
    EXPECT_EQ(entities[0]->lineweight, 18);
    // The spelling is compared with case, and this outline uses Continuous where the fences and
    // the band line use CONTINUOUS.
    EXPECT_EQ(entities[0]->linetype, "Continuous");
    EXPECT_TRUE(entities[0]->is_closed);
    EXPECT_EQ(entities[0]->fill_color, -1);
    EXPECT_EQ(entities[0]->gml_geometry, "polygon");
    EXPECT_EQ(entities[1]->gml_code, "SUEA");
    EXPECT_TRUE(entities[3]->is_decoration);
}

TEST_F(ConversionTest, StairsWithAndWithoutDirection) {
    GMLObjectPtr stairs = area("OT_ObiektTrwaleZwiazanyZBudynkami", {{"rodzaj_obiektu", "s"}});
    EXPECT_EQ(roles(convert(*stairs)), (Strings{"LWPOLYLINE", "inner_lines", "fill_symbols"}));
    // A direction line on stairs adds a stair_fill between the inner lines and the symbols. It is
    // not drawn as an arrow, so no second polyline and no barbs appear.
    stairs->set_field("polilinia_kierunkowa", ne_pairs({{1, 1}, {5, 1}}));
    EXPECT_EQ(roles(convert(*stairs)),
              (Strings{"LWPOLYLINE", "inner_lines", "stair_fill", "fill_symbols"}));
}

TEST_F(ConversionTest, DirectionArrow) {
    GMLObjectPtr yard = area("OT_Budowle", {{"rodzaj_budowli", "x"}});
    // North stays 0 while east runs to 10, so the arrow is drawn from (0, 0) to (10, 0). Its
    // polyline and two barbs come after the inner lines and before the line fill.
    yard->set_field("polilinia_kierunkowa", ne_pairs({{0, 0}, {0, 10}}));
    const EntityList entities = convert(*yard);
    ASSERT_EQ(roles(entities), (Strings{"LWPOLYLINE", "inner_lines", "LWPOLYLINE", "LINE", "LINE",
                                        "line_fill", "fill_symbols"}));
    // Pointing east: the barbs run back 0.4 at 25 degrees either side.
    const double a = 25.0 * std::numbers::pi / 180.0;
    // Worked out, the first barb ends near (9.6375, -0.1690) and the second mirrors it above the
    // line. The small tolerance allows for rounding in the sine and cosine.
    EXPECT_NEAR(entities[3]->points[1].first, 10 - 0.4 * std::cos(a), 1e-12);
    EXPECT_NEAR(entities[3]->points[1].second, -0.4 * std::sin(a), 1e-12);
    EXPECT_NEAR(entities[4]->points[1].second, 0.4 * std::sin(a), 1e-12);
    // Coinciding last points: the polyline without barbs.
    yard->set_field("polilinia_kierunkowa", ne_pairs({{0, 0}, {0, 10}, {0, 10.0000005}}));
    // The last two points are only 0.0000005 apart, too close to give the barbs a direction, so
    // both LINE entities vanish while the polyline stays.
    EXPECT_EQ(roles(convert(*yard)),
              (Strings{"LWPOLYLINE", "inner_lines", "LWPOLYLINE", "line_fill", "fill_symbols"}));
    // At 0.000002 apart the last two points count as distinct again and the barbs return, making
    // seven entities. The limit therefore lies between the two distances tried here.
    yard->set_field("polilinia_kierunkowa", ne_pairs({{0, 0}, {0, 10}, {0, 10.000002}}));
    EXPECT_EQ(convert(*yard).size(), 7u);
}

TEST_F(ConversionTest, OverridesOfStructureCodes) {
    // For this code the outline is filled opaquely in its own colour, so the fill has to follow
    // whatever colour the outline was given.
    GMLObjectPtr pool = area("OT_Budowle", {{"rodzaj_budowli", "do"}});
    const EntityList filled = convert(*pool);
    EXPECT_EQ(filled[0]->fill_color, filled[0]->color);
    EXPECT_TRUE(filled[0]->fill_opaque);
    GMLObjectPtr ramp = area("OT_Budowle", {{"rodzaj_budowli", "dk"}});
    const EntityList ramp_entities = convert(*ramp);
    EXPECT_EQ(ramp_entities[0]->lineweight, 35);
    EXPECT_EQ(roles(ramp_entities).back(), "otdk");
    GMLObjectPtr wall = area("OT_Budowle", {{"rodzaj_budowli", "dn"}});
    // With this code the direction line leads to hatches instead of an arrow, so the outline and
    // the hatches are the whole result. The outline has lineweight 18, whereas the same code drawn
    // as a line gets 0.
    wall->set_field("polilinia_kierunkowa", ne_pairs({{0, 0}, {0, 10}}));
    const EntityList wall_entities = convert(*wall);
    ASSERT_EQ(roles(wall_entities), (Strings{"LWPOLYLINE", "otdn_hatches:2"}));
    EXPECT_EQ(wall_entities[0]->lineweight, 18);
}

TEST_F(ConversionTest, FenceAreaAndSportSymbols) {
    GMLObjectPtr fence = area("OT_Ogrodzenia");
    // The fence marks follow the ring as a closed line and come after the line fill but before the
    // symbols.
    EXPECT_EQ(roles(convert(*fence)), (Strings{"LWPOLYLINE", "inner_lines", "line_fill",
                                               "linear:OTOO:closed", "fill_symbols"}));
    GMLObjectPtr pitch = area("OT_SportIRekreacja", {{"rodzaj_obiektu", "p"}});
    // The sport symbols are added last, behind the general fill symbols.
    EXPECT_EQ(roles(convert(*pitch)),
              (Strings{"LWPOLYLINE", "inner_lines", "line_fill", "fill_symbols", "sport"}));
}

TEST_F(ConversionTest, EveryEntityHasItsOwnMapAndDecorationsNoSnapshotsOrHoles) {
    GMLObjectPtr fence = area("OT_Ogrodzenia");
    // The hole and the source snapshot are set so that their absence from the decorations means
    // something: the main entity must have both.
    fence->interior_rings = {{{1, 1}, {1, 2}, {2, 2}, {1, 1}}};
    fence->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<x/>");
    const EntityList entities = convert(*fence);
    ASSERT_GT(entities.size(), 2u);
    EXPECT_TRUE(entities[0]->gml_attributes.contains("interior_rings"));
    EXPECT_TRUE(entities[0]->gml_attributes.contains(rf::SOURCE_FEATURE_XML_ATTR));
    for (std::size_t i = 1; i < entities.size(); ++i) {
        EXPECT_FALSE(entities[i]->gml_attributes.contains("interior_rings"));
        EXPECT_FALSE(entities[i]->gml_attributes.contains(rf::SOURCE_FEATURE_XML_ATTR));
    }
    // Changing the main entity's map must leave the next entity alone. If the entities shared one
    // map, the new status would show up there too.
    entities[0]->gml_attributes.set("status", "zmieniony");
    EXPECT_FALSE(entities[1]->gml_attributes.contains("status"));
    EXPECT_FALSE(entities[0]->gml_attributes.contains("object_type"));
}

TEST_F(ConversionTest, AllDecorationsKeepTheirLinksAndSnapshots) {
    GMLObjectPtr slope = area("OT_Skarpa");
    // One pair gives no outline, so the only entity has no main entity to link to. It keeps the
    // source snapshot, which decorations lose when a main entity is there to carry it, and it
    // still gets a code.
    slope->coordinates = {{0, 0}};
    slope->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<x/>");
    const EntityList entities = convert(*slope);
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_TRUE(entities[0]->gml_attributes.contains(rf::SOURCE_FEATURE_XML_ATTR));
    EXPECT_TRUE(entities[0]->decoration_of.expired());
    EXPECT_TRUE(entities[0]->gml_code.empty() == false);
}

TEST_F(ConversionTest, NoCodeWritesNoCode) {
    // The object is made directly, with a type the conversion has no code for. It must still be
    // drawn, with an empty code and with north 1, east 2 placed at (2, 1).
    GMLObjectPtr unknown = GMLObject::make("GMLObject");
    unknown->object_type = "XYZ";
    unknown->geometry_type = GeometryType::POINT;
    unknown->coordinates = {{1, 2}};
    const EntityList entities = convert(*unknown);
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0]->entity_type, "POINT");
    EXPECT_EQ(entities[0]->gml_code, "");
    EXPECT_EQ(entities[0]->points[0], (PointXY{2, 1}));
}

TEST_F(ConversionTest, TwoSurfaces) {
    GMLObjectPtr building = area("OT_Budowle", {{"rodzaj_budowli", "x"}});
    building->attributes.set("zrodlo_testu", "a");
    // Set on the object so that its absence from the second part's member, checked below, shows
    // that the key was held back.
    building->attributes.set("_gml_exterior_segment_type", "obiekt");
    const kal::Value first = kal::Value::map(
        {{"coordinates", ne_pairs({{0, 0}, {0, 1}, {1, 1}, {0, 0}})},
         {"interior_rings",
          kal::Value::list({ne_pairs({{0.1, 0.2}, {0.2, 0.3}, {0.1, 0.3}, {0.1, 0.2}})})}});
    const kal::Value second = kal::Value::map(
        {{"coordinates", ne_pairs({{5, 5}, {5, 6}, {6, 6}, {5, 5}})}, {"wrapper", "Surface"}});
    building->attributes.set("_gml_surface_parts", kal::Value::list({first, second}));
    const EntityList entities = convert(*building);
    ASSERT_EQ(roles(entities),
              (Strings{"LWPOLYLINE", "inner_lines", "line_fill", "fill_symbols",
                       "gml_multisurface_member", "inner_lines", "line_fill", "fill_symbols"}));
    EXPECT_FALSE(entities[0]->is_decoration);
    // The main entity carries the attributes of the whole object, including the list of parts, and
    // not just those of the first part.
    EXPECT_EQ(entities[0]->gml_attributes, imp()._collect_all_attributes(*building));
    // The second part's decorations link to the object's main entity, not to the member they are
    // drawn for.
    for (std::size_t i = 1; i < entities.size(); ++i) {
        EXPECT_TRUE(entities[i]->is_decoration);
        EXPECT_EQ(entities[i]->decoration_of.lock(), entities[0]) << i;
    }
    // Index 4 is the second part's member: the main entity and its three decorations take up 0 to
    // 3.
    EXPECT_EQ(entities[4]->points[0], (PointXY{5, 5}));
    EXPECT_EQ(entities[4]->gml_attributes["_gml_polygon_wrapper"], kal::Value("Surface"));
    // The part's own attribute keys never carry the object's part keys.
    EXPECT_FALSE(entities[4]->gml_attributes.contains("_gml_exterior_segment_type"));
    EXPECT_FALSE(entities[4]->gml_attributes.contains("_gml_surface_parts"));
    // The object is unchanged.
    EXPECT_EQ(building->coordinates.size(), 5u);
    // A part that is not a map stops the conversion with a TypeError, even though a valid part
    // stands before it.
    GMLObjectPtr bad = area("OT_Budowle");
    bad->attributes.set("_gml_surface_parts", kal::Value::list({first, kal::Value(3)}));
    EXPECT_THROW(convert(*bad), kal::TypeError);
}

TEST_F(ConversionTest, PartWithoutWrapperIsAPolygon) {
    GMLObjectPtr building = area("OT_Budowle", {{"rodzaj_budowli", "x"}});
    const kal::Value part =
        kal::Value::map({{"coordinates", ne_pairs({{0, 0}, {0, 1}, {1, 1}, {0, 0}})}});
    // The same part is given twice and still yields a member, so equal parts are not merged. With
    // no wrapper key in the map, the member's wrapper falls back to Polygon.
    building->attributes.set("_gml_surface_parts", kal::Value::list({part, part}));
    const EntityList entities = convert(*building);
    EXPECT_EQ(entities[4]->gml_attributes["_gml_polygon_wrapper"], kal::Value("Polygon"));
}

// An EGiB object keeps its own geometry as its main entity and gets a member
// per further part, each part with its decorations, all linked to the main
// entity; members carry their part's geometry and attributes, no snapshots.
TEST_F(ConversionTest, EgibObjectWithSeveralPartsDrawsEveryPart) {
    const kal::Value first =
        kal::Value::map({{"coordinates", ne_pairs({{0, 0}, {0, 1}, {1, 1}, {0, 0}})}});
    const kal::Value second = kal::Value::map(
        {{"coordinates", ne_pairs({{5, 5}, {5, 6}, {6, 6}, {5, 5}})},
         {"interior_rings",
          kal::Value::list({ne_pairs({{5.1, 5.2}, {5.2, 5.3}, {5.1, 5.3}, {5.1, 5.2}})})},
         {"wrapper", "Surface"}});
    const kal::Value third =
        kal::Value::map({{"coordinates", ne_pairs({{8, 8}, {8, 9}, {9, 9}, {8, 8}})}});
    for (const char* class_name : {"EGB_Budynek", "EGB_Dzialka"}) {
        SCOPED_TRACE(class_name);
        GMLObjectPtr object = area(class_name);
        object->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<x/>");
        object->attributes.set("_gml_polygon_wrapper", "MultiSurface");
        object->attributes.set("_gml_surface_parts", kal::Value::list({first, second, third}));
        // The baseline is the same object without its parts. Comparing with it avoids fixing the
        // number and kind of decorations, which may differ between the two classes.
        GMLObjectPtr single = area(class_name);
        single->attributes = object->attributes;
        single->attributes.erase("_gml_surface_parts");
        const EntityList alone = convert(*single);

        const EntityList entities = convert(*object);
        // Each of the three parts gives as many entities as the object alone. If the object alone
        // gave 4, the members would stand at 4 and 8 in a list of 12.
        ASSERT_EQ(entities.size(), 3 * alone.size());
        // The main entity and its decorations are those of the object alone.
        const EntityPtr& main_entity = entities[0];
        EXPECT_FALSE(main_entity->is_decoration);
        // Five points and (10, 0) identify the object's own square. The first part is a triangle
        // of four pairs whose second point would be drawn at (1, 0).
        EXPECT_EQ(main_entity->points.size(), 5u);
        EXPECT_EQ(main_entity->points[1], (PointXY{10, 0}));
        EXPECT_EQ(main_entity->gml_attributes, imp()._collect_all_attributes(*object));
        EXPECT_TRUE(main_entity->gml_attributes.contains(rf::SOURCE_FEATURE_XML_ATTR));
        for (std::size_t i = 0; i < alone.size(); ++i) {
            EXPECT_EQ(entities[i]->technical_role, alone[i]->technical_role) << i;
            EXPECT_EQ(entities[i]->points, alone[i]->points) << i;
        }
        // Every further part as a member and its decorations, in part order.
        for (std::size_t part = 1; part < 3; ++part) {
            const EntityPtr& member = entities[part * alone.size()];
            EXPECT_EQ(member->technical_role, "gml_multisurface_member");
            EXPECT_EQ(member->entity_type, "LWPOLYLINE");
            EXPECT_TRUE(member->is_closed);
            EXPECT_EQ(member->gml_code, main_entity->gml_code);
            EXPECT_EQ(member->points[0], (PointXY{part == 1 ? 5.0 : 8.0, part == 1 ? 5.0 : 8.0}));
            // The object's own MultiSurface must not reach a member: the wrapper comes from the
            // part, or is Polygon where the part names none.
            EXPECT_EQ(member->gml_attributes["_gml_polygon_wrapper"],
                      kal::Value(part == 1 ? "Surface" : "Polygon"));
            EXPECT_FALSE(member->gml_attributes.contains("_gml_surface_parts"));
            // Only the second part has a hole, so only its member has the key. A member may carry
            // its own part's holes, unlike an ordinary decoration.
            EXPECT_EQ(member->gml_attributes.contains("interior_rings"), part == 1);
        }
        for (std::size_t i = 1; i < entities.size(); ++i) {
            EXPECT_TRUE(entities[i]->is_decoration) << i;
            EXPECT_EQ(entities[i]->decoration_of.lock(), main_entity) << i;
            EXPECT_FALSE(entities[i]->gml_attributes.contains(rf::SOURCE_FEATURE_XML_ATTR)) << i;
        }
        // The object is unchanged.
        EXPECT_EQ(object->coordinates.size(), 5u);
        // Both the conversion and the erase on the baseline's copied attributes must leave the
        // object's list of three parts untouched.
        EXPECT_EQ(object->attributes["_gml_surface_parts"].size(), 3u);
    }
    // One part: the object alone.
    GMLObjectPtr one = area("EGB_Budynek");
    // A list with one part adds no member, and the part's geometry is not used either: its second
    // point would be drawn at (6, 5), not (10, 0).
    one->attributes.set("_gml_surface_parts", kal::Value::list({second}));
    const EntityList drawn = convert(*one);
    for (const EntityPtr& entity : drawn) {
        EXPECT_NE(entity->technical_role, "gml_multisurface_member");
    }
    EXPECT_EQ(drawn[0]->points[1], (PointXY{10, 0}));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
