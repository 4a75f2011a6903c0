/*
 * Runs the importer on a complete BDOT500 file and compares the records with what the file
 * contains. SetUp() imports the sample before each test, and the tests then work on records, the
 * list in import order, and by_id, the same objects looked up by gml:id. One test parses the file
 * a second time on its own, so that the labels are checked against the markup and not against the
 * importer's own view of it.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

// The topographic sample of the shared data: every topographic object becomes
// a record and the labels of its presentations land on their owners.
class bdot500_sample : public testing::SampleTest {
protected:
    void SetUp() override {
        // The base setup has to come first, since the import relies on the fixture it prepares.
        SampleTest::SetUp();
        import_sample("dane-BDOT500.gml");
    }

    static std::string path() { return sample_path("dane-BDOT500.gml"); }
};

TEST_F(bdot500_sample, every_topographic_object_of_the_file_becomes_a_record_without_errors) {
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(importer.errors.empty()) << importer.errors.front();
    std::map<std::string, int> counts;
    for (const auto& obj : records) {
        ++counts[obj->object_type];
    }
    // The maps are compared whole, so a record of an unlisted class fails the test just as a wrong
    // count does. The counts add up to 182 records.
    const std::map<std::string, int> expected = {
        {"OT_Budowle", 12}, {"OT_Komunikacja", 21}, {"OT_Ogrodzenia", 53},
        {"OT_Rzedna", 71},  {"OT_Skarpa", 1},       {"OT_ZagospodarowanieTerenu", 24},
    };
    EXPECT_EQ(counts, expected);
    for (const auto& obj : records) {
        SCOPED_TRACE(obj->gml_id);
        EXPECT_FALSE(obj->is_new);
        EXPECT_FALSE(obj->coordinates.empty());
    }
}

TEST_F(bdot500_sample, a_transport_area_matches_its_feature_in_the_file) {
    const auto it = by_id.find(
        "PL.PZGIK.0000.BDOT500_75008138-8607-6001-5754-611345617654_2022-05-10T11-49-36");
    // Stops the test here when the id is missing, because the next line dereferences the iterator.
    ASSERT_NE(it, by_id.end());
    const GMLObject& obj = *it->second;
    EXPECT_EQ(obj.object_type, "OT_Komunikacja");
    EXPECT_EQ(obj.lokalny_id, "75008138-8607-6001-5754-611345617654");
    EXPECT_EQ(obj.start_obiekt, "2022-05-04T14:51:15");
    EXPECT_EQ(obj.get_field("informacja_dodatkowa"), Value("zxc"));
    EXPECT_EQ(obj.geometry_type, GeometryType::POLYGON);
    // The ring is closed: the fifth point repeats the first. Its values have two decimals, in line
    // with the precision checked below.
    EXPECT_EQ(obj.coordinates, (CoordinateList{{5723991.80, 8431131.97},
                                               {5723987.33, 8431137.62},
                                               {5723995.64, 8431145.88},
                                               {5724001.22, 8431141.31},
                                               {5723991.80, 8431131.97}}));
    EXPECT_EQ(obj.get_field("geometry_coordinate_decimals"), Value(2));
}

TEST_F(bdot500_sample, every_presentation_label_lands_on_its_owner) {
    std::ifstream in(path(), std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto document = xml::parse(text, host::guarded_markup::safe_xml_parser());
    int labels = 0;
    for (const auto& presentation :
         document.root().findall(".//ot:PrezentacjaGraficzna", namespaces_nsmap())) {
        const auto target = presentation.find("ot:obiektPrzedstawiany", namespaces_nsmap());
        // The reference is normalised before the lookup because by_id is keyed by the bare id. A
        // presentation without a target passes nullopt on and is then caught by the assertion that
        // follows.
        const auto owner =
            by_id.find(normalize_href_ref(target ? target->get(XLINK_HREF_ATTR) : std::nullopt));
        ASSERT_NE(owner, by_id.end()) << get_gml_id(presentation);
        // Presentations whose label has no point position are left out of the count, but only
        // after their owner has been found, so a dangling reference fails in either case.
        if (!presentation.find("ot:etykieta/ot:Etykieta/ot:geometria/gml:Point/gml:pos",
                               namespaces_nsmap())) {
            continue;
        }
        SCOPED_TRACE(owner->first);
        EXPECT_EQ(owner->second->get_field("source_pg_has_etykieta"), Value(true));
        EXPECT_TRUE(owner->second->has_field("label_position"));
        ++labels;
    }
    // Guards against a loop that passes because it skipped everything. It counts labels, not
    // distinct owners.
    EXPECT_EQ(labels, 95);
}

// The public entry takes just a path and must agree with the fixture's import in both content and
// order.
TEST_F(bdot500_sample, the_module_entry_returns_the_same_records) {
    const console::ConsoleMute mute;
    const ObjectList again = import_gml_for_cad(path());
    // The sizes must match before the loop, which indexes records with positions taken from the
    // second list.
    ASSERT_EQ(again.size(), records.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i]->gml_id, records[i]->gml_id);
    }
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
