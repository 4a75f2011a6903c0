/*
 * Imports the utility-network sample before each test and compares the records with what the file
 * holds. Three tests pin single features chosen for their kind: a conduit, a device drawn as
 * several points, and an elevation point with its link. The last test parses the file a second
 * time, without the importer, and walks its relations and label placements to see that each one
 * reached the right record through by_id.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

// The utility-network sample of the shared data: every conduit, device and
// elevation point becomes a record, elevation points are linked to the
// features that name them, and presentation labels land on their owners.
class gesut_sample : public testing::SampleTest {
protected:
    // The base class has to be set up first, because import_sample fills the importer, records and
    // by_id that the tests use.
    void SetUp() override {
        SampleTest::SetUp();
        import_sample("dane-GESUT.gml");
    }

    static std::string path() { return sample_path("dane-GESUT.gml"); }

    // The check is an EXPECT because a fatal assertion needs a function that returns nothing.
    // After a failure the caller gets m_missing, so its comparisons fail one by one and no end
    // iterator is dereferenced.
    const GMLObject& record(const std::string& gml_id) {
        const auto it = by_id.find(gml_id);
        EXPECT_NE(it, by_id.end()) << gml_id;
        return it == by_id.end() ? *m_missing : *it->second;
    }

    // Stands in for a record the import lost, so that the checks fail instead of crashing.
    GMLObjectPtr m_missing = GMLObject::make("GMLObject");
};

TEST_F(gesut_sample, every_utility_feature_of_the_file_becomes_a_record_without_errors) {
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(importer.errors.empty()) << importer.errors.front();
    std::map<std::string, int> counts;
    for (const auto& obj : records) {
        ++counts[obj->object_type];
    }
    // Whole maps are compared, so an unexpected type fails as well as a wrong count. The numbers
    // make 85 conduits, 85 devices and 34 elevation points, 204 records together.
    const std::map<std::string, int> expected = {
        {"GES_PrzewodWodociagowy", 23},
        {"GES_PrzewodKanalizacyjny", 12},
        {"GES_PrzewodElektroenergetyczny", 19},
        {"GES_PrzewodCieplowniczy", 2},
        {"GES_PrzewodTelekomunikacyjny", 29},
        {"GES_UrzadzeniaSiecWodociagowa", 26},
        {"GES_UrzadzeniaSiecKanalizacyjna", 17},
        {"GES_UrzadzeniaSiecElektroenergetyczna", 23},
        {"GES_UrzadzeniaSiecTelekomunikacyjna", 1},
        {"GES_InneUrzadzeniaTowarzyszace", 18},
        {"GES_Rzedna", 34},
    };
    EXPECT_EQ(counts, expected);
}

TEST_F(gesut_sample, a_conduit_matches_its_feature_in_the_file) {
    // The time in the gml_id is written with dashes, 11-03-09, while wersja_id keeps the colons,
    // 11:03:09. One cannot be compared with the other as plain text.
    const GMLObject& obj =
        record("PL.PZGIK.0000.GESUT_48220588-6401-1564-7615-252742244834_2022-05-04T11-03-09");
    EXPECT_EQ(obj.class_name(), "GES_PrzewodWodociagowy");
    EXPECT_EQ(obj.lokalny_id, "48220588-6401-1564-7615-252742244834");
    EXPECT_EQ(obj.przestrzen_nazw, "PL.PZGIK.0000.GESUT");
    EXPECT_EQ(obj.wersja_id, "2022-05-04T11:03:09");
    EXPECT_EQ(obj.start_obiekt, "2022-05-02T09:43:22");
    EXPECT_EQ(obj.get_field("zrodlo"), Value("O"));
    EXPECT_EQ(obj.get_field("status"), Value("i"));
    EXPECT_EQ(obj.get_field("eksploatacja"), Value("c"));
    EXPECT_EQ(obj.get_field("wladajacy"),
              Value("KGHM POLSKA MIEDŹ S.A. CENTRALNY OŚRODEK PRZETWARZANIA INFORMACJI"));
    EXPECT_EQ(obj.get_field("idBranzowy"), Value("152/2022"));
    EXPECT_EQ(obj.coordinates, (CoordinateList{{5724154.30, 8430753.06},
                                               {5724143.85, 8430752.29},
                                               {5724142.42, 8430762.29},
                                               {5724140.53, 8430762.16}}));
    EXPECT_EQ(obj.geometry_type, GeometryType::CURVE);
    EXPECT_EQ(obj.get_field("funkcja"), Value("p"));
    EXPECT_EQ(obj.get_field("przebieg"), Value("p"));
    EXPECT_EQ(obj.get_field("typ_przewodu"), Value("o"));
    EXPECT_EQ(obj.get_field("srednica"), Value(40));
    EXPECT_FALSE(obj.is_new);
    EXPECT_FALSE(obj.attributes.contains("_rzedna_refs"));
    // Its label, from the GESUT presentation that names it.
    EXPECT_EQ(obj.get_field("label_position"), point_to_value({5724143.48, 8430754.95}));
    EXPECT_EQ(obj.get_field("label_rotation"), Value(-6.14181363776805));
    EXPECT_EQ(obj.get_field("label_justification"), Value(5));
}

TEST_F(gesut_sample, a_multipoint_device_matches_its_feature_in_the_file) {
    const GMLObject& obj =
        record("PL.PZGIK.0000.GESUT_26084566-8765-3567-4162-355777003363_2023-01-28T19-49-52");
    EXPECT_EQ(obj.class_name(), "GES_InneUrzadzeniaTowarzyszace");
    EXPECT_EQ(obj.lokalny_id, "26084566-8765-3567-4162-355777003363");
    EXPECT_EQ(obj.get_field("wladajacy"), Value("Energa- Operator SA Odział w Kaliszu"));
    EXPECT_EQ(obj.get_field("informacja_dodatkowa"), Value("shrdtj"));
    EXPECT_EQ(obj.coordinates, (CoordinateList{{5724095.36, 8431048.11},
                                               {5724095.08, 8431046.08},
                                               {5724093.00, 8431045.74},
                                               {5724092.87, 8431047.80}}));
    // Four separate positions are drawn as a polygon, so the kind alone no longer tells how the
    // file gave them. The wrapper field keeps that the source was a MultiPoint.
    EXPECT_EQ(obj.geometry_type, GeometryType::POLYGON);
    EXPECT_EQ(obj.get_field("gml_geom_wrapper"), Value("MultiPoint"));
    EXPECT_EQ(obj.get_field("rodzaj_urzadzenia"), Value("p"));
    EXPECT_EQ(obj.get_field("rodzaj_sieci"), Value("e"));
    EXPECT_EQ(obj.attributes["_rodzaje_sieci"], Value::list({Value("e")}));
}

TEST_F(gesut_sample, an_elevation_point_matches_its_feature_and_is_linked_to_its_conduit) {
    const GMLObject& point =
        record("PL.PZGiK.11022.GESUT_17633453-1483-6522-6381-205804145151_2024-11-14T11-49-41");
    EXPECT_EQ(point.class_name(), "GES_Rzedna");
    EXPECT_EQ(point.lokalny_id, "17633453-1483-6522-6381-205804145151");
    EXPECT_EQ(point.przestrzen_nazw, "PL.PZGiK.11022.GESUT");
    EXPECT_EQ(point.start_obiekt, "2024-11-14T11:49:41");
    EXPECT_EQ(point.get_field("zrodlo"), Value("O"));
    EXPECT_EQ(point.coordinates, (CoordinateList{{5724051.38, 8430699.48}}));
    EXPECT_EQ(point.get_field("rzedna"), Value(111.0));
    EXPECT_EQ(point.get_field("rzedna_dolu"), Value());

    const GMLObject& conduit =
        record("PL.PZGiK.11022.GESUT_13368116-1241-6576-1031-171710515250_2024-11-14T11-49-36");
    EXPECT_EQ(conduit.get_field("linked_rzedna_local_ids"),
              Value::list({Value("17633453-1483-6522-6381-205804145151")}));
    EXPECT_EQ(point.get_field("linked_parent_local_ids"),
              Value::list({Value("13368116-1241-6576-1031-171710515250")}));

    // A point whose object and version have both ended is still imported, with its dates and its
    // height; it is not left out as superseded.
    const GMLObject& ended =
        record("PL.PZGIK.0000.GESUT_33501823-6064-2136-8013-225083008425_2022-05-04T11-03-06");
    EXPECT_EQ(ended.koniec_obiekt, "2024-11-14T10:53:32");
    EXPECT_EQ(ended.koniec_wersja_obiekt, "2024-11-14T10:53:32");
    EXPECT_EQ(ended.get_field("rzedna"), Value(152.71));
}

TEST_F(gesut_sample, every_named_elevation_point_is_linked_and_every_label_lands_on_its_owner) {
    std::ifstream in(path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto document = xml::parse(text, host::guarded_markup::safe_xml_parser());
    // Element tags are compared in the form of the namespace in braces followed by the local name,
    // so this prefix works whatever prefix the file uses.
    const std::string ges = "{" + std::string(GES_NS) + "}";

    // Without these two counts the test would pass if the loop matched nothing at all, since the
    // expectations inside it would not run.
    int links = 0;
    int labels = 0;
    for (const auto& elem : document.root().iter()) {
        const std::string id = get_gml_id(elem);
        const auto owner = by_id.find(id);
        // Elevation points are the target of the relation and are skipped here. The tag must also
        // fit the record's type, so that an element of another kind does not pass for the feature.
        if (owner != by_id.end() && !is_rzedna(*owner->second) &&
            elem.tag() == ges + owner->second->object_type) {
            const GMLObject& parent = *owner->second;
            SCOPED_TRACE(id);
            EXPECT_FALSE(parent.attributes.contains("_rzedna_refs"));
            // A feature without links may lack the field, and the empty list then stands in for
            // it.
            const Value linked =
                parent.get_field("linked_rzedna_local_ids").value_or(Value::list());
            for (const auto& relation : elem.findall(".//ges:rzednaObiektu", namespaces_nsmap())) {
                const auto point = by_id.find(normalize_href_ref(relation.get(XLINK_HREF_ATTR)));
                // A reference to something that is not an elevation point in the records is not
                // counted, because no link can be expected from it.
                if (point != by_id.end() && is_rzedna(*point->second)) {
                    EXPECT_TRUE(linked.is_list() &&
                                linked.includes(Value(point->second->lokalny_id)))
                        << point->second->lokalny_id;
                    ++links;
                }
            }
        }
        if (elem.tag() != ges + "PrezentacjaGraficzna") {
            continue;
        }
        const auto target = elem.find("ges:obiektPrzedstawiany", namespaces_nsmap());
        // A presentation without a target passes an empty optional on, and like one that names no
        // record it is left out by the test below.
        const auto presented =
            by_id.find(normalize_href_ref(target ? target->get(XLINK_HREF_ATTR) : std::nullopt));
        // A label without a position cannot be placed, so just the presentations that have both a
        // known owner and a gml:pos count towards the 142.
        if (presented == by_id.end() ||
            !elem.find("ges:etykieta/ges:Etykieta/ges:geometria/gml:Point/gml:pos",
                       namespaces_nsmap())) {
            continue;
        }
        SCOPED_TRACE(presented->first);
        EXPECT_EQ(presented->second->get_field("source_pg_has_etykieta"), Value(true));
        EXPECT_TRUE(presented->second->has_field("label_position"));
        ++labels;
    }
    // Counted off the file: its relations to elevation points and its placed labels.
    EXPECT_EQ(links, 30);
    EXPECT_EQ(labels, 142);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
