/*
 * Checks the codes that GmlFileImporter gives to register objects built in memory, without reading
 * a GML file. Codes come from the object's class, a kind field, or control-point data, and the
 * tests call the importer's underscore-named steps directly. Values reach an object in two ways,
 * through set_field and through the attributes map, and several tests depend on which one is used.
 * Where a test asserts several times on one object, each step builds on the state left by the one
 * before.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

// An empty code means that the importer is expected to give none, as for GES_Przewod.
struct CodeCase {
    std::string class_name;
    std::vector<std::pair<std::string, kal::Value>> fields;
    std::string code;
};

class FeatureCodes : public StylesTest {};

TEST_F(FeatureCodes, CodeTable) {
    // Kinds are not matched alike everywhere. For status, "b" gives OTBB but "B" falls back to
    // OTBU, while the device kind " S " still gives SUWS. An unlisted kind need not mean the
    // default either: "dnx" gives OTDN, whereas an empty or absent rodzaj_budowli gives OTDI.
    const std::vector<CodeCase> cases = {
        {"OT_BudynekNiewykazanyWEGIB", {}, "OTBU"},
        {"OT_BudynekNiewykazanyWEGIB", {{"status", "b"}}, "OTBB"},
        {"OT_BudynekNiewykazanyWEGIB", {{"status", "B"}}, "OTBU"},
        {"OT_BlokBudynku", {}, "OTBN"},
        {"OT_BlokBudynku", {{"rodzaj_bloku", "pietro"}}, "OTBP"},
        {"OT_ObiektTrwaleZwiazanyZBudynkami", {}, "OTBT"},
        {"OT_ObiektTrwaleZwiazanyZBudynkami", {{"rodzaj_obiektu", "s"}}, "OTBS"},
        {"OT_Budowle", {{"rodzaj_budowli", "dk"}}, "OTDK"},
        {"OT_Budowle", {{"rodzaj_budowli", "k"}}, "OTDK"},
        {"OT_Budowle", {{"rodzaj_budowli", "zb"}}, "OTZB"},
        {"OT_Budowle", {{"rodzaj_budowli", "dnx"}}, "OTDN"},
        {"OT_Budowle", {{"rodzaj_budowli", ""}}, "OTDI"},
        {"OT_Budowle", {}, "OTDI"},
        {"OT_Ogrodzenia", {}, "OTOO"},
        {"OT_Ogrodzenia", {{"rodzaj_ogrodzenia", "b"}}, "OTOB"},
        {"OT_Komunikacja", {}, "OTKJ"},
        {"OT_Komunikacja", {{"rodzaj_obiektu", "u"}}, "OTKU"},
        {"OT_ZagospodarowanieTerenu", {}, "OTZL"},
        {"OT_SportIRekreacja", {}, "OTSI"},
        {"OT_Wody", {}, "OTWI"},
        {"OT_Wody", {{"rodzaj_obiektu", "p"}}, "OTWP"},
        {"OT_Skarpa", {}, "OTRK"},
        {"OT_Skarpa", {{"rodzaj_skarpy", "u"}}, "OTRU"},
        {"OT_Skarpa", {{"rodzaj_skarpy", "U"}}, "OTRK"},
        {"OT_Rzedna", {}, "OTRN"},
        {"OT_Rzedna", {{"rodzaj_rzednej", "s"}}, "OTRS"},
        {"EGB_Budynek", {}, "EGBU"},
        {"EGB_BlokBudynku", {}, "EGBN"},
        {"EGB_BlokBudynku", {{"rodzaj_bloku", "k"}}, "EGBK"},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem", {}, "EGBT"},
        {"EGB_Budowle", {{"rodzaj_budowli", "zb"}}, "EGDZ"},
        {"EGB_Budowle", {}, "EGDI"},
        {"EGB_Dzialka", {}, "EGDE"},
        {"EGB_PunktGraniczny", {}, "EGPG"},
        {"EGB_AdresNieruchomosci", {}, "EGB_ADRES"},
        {"EGB_KonturUzytkuGruntowego", {}, "EGUG"},
        {"EGB_KonturKlasyfikacyjny", {}, "EGKK"},
        {"EGB_ObrebEwidencyjny", {}, "EGOE"},
        {"EGB_JednostkaEwidencyjna", {}, "EGJE"},
        {"GES_PrzewodWodociagowy", {}, "SUWP"},
        {"GES_PrzewodKanalizacyjny", {}, "SUKP"},
        {"GES_PrzewodElektroenergetyczny", {{"rodzaj_sieci", "t"}}, "SUEP"},
        {"GES_PrzewodTelekomunikacyjny", {}, "SUTP"},
        {"GES_PrzewodNiezidentyfikowany", {}, "SUNP"},
        {"GES_Przewod", {}, ""},
        {"GES_UrzadzeniaSiecWodociagowa", {{"rodzaj_urzadzenia", "s"}}, "SUWS"},
        {"GES_UrzadzeniaSiecWodociagowa", {{"rodzaj_urzadzenia", " S "}}, "SUWS"},
        {"GES_UrzadzenieNiezidentyfikowane", {{"rodzaj_urzadzenia", ""}}, "SUNU"},
        {"GES_UrzadzenieNiezidentyfikowane", {}, "SUNU"},
        {"GES_UrzadzeniaTechniczneSieciSpecjalnej", {{"rodzaj_urzadzenia", "k"}}, "SUSK"},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe", {}, "SULU"},
        {"GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "b"}}, "SUPB"},
        {"GES_Urzadzenie", {}, ""},
        {"GES_Rzedna", {}, "GES_Rzedna"},
        {"PrezentacjaGraficzna", {}, ""},
    };
    // One importer serves all rows, so an answer wrongly kept from an earlier object could show up
    // as a mismatch in a later row.
    GmlFileImporter importer;
    for (const CodeCase& c : cases) {
        GMLObjectPtr obj = GMLObject::make(c.class_name);
        for (const auto& [name, value] : c.fields) {
            obj->set_field(name, value);
        }
        // Many rows share a class, so the failure message adds the field count to help tell them
        // apart.
        EXPECT_EQ(importer._get_gml_code(*obj), c.code)
            << c.class_name << " " << obj->fields().size();
    }
}

TEST_F(FeatureCodes, ClassOutsideTheClassTableGetsTheSameCode) {
    // The codes of the class table's classes are looked up; a class made
    // elsewhere (a copy, at another address) is found by its ancestry, and
    // both ways give the same code for every class and kind.
    namespace rf = kal::host::register_features;
    // The first pair, with an empty name, stands for an object with no field set. Each class is
    // tried with every pair, including kinds that belong to other classes.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"", ""},
        {"status", "b"},
        {"rodzaj_bloku", "k"},
        {"rodzaj_obiektu", "s"},
        {"rodzaj_budowli", "zb"},
        {"rodzaj_ogrodzenia", "b"},
        {"rodzaj_skarpy", "u"},
        {"rodzaj_rzednej", "s"},
        {"rodzaj_urzadzenia", "k"},
    };
    GmlFileImporter importer;
    std::size_t coded = 0;
    for (const rf::ClassInfo* info : rf::all_classes()) {
        // This has to be a copy by value. A reference would keep the address of the table's entry,
        // and both objects below would then take the same lookup path. The copy also outlives the
        // objects made from it in the inner loop.
        const rf::ClassInfo copy = *info;
        for (const auto& [name, value] : kinds) {
            rf::GMLObject in_table(*info);
            rf::GMLObject outside(copy);
            if (!name.empty()) {
                in_table.set_field(name, kal::Value(value));
                outside.set_field(name, kal::Value(value));
            }
            const std::string code = importer._get_gml_code(in_table);
            // The two answers are compared with each other, not with fixed codes, so a class added
            // to the table is covered without a new row here.
            EXPECT_EQ(importer._get_gml_code(outside), code) << info->name << " " << name;
            coded += code.empty() ? 0 : 1;
        }
    }
    // Two empty codes also compare equal, so without this count the test would pass if no class
    // got a code at all.
    EXPECT_GT(coded, 0u);
}

TEST_F(FeatureCodes, ControlPoints) {
    GmlFileImporter importer;
    // An explicit code of the control-point register wins, upper-cased,
    // whatever the class.
    GMLObjectPtr explicit_code = make_object("EGB_Dzialka");
    explicit_code->namespace_ = GMLNamespace::PRPOG;
    explicit_code->gml_code = "ospb";
    // The class alone would give EGDE, as CodeTable shows, so OSPB can only come from gml_code.
    EXPECT_EQ(importer._get_gml_code(*explicit_code), "OSPB");

    GMLObjectPtr from_attr = make_object("OS_PunktOsnowyPoziomej");
    from_attr->attributes.set("kod_obiektu", "osgb");
    // Here the code comes from the attributes map and the namespace is left as made. Without
    // kod_obiektu this class gives OSPP, as the table below shows.
    EXPECT_EQ(importer._get_gml_code(*from_attr), "OSGB");

    // klasa is a Value because both numbers and text are tried; a none value means the attribute
    // is left out.
    struct ClassCase {
        std::string class_name;
        kal::Value klasa;
        std::string code;
    };
    // The class value picks the last letter for some classes only: a height point with 2 gives
    // OSHB and with 4 gives OSHH, while OS_OgolnyPunktOsnowy gives OSPF with "1", "2" or nothing.
    const std::vector<ClassCase> cases = {
        {"OS_PunktOsnowyWysokosciowej", kal::Value(2), "OSHB"},
        {"OS_PunktOsnowyWysokosciowej", kal::Value(4), "OSHH"},
        {"OS_PunktOsnowyWysokosciowej", kal::Value("1"), "OSHF"},
        {"OS_PunktOsnowyPoziomej", kal::Value("3"), "OSPP"},
        {"OS_PunktOsnowyPoziomej", kal::Value(), "OSPP"},
        {"OS_PunktOsnowyGrawimetrycznej", kal::Value("3"), "OSGF"},
        {"OS_PunktOsnowyMagnetycznej", kal::Value("2"), "OSMB"},
        {"OS_OgolnyPunktOsnowy", kal::Value("1"), "OSPF"},
        {"OS_OgolnyPunktOsnowy", kal::Value("2"), "OSPF"},
        {"OS_OgolnyPunktOsnowy", kal::Value(), "OSPF"},
    };
    for (const ClassCase& c : cases) {
        GMLObjectPtr obj = make_object(c.class_name);
        // Skipping the call leaves the key absent, which is a different input from a key holding
        // none.
        if (!c.klasa.is_none()) {
            obj->attributes.set("klasa_osn", c.klasa);
        }
        EXPECT_EQ(importer._get_gml_code(*obj), c.code) << c.class_name;
    }
    // A control-point register object never reaches the class table.
    GMLObjectPtr pipe = make_object("GES_PrzewodWodociagowy");
    pipe->namespace_ = GMLNamespace::PRPOG;
    // In CodeTable the same class gives SUWP, so the namespace alone changes the answer to OSPF.
    EXPECT_EQ(importer._get_gml_code(*pipe), "OSPF");
}

TEST_F(FeatureCodes, PrefixOrderOfClassNames) {
    EXPECT_EQ(GmlFileImporter::_get_gesut_rodzaj_code("GES_PrzewodElektroTelekomunikacyjny"), "e");
    // The order of the checks decides, not the position in the name: Kanalizacja stands first
    // here, yet the answer is the water letter "w". A name that matches nothing, even an empty
    // one, gives "i".
    EXPECT_EQ(GmlFileImporter::_get_gesut_rodzaj_code("GES_KanalizacjaWodociag"), "w");
    EXPECT_EQ(GmlFileImporter::_get_gesut_rodzaj_code("GES_Przewod"), "i");
    EXPECT_EQ(GmlFileImporter::_get_gesut_rodzaj_code(""), "i");

    GmlFileImporter importer;
    GMLObjectPtr both = make_object("GES_Urzadzenie");
    // The type text is replaced after the object is made, so the device code has to follow
    // object_type as it is at the call.
    both->object_type = "GES_UrzadzeniaKanalizacjiWodociagowej";
    EXPECT_EQ(importer._get_gesut_device_code(*both), "SUWU");
    both->object_type = "GES_UrzadzeniaTowarzyszczaceLinioweInne";
    EXPECT_EQ(importer._get_gesut_device_code(*both), "SULU");
    both->object_type = "GES_Urzadzenie";
    // An unmatched device gives an empty code, unlike the "i" that _get_gesut_rodzaj_code returns
    // for an unmatched name.
    EXPECT_EQ(importer._get_gesut_device_code(*both), "");
}

TEST_F(FeatureCodes, NetworkLetter) {
    GmlFileImporter importer;
    GMLObjectPtr water = make_object("GES_PrzewodWodociagowy");
    EXPECT_EQ(importer._get_gesut_network_code(*water), "w");
    // The first attribute value decides over the class name.
    water->attributes.set("rodzaj_sieci", " Gazowa");
    // The value " Gazowa" shows that a leading space, a capital and a whole word are all accepted.
    EXPECT_EQ(importer._get_gesut_network_code(*water), "g");
    // An unusable first value falls back to the class name.
    water->attributes.set("rodzaj_sieci", "q");
    EXPECT_EQ(importer._get_gesut_network_code(*water), "w");

    GMLObjectPtr other = make_object("GES_Przewod");
    // The same class name gives "i" from _get_gesut_rodzaj_code, but here an unknown network stays
    // empty.
    EXPECT_EQ(importer._get_gesut_network_code(*other), "");
    // The object's own field is asked when the map has no network key.
    other->set_field("rodzaj_sieci", "k");
    EXPECT_EQ(importer._get_gesut_network_code(*other), "k");
    // A network key present with an empty value stops that second question.
    other->attributes.set("rodzajSieci", "");
    // The field still holds "k" from the step above. The key is also spelled differently,
    // rodzajSieci, and still counts as a network key.
    EXPECT_EQ(importer._get_gesut_network_code(*other), "");
}

TEST_F(FeatureCodes, NetworkLetterNeedsTheRulesModule) {
    kal::plugin::Registry::instance().remove(kal::host::register_field_rules::MODULE_NAME);
    // Made outside EXPECT_THROW, so the absent module must surface at the call and not in the
    // constructor. The call throws even though the class name alone would give "w".
    GmlFileImporter importer;
    EXPECT_THROW(importer._get_gesut_network_code(*make_object("GES_PrzewodWodociagowy")),
                 kal::ImportError);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
