/*
 * Feeds small hand-written XML features to the boundary-point and address-point readers and
 * compares the outcome with expected values. Both get the same four-decimal position, which shows
 * how they differ: the boundary point keeps it as written, the address point sends it through the
 * rounding policy. Tests that expect a record use the fixture's helpers. Tests of failures call a
 * reader directly and check the importer's object and error lists, so they clear both first.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

// Pairs a reader with the element name it reads, so a test supplies just the body.
class egib_points : public testing::ReaderTest {
protected:
    GMLObjectPtr read_point(std::string_view body) {
        return read(&import_punkt_graniczny, "EGB_PunktGraniczny", body);
    }
    GMLObjectPtr read_address(std::string_view body) {
        return read(&import_adres_nieruchomosci, "EGB_AdresNieruchomosci", body);
    }

private:
    // Gives the feature the gml:id X1 in either case, so a test that needs a particular id has to
    // build its own element.
    GMLObjectPtr read(void (*reader)(RORIZUImporter&, const xml::Element&), std::string_view tag,
                      std::string_view body) {
        return read_element(reader, testing::feature_element("egb", tag, "X1", body));
    }
};

using testing::field;

// The two values round in opposite directions at two decimals: 5724154.7149 goes down to .71 and
// 8430739.7451 goes up to .75. Plain truncation would give .74 for the second.
constexpr const char* kFourDecimals = "<egb:geometria><gml:Point><gml:pos>5724154.7149 "
                                      "8430739.7451</gml:pos></gml:Point></egb:geometria>";

TEST_F(egib_points, a_boundary_point_keeps_its_position_and_codes_as_written) {
    // kFourDecimals is a plain pointer and has to become a std::string before a literal can be
    // appended. The padded 12 and 1 must come back without their spaces.
    const auto obj = read_point(std::string(kFourDecimals) + R"(
        <egb:idPunktu> 12 </egb:idPunktu>
        <egb:sposobPozyskania>1</egb:sposobPozyskania>
        <egb:spelnienieWarunkowDokl> 1 </egb:spelnienieWarunkowDokl>
        <egb:rodzajStabilizacji>4</egb:rodzajStabilizacji>
        <egb:oznWMaterialeZrodlowym>124</egb:oznWMaterialeZrodlowym>
        <egb:numerOperatuTechnicznego>P.3218.2022.22</egb:numerOperatuTechnicznego>
        <egb:dodatkoweInformacje>jvgkvh</egb:dodatkoweInformacje>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_PunktGraniczny"));
    EXPECT_FALSE(obj->is_new);
    EXPECT_EQ(obj->coordinates, (CoordinateList{{5724154.7149, 8430739.7451}}));
    EXPECT_EQ(field(*obj, "id_punktu"), Value("12"));
    EXPECT_EQ(field(*obj, "spd"), Value("1"));
    EXPECT_EQ(field(*obj, "isd"), Value("1"));
    EXPECT_EQ(field(*obj, "stb"), Value("4"));
    EXPECT_EQ(field(*obj, "ozn_w_materiale_zrodlowym"), Value("124"));
    EXPECT_EQ(field(*obj, "numer_operatu_technicznego"), Value("P.3218.2022.22"));
    EXPECT_EQ(field(*obj, "dodatkowe_informacje"), Value("jvgkvh"));

    // No geometry, no codes: defaults and empty texts, and still a record.
    const auto fresh = GMLObject::make("EGB_PunktGraniczny");
    const auto bare = read_point("");
    ASSERT_NE(bare, nullptr);
    // The expected defaults come from a freshly made record, so the test holds whatever they are.
    EXPECT_EQ(bare->coordinates, fresh->coordinates);
    for (const char* name : {"spd", "isd", "stb", "id_punktu"}) {
        EXPECT_EQ(field(*bare, name), Value("")) << name;
    }
}

// For the town both names are present and the newer one wins, so stara is ignored. For the street
// the newer element holds just spaces, which counts as empty, and Polna comes from the older one.
TEST_F(egib_points, an_address_point_is_canonicalised_and_falls_back_to_the_older_names) {
    const auto obj = read_address(std::string(kFourDecimals) + R"(
        <egb:nazwaMiejscowosci>Kalisz</egb:nazwaMiejscowosci><egb:miejscowosc>stara</egb:miejscowosc>
        <egb:idMiejscowosci>0987</egb:idMiejscowosci>
        <egb:nazwaUlicy>  </egb:nazwaUlicy><egb:ulica>Polna</egb:ulica>
        <egb:idNazwyUlicy>17001</egb:idNazwyUlicy><egb:numerPorzadkowy>12a</egb:numerPorzadkowy>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_AdresNieruchomosci"));
    EXPECT_EQ(obj->coordinates, (CoordinateList{{5724154.71, 8430739.75}}));
    EXPECT_EQ(field(*obj, "miejscowosc"), Value("Kalisz"));
    EXPECT_EQ(field(*obj, "id_miejscowosci"), Value("0987"));
    EXPECT_EQ(field(*obj, "ulica"), Value("Polna"));
    EXPECT_EQ(field(*obj, "id_nazwy_ulicy"), Value("17001"));
    EXPECT_EQ(field(*obj, "numer_porzadkowy"), Value("12a"));
    EXPECT_EQ(field(*obj, "numer_lokalu"), Value(""));

    struct Case {
        const char* body;
        const char* miejscowosc;
    };
    // Three ways to lack the newer name: an empty element, no element with padded older text, and
    // neither. The last gives empty text and still a record.
    const Case cases[] = {
        {"<egb:nazwaMiejscowosci/><egb:miejscowosc>Stara</egb:miejscowosc>", "Stara"},
        {"<egb:miejscowosc> Stara </egb:miejscowosc>", "Stara"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto address = read_address(c.body);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(field(*address, "miejscowosc"), Value(c.miejscowosc));
    }
}

TEST_F(egib_points, a_position_of_a_coordinate_that_is_not_a_number_fails_the_point_by_its_gml_id) {
    // In the second text the first two values are good numbers, yet z in third place still fails
    // the point, so surplus values are checked too.
    for (const char* pos : {"a 1", "5 6 z"}) {
        SCOPED_TRACE(pos);
        // The loop reuses one importer, and a message left from the first round would raise the
        // count below to two.
        importer.objects.clear();
        importer.errors.clear();
        import_punkt_graniczny(importer,
                               element(testing::feature_element(
                                   "egb", "EGB_PunktGraniczny", "PL.P-3",
                                   "<egb:geometria><gml:Point><gml:pos>" + std::string(pos) +
                                       "</gml:pos></gml:Point></egb:geometria>")));
        EXPECT_TRUE(importer.objects.empty());
        ASSERT_EQ(importer.errors.size(), 1u);
        // The message quotes the bad token and then the whole text. The first character tells the
        // cases apart: a for 'a 1', z for '5 6 z'.
        EXPECT_EQ(importer.errors[0],
                  "Blad importu punktu granicznego: obiekt gml:id PL.P-3 nie zostal "
                  "wczytany: wspolrzedna '" +
                      std::string(pos[0] == 'a' ? "a" : "z") + "' nie jest liczba (wspolrzedne: '" +
                      pos + "')");
    }
}

TEST_F(egib_points,
       a_position_without_two_values_leaves_the_default_coordinates_without_a_message) {
    const auto fresh = GMLObject::make("EGB_PunktGraniczny");
    // Too few values count as no position, whereas a token that is not a number drops the whole
    // record.
    for (const char* pos : {"1", ""}) {
        SCOPED_TRACE(pos);
        const auto point = read_point("<egb:geometria><gml:Point><gml:pos>" + std::string(pos) +
                                      "</gml:pos></gml:Point></egb:geometria>");
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->coordinates, fresh->coordinates);
    }
}

TEST_F(egib_points, a_failure_inside_one_address_drops_that_address_with_its_prefix) {
    // The return type is spelled out because a body that just throws would be deduced as void,
    // which does not fit a function returning a Point.
    m_rounding->canonicalize_point = [](const host::coordinate_rounding::Point&,
                                        int) -> host::coordinate_rounding::Point {
        throw RuntimeError("polityka niedostepna");
    };
    importer.objects.clear();
    importer.errors.clear();
    import_adres_nieruchomosci(importer, element(std::string("<egb:EGB_AdresNieruchomosci>") +
                                                 kFourDecimals + "</egb:EGB_AdresNieruchomosci>"));
    // Read after the failing address with the same importer, so it also shows that one dropped
    // feature does not stop the next.
    import_punkt_graniczny(importer, element(std::string("<egb:EGB_PunktGraniczny>") +
                                             kFourDecimals + "</egb:EGB_PunktGraniczny>"));
    ASSERT_EQ(importer.errors.size(), 1u);
    EXPECT_EQ(importer.errors[0], "Blad importu punktu adresowego: polityka niedostepna");
    // The boundary point is read unrounded and does not meet the policy.
    ASSERT_EQ(importer.objects.size(), 1u);
    EXPECT_TRUE(importer.objects[0]->is_a("EGB_PunktGraniczny"));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
