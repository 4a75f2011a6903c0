/*
 * Checks the import of geodetic control points: which elements count as points, how their fields,
 * codes and coordinates are filled in, and what is printed or reported. Most tests pass feature
 * members to a helper that empties the importer, runs the single pass and returns the printed
 * text; they then look at the importer's objects and errors. The later tests use a document whose
 * root is itself a point. It goes through the pass directly, through a whole import from a file
 * and from a source store, and through an import split into stretches.
 */
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/document_parts.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

class control_points : public testing::ReaderTest {
protected:
    // Runs the pass over `body` and returns what it printed.
    std::string run(std::string_view body) {
        // Objects and errors are emptied first, so that one test can call this repeatedly and each
        // time see only the results of the latest body.
        importer.objects.clear();
        importer.errors.clear();
        // The capture has to exist before the pass starts, or the count line would escape it.
        const console::ConsoleCapture capture;
        testing::run_pass(importer, ReaderPass::prpog, body);
        return capture.text();
    }
};

// Builds one feature member around the given fields. The order of arguments differs from
// feature_member, which takes the prefix first; here the parts that vary least come last and have
// defaults.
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
    // The number is kept twice, as the field nr_pkt and under this second attribute key.
    EXPECT_EQ(obj.attributes["numer_punktu"], Value("1001"));
    // The earliest of the names wins, not the first name of the list.
    EXPECT_EQ(obj.get_field("nazwa_pkt"), Value("Gora"));
    // When an element is repeated, the field holds the first value and the attribute with the
    // _values suffix holds all of them in document order.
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
    // The rows fix the derivation of the code. For a horizontal point, class 2 gives OSPB and
    // class 4 gives OSPP. Blanks around the class number are ignored, and the class may stand in
    // klasaOsn or in klasa. A height point without a class gets OSHH. The general kind gets OSPF
    // even with class 2, and so does a kind that is not listed.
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
        // The element name is kept as the object type even when the object itself is of the
        // general class.
        EXPECT_EQ(importer.objects[0]->object_type, c.cls);
    }
    // An unlisted point class is read into the general class.
    EXPECT_EQ(importer.objects[0]->class_name(), "OS_OgolnyPunktOsnowy");
}

TEST_F(control_points, only_point_elements_of_a_control_point_schema_are_read) {
    // Uses another prefix and another version in the namespace, which shows that neither of them
    // has to match the usual declaration.
    const std::string other_version = "<gml:featureMember><v2:OS_PunktOsnowyPoziomej "
                                      "xmlns:v2=\"urn:gugik:osnowaGeodezyjna:2.0\" gml:id=\"V2\"/>"
                                      "</gml:featureMember>";
    // Has the right local name in an unrelated namespace, so the name alone must not be enough.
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
    // The line counts the objects read, two here, and not the six features in the body.
    EXPECT_EQ(printed, "[ROR IZU] Zaimportowano PRPOG: 2 punktow osnowy\n");
}

TEST_F(control_points, a_document_without_control_points_prints_nothing) {
    // Without any point the pass stays silent; it does not print a count of zero.
    EXPECT_EQ(run("<gml:featureMember><ges:GES_Rzedna gml:id=\"R\"/></gml:featureMember>"), "");
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_TRUE(importer.errors.empty());
}

TEST_F(control_points, an_empty_point_number_creates_no_attribute_keys) {
    // An empty number element must act like a missing one. The remark beside it shows that the
    // object is still created and its other fields are read.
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
    // Takes one class name out of the module that the registry hands out. This has to happen
    // before the run, because the pass is meant to fail when it asks for that class.
    model->names.erase("OS_PunktOsnowyMagnetycznej");
    // The failing point stands between two good ones, so B proves that reading goes on after the
    // error.
    const std::string printed = run(point("OS_PunktOsnowyPoziomej", "", "A") +
                                    point("OS_PunktOsnowyMagnetycznej", "", "M") +
                                    point("OS_PunktOsnowyWysokosciowej", "", "B"));
    ASSERT_EQ(importer.objects.size(), 2u);
    ASSERT_EQ(importer.errors.size(), 1u);
    // The message joins the pass name, the element name and the text of the cause.
    EXPECT_EQ(importer.errors[0], "Blad importu PRPOG OS_PunktOsnowyMagnetycznej: cannot import "
                                  "name 'OS_PunktOsnowyMagnetycznej' "
                                  "from 'sketchboard.register_features'");
    EXPECT_EQ(printed, "[ROR IZU] Zaimportowano PRPOG: 2 punktow osnowy\n");
}

// A file that is one control point: the point is the document's root, with
// a second point nested in it (read after it, in document order).
std::string point_document(std::string_view declarations = testing::kDeclarations) {
    // The namespace declarations go on the point itself, because no collection element surrounds
    // it that could declare the prefixes.
    return "<os:OS_PunktOsnowyPoziomej " + std::string(declarations) +
           R"( gml:id="ROOT"><os:nrPkt>7</os:nrPkt><os:klasaOsn>2</os:klasaOsn>)"
           R"(<os:geometria><gml:Point><gml:pos>5723943.775 8431146.171</gml:pos></gml:Point></os:geometria>)"
           R"(<os:powiazanie><os:OS_PunktOsnowyWysokosciowej gml:id="INNER"/></os:powiazanie>)"
           "</os:OS_PunktOsnowyPoziomej>";
}

void expect_root_point_first(const ObjectList& objects) {
    // Protects the indexing below. In a helper, a failed assertion of this kind leaves only the
    // helper, and the calling test goes on.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->gml_id, "ROOT");
    EXPECT_EQ(objects[0]->get_field("nr_pkt"), Value("7"));
    EXPECT_EQ(objects[0]->gml_code, "OSPB");
    EXPECT_EQ(objects[0]->coordinates, (CoordinateList{{5723943.78, 8431146.17}}));
    EXPECT_EQ(objects[1]->gml_id, "INNER");
}

TEST_F(control_points, a_point_that_is_the_root_of_the_document_is_read) {
    const auto document = xml::parse(point_document(), host::guarded_markup::safe_xml_parser());
    const console::ConsoleCapture capture;
    // The pass receives the root element itself. A search through descendants alone would find
    // INNER and miss ROOT.
    registered_pass(ReaderPass::prpog)(importer, document.root());
    expect_root_point_first(importer.objects);
    EXPECT_EQ(capture.text(), "[ROR IZU] Zaimportowano PRPOG: 2 punktow osnowy\n");
}

TEST_F(control_points, an_import_reads_a_root_point_from_a_file_and_from_a_source_store) {
    const auto path = testing::write_temp_file("root_point.gml", point_document());
    // The same reader is used for all the imports in this test, so each result must hold only the
    // points of its own source.
    RORIZUImporter reader;
    {
        const console::ConsoleCapture capture;
        const auto result = reader.import_file(path);
        // The streamed message is evaluated only when the check fails, so front is not called on
        // an empty list.
        EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
        expect_root_point_first(result);
        // Searches for the line instead of comparing the whole text, since a complete import may
        // print more than this one count.
        EXPECT_NE(capture.text().find("[ROR IZU] Zaimportowano PRPOG: 2 punktow osnowy\n"),
                  std::string::npos)
            << capture.text();
    }

    // A source that serves an already parsed tree. It holds the document as a member, so the tree
    // behind the returned root lives as long as the store does.
    struct Store : SourceStore {
        std::shared_ptr<xml::Document> document = std::make_shared<xml::Document>(
            xml::parse(point_document(), host::guarded_markup::safe_xml_parser()));
        std::string original_bytes() const override { return {}; }
        xml::Element interpretation_root() const override { return document->root(); }
    };
    // The path names no existing file, so the points can only come from the store.
    const auto result = reader.import_file("/nonexistent/store.gml", std::make_shared<Store>());
    EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
    expect_root_point_first(result);

    // A root of another kind is no point: only the nested point is read.
    const auto other = testing::write_temp_file(
        "root_other.gml", "<gml:FeatureCollection " + std::string(testing::kDeclarations) +
                              R"(><gml:featureMember><os:OS_PunktOsnowyWysokosciowej gml:id="P"/>)"
                              "</gml:featureMember></gml:FeatureCollection>");
    const auto plain = reader.import_file(other);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->gml_id, "P");
}

TEST_F(control_points, a_large_file_read_in_stretches_reads_its_root_point_once) {
    // Enough nested parts to be shared out over several stretches.
    std::string inner;
    // Each remark takes 222 bytes with its tags and line break, so 400 of them make 88,800 bytes,
    // more than twenty times the stretch size of 4096 set below.
    for (int i = 0; i < 400; ++i) {
        inner += "<os:uwagi>" + std::string(200, 'x') + "</os:uwagi>\n";
    }
    const std::string text =
        "<os:OS_PunktOsnowyPoziomej " + std::string(testing::kDeclarations) +
        R"( gml:id="ROOT"><os:nrPkt>7</os:nrPkt>)" + inner +
        R"(<os:powiazanie><os:OS_PunktOsnowyWysokosciowej gml:id="INNER"/></os:powiazanie>)"
        "</os:OS_PunktOsnowyPoziomej>";
    // These are references to the loader's own settings. Assigning to them changes how the import
    // works, which is why the old values are saved first.
    auto& threshold = DocumentParts::parallel_threshold();
    auto& stretch = DocumentParts::min_stretch_bytes();
    const auto saved = std::make_pair(threshold, stretch);
    threshold = 1;
    stretch = 4096;
    const auto path = testing::write_temp_file("root_point_large.gml", text);
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    // The settings are put back before the checks, because a failed ASSERT leaves the test at once
    // and would carry the small values into later tests.
    threshold = saved.first;
    stretch = saved.second;
    EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
    // Exactly two objects show that the root, which encloses all the stretches, was not read again
    // for each of them.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]->gml_id, "ROOT");
    EXPECT_EQ(result[1]->gml_id, "INNER");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
