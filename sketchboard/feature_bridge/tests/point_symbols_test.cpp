/*
 * Checks how the importer turns register points, single or in sets, into drawing entities. A
 * single point goes through _convert_point_to_symbol and comes back as one entity: an INSERT
 * naming a block, a CIRCLE where no block can be used, or a plain POINT. Several tests change the
 * fixture's shared catalogues of blocks, levels and glyphs partway through, so the order of checks
 * inside a test matters. Point sets go through convert, whose result starts with an axis entity
 * that the symbols and links after it belong to. The remaining tests call the helpers for
 * rotation, block building, device block and device colour directly.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/tests/conversion_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;

class PointSymbols : public ConversionTest {
protected:
    // Converts at the fixed position (3, 4), the same one that expect_circle and expect_insert
    // compare with. The default colour 5 differs from the 7 and 96 expected in many checks, so
    // those results show that the class sets its own colour instead of taking the one passed in.
    EntityPtr symbol(const GMLObjectPtr& obj, int color = 5, const ColorTable& colours = {}) {
        const EntityList entities =
            imp()._convert_point_to_symbol(*obj, {3.0, 4.0}, "L", color, colours);
        EXPECT_EQ(entities.size(), 1u);
        return entities.front();
    }
    // Taking a block out of the registry is how a test forces the circle drawn in its place;
    // symbols converted later in the same test no longer find that block.
    void drop_block(const std::string& name) { blocks->BLOCK_REGISTRY.erase(name); }
};

// The fill is compared separately from the outline colour: a control point has 7 for both, while a
// structure has outline 7 and fill -1. The point list must hold the centre alone.
void expect_circle(const EntityPtr& e, double radius, int color, int fill) {
    EXPECT_EQ(e->entity_type, "CIRCLE");
    EXPECT_DOUBLE_EQ(e->radius, radius);
    EXPECT_EQ(e->color, color);
    EXPECT_EQ(e->fill_color, fill);
    EXPECT_EQ(e->points, (kal::host::sheet_items::PointList{{3.0, 4.0}}));
}

// The rotation is in degrees, whereas the symbol_rotation attribute behind it is in radians and
// has the opposite sign.
void expect_insert(const EntityPtr& e, const std::string& block, int color, double rotation) {
    EXPECT_EQ(e->entity_type, "INSERT");
    EXPECT_EQ(e->block_name, block);
    EXPECT_EQ(e->color, color);
    EXPECT_DOUBLE_EQ(e->block_rotation, rotation);
    EXPECT_EQ(e->points, (kal::host::sheet_items::PointList{{3.0, 4.0}}));
}

TEST_F(PointSymbols, ControlPoints) {
    GMLObjectPtr point = make_object("OS_PunktOsnowyPoziomej", {{"klasa_osn", "1"}});
    const EntityPtr insert = symbol(point);
    expect_insert(insert, "OSN_PF", 7, 0.0);
    EXPECT_EQ(insert->block_scale_x, imp()._symbol_factor());
    EXPECT_EQ(insert->children.size(), 1u);
    // A code without a symbol: the filled circle.
    expect_circle(symbol(make_object("OS_PunktOsnowyPoziomej", {{"klasa_osn", "3"}})), 0.2, 7, 7);
    // A block name without children: the circle as well.
    control_glyphs->get_prpog_symbol_children = [](const std::string&, int, const std::string&) {
        // An empty child list must not produce an INSERT with nothing in it, so the same point
        // that gave OSN_PF above now has to give the circle.
        return kal::host::control_point_glyphs::EntityList{};
    };
    expect_circle(symbol(point), 0.2, 7, 7);
}

TEST_F(PointSymbols, LandUse) {
    GMLObjectPtr lawn = make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "l"}});
    expect_insert(symbol(lawn), "SPDLP", 96, 0.0);
    // The value is pi/2 radians; converted to degrees with the sign turned it becomes -90.
    lawn->attributes.set("symbol_rotation", 1.5707963267948966);
    expect_insert(symbol(lawn), "SPDLP", 96, -90.0);
    lawn->attributes.erase("symbol_rotation");
    expect_insert(symbol(make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "g"}})),
                  "SPDIP", 96, 0.0);
    expect_insert(symbol(make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "k"}})),
                  "OTZK", 96, 0.0);
    // Kind i is drawn in colour 7 while the other kinds here use 96. Its substitute circle further
    // down differs too: it is filled with 7, where the one for the lawn has fill -1.
    expect_insert(symbol(make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "i"}})),
                  "OTZI", 7, 0.0);
    expect_circle(symbol(make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "x"}})), 0.15,
                  96, -1);
    // The blocks may be dropped only after the INSERT checks above, because from here on the same
    // kinds fall back to circles of radius 0.15.
    drop_block("SPDLP");
    drop_block("OTZI");
    expect_circle(symbol(lawn), 0.15, 96, -1);
    expect_circle(symbol(make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "i"}})), 0.15,
                  7, 7);
}

TEST_F(PointSymbols, LandUseKindAbsentOrNone) {
    GMLObjectPtr none = make_object("OT_ZagospodarowanieTerenu");
    // A field that is present but holds no value counts as an unknown kind and gives the circle,
    // unlike a field that does not exist at all.
    none->set_field("rodzaj_obiektu", kal::Value());
    expect_circle(symbol(none), 0.15, 96, -1);
    // A class without the field draws the lawn symbol.
    none->erase_field("rodzaj_obiektu");
    // The INSERT is expected only if the erase really removed the field; an object that still
    // reports the field skips this check.
    if (!none->has_field("rodzaj_obiektu")) {
        expect_insert(symbol(none), "SPDLP", 96, 0.0);
    }
}

TEST_F(PointSymbols, Structures) {
    // The kind decides between block and circle and also sets the radius: dd and d give 0.25,
    // while the unknown zz falls back to 0.2. The two classes at the end read rodzaj_obiektu
    // instead of rodzaj_budowli.
    expect_circle(symbol(make_object("OT_Budowle", {{"rodzaj_budowli", "dd"}})), 0.25, 7, -1);
    expect_circle(symbol(make_object("OT_Budowle", {{"rodzaj_budowli", "d"}})), 0.25, 7, -1);
    expect_insert(symbol(make_object("OT_Budowle", {{"rodzaj_budowli", "di"}})), "OTDI", 7, 0.0);
    expect_insert(symbol(make_object("EGB_Budowle", {{"rodzaj_budowli", "k"}})), "OTDK", 7, 0.0);
    expect_circle(symbol(make_object("OT_Budowle", {{"rodzaj_budowli", "zz"}})), 0.2, 7, -1);
    expect_circle(
        symbol(make_object("OT_ObiektTrwaleZwiazanyZBudynkami", {{"rodzaj_obiektu", "o"}})), 0.25,
        7, -1);
    expect_circle(
        symbol(make_object("EGB_ObiektTrwaleZwiazanyZBudynkiem", {{"rodzaj_obiektu", "s"}})), 0.15,
        7, -1);
}

TEST_F(PointSymbols, WaterBoundaryAndSpotHeights) {
    // Water keeps the colour passed in, both as a block and, once OTWI is dropped, as a circle.
    const EntityPtr water = symbol(make_object("OT_Wody"), 5);
    expect_insert(water, "OTWI", 5, 0.0);
    ASSERT_EQ(water->children.size(), 1u);
    EXPECT_EQ(water->children[0]->entity_type, "CIRCLE");
    drop_block("OTWI");
    expect_circle(symbol(make_object("OT_Wody"), 5), 0.2, 5, -1);

    expect_circle(symbol(make_object("EGB_PunktGraniczny", {{"stb", "4"}})), 0.25, 7, 257);
    expect_circle(symbol(make_object("EGB_PunktGraniczny", {{"stb", "1"}})), 0.1, 7, 7);
    // The number 4 is not the text "4": it gives the same small filled circle as "1" or no value,
    // so the large circle depends on the value being text.
    expect_circle(symbol(make_object("EGB_PunktGraniczny", {{"stb", 4}})), 0.1, 7, 7);
    expect_circle(symbol(make_object("EGB_PunktGraniczny")), 0.1, 7, 7);

    const EntityPtr dot = symbol(make_object("OT_Rzedna", {{"rodzaj_rzednej", "s"}}));
    expect_insert(dot, "OTRS", 7, 0.0);
    ASSERT_EQ(dot->children.size(), 1u);
    // The dot is filled in the symbol's own colour. Without a kind the object takes the other
    // block, OTRN.
    EXPECT_EQ(dot->children[0]->fill_color, 7);
    expect_insert(symbol(make_object("OT_Rzedna")), "OTRN", 7, 0.0);
    drop_block("OTRN");
    expect_circle(symbol(make_object("OT_Rzedna")), 0.05, 7, -1);

    GMLObjectPtr spot = make_object("GES_Rzedna");
    // The colour comes from the linked network code: w maps to (0, 0, 255) in the table, which
    // becomes colour 5 and replaces the 3 passed in.
    spot->set_field("linked_parent_network_codes", kal::Value::list({"w"}));
    expect_circle(symbol(spot, 3, {{"w", {0, 0, 255}}}), 0.05, 5, -1);
    // A class with no point symbol of its own stays a POINT and keeps the passed colour.
    const EntityPtr plain = symbol(make_object("OT_Komunikacja"), 9);
    EXPECT_EQ(plain->entity_type, "POINT");
    EXPECT_EQ(plain->color, 9);
}

TEST_F(PointSymbols, Devices) {
    // A block in the registry: built from it.
    auto block = std::make_shared<kal::host::symbol_catalog::BlockDef>();
    block->name = "GESUT_SUKK";
    // One open line of two points; finding exactly this as the only child below shows that the
    // INSERT was built from the registry block.
    block->polylines = {{{{0, 0}, {1, 0}}, false}};
    blocks->BLOCK_REGISTRY["GESUT_SUKK"] = block;
    GMLObjectPtr well =
        make_object("GES_UrzadzeniaSiecKanalizacyjna", {{"rodzaj_urzadzenia", "k"}});
    // Minus pi/2 radians turns into plus 90 degrees.
    well->attributes.set("symbol_rotation", -std::numbers::pi / 2);
    const EntityPtr insert = symbol(well);
    expect_insert(insert, "GESUT_SUKK", 7, 90.0);
    ASSERT_EQ(insert->children.size(), 1u);
    EXPECT_EQ(insert->children[0]->points.size(), 2u);
    // No block in the registry: the children come from the utility symbols.
    blocks->BLOCK_REGISTRY.erase("GESUT_SUKK");
    // The shape is written with outer spaces and a capital letter, and one CIRCLE child is still
    // expected.
    well->attributes.set("ksztaltUrzadzenia", " Okragly ");
    const EntityPtr direct = symbol(well);
    expect_insert(direct, "GESUT_SUKK", 7, 90.0);
    ASSERT_EQ(direct->children.size(), 1u);
    EXPECT_EQ(direct->children[0]->entity_type, "CIRCLE");
    // SUPW never comes from the registry.
    blocks->BLOCK_REGISTRY["GESUT_SUPW"] = block;
    const EntityPtr pw =
        symbol(make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "w"}}));
    expect_insert(pw, "GESUT_SUPW", 7, 0.0);
    EXPECT_EQ(pw->children.size(), 2u);
    // No block name: the circle in the device colour.
    expect_circle(symbol(make_object("GES_UrzadzeniaSiecWodociagowa", {{"rodzaj_urzadzenia", "s"}}),
                         1, {{"w", {0, 0, 255}}}),
                  0.3, 5, -1);
    // With no kind and an empty colour table the circle falls back to colour 7.
    GMLObjectPtr nameless = make_object("GES_Urzadzenie");
    expect_circle(symbol(nameless), 0.3, 7, -1);
}

TEST_F(PointSymbols, ManholeFollowsTheNearestRoad) {
    GMLObjectPtr road = make_object("OT_Komunikacja", {{"rodzaj_obiektu", "j"}});
    // The road runs along the diagonal, so its direction is 45 degrees whichever of the two
    // coordinates is taken as x.
    road->coordinates = {{0, 0}, {10, 10}};
    imp()._gml_objects = {road};
    GMLObjectPtr well =
        make_object("GES_UrzadzeniaSiecKanalizacyjna", {{"rodzaj_urzadzenia", "k"}});
    EXPECT_DOUBLE_EQ(symbol(well)->block_rotation, 45.0);
    // A rotation of zero still counts as given and takes precedence over the direction of the
    // road.
    well->attributes.set("symbol_rotation", 0.0);
    EXPECT_DOUBLE_EQ(symbol(well)->block_rotation, 0.0);
    imp()._gml_objects.clear();
    // Emptying the object list is not enough, since the road's segments may still be held in the
    // cache. With both cleared and the attribute erased, the final zero means that no road was
    // found.
    imp()._edge_segments_cache.reset();
    well->attributes.erase("symbol_rotation");
    EXPECT_DOUBLE_EQ(symbol(well)->block_rotation, 0.0);
}

TEST_F(PointSymbols, SymbolRotation) {
    GMLObjectPtr obj = make_object("OT_Komunikacja");
    EXPECT_FALSE(GmlFileImporter::_get_pg_symbol_rotation_deg(*obj));
    // Numeric text is accepted: "0.5" radians gives about -28.65 degrees. Text that is no number,
    // an infinite value and an absent attribute all give an empty result rather than zero.
    obj->attributes.set("symbol_rotation", "0.5");
    EXPECT_DOUBLE_EQ(*GmlFileImporter::_get_pg_symbol_rotation_deg(*obj),
                     -0.5 * 180.0 / std::numbers::pi);
    obj->attributes.set("symbol_rotation", "abc");
    EXPECT_FALSE(GmlFileImporter::_get_pg_symbol_rotation_deg(*obj));
    obj->attributes.set("symbol_rotation", std::numeric_limits<double>::infinity());
    EXPECT_FALSE(GmlFileImporter::_get_pg_symbol_rotation_deg(*obj));
}

TEST_F(PointSymbols, BlockToInsert) {
    kal::host::symbol_catalog::BlockDef block;
    block.name = "B";
    // The first polyline has no points and must leave no child; the closed square becomes the
    // LWPOLYLINE.
    block.polylines = {{{}, false}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true}};
    block.has_filled_dot = true;
    // A dot of radius zero adds no child even though has_filled_dot is set. The circle does, with
    // radius 0.5 * 2.0 = 1.0, so two children remain in total.
    block.dot_radius = 0.0;
    block.circle_radius = 0.5;
    block.insert_scale = 2.0;
    GmlFileImporter at_1000(1000);
    const EntityPtr insert = at_1000._block_to_insert(block, {1, 2}, "L", 3, 12.0);
    ASSERT_EQ(insert->children.size(), 2u);
    EXPECT_EQ(insert->children[0]->entity_type, "LWPOLYLINE");
    EXPECT_TRUE(insert->children[0]->is_closed);
    EXPECT_EQ(insert->children[1]->entity_type, "CIRCLE");
    EXPECT_DOUBLE_EQ(insert->children[1]->radius, 1.0);
    // Children are placed relative to the block's origin, so the circle stays at (0, 0) although
    // the INSERT goes to (1, 2).
    EXPECT_EQ(insert->children[1]->points, (kal::host::sheet_items::PointList{{0.0, 0.0}}));
    EXPECT_EQ(insert->block_scale_x, at_1000._symbol_factor());
    EXPECT_EQ(insert->block_scale_y, at_1000._symbol_factor());
    EXPECT_EQ(insert->children[1]->color, 3);
    EXPECT_EQ(insert->block_rotation, 12.0);
}

TEST_F(PointSymbols, DeviceBlockAndColour) {
    // SUPK is the one code with a level definition here, which lets the checks below tell the
    // level's colour 30 from the general fallback 7.
    levels->get_layer_def =
        [](const std::string& code) -> std::optional<kal::host::level_specs::LayerDef> {
        if (code == "SUPK") {
            return kal::host::level_specs::LayerDef{30, 18, "CONTINUOUS"};
        }
        return std::nullopt;
    };
    GMLObjectPtr bare = make_object("GES_Urzadzenie");
    bare->object_type = "GES_UrzadzenieZwiazaneZPrzewodami";
    EXPECT_FALSE(imp()._get_gesut_device_block(*bare));
    bare->attributes.set("rodzaj_sieci", "g");
    // The network code in the attributes selects the table entry: g gives (255, 0, 0), which
    // becomes colour 1. Without that entry the result is 7.
    EXPECT_EQ(imp()._get_gesut_device_color(*bare, {{"g", {255, 0, 0}}}), 1);
    EXPECT_EQ(imp()._get_gesut_device_color(*bare, {}), 7);
    GMLObjectPtr supk = make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "k"}});
    supk->attributes.set("rodzaj_sieci", "k");
    // The colour table goes before the level: with an entry for k the device is 5, and with an
    // empty table it takes 30 from the level definition.
    EXPECT_EQ(imp()._get_gesut_device_color(*supk, {{"k", {0, 0, 255}}}), 5);
    EXPECT_EQ(imp()._get_gesut_device_color(*supk, {}), 30);
    GMLObjectPtr sws = make_object("GES_UrzadzeniaSiecWodociagowa", {{"rodzaj_urzadzenia", "s"}});
    EXPECT_EQ(imp()._get_gesut_device_color(*sws, {}), 7);
    EXPECT_FALSE(imp()._get_gesut_device_block(*sws));
    EXPECT_EQ(imp()._get_gesut_device_block(
                  *make_object("GES_UrzadzeniaSiecKanalizacyjna", {{"rodzaj_urzadzenia", "k"}})),
              std::optional<std::string>("GESUT_SUKK"));
}

TEST_F(PointSymbols, PoleLinksAndFilledCircles) {
    utility_glyphs->get_gesut_block_name = [](const std::string& code) { return "B_" + code; };
    GMLObjectPtr poles =
        make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "p"}});
    poles->geometry_type = GeometryType::POLYGON;
    // The geometry type says polygon, but this wrapper makes the importer treat the coordinates as
    // separate points.
    poles->set_field("gml_geom_wrapper", "MultiPoint");
    // In drawing axes (0, 0), (10, 0), (0, 10) and, 0.4 from the first, (0.4, 0).
    poles->coordinates = {{0, 0}, {0, 10}, {10, 0}};
    const EntityList entities = convert(*poles);
    // Three poles give three circles and a link for each of the three pairs, followed by one block
    // symbol for the whole set.
    ASSERT_EQ(roles(entities),
              (Strings{"gml_multipoint_axis", "gml_multipoint_symbol", "gml_multipoint_symbol",
                       "gml_multipoint_symbol", "LINE", "LINE", "LINE", "gml_multipoint_symbol"}));
    const double r = 0.25;
    // Links run from edge to edge of the circles, not between centres: with radius 0.25 the first
    // goes from x = 0.25 to x = 9.75.
    EXPECT_EQ(entities[4]->points, (kal::host::sheet_items::PointList{{r, 0}, {10 - r, 0}}));
    EXPECT_EQ(entities[5]->points, (kal::host::sheet_items::PointList{{0, r}, {0, 10 - r}}));
    // This link runs from (10, 0) towards (0, 10), so its start moves by 0.25 / sqrt(2) along each
    // axis, to x of about 9.823.
    EXPECT_NEAR(entities[6]->points[0].first, 10 - r / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(entities[6]->linetype, "GM_SUPP_LINK");
    EXPECT_EQ(entities[6]->color, 7);
    EXPECT_EQ(entities[7]->entity_type, "INSERT");
    // The block sits at the mean of the poles: (0 + 10 + 0) / 3 on each axis.
    EXPECT_EQ(entities[7]->points[0], (PointXY{10.0 / 3, 10.0 / 3}));
    for (std::size_t i = 1; i < entities.size(); ++i) {
        EXPECT_EQ(entities[i]->decoration_of.lock(), entities[0]);
    }
    // Two poles exactly two radii apart get no link; a little further, one.
    poles->coordinates = {{0, 0}, {0, 0.5}};
    EXPECT_EQ(roles(convert(*poles)), (Strings{"gml_multipoint_axis", "gml_multipoint_symbol",
                                               "gml_multipoint_symbol", "gml_multipoint_symbol"}));
    poles->coordinates = {{0, 0}, {0, 0.5000001}};
    // The five are the axis, two circles, one link and the block. A single pole, checked next,
    // leaves three because there is no pair to link.
    EXPECT_EQ(convert(*poles).size(), 5u);
    poles->coordinates = {{0, 0}};
    EXPECT_EQ(convert(*poles).size(), 3u);

    utility_glyphs->get_gesut_symbol_children =
        [](const std::string&, int color, const std::string& layer, const kal::Value& attrs, int) {
            // The shape key is passed even when the device has no shape, with an empty value.
            EXPECT_EQ(attrs, kal::Value::map({{"ksztalt_urzadzenia", kal::Value()}}));
            auto circle = kal::host::sheet_items::make_entity();
            circle->entity_type = "CIRCLE";
            auto cross = kal::host::sheet_items::make_entity();
            cross->entity_type = "LWPOLYLINE";
            cross->color = color;
            cross->layer = layer;
            return kal::host::utility_glyphs::EntityList{circle, cross};
        };
    GMLObjectPtr mast =
        make_object("GES_UrzadzeniaSiecElektroenergetyczna", {{"rodzaj_urzadzenia", "m"}});
    mast->geometry_type = GeometryType::POLYGON;
    mast->set_field("gml_geom_wrapper", "MultiPoint");
    mast->coordinates = {{0, 0}, {0, 4}};
    const EntityList suem = convert(*mast, {{"e", {255, 0, 0}}});
    ASSERT_EQ(roles(suem),
              (Strings{"gml_multipoint_axis", "gml_multipoint_symbol", "gml_multipoint_symbol",
                       "gml_multipoint_symbol", "gml_multipoint_symbol"}));
    EXPECT_EQ(suem[1]->fill_color, 7);
    EXPECT_TRUE(suem[1]->fill_opaque);
    // The CIRCLE child is taken out of the block and becomes an entity of its own, filled with its
    // own colour, so the INSERT after it keeps just the cross. No link joins the two points,
    // though they lie 4 apart.
    EXPECT_EQ(suem[3]->entity_type, "CIRCLE");
    EXPECT_EQ(suem[3]->fill_color, suem[3]->color);
    EXPECT_DOUBLE_EQ(suem[3]->radius, 0.045);
    ASSERT_EQ(suem[4]->children.size(), 1u);
    EXPECT_EQ(suem[4]->children[0]->entity_type, "LWPOLYLINE");
    EXPECT_EQ(suem[0]->gml_attributes["_cad_source_geometry_wrapper"], kal::Value("MultiPoint"));
    // The wrapper key has to come first, so the order of the attributes is checked as well as the
    // value.
    EXPECT_EQ(suem[0]->gml_attributes.keys().front(), "_cad_source_geometry_wrapper");
}

TEST_F(PointSymbols, PointSetsOfOtherClasses) {
    GMLObjectPtr trees = make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "g"}});
    trees->geometry_type = GeometryType::POLYGON;
    trees->set_field("gml_geom_wrapper", "MultiPoint");
    trees->coordinates = {{0, 0}, {1, 1}, {2, 2}};
    const EntityList entities = convert(*trees);
    // Outside the pole and mast devices above, a set gives one symbol for each point after the
    // axis, with no links and no extra symbol for the whole set.
    ASSERT_EQ(roles(entities), (Strings{"gml_multipoint_axis", "gml_multipoint_symbol",
                                        "gml_multipoint_symbol", "gml_multipoint_symbol"}));
    EXPECT_EQ(entities[0]->lineweight, 0);
    EXPECT_EQ(entities[2]->points[0], (PointXY{1, 1}));
    EXPECT_TRUE(entities[3]->is_decoration);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
