/*
 * Tests which height and which colour number the importer picks for an object's label. Both depend
 * on the object's type or class, and for some classes also on a kind field or the geometry; what
 * matches nothing gets height 0.35 and colour 7. Base heights apply to a scale of 500 and are
 * converted to the importer's drawing scale. Colours are either fixed numbers or come from a table
 * keyed by network code.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

class TextHeights : public StylesTest {};

// Starts from the plain GMLObject and overwrites the type name, so the outcome rests on that name,
// with no register fields set.
GMLObjectPtr typed(const std::string& type, std::optional<GeometryType> geometry = std::nullopt) {
    GMLObjectPtr obj = GMLObject::make("GMLObject");
    obj->object_type = type;
    obj->geometry_type = geometry;
    return obj;
}

TEST_F(TextHeights, ByClassAndCode) {
    GmlFileImporter importer(500);
    struct Case {
        GMLObjectPtr obj;
        double height;
    };
    // The same kind w is tried as polygon and as point: the polygon gets 1.25, the point falls to
    // 0.75. The 1.25 here and the 1.0 of pb below are the heights that tables_test expects for
    // SUTW and SUPB.
    GMLObjectPtr tw =
        make_object("GES_UrzadzeniaSiecTelekomunikacyjna", {{"rodzaj_urzadzenia", "w"}});
    tw->geometry_type = GeometryType::POLYGON;
    GMLObjectPtr tw_point =
        make_object("GES_UrzadzeniaSiecTelekomunikacyjna", {{"rodzaj_urzadzenia", "w"}});
    tw_point->geometry_type = GeometryType::POINT;
    GMLObjectPtr pb = make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "b"}});
    pb->geometry_type = GeometryType::POLYGON;
    GMLObjectPtr kk = make_object("GES_UrzadzeniaSiecKanalizacyjna", {{"rodzaj_urzadzenia", "k"}});
    kk->geometry_type = GeometryType::POLYGON;
    // For OT_Wody the kind makes the difference: p gives 1.25 and r gives 0.75, with no geometry
    // type set by the test.
    GMLObjectPtr water = make_object("OT_Wody", {{"rodzaj_obiektu", "p"}});
    GMLObjectPtr stream = make_object("OT_Wody", {{"rodzaj_obiektu", "r"}});
    // At scale 500 the heights come out unconverted. XBudynek and XRzedna show that a familiar
    // ending is not enough: without the known prefix they get the default 0.35, like
    // PrezentacjaGraficzna.
    const std::vector<Case> cases = {
        {tw, 1.25},
        {tw_point, 0.75},
        {pb, 1.0},
        {kk, 0.75},
        {water, 1.25},
        {stream, 0.75},
        {make_object("OT_BlokBudynku"), 1.0},
        {make_object("OT_Budowle"), 0.75},
        {typed("EGB_JednostkaEwidencyjna"), 1.75},
        {typed("EGB_ObrebEwidencyjny"), 1.75},
        {typed("EGB_Dzialka"), 1.0},
        {typed("EGB_Budynek"), 1.0},
        {typed("XBudynek"), 0.35},
        {typed("EGB_BlokBudynku"), 1.0},
        {typed("EGB_AdresNieruchomosci"), 1.0},
        {typed("EGB_KonturUzytkuGruntowego"), 1.0},
        {typed("EGB_PunktGraniczny"), 0.75},
        {typed("GES_PrzewodWodociagowy"), 0.75},
        {typed("GES_UrzadzeniaSiecGazowa"), 0.75},
        {typed("GES_Rzedna"), 0.75},
        {typed("XRzedna"), 0.35},
        {typed("OS_PunktOsnowyPoziomej"), 0.75},
        {typed("PrezentacjaGraficzna"), 0.35},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(importer._get_text_height(*c.obj), c.height) << c.obj->object_type;
    }
}

TEST_F(TextHeights, ConvertedToTheDrawingScale) {
    GmlFileImporter importer(1000);
    // The expected values use the host's conversion function, so this checks that the base heights
    // 0.35 and 1.0 get converted, not the formula itself.
    EXPECT_DOUBLE_EQ(importer._get_text_height(*typed("X")),
                     kal::host::map_ratio::scale_label_length_from_500(0.35, 1000));
    EXPECT_DOUBLE_EQ(importer._get_text_height(*typed("EGB_Dzialka")),
                     kal::host::map_ratio::scale_label_length_from_500(1.0, 1000));
}

TEST_F(TextHeights, LabelColours) {
    GmlFileImporter importer;
    // Just g, w and t have entries, so a result can be traced either to one of these colours or to
    // a number fixed in the importer.
    const ColorTable colours = {{"g", {255, 0, 0}}, {"w", {0, 0, 255}}, {"t", {210, 0, 210}}};
    EXPECT_EQ(
        importer._get_label_color(*make_object("OT_Wody", {{"rodzaj_obiektu", "s"}}), colours),
        141);
    EXPECT_EQ(
        importer._get_label_color(*make_object("OT_Wody", {{"rodzaj_obiektu", "r"}}), colours), 7);
    // Here g is a kind of land object, not a network code: it gives the fixed 96 and not the red
    // of entry g. In the same way s gave 141 for water above, and the other kinds tried give 7.
    EXPECT_EQ(importer._get_label_color(
                  *make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "g"}}), colours),
              96);
    EXPECT_EQ(importer._get_label_color(
                  *make_object("OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "k"}}), colours),
              7);
    EXPECT_EQ(importer._get_label_color(*make_object("OT_Budowle"), colours), 7);
    EXPECT_EQ(importer._get_label_color(*typed("EGB_KonturKlasyfikacyjny"), colours), 3);
    EXPECT_EQ(importer._get_label_color(*typed("EGB_KonturUzytkuGruntowego"), colours), 94);
    EXPECT_EQ(importer._get_label_color(*typed("EGB_Dzialka"), colours), 7);
    EXPECT_EQ(importer._get_label_color(*typed("X_PunktGraniczny"), colours), 7);
    // Blue from entry w becomes 5, the number tables_test expects for (0, 0, 255). The class in
    // the next check finds no entry and gets 7.
    EXPECT_EQ(importer._get_label_color(*make_object("GES_PrzewodWodociagowy"), colours), 5);
    EXPECT_EQ(importer._get_label_color(*make_object("GES_PrzewodKanalizacyjny"), colours), 7);

    GMLObjectPtr tw =
        make_object("GES_UrzadzeniaSiecTelekomunikacyjna", {{"rodzaj_urzadzenia", "w"}});
    // The kind w of the device is not mistaken for the network code w, which would give 5.
    EXPECT_EQ(importer._get_label_color(*tw, colours), 7);
    GMLObjectPtr ea =
        make_object("GES_UrzadzeniaSiecElektroenergetyczna", {{"rodzaj_urzadzenia", "a"}});
    // The red of entry g, number 1, is reached through rodzaj_sieci and not through the class
    // name. It applies to the point; as a polygon the same object gets 7.
    ea->attributes.set("rodzaj_sieci", "g");
    ea->geometry_type = GeometryType::POLYGON;
    EXPECT_EQ(importer._get_label_color(*ea, colours), 7);
    ea->geometry_type = GeometryType::POINT;
    EXPECT_EQ(importer._get_label_color(*ea, colours), 1);
}

TEST_F(TextHeights, SpotHeightsTakeTheColourOfTheirNetwork) {
    GmlFileImporter importer;
    GMLObjectPtr spot = make_object("GES_Rzedna");
    // Codes are trimmed and lower-cased before the lookup and tried in list order, so the first
    // one finds g and wins over w.
    spot->set_field("linked_parent_network_codes", kal::Value::list({" G", "w"}));
    EXPECT_EQ(importer._get_label_color(*spot, {{"g", {255, 0, 0}}, {"w", {0, 0, 255}}}), 1);
    // With g missing from the table the search goes on to w. If neither code has an entry, as in
    // the next check, the colour is 7.
    EXPECT_EQ(importer._get_label_color(*spot, {{"w", {0, 0, 255}}}), 5);
    EXPECT_EQ(importer._get_label_color(*spot, {{"k", {0, 0, 255}}}), 7);
    // With an empty list in the field, the attribute of the same name is used instead, and it may
    // hold plain text rather than a list.
    spot->set_field("linked_parent_network_codes", kal::Value::list());
    spot->attributes.set("linked_parent_network_codes", "w");
    EXPECT_EQ(importer._get_label_color(*spot, {{"w", {0, 0, 255}}}), 5);
    spot->attributes.set("linked_parent_network_codes", "");
    EXPECT_EQ(importer._get_label_color(*spot, {{"w", {0, 0, 255}}}), 7);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
