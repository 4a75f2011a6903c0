// The register code tables know every code the drawing import gives the
// objects of the register samples, with the class the object was read from,
// so that an edited object of such a code reaches the differential export.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace {

namespace fct = kal::host::feature_code_tables;
namespace rf = kal::host::register_features;
namespace fb = kal::sketchboard::feature_bridge;
using namespace kal::sketchboard::delta_publisher::testing;

// The attribute is looked up by its full namespace, so the prefix chosen in the sample file makes
// no difference.
constexpr const char* kGmlId = "{http://www.opengis.net/gml/3.2}id";

/// gml:id -> local name of every feature element of the sample that carries
/// a gml:id, read from the file itself.
std::map<std::string, std::string> element_names(const std::string& file) {
    std::map<std::string, std::string> out;
    const auto document = kal::xml::parse_file(sample_file(file), {});
    for (const auto& element : document.root().iter_descendants()) {
        if (const auto id = element.get(kGmlId)) {
            // If an id occurred twice, emplace would keep the name of the first element.
            out.emplace(*id, element.local_name());
        }
    }
    return out;
}

std::vector<rf::GMLObjectPtr> read_sample(const std::string& file) {
    // The mute has to be a named object: it lasts until the function returns and so covers the
    // whole import.
    const kal::console::ConsoleMute mute;
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    return reader.import_file(sample_file(file));
}

/// The key under which the export looks a drawing code up.
std::string lookup_key(const std::string& code) { return code == "GES_Rzedna" ? "SURZ" : code; }

// Whatever is neither a point nor a curve counts as "polygon", matching the words used in
// CODE_TO_GEOMETRY.
const char* geometry_word(rf::GeometryType type) {
    return type == rf::GeometryType::POINT   ? "point"
           : type == rf::GeometryType::CURVE ? "line"
                                             : "polygon";
}

/// The export's set-up with what the import's code function needs beside it.
class register_code_tables : public ExportTest {
protected:
    register_code_tables() : ExportTest("code-tables") {}
    void SetUp() override {
        ExportTest::SetUp();
        fb::testing::register_host();
        kal::host::register_field_rules::register_standin();
    }

    /// One entity per record of the sample, coded as the drawing import codes it.
    EntityList imported(const std::string& file) {
        fb::GmlFileImporter importer;
        EntityList entities;
        for (const auto& obj : read_sample(file)) {
            // Objects are handed over one at a time, because the entities that come back must get
            // the code of exactly the object they were made from. Passing the whole list would
            // lose that pairing.
            for (auto& ent : dp::entities_from_register_objects({obj})) {
                ent->gml_code = importer._get_gml_code(*obj);
                // An object without a code goes on the layer GML instead of one with an empty
                // name.
                ent->layer = ent->gml_code.empty() ? std::string("GML") : ent->gml_code;
                entities.push_back(std::move(ent));
            }
        }
        return entities;
    }
};

TEST_F(register_code_tables, every_code_the_import_gives_the_samples_is_known_with_its_class) {
    struct Sample {
        const char* file;
        const char* baza;
        std::size_t
            least; // register objects at least (the file's features less superseded versions)
    };
    const Sample samples[] = {
        {"dane-EGiB.gml", "EGIB", 179},
        {"dane-GESUT.gml", "GESUT", 192},
        {"dane-BDOT500.gml", "BDOT500", 178},
    };
    fb::GmlFileImporter importer;
    std::set<std::string> seen;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const auto names = element_names(s.file);
        std::size_t coded = 0;
        for (const auto& obj : read_sample(s.file)) {
            const auto name = names.find(obj->gml_id);
            // The name is read through this iterator just below, so an id unknown to the file has
            // to stop the test here.
            ASSERT_NE(name, names.end()) << obj->gml_id;
            // Presentation objects are not register objects; they need no code and do not count
            // towards the minimum.
            if (name->second == "PrezentacjaGraficzna") {
                continue;
            }
            // Every register object the import reads has a code.
            const std::string code = importer._get_gml_code(*obj);
            ASSERT_FALSE(code.empty()) << obj->gml_id;
            ++coded;
            seen.insert(code);
            const std::string key = lookup_key(code);
            SCOPED_TRACE(code + " " + obj->gml_id);
            // These three must stop the test on failure, since the lookups with at() below would
            // throw for an unknown key.
            ASSERT_TRUE(fct::CODE_TO_OBJECT_TYPE().contains(key));
            ASSERT_TRUE(fct::CODE_TO_BAZA().contains(key));
            ASSERT_TRUE(fct::CODE_TO_GEOMETRY().contains(key));
            EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at(key), name->second);
            EXPECT_EQ(fct::CODE_TO_BAZA().at(key), s.baza);
            // Codes that allow several geometries are left out because their table entry names
            // just one of them. Objects without a geometry are left out too, and that test must
            // come before the dereference.
            if (!fct::MULTI_GEOMETRY_CODES().contains(key) && obj->geometry_type) {
                EXPECT_EQ(fct::CODE_TO_GEOMETRY().at(key), geometry_word(*obj->geometry_type));
            }
        }
        // A reader that dropped objects would pass the loop with fewer checks, and this lower
        // bound catches that.
        EXPECT_GE(coded, s.least);
    }
    // The codes the tables missed before, among them.
    for (const char* code : {"SUWS", "SUWW", "SUWU", "SUWH", "SUKD", "SUKM", "SUKS", "SUEO", "SUES",
                             "SUTU", "SUPP", "SUPK", "SUPW", "SUPN", "OTKK", "OTKR", "OTKZ", "OTRS",
                             "OTRN", "OTZI", "OTZL", "OTDI", "EGDE", "EGPG", "SUEP", "OTOB"}) {
        // The set holds the codes as the importer gives them, before lookup_key, so each of these
        // must have come from at least one object in the three samples.
        EXPECT_TRUE(seen.contains(code)) << code;
    }
}

TEST_F(register_code_tables, the_codes_of_every_kind_have_their_class_register_and_geometry) {
    struct Row {
        const char* code;
        const char* object_type;
        const char* baza;
        const char* geometry;
        // Whether the code is in MULTI_GEOMETRY_CODES. For such a code the geometry column is the
        // single word the table holds, not the full choice.
        bool multi;
    };
    const Row rows[] = {
        // GESUT devices: network prefix and the register's device kinds.
        {"SUWU", "GES_UrzadzeniaSiecWodociagowa", "GESUT", "point", true},
        {"SUWG", "GES_UrzadzeniaSiecWodociagowa", "GESUT", "point", true},
        {"SUKN", "GES_UrzadzeniaSiecKanalizacyjna", "GESUT", "point", true},
        {"SUEL", "GES_UrzadzeniaSiecElektroenergetyczna", "GESUT", "point", true},
        {"SUGV", "GES_UrzadzeniaSiecGazowa", "GESUT", "point", true},
        {"SUCW", "GES_UrzadzeniaSiecCieplownicza", "GESUT", "point", true},
        {"SUTK", "GES_UrzadzeniaSiecTelekomunikacyjna", "GESUT", "point", true},
        {"SUSU", "GES_UrzadzeniaTechniczneSieciSpecjalnej", "GESUT", "point", true},
        {"SUNU", "GES_UrzadzenieNiezidentyfikowane", "GESUT", "point", true},
        {"SULO", "GES_UrzadzeniaTowarzyszczaceLiniowe", "GESUT", "point", true},
        {"SULU", "GES_UrzadzeniaTowarzyszczaceLiniowe", "GESUT", "point", true},
        {"SUPB", "GES_InneUrzadzeniaTowarzyszace", "GESUT", "point", true},
        {"SUPU", "GES_InneUrzadzeniaTowarzyszace", "GESUT", "point", true},
        // BDOT500 by kind.
        {"OTBB", "OT_BudynekNiewykazanyWEGIB", "BDOT500", "polygon", false},
        {"OTBU", "OT_BudynekNiewykazanyWEGIB", "BDOT500", "polygon", false},
        {"OTBY", "OT_BlokBudynku", "BDOT500", "polygon", false},
        {"OTBS", "OT_ObiektTrwaleZwiazanyZBudynkami", "BDOT500", "polygon", true},
        {"OTBD", "OT_ObiektTrwaleZwiazanyZBudynkami", "BDOT500", "polygon", true},
        {"OTDK", "OT_Budowle", "BDOT500", "polygon", true},
        {"OTKA", "OT_Komunikacja", "BDOT500", "polygon", true},
        {"OTZG", "OT_ZagospodarowanieTerenu", "BDOT500", "point", true},
        {"OTSB", "OT_SportIRekreacja", "BDOT500", "polygon", true},
        {"OTWG", "OT_Wody", "BDOT500", "polygon", true},
        {"OTWI", "OT_Wody", "BDOT500", "polygon", true},
        {"OTRS", "OT_Rzedna", "BDOT500", "point", false},
        {"OTRN", "OT_Rzedna", "BDOT500", "point", false},
        // EGiB.
        {"EGOE", "EGB_ObrebEwidencyjny", "EGIB", "polygon", false},
        {"EGB_ADRES", "EGB_AdresNieruchomosci", "EGIB", "point", false},
        {"EGBA", "EGB_BlokBudynku", "EGIB", "polygon", false},
        {"EGBJ", "EGB_ObiektTrwaleZwiazanyZBudynkiem", "EGIB", "polygon", true},
        // Control points.
        {"OSPP", "OS_PunktOsnowyPoziomej", "PRPOG", "point", false},
        {"OSHH", "OS_PunktOsnowyWysokosciowej", "PRPOG", "point", false},
        {"OSGB", "OS_PunktOsnowyGrawimetrycznej", "PRPOG", "point", false},
        {"OSMF", "OS_PunktOsnowyMagnetycznej", "PRPOG", "point", false},
    };
    // The codes here are used directly as table keys, without lookup_key, and cover kinds
    // regardless of whether a sample contains them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ASSERT_TRUE(fct::CODE_TO_OBJECT_TYPE().contains(row.code));
        EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at(row.code), row.object_type);
        EXPECT_EQ(fct::CODE_TO_BAZA().at(row.code), row.baza);
        EXPECT_EQ(fct::CODE_TO_GEOMETRY().at(row.code), row.geometry);
        EXPECT_EQ(fct::MULTI_GEOMETRY_CODES().contains(row.code), row.multi);
    }
    // No kind outside the register's list: a special network's device has only "u".
    for (const char* code : {"SUSK", "SUWP" /* a pipe, not a device */, "OTZA", "OTSS"}) {
        const auto found = fct::CODE_TO_OBJECT_TYPE().find(code);
        // A code passes if it is unknown or if it stands for a pipe. The rfind from position 0 is
        // a test for the prefix GES_Przewod, which lets SUWP be in the table without being a
        // device.
        EXPECT_TRUE(found == fct::CODE_TO_OBJECT_TYPE().end() ||
                    found->second.rfind("GES_Przewod", 0) == 0)
            << code;
    }
}

TEST_F(register_code_tables, an_edited_device_and_transport_object_of_the_import_are_exported) {
    struct Case {
        const char* sample;
        const char* baza;
        const char* code;
        const char* object_type;
        const char* file;
    };
    const Case cases[] = {
        {"dane-GESUT.gml", "GESUT", "SUWS", "GES_UrzadzeniaSiecWodociagowa", "wynik-GESUT.gml"},
        {"dane-GESUT.gml", "GESUT", "SUKS", "GES_UrzadzeniaSiecKanalizacyjna", "wynik-GESUT.gml"},
        {"dane-BDOT500.gml", "BDOT500", "OTKK", "OT_Komunikacja", "wynik-BDOT500.gml"},
        {"dane-BDOT500.gml", "BDOT500", "OTZL", "OT_ZagospodarowanieTerenu", "wynik-BDOT500.gml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Two cases share each result file name, so a file left by the previous case could satisfy
        // the existence check below. Emptying the directory rules that out.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        EntityList entities = imported(c.sample);
        EntityPtr edited;
        for (const auto& ent : entities) {
            // Takes the first entity of the wanted code that still has its imported status and has
            // points to move.
            if (ent->gml_code == c.code && ent->gml_status == "from_gml" && !ent->points.empty()) {
                edited = ent;
                break;
            }
        }
        ASSERT_NE(edited, nullptr);
        for (auto& point : edited->points) {
            // The entity is shared with the list, so moving every point by 0.5 here changes what
            // the export receives.
            point.first += 0.5;
        }
        // The status has to be set by hand, since the points are changed directly and not through
        // an editing tool.
        edited->gml_status = "modified";
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file(c.sample);
        // The whole sample is passed although one entity was changed; the count of 1 below shows
        // that the untouched objects are not reported as modified.
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {c.baza},
                                                        out.string(), "wynik", options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_FALSE(result.contains("no_changes")) << kal::py::py_str(result);
        EXPECT_EQ(result["zmodyfikowane"].as_int(), 1);
        ASSERT_TRUE(std::filesystem::exists(out / c.file));
        // Other warnings are allowed; just the one saying that the result does not match the
        // schema fails the test.
        for (const auto& warning : result["ostrzezenia"].elements()) {
            EXPECT_EQ(warning.as_str().find("wynik niezgodny z XSD"), std::string::npos)
                << warning.as_str();
        }
        // The new version is written under the class the object was read from.
        const auto written = kal::xml::parse_file((out / c.file).string(), {});
        bool found = false;
        for (const auto& element : written.root().iter_descendants()) {
            // Both conditions must hold for the same element: the class name and the local id of
            // the edited object somewhere in its text. An id written under another class would not
            // count.
            if (element.local_name() == c.object_type &&
                element.full_text().find(edited->gml_local_id) != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << edited->gml_local_id;
    }
}

} // namespace
