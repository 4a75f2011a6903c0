/*
 * Tests the way from register objects to export manifests and on to the check of a written GML
 * file against its manifest. The first test works on objects in memory alone. The others use a
 * fixture that gives each test a directory of its own, writes small feature collections there and
 * passes their paths to the library. Expected messages are compared whole and in order, so a
 * changed wording or sequence fails the test.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "conformance/provenance_audit/provenance_audit.hpp"
#include "host/register_features/register_features.hpp"

namespace provenance = kal::conformance::provenance_audit;
namespace rf = kal::host::register_features;

namespace {

// Fills the class name and the two identifiers; a test that needs an origin or defaulted fields
// sets them on the result. The strings go in untouched, so a test can pass padded or empty ones.
rf::GMLObjectPtr object(const std::string& object_type, const std::string& gml_id,
                        const std::string& local_id = "") {
    auto result = std::make_shared<rf::GMLObject>();
    result->object_type = object_type;
    result->gml_id = gml_id;
    result->lokalny_id = local_id;
    return result;
}

class ManifestFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory carries the name of the running test, so two tests that write the same
        // file name do not meet.
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("provenance_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left. A directory that does not exist is
        // no error for remove_all, so the first run passes here too.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& members) {
        const auto path = (m_dir / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete on disk before its path is returned.
        std::ofstream(path)
            << R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:g="urn:g">)"
            << members << "</gml:FeatureCollection>";
        return path;
    }

    std::filesystem::path m_dir;
};

// An empty id leaves the gml:id attribute out altogether instead of writing an empty one. The
// validation test relies on this for its two objects without identifier.
std::string member(const std::string& cls, const std::string& id) {
    const std::string attribute = id.empty() ? "" : " gml:id=\"" + id + "\"";
    return "<gml:featureMember><g:" + cls + attribute + "/></gml:featureMember>";
}

// Prefix shared by the expected messages of the validation test.
const std::string P = "[BLAD] [PROWENIENCJA KALVIRON] [WYNIK EKSPORTU] ";

} // namespace

TEST(manifest, only_formal_objects_enter_with_trimmed_identifiers_and_defaults) {
    auto defaulted = object("GES_PrzewodWodociagowy", "  X1  ", " L1 ");
    // The list holds integers, but the manifest is expected to give them as the texts "1" and "2".
    defaulted->set_field("_export_defaulted_fields", kal::Value::list({1, 2}));
    defaulted->set_field("_export_origin", "synthetic");
    auto empty_origin = object("OT_Skarpa", "X2");
    empty_origin->set_field("_export_origin", "");
    // The first five must not enter: a cadastral class, a presentation object, an empty class
    // name, a class name with a leading space and a null pointer. The padded class name shows that
    // class names are matched as written, although identifiers are trimmed.
    const provenance::RegisterObjects objects = {object("EGB_DzialkaEwidencyjna", "E"),
                                                 object("PrezentacjaGraficzna", "P"),
                                                 object("", "N"),
                                                 object(" GES_Rzedna", "S"),
                                                 nullptr,
                                                 defaulted,
                                                 empty_origin};
    const auto manifest = provenance::build_export_manifest(objects);
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0], (provenance::ExportManifestEntry{
                               "X1", "GES_PrzewodWodociagowy", "L1", "synthetic", {"1", "2"}}));
    // An origin that is present but empty gives "project", and an object without the
    // defaulted-fields entry gives an empty list.
    EXPECT_EQ(manifest[1], (provenance::ExportManifestEntry{"X2", "OT_Skarpa", "", "project", {}}));
    EXPECT_TRUE(provenance::build_export_manifest({}).empty());
    EXPECT_TRUE(provenance::build_export_manifests({}, objects).empty());
}

TEST_F(ManifestFiles, each_file_receives_the_entries_of_the_classes_it_holds) {
    const auto pipes = write("a-GESUT.gml", member("GES_PrzewodWodociagowy", "W1"));
    const auto points = write("b-GESUT.gml", member("GES_Rzedna", "R1"));
    const auto topo = write("c-BDOT500.gml", member("OT_Skarpa", "S1"));
    const auto cadastre = write("d-EGiB.gml", member("EGB_Budynek", "B1"));
    const provenance::RegisterObjects objects = {
        object("GES_PrzewodWodociagowy", "W1"), object("GES_Rzedna", "R1"),
        object("OT_Skarpa", "S1"), object("EGB_Budynek", "B1")};
    // The path of pipes is passed twice: five paths give four manifests, and the file keeps the
    // place of its first mention.
    const auto manifests =
        provenance::build_export_manifests({pipes, points, topo, cadastre, pipes}, objects);
    ASSERT_EQ(manifests.size(), 4u);
    EXPECT_EQ(manifests[0].first, pipes);
    ASSERT_EQ(manifests[0].second.size(), 1u);
    EXPECT_EQ(manifests[0].second[0].gml_id, "W1");
    ASSERT_EQ(manifests[1].second.size(), 1u);
    EXPECT_EQ(manifests[1].second[0].gml_id, "R1");
    ASSERT_EQ(manifests[2].second.size(), 1u);
    EXPECT_EQ(manifests[2].second[0].gml_id, "S1");
    // The cadastral file still has its manifest, but an empty one, as its class is not a formal
    // one.
    EXPECT_TRUE(manifests[3].second.empty());
    // Each written file agrees with its own manifest: no file reports the
    // objects of the other file of its register as missing.
    for (const auto& [path, manifest] : manifests) {
        SCOPED_TRACE(path);
        // For the cadastral file this also shows that a class which is not formal is not reported
        // as surplus when the manifest is empty.
        EXPECT_TRUE(provenance::validate_export_manifest(path, manifest).empty());
    }
}

TEST_F(ManifestFiles, validation_reports_every_disagreement_in_its_order) {
    // The file holds A under two classes, two GES_Rzedna without identifier, E1 under a class that
    // is not formal, and a OT_Skarpa placed deeper, under a g:member instead of a
    // gml:featureMember.
    const auto path =
        write("x-GESUT.gml", member("GES_Rzedna", "A") + member("GES_PrzewodWodociagowy", "A") +
                                 member("GES_Rzedna", "") + member("GES_Rzedna", "") +
                                 member("EGB_Budynek", "E1") + member("OT_Skarpa", "T") +
                                 "<g:x><g:member>"
                                 "<g:OT_Skarpa gml:id=\"NESTED\"/></g:member></g:x>");
    const provenance::ExportManifest manifest = {
        {"A", "GES_Rzedna", "", "synthetic", {"rzedna_gory", "material"}},
        {"", "GES_Rzedna", "L9", "other", {}},
        {"E1", "GES_Rzedna", "", "project", {"x"}},
        {"T", "OT_Skarpa", "", "project", {}},
        {"NESTED", "OT_Skarpa", "", "project", {}},
    };
    // The type change of A names GES_PrzewodWodociagowy, so of two objects with one identifier the
    // later is compared. E1 counts as missing because the file has it only as EGB_Budynek, and its
    // defaulted field "x" then draws no message. The origin "other" of L9 draws none either. T and
    // NESTED match, so the deeper object is found as well.
    EXPECT_EQ(
        provenance::validate_export_manifest(path, manifest),
        (std::vector<std::string>{
            P + "Powtorzony formalny obiekt GES_PrzewodWodociagowy | gml:id=\"A\"",
            P + "Powtorzony formalny obiekt GES_Rzedna | gml:id=\"\"",
            P + "Obiekt A zmienil typ GES_Rzedna -> GES_PrzewodWodociagowy",
            P + "Formalny GES_Rzedna pochodzi z niedozwolonej syntezy (synthetic) | gml:id=\"A\"",
            P + "Formalny GES_Rzedna dostal wartosci zastepcze: rzedna_gory, material | "
                "gml:id=\"A\"",
            P + "Manifest nie ma gml:id dla GES_Rzedna | lokalnyId=\"L9\"",
            P + "Brakuje oczekiwanego GES_Rzedna | gml:id=\"E1\"",
            P + "Nadmiarowy formalny GES_Rzedna, ktorego nie bylo w manifescie projektu | "
                "gml:id=\"\"",
        }));
}

TEST_F(ManifestFiles, unreadable_files_fail_the_call) {
    // The closing tag of the collection meets the open element inside it, so the text is not
    // well-formed XML.
    const auto broken = write("broken.gml", "<unclosed>");
    EXPECT_THROW(provenance::validate_export_manifest(broken, {}), kal::XmlSyntaxError);
    // The missing path fails even with no objects to distribute, so the files are opened
    // regardless of the object list.
    EXPECT_THROW(provenance::build_export_manifests({(m_dir / "missing.gml").string()}, {}),
                 kal::OsError);
}
