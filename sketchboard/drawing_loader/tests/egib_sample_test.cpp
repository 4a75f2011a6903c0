/*
 * Imports one sample file through the whole importer and checks the records that come out. The
 * fixture imports the file anew for each test, so the tests just read the resulting list and do
 * not depend on one another. One test parses the same file a second time and compares the number
 * of features per type with the number of records. The others find a record by its gml:id and
 * compare its fields with values known from the file.
 */
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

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

class egib_sample : public testing::StandinTest {
protected:
    // The base set-up goes first, so that what it prepares is in place when the import runs.
    void SetUp() override {
        StandinTest::SetUp();
        objects = importer.import_file(path());
    }

    static std::string path() { return std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml"; }

    // Returns a pointer to a record that the list keeps, valid as long as the list holds it, or
    // null when no record has the id. Callers therefore assert on it before they read a field.
    const GMLObject* by_gml_id(std::string_view gml_id) const {
        for (const auto& obj : objects) {
            if (obj->gml_id == gml_id) {
                return obj.get();
            }
        }
        return nullptr;
    }

    RORIZUImporter importer;
    ObjectList objects;
};

using testing::field;

constexpr const char* kPrefix = "PL.PZGiK.1004.EGiB_";

// The feature elements the EGiB pass reads.
const std::set<std::string>& modelled() {
    // Built on the first call and then shared. These are element names in the file: the parcel
    // element is EGB_DzialkaEwidencyjna, while its record also answers to EGB_Dzialka.
    static const std::set<std::string> names = {
        "EGB_JednostkaEwidencyjna",
        "EGB_DzialkaEwidencyjna",
        "EGB_Budynek",
        "EGB_PunktGraniczny",
        "EGB_KonturKlasyfikacyjny",
        "EGB_KonturUzytkuGruntowego",
        "EGB_ObrebEwidencyjny",
        "EGB_BlokBudynku",
        "EGB_ObiektTrwaleZwiazanyZBudynkiem",
        "EGB_Budowle",
        "EGB_AdresNieruchomosci",
    };
    return names;
}

TEST_F(egib_sample, every_current_egib_feature_of_the_sample_becomes_one_record) {
    // front() is evaluated just when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(importer.errors.empty()) << importer.errors.front();
    std::map<std::string, int> features;
    std::map<std::string, int> records;
    // The expected counts come from the XML itself, so a feature the importer loses shows up as a
    // difference.
    const auto document = xml::parse_file(path(), host::guarded_markup::safe_xml_parser());
    for (const auto& feature :
         document.root().findall(".//gml:featureMember/*", namespaces_nsmap())) {
        const std::string name = feature.local_name();
        if (modelled().count(name) == 0) {
            continue;
        }
        // A version is superseded when its own end is set but the end of the object is not. With
        // both ends set the object was deleted, and that version still counts.
        const bool superseded = !get_text(feature, ".//egb:koniecWersjaObiekt").empty() &&
                                get_text(feature, ".//egb:koniecObiekt").empty();
        if (!superseded) {
            ++features[name];
        }
    }
    for (const auto& obj : objects) {
        // Records marked _raw_passthrough are left out, just as the loop above leaves out elements
        // that are not in modelled().
        if (obj->namespace_ == GMLNamespace::EGIB &&
            !obj->attributes.contains("_raw_passthrough")) {
            ++records[obj->object_type];
        }
    }
    // Comparing whole maps also catches a type that is present on one side only.
    EXPECT_EQ(records, features);
    // The sample holds parcels, buildings, boundary points and both contour kinds.
    for (const char* name : {"EGB_DzialkaEwidencyjna", "EGB_Budynek", "EGB_PunktGraniczny",
                             "EGB_KonturKlasyfikacyjny", "EGB_KonturUzytkuGruntowego"}) {
        // operator[] adds a zero entry for a missing type, so this loop has to come after the
        // comparison of the maps.
        EXPECT_GT(records[name], 0) << name;
    }
}

TEST_F(egib_sample, a_parcel_of_the_sample_is_read_with_the_values_of_the_file) {
    // The local id is shared by the versions of one object. The gml:id adds the prefix and the
    // version time, with dashes where wersja_id has colons.
    const std::string local = "04022323-1610-8636-2530-321713075445";
    const GMLObject* parcel = by_gml_id(kPrefix + local + "_2024-11-14T11-31-36");
    ASSERT_NE(parcel, nullptr);
    EXPECT_TRUE(parcel->is_a("EGB_Dzialka"));
    EXPECT_EQ(parcel->lokalny_id, local);
    EXPECT_EQ(parcel->przestrzen_nazw, "PL.PZGiK.1004.EGiB");
    EXPECT_EQ(parcel->wersja_id, "2024-11-14T11:31:36");
    EXPECT_EQ(parcel->start_obiekt, "2022-04-29T09:33:38");
    EXPECT_EQ(parcel->start_wersja_obiekt, "2024-11-14T11:31:36");
    EXPECT_EQ(parcel->koniec_wersja_obiekt, "");
    EXPECT_EQ(parcel->koniec_obiekt, "");
    // Nine positions with the first repeated at the end leave eight corners, which agrees with the
    // eight boundary point references below.
    ASSERT_EQ(parcel->coordinates.size(), 9u);
    EXPECT_EQ(parcel->coordinates.front(), (Point{5724155.71, 8430735.81}));
    EXPECT_EQ(parcel->coordinates[3], (Point{5724056.09, 8430741.07}));
    EXPECT_EQ(parcel->coordinates.back(), parcel->coordinates.front());
    EXPECT_EQ(field(*parcel, "numer_dzialki"), Value("061304_5.0012.809/1"));
    EXPECT_EQ(field(*parcel, "identyfikator_dzialki"), Value("061304_5.0012.809/1"));
    // The area is stored as a number, the accuracy code after it as text.
    EXPECT_EQ(field(*parcel, "pole_ewidencyjne"), Value(0.242));
    EXPECT_EQ(field(*parcel, "dokladnosc_reprezentacji_pola"), Value("1"));
    const Value rows = field(*parcel, "klasouzytki");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0).get_or("ofu"), Value("R"));
    EXPECT_EQ(rows.at(0).get_or("ozk"), Value("VI"));
    EXPECT_EQ(field(*parcel, "jrg2_ref"), Value(""));
    const Value points = field(*parcel, "punkt_granicy_dzialki_refs");
    ASSERT_EQ(points.size(), 8u);
    // The first and the last reference are both checked, so a reversed list would fail.
    EXPECT_EQ(points.at(0), Value(std::string(kPrefix) +
                                  "58107783-8424-3802-8044-852024403733_2022-04-29T12-51-50"));
    EXPECT_EQ(points.at(7), Value(std::string(kPrefix) +
                                  "34747144-8546-1415-7082-343126613447_2022-04-29T12-51-50"));
    EXPECT_EQ(field(*parcel, "lokalizacja_dzialki_ref"), Value(""));
    EXPECT_EQ(field(*parcel, "podstawa_utworzenia_wersji_obiektu_ref"), Value(""));

    // Its superseded version in the same file leaves no record.
    int versions = 0;
    for (const auto& obj : objects) {
        // Counted by local id, because the gml:id differs from version to version.
        versions += obj->lokalny_id == local ? 1 : 0;
    }
    EXPECT_EQ(versions, 1);
    EXPECT_EQ(by_gml_id(kPrefix + local + "_2022-04-29T12-51-50"), nullptr);
}

TEST_F(egib_sample, a_building_of_the_sample_is_read_with_the_values_of_the_file) {
    const GMLObject* building = by_gml_id(
        std::string(kPrefix) + "64635332-5344-0314-5852-171506056203_2022-05-10T11-50-34");
    ASSERT_NE(building, nullptr);
    EXPECT_TRUE(building->is_a("EGB_Budynek"));
    EXPECT_EQ(building->start_obiekt, "2022-04-29T13:21:07");
    ASSERT_EQ(building->coordinates.size(), 7u);
    EXPECT_EQ(building->coordinates.front(), (Point{5724140.97, 8430754.30}));
    EXPECT_EQ(building->coordinates[4], (Point{5724134.02, 8430762.09}));
    // The name of the element that wrapped the outline in the file is kept with the record.
    EXPECT_EQ(building->attributes.get_or("_gml_polygon_wrapper"), Value("MultiSurface"));
    EXPECT_EQ(field(*building, "id_budynku"), Value("061304_5.0012.0"));
    EXPECT_EQ(field(*building, "rodzaj_budynku"), Value("m"));
    EXPECT_EQ(field(*building, "liczba_kondygnacji"), Value(1));
    EXPECT_EQ(field(*building, "liczba_kondygnacji_podziemnych"), Value(0));
    EXPECT_EQ(field(*building, "powierzchnia_zabudowy"), Value(80.0));
    EXPECT_EQ(field(*building, "dokumenty_wlasnosci"), Value("akt. not. 2211/2022"));
    EXPECT_EQ(field(*building, "numer_kw"), Value("KZ1O/00012345/6"));
    EXPECT_EQ(field(*building, "dodatkowe_informacje"), Value("gzrgdrg"));
    const std::string parcel =
        std::string(kPrefix) + "71856364-4787-1226-7186-206777823087_2024-11-14T11-31-36";
    EXPECT_EQ(field(*building, "dzialka_zabudowana_ref"), Value(parcel));
    // The one parcel is held twice, as a single reference and as a list of one, and both must name
    // the same parcel.
    EXPECT_EQ(building->attributes.get_or("dzialki_zabudowane_refs"), Value::list({Value(parcel)}));

    // A deleted building is kept with both end fields.
    const GMLObject* deleted = by_gml_id(
        std::string(kPrefix) + "56672871-0787-2022-5876-827301780022_2022-05-10T11-50-34");
    ASSERT_NE(deleted, nullptr);
    // Both ends are set, so by the rule in the count test this version is not superseded.
    EXPECT_EQ(deleted->koniec_wersja_obiekt, "2024-11-22T09:25:54");
    EXPECT_EQ(deleted->koniec_obiekt, "2024-11-22T09:25:54");
}

TEST_F(egib_sample, a_boundary_point_of_the_sample_is_read_with_the_values_of_the_file) {
    const GMLObject* point = by_gml_id(std::string(kPrefix) +
                                       "34747144-8546-1415-7082-343126613447_2022-04-29T12-51-50");
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->is_a("EGB_PunktGraniczny"));
    EXPECT_EQ(point->lokalny_id, "34747144-8546-1415-7082-343126613447");
    EXPECT_EQ(point->start_obiekt, "2022-04-29T09:33:02");
    EXPECT_EQ(point->start_wersja_obiekt, "2022-04-29T12:51:50");
    // This reader does not round, so the two decimals come from the file.
    EXPECT_EQ(point->coordinates, (CoordinateList{{5724154.71, 8430739.74}}));
    EXPECT_EQ(field(*point, "id_punktu"), Value(""));
    EXPECT_EQ(field(*point, "spd"), Value("1"));
    EXPECT_EQ(field(*point, "isd"), Value("1"));
    EXPECT_EQ(field(*point, "stb"), Value("4"));
    EXPECT_EQ(field(*point, "ozn_w_materiale_zrodlowym"), Value("124"));
    EXPECT_EQ(field(*point, "numer_operatu_technicznego"), Value("P.3218.2022.22"));
    EXPECT_EQ(field(*point, "dodatkowe_informacje"), Value("jvgkvh"));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
