#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/internal.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

class control_points : public testing::ReaderTest {
protected:
    // Runs the pass over `body` and returns what it printed.
    std::string run(std::string_view body) {
        importer.objects.clear();
        importer.errors.clear();
        const console::ConsoleCapture capture;
        testing::run_pass(importer, ReaderPass::prpog, body);
        return capture.text();
    }
};

std::string point(std::string_view cls, std::string_view inner, std::string_view id = "P1",
                  std::string_view prefix = "os") {
    return testing::feature_member(prefix, cls, id, inner);
}

TEST_F(control_points, a_point_is_read_by_local_names_with_its_code_and_geometry) {
    const std::string printed = run(point("OS_PunktOsnowyPoziomej", R"(
        <os:idIIP><os:BT_Identyfikator><os:lokalnyId>L1</os:lokalnyId><os:wersjaId>2020</os:wersjaId></os:BT_Identyfikator></os:idIIP>
        <x:nrPkt xmlns:x="urn:inny">1001</x:nrPkt><os:nazwa>Gora</os:nazwa><os:nazwaPkt>Szczyt</os:nazwaPkt>
        <os:klasaOsn>1</os:klasaOsn><os:stanPkt>dobry</os:stanPkt><os:stanPkt>uszkodzony</os:stanPkt>
        <os:geometria><gml:Point><gml:pos>5723943.775 8431146.171</gml:pos></gml:Point></os:geometria>
        <os:kodObiektu>osPb</os:kodObiektu>)"));
    EXPECT_TRUE(importer.errors.empty());
    ASSERT_EQ(importer.objects.size(), 1u);
    const GMLObject& obj = *importer.objects[0];
    EXPECT_EQ(obj.class_name(), "OS_PunktOsnowyPoziomej");
    EXPECT_EQ(obj.object_type, "OS_PunktOsnowyPoziomej");
    EXPECT_EQ(obj.gml_id, "P1");
    EXPECT_EQ(obj.lokalny_id, "L1");
    EXPECT_EQ(obj.get_field("nr_pkt"), Value("1001"));
    EXPECT_EQ(obj.attributes["numer_punktu"], Value("1001"));
    // The earliest of the names wins, not the first name of the list.
    EXPECT_EQ(obj.get_field("nazwa_pkt"), Value("Gora"));
    EXPECT_EQ(obj.get_field("stan_pkt"), Value("dobry"));
    EXPECT_EQ(obj.attributes["stan_pkt_values"],
              Value::list({Value("dobry"), Value("uszkodzony")}));
    // Control points are rounded to the default two decimals.
    EXPECT_EQ(obj.coordinates, (CoordinateList{{5723943.78, 8431146.17}}));
    EXPECT_EQ(obj.geometry_type, GeometryType::POINT);
    // A written code is used as written, upper-cased, even against the class.
    EXPECT_EQ(obj.gml_code, "OSPB");
    EXPECT_EQ(obj.get_field("kod_obiektu"), Value("OSPB"));
    EXPECT_EQ(obj.attributes["kod_obiektu"], Value("OSPB"));
    EXPECT_FALSE(obj.is_new);
    EXPECT_EQ(printed, "[ROR IZU] Zaimportowano PRPOG: 1 punktow osnowy\n");
}

TEST_F(control_points, a_point_without_a_code_gets_the_code_of_its_kind_and_class) {
    struct Case {
        const char* cls;
        const char* klasa;
        const char* code;
    };
    const Case cases[] = {
        {"OS_PunktOsnowyPoziomej", "<os:klasaOsn> 2 </os:klasaOsn>", "OSPB"},
        {"OS_PunktOsnowyPoziomej", "<os:klasaOsn>4</os:klasaOsn>", "OSPP"},
        {"OS_PunktOsnowyWysokosciowej", "<os:klasa>1</os:klasa>", "OSHF"},
        {"OS_PunktOsnowyGrawimetrycznej", "<os:klasaOsn>3</os:klasaOsn>", "OSGF"},
        {"OS_PunktOsnowyMagnetycznej", "<os:klasaOsn>2</os:klasaOsn>", "OSMB"},
        {"OS_PunktOsnowyWysokosciowej", "", "OSHH"},
        {"OS_OgolnyPunktOsnowy", "<os:klasaOsn>2</os:klasaOsn>", "OSPF"},
        {"OS_PunktOsnowyPomiarowej", "", "OSPF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.klasa);
        run(point(c.cls, c.klasa));
        ASSERT_EQ(importer.objects.size(), 1u);
        EXPECT_EQ(importer.objects[0]->gml_code, c.code);
        EXPECT_EQ(importer.objects[0]->object_type, c.cls);
    }
    // An unlisted point class is read into the general class.
    EXPECT_EQ(importer.objects[0]->class_name(), "OS_OgolnyPunktOsnowy");
}

TEST_F(control_points, only_point_elements_of_a_control_point_schema_are_read) {
    const std::string other_version = "<gml:featureMember><v2:OS_PunktOsnowyPoziomej "
                                      "xmlns:v2=\"urn:gugik:osnowaGeodezyjna:2.0\" gml:id=\"V2\"/>"
                                      "</gml:featureMember>";
    const std::string foreign = "<gml:featureMember><f:OS_PunktOsnowyPoziomej xmlns:f=\"urn:obca\" "
                                "gml:id=\"F\"/></gml:featureMember>";
    const std::string printed =
        run(point("OS_PunktOsnowyPoziomej", "<os:geometria/>", "A") + other_version + foreign +
            point("PrezentacjaGraficzna", "", "PG") + point("OS_Inne", "", "I") +
            point("Etykieta", "", "E"));
    std::vector<std::string> ids;
    for (const auto& obj : importer.objects) {
        ids.push_back(obj->gml_id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "V2"}));
    // Without a readable point the geometry stays that of a new record.
    const auto fresh = GMLObject::make("OS_PunktOsnowyPoziomej");
    EXPECT_TRUE(importer.objects[0]->coordinates.empty());
    EXPECT_EQ(importer.objects[0]->geometry_type, fresh->geometry_type);
    EXPECT_EQ(printed, "[ROR IZU] Zaimportowano PRPOG: 2 punktow osnowy\n");
}

TEST_F(control_points, a_document_without_control_points_prints_nothing) {
    EXPECT_EQ(run("<gml:featureMember><ges:GES_Rzedna gml:id=\"R\"/></gml:featureMember>"), "");
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_TRUE(importer.errors.empty());
}

TEST_F(control_points, an_empty_point_number_creates_no_attribute_keys) {
    run(point("OS_PunktOsnowyPoziomej", "<os:nrPkt/><os:uwagi>x</os:uwagi>"));
    ASSERT_EQ(importer.objects.size(), 1u);
    const GMLObject& obj = *importer.objects[0];
    EXPECT_FALSE(obj.attributes.contains("nr_pkt"));
    EXPECT_FALSE(obj.attributes.contains("numer_punktu"));
    EXPECT_FALSE(obj.attributes.contains("nazwa_pkt"));
    EXPECT_EQ(obj.attributes["uwagi"], Value("x"));
}

TEST_F(control_points, a_failing_point_leaves_one_message_and_the_count_of_the_others) {
    // The register model lacks one class: its point fails, the others are read.
    const auto model = plugin::Registry::instance().require<host::register_features::Module>(
        host::register_features::MODULE_NAME);
    model->names.erase("OS_PunktOsnowyMagnetycznej");
    const std::string printed = run(point("OS_PunktOsnowyPoziomej", "", "A") +
                                    point("OS_PunktOsnowyMagnetycznej", "", "M") +
                                    point("OS_PunktOsnowyWysokosciowej", "", "B"));
    ASSERT_EQ(importer.objects.size(), 2u);
    ASSERT_EQ(importer.errors.size(), 1u);
    EXPECT_EQ(importer.errors[0], "Blad importu PRPOG OS_PunktOsnowyMagnetycznej: cannot import "
                                  "name 'OS_PunktOsnowyMagnetycznej' "
                                  "from 'sketchboard.register_features'");
    EXPECT_EQ(printed, "[ROR IZU] Zaimportowano PRPOG: 2 punktow osnowy\n");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
