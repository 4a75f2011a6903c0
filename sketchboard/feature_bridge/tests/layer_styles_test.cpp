/*
 * Checks how the importer picks layer, colour, line weight and line type for a register object.
 * The fixture fills the host modules with marker values, so an expected result tells which source
 * answered: the layer definition, the topographic style or the importer's own fallback. Objects
 * from make_object carry a code in most of these tests, while bare ones made with GMLObject::make
 * exercise the fallbacks by type name, field and network. Later tests cover the nearest palette
 * index, the modules that must be present and the choice of overhead line types.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

// Shared set-up with recognisable answers. Changing a marker value here means changing the
// expected numbers and names in the tests below.
class LayerStyles : public StylesTest {
protected:
    void SetUp() override {
        StylesTest::SetUp();
        style = kal::host::topo_symbology::register_standin();
        // 42, 13 and "TOPO" mark answers of the topographic style.
        style->get_dxf_color_aci = [](const std::string&) { return 42; };
        style->get_dxf_lineweight = [](const std::string&) { return 13; };
        style->get_dxf_linetype = [](const std::string&) { return std::string("TOPO"); };
        // The "L_" prefix shows that a layer name came from this module and not from the
        // importer's own naming.
        levels->get_layer_name = [](const std::string& code) { return "L_" + code; };
        levels->get_layer_def =
            [](const std::string& code) -> std::optional<kal::host::level_specs::LayerDef> {
            // These three codes have a definition with colour 5, weight 35 and a "DEF_" line type.
            // Other codes get nullopt, which sends the importer on to the topographic style.
            if (code == "SUWP" || code == "SUPK" || code == "SUGK") {
                return kal::host::level_specs::LayerDef{5, 35, "DEF_" + code};
            }
            return std::nullopt;
        };
        // The importer is built after the hooks are in place; the optional makes that delay
        // possible. imp() must not be used before this point.
        holder.emplace();
    }
    std::shared_ptr<kal::host::topo_symbology::Api> style;
    std::optional<GmlFileImporter> holder;
    GmlFileImporter& imp() { return *holder; }
};

// Status "p" changes the layer and the line type of a pipe but not its weight, which still comes
// from the definition of SUWP.
TEST_F(LayerStyles, PlannedPipesKeepTheirOwnLayerAndLineType) {
    GMLObjectPtr planned = make_object("GES_PrzewodWodociagowy", {{"status", "p"}});
    EXPECT_EQ(imp()._get_layer_name(*planned), "SUWP_Projektowany");
    EXPECT_EQ(imp()._get_linetype(*planned), "GM_PIPE_PLANNED");
    EXPECT_EQ(imp()._get_lineweight(*planned), 35);

    GMLObjectPtr existing = make_object("GES_PrzewodWodociagowy", {{"status", "i"}});
    EXPECT_EQ(imp()._get_layer_name(*existing), "L_SUWP");
    EXPECT_EQ(imp()._get_linetype(*existing), "DEF_SUWP");

    // A planned device takes its ordinary layer and line type.
    GMLObjectPtr device =
        make_object("GES_UrzadzeniaSiecGazowa", {{"status", "p"}, {"rodzaj_urzadzenia", "k"}});
    EXPECT_EQ(imp()._get_layer_name(*device), "L_SUGK");
    EXPECT_EQ(imp()._get_linetype(*device), "DEF_SUGK");
}

// A defined code gets 5 and 35 from its definition even though the style would offer 42 and 13.
// OT_Budowle has no definition here, so all three values come from the style.
TEST_F(LayerStyles, DefinitionFirstThenTopographicStyle) {
    GMLObjectPtr defined = make_object("GES_PrzewodWodociagowy");
    EXPECT_EQ(imp()._get_aci_color(*defined, {}), 5);
    EXPECT_EQ(imp()._get_lineweight(*defined), 35);
    GMLObjectPtr undefined = make_object("OT_Budowle");
    EXPECT_EQ(imp()._get_aci_color(*undefined, {}), 42);
    EXPECT_EQ(imp()._get_lineweight(*undefined), 13);
    EXPECT_EQ(imp()._get_linetype(*undefined), "TOPO");
}

// With an empty code the layer is chosen from parts of the type name. A gas device becomes SUGU,
// or SUGK when its device kind is "k"; a planned pipe gains its suffix; and a type that matches
// nothing more specific ends in the general layer of its register, such as GML_EGIB.
TEST_F(LayerStyles, LayersWithoutCode) {
    struct Case {
        std::string object_type;
        std::vector<std::pair<std::string, kal::Value>> fields;
        std::string layer;
    };
    const std::vector<Case> cases = {
        {"GES_PrzewodInny", {}, "SUNP"},
        {"GES_PrzewodInny", {{"status", "p"}}, "SUNP_Projektowany"},
        {"GES_InnyUrzadzeniaGazow", {}, "SUGU"},
        {"GES_XUrzadzeniGazow", {{"rodzaj_urzadzenia", "k"}}, "SUGK"},
        {"GES_RzednaInna", {}, "GES_Rzedna"},
        {"EGB_DzialkaBudynek", {}, "EGDE"},
        {"EGB_Klasouzytek", {}, "EGKK"},
        {"EGB_Cos", {}, "GML_EGIB"},
        {"OT_Cos", {}, "GML_BDOT500"},
    };
    for (const Case& c : cases) {
        GMLObjectPtr obj = GMLObject::make("GMLObject");
        obj->object_type = c.object_type;
        // The general layers depend on the register, so the namespace is set by hand from the
        // type's prefix. "OT_" and "EGB" are tested, and the rest count as GESUT.
        obj->namespace_ = c.object_type.starts_with("OT_")   ? GMLNamespace::BDOT500
                          : c.object_type.starts_with("EGB") ? GMLNamespace::EGIB
                                                             : GMLNamespace::GESUT;
        for (const auto& [name, value] : c.fields) {
            obj->set_field(name, value);
        }
        // Guards the premise: if the type did yield a code, the layer would be found by another
        // route and the case would prove nothing.
        ASSERT_EQ(imp()._get_gml_code(*obj), "") << c.object_type;
        EXPECT_EQ(imp()._get_layer_name(*obj), c.layer) << c.object_type;
    }
    // The EGiB building block class without a code.
    GMLObjectPtr block = GMLObject::make("GMLObject");
    block->object_type = "EGB_BlokBudynku";
    EXPECT_EQ(imp()._get_layer_name(*block), "EGBN");
}

TEST_F(LayerStyles, StylesWithoutCode) {
    // Builds an object with a type name and the given fields but no namespace, unlike the cases of
    // the previous test.
    const auto bare = [](const std::string& type,
                         std::initializer_list<std::pair<std::string, kal::Value>> f) {
        GMLObjectPtr obj = GMLObject::make("GMLObject");
        obj->object_type = type;
        for (const auto& [name, value] : f) {
            obj->set_field(name, value);
        }
        return obj;
    };
    // Pure red is palette index 1, so 1 means the gas colour was found through the type name, and
    // 7 is the default when no network colour applies.
    const ColorTable colours = {{"g", {255, 0, 0}}};
    EXPECT_EQ(imp()._get_aci_color(*bare("GES_PrzewodGazowyX", {}), colours), 1);
    EXPECT_EQ(imp()._get_aci_color(*bare("GES_PrzewodInny", {}), colours), 7);
    EXPECT_EQ(imp()._get_aci_color(*bare("OT_Cos", {}), colours), 7);
    // The heavy weight 50 needs the "EGB_" prefix as well as the word for a building: "XBudynek"
    // gets 18 like the rest.
    EXPECT_EQ(imp()._get_lineweight(*bare("EGB_BudynekX", {})), 50);
    EXPECT_EQ(imp()._get_lineweight(*bare("XBudynek", {})), 18);
    EXPECT_EQ(imp()._get_lineweight(*bare("EGB_KonturX", {})), 18);
    // The course field picks the pattern: "n" is dashed, "z" is dash-dot and no value is
    // continuous. Planned status gives the planned pipe type instead.
    EXPECT_EQ(imp()._get_linetype(*bare("GES_PrzewodInny", {{"przebieg", "n"}})), "DASHED");
    EXPECT_EQ(imp()._get_linetype(*bare("GES_PrzewodInny", {{"przebieg", "z"}})), "DASHDOT");
    EXPECT_EQ(imp()._get_linetype(*bare("GES_PrzewodInny", {})), "CONTINUOUS");
    EXPECT_EQ(imp()._get_linetype(*bare("GES_PrzewodInny", {{"status", "p"}})), "GM_PIPE_PLANNED");
    EXPECT_EQ(imp()._get_linetype(*bare("OT_Cos", {})), "CONTINUOUS");
}

// The type name says nothing about the network here, so the attribute has to supply the key into
// the colour table. With no entry for "g" the result is the default 7.
TEST_F(LayerStyles, UtilityColourWithoutCodeComesFromTheNetwork) {
    GMLObjectPtr obj = GMLObject::make("GMLObject");
    obj->object_type = "GES_Cos";
    obj->attributes.set("rodzaj_sieci", "g");
    EXPECT_EQ(imp()._get_aci_color(*obj, {{"g", {255, 0, 0}}}), 1);
    EXPECT_EQ(imp()._get_aci_color(*obj, {{"w", {255, 0, 0}}}), 7);
}

TEST_F(LayerStyles, OnlySupkReadsTheNetworkColours) {
    const ColorTable colours = {{"w", {0, 0, 255}}, {"k", {128, 51, 0}}};
    GMLObjectPtr supk = make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "k"}});
    supk->attributes.set("rodzaj_sieci", "w");
    ASSERT_EQ(imp()._get_gml_code(*supk), "SUPK");
    // Blue converts to index 5, which is also the colour of the SUPK definition. The check with
    // index 34 below is the one that shows the table was read.
    EXPECT_EQ(imp()._get_aci_color(*supk, colours), 5);
    // Without a colour of its network it falls to its layer definition.
    EXPECT_EQ(imp()._get_aci_color(*supk, {{"g", {1, 2, 3}}}), 5);
    supk->attributes.set("rodzaj_sieci", "k");
    EXPECT_EQ(imp()._get_aci_color(*supk, colours), 34);
    // The table holds a colour for "k", yet the sewer pipe gets 42 from the style, since its code
    // is not SUPK.
    GMLObjectPtr sewer = make_object("GES_PrzewodKanalizacyjny");
    EXPECT_EQ(imp()._get_aci_color(*sewer, colours), 42);
}

// The result is the nearest palette entry, with ties going to the lower index. Exact black is a
// special case and gives 7, whereas (1, 1, 1) goes through the search and finds black at index 0.
TEST_F(LayerStyles, RgbToAci) {
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({0, 0, 0}), 7);
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({34, 139, 34}), 94);
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({254, 0, 0}), 1);
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({1, 1, 1}), 0);
    // (255, 0, 0) is index 1 and again index 10: the first in palette order.
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({254, 0, 0}), 1);
    // 153 (index 14) and 127 (index 16) are 13 away from 140: the earlier.
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({139, 0, 0}), 16);
    // The tie lies exactly at 140. One step down, 139 is 12 from 127 and 14 from 153, so index 16
    // wins; one step up, 141 is nearer to 153 and gives 14.
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({140, 0, 0}), 14);
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({141, 0, 0}), 14);
    // Black (index 0) and index 18 (76, 0, 0) tie at 38.
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({38, 0, 0}), 0);
}

TEST_F(LayerStyles, RgbToAciNeedsThePalette) {
    auto module = kal::host::sheet_items::register_standin();
    // Takes the palette out of the module while leaving the module registered. Black still answers
    // 7 because it needs no palette; other colours raise the import error.
    module->names.erase("ACI_TO_RGB");
    EXPECT_EQ(GmlFileImporter::_rgb_to_aci({0, 0, 0}), 7);
    EXPECT_THROW(GmlFileImporter::_rgb_to_aci({1, 1, 1}), kal::ImportError);
}

TEST_F(LayerStyles, LayerDefinitionsNeedTheirModule) {
    // The importer already exists when the module is removed, so the error shows that the lookup
    // happens when a layer name is asked for.
    kal::plugin::Registry::instance().remove(kal::host::level_specs::MODULE_NAME);
    EXPECT_THROW(imp()._get_layer_name(*make_object("EGB_Dzialka")), kal::ImportError);
}

TEST_F(LayerStyles, OverheadLineTypes) {
    const auto attrs = [](std::initializer_list<std::pair<std::string, kal::Value>> items) {
        return kal::Value::map(items);
    };
    struct Case {
        std::string code;
        kal::Value map;
        std::string linetype;
    };
    // The code is trimmed and its case ignored. SUTP needs no attributes, and codes other than
    // SUTP and SUEP give an empty string. For SUEP a voltage code in typPrzewodu comes first, then
    // typ_przewodu, then words in the attribute values, and low voltage is the default. Highest
    // voltage beats high when a text names both. Strings inside a list are searched, but the keys
    // of a nested map are not.
    const std::vector<Case> cases = {
        {" sutp ", kal::Value(), "GM_TELECOM_OH"},
        {"SUWP", attrs({{"typPrzewodu", "ww"}}), ""},
        {"suep", attrs({{"typPrzewodu", "WW"}}), "GM_POWER_EHV"},
        {"SUEP", attrs({{"typ_przewodu", "w"}}), "GM_POWER_HV"},
        {"SUEP", attrs({{"typPrzewodu", ""}, {"typ_przewodu", " s "}}), "GM_POWER_MV"},
        {"SUEP", attrs({}), "GM_POWER_LV"},
        {"SUEP", kal::Value(), "GM_POWER_LV"},
        {"SUEP", attrs({{"typPrzewodu", "n"}}), "GM_POWER_LV"},
        {"SUEP", attrs({{"opis", "linia sredniego napiecia"}}), "GM_POWER_MV"},
        {"SUEP", attrs({{"opis", "wysokie i najwyzsze"}}), "GM_POWER_EHV"},
        {"SUEP", attrs({{"opis", "napiecie wysokie"}}), "GM_POWER_HV"},
        // Field names never stand for a voltage: a map holding the key
        // "srednica" and no voltage value stays low-voltage.
        {"SUEP", attrs({{"srednica", 150}}), "GM_POWER_LV"},
        {"SUEP", attrs({{"srednica", ""}, {"wysokie_napiecie", 1}}), "GM_POWER_LV"},
        {"SUEP", attrs({{"srednica", 150}, {"typPrzewodu", "s"}}), "GM_POWER_MV"},
        {"SUEP", attrs({{"x", kal::Value::map({{"sredni", 1}})}}), "GM_POWER_LV"},
        {"SUEP", attrs({{"x", kal::Value::list({"sredni"})}}), "GM_POWER_MV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imp()._resolve_suep_linetype(c.code, c.map), c.linetype)
            << c.code << " " << kal::py::py_repr(c.map);
    }
}

// The same decision reached from an object's fields and from an entity's gml_attributes. An empty
// typ_przewodu lets the description decide, so "siec srednia" gives medium voltage; once the field
// holds "ww" it overrides that text.
TEST_F(LayerStyles, OverheadLineTypeOfObjectsAndEntities) {
    GMLObjectPtr line = make_object("GES_PrzewodElektroenergetyczny", {{"srednica", 150}});
    EXPECT_EQ(imp()._get_suep_linetype(*line, "SUEP"), "GM_POWER_LV");
    line->set_field("typ_przewodu", "");
    line->set_field("opis", "siec srednia");
    EXPECT_EQ(imp()._get_suep_linetype(*line, "SUEP"), "GM_POWER_MV");
    line->set_field("typ_przewodu", "ww");
    EXPECT_EQ(imp()._get_suep_linetype(*line, "SUEP"), "GM_POWER_EHV");
    EXPECT_EQ(imp()._get_suep_linetype(*line, "SUTP"), "GM_TELECOM_OH");
    EXPECT_EQ(imp()._get_suep_linetype(*line, "OTBU"), "");
    // An object without the field gets no word search at all.
    GMLObjectPtr bare = make_object("EGB_Dzialka", {{"opis", "wysoki"}});
    // Confirms that the field is absent rather than empty, which is the difference this case
    // depends on.
    ASSERT_FALSE(bare->has_field("typ_przewodu"));
    EXPECT_EQ(imp()._get_suep_linetype(*bare, "SUEP"), "GM_POWER_LV");

    DxfEntity entity;
    // A diameter of 160 says nothing about voltage, so the entity stays low-voltage until
    // typPrzewodu is set.
    entity.gml_attributes.set("srednica", 160);
    EXPECT_EQ(imp()._get_suep_linetype(entity, "SUEP"), "GM_POWER_LV");
    entity.gml_attributes.set("typPrzewodu", "w");
    EXPECT_EQ(imp()._get_suep_linetype(entity, "SUEP"), "GM_POWER_HV");
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
