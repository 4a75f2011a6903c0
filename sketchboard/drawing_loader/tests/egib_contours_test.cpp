/*
 * Checks the two contour readers, import_kontur_klasyfikacyjny and import_kontur_uzytku, on the
 * same surface with a hole. The fixture's read takes the reader and the element tag as arguments,
 * so both readers share one path from XML text to record. The tests compare codes, location
 * references and unrounded coordinates, and the second one also reads an element with no content.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using Reader = void (*)(RORIZUImporter&, const xml::Element&);

class egib_contours : public testing::ReaderTest {
protected:
    // Reader and tag must match: the tag only names the element built here, and the reader is
    // called directly, without a dispatcher to choose it.
    GMLObjectPtr read(Reader reader, std::string_view tag, std::string_view body) {
        return read_element(reader, testing::feature_element("egb", tag, "K1", body));
    }
};

using testing::field;

// 0.125, 10.333 and 2.005 have three decimals, so rounding to two places would change the outline
// and the hole and be noticed.
constexpr const char* kHoledSurface = R"(<egb:geometria><gml:Polygon>
    <gml:exterior><gml:LinearRing><gml:posList>0.125 0 0 10.333 10 10 0.125 0</gml:posList></gml:LinearRing></gml:exterior>
    <gml:interior><gml:LinearRing><gml:posList>1 1 1 2.005 2 2 1 1</gml:posList></gml:LinearRing></gml:interior>
    </gml:Polygon></egb:geometria>)";

TEST_F(egib_contours, a_soil_class_contour_keeps_its_codes_its_hole_and_its_digits) {
    const auto obj = read(&import_kontur_klasyfikacyjny, "EGB_KonturKlasyfikacyjny",
                          std::string(kHoledSurface) + R"(
        <egb:idKonturu> 061304_5.0012.K.1 </egb:idKonturu><egb:OZU>R</egb:OZU><egb:OZK>IVa</egb:OZK>
        <egb:x><egb:lokalizacjaKonturu xlink:href="deep"/></egb:x>
        <egb:lokalizacjaKonturu xlink:href=" OB1 "/>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_KonturKlasyfikacyjny"));
    EXPECT_FALSE(obj->is_new);
    EXPECT_EQ(obj->coordinates, (CoordinateList{{0.125, 0}, {0, 10.333}, {10, 10}, {0.125, 0}}));
    EXPECT_EQ(obj->interior_rings,
              (std::vector<CoordinateList>{{{1, 1}, {1, 2.005}, {2, 2}, {1, 1}}}));
    // The identifier and the location reference below are both trimmed: " OB1 " is stored as
    // "OB1".
    EXPECT_EQ(field(*obj, "id_konturu"), Value("061304_5.0012.K.1"));
    EXPECT_EQ(field(*obj, "ozu"), Value("R"));
    EXPECT_EQ(field(*obj, "ozk"), Value("IVa"));
    // The direct child wins over the one found first at any depth.
    EXPECT_EQ(field(*obj, "lokalizacja_konturu_ref"), Value("OB1"));
}

TEST_F(egib_contours, a_land_use_contour_is_read_without_its_optional_parts) {
    const auto obj =
        read(&import_kontur_uzytku, "EGB_KonturUzytkuGruntowego", std::string(kHoledSurface) + R"(
        <egb:idUzytku>061304_5.0012.UG.1</egb:idUzytku><egb:OFU>Bp</egb:OFU>
        <egb:x><egb:lokalizacjaUzytku xlink:href="deep"/></egb:x>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_KonturUzytkuGruntowego"));
    EXPECT_EQ(obj->coordinates.at(1), (Point{0, 10.333}));
    EXPECT_EQ(field(*obj, "id_uzytku"), Value("061304_5.0012.UG.1"));
    EXPECT_EQ(field(*obj, "ofu"), Value("Bp"));
    // With no direct lokalizacjaUzytku child, the nested one is used, so "deep" is the result here
    // although it loses in the test above.
    EXPECT_EQ(field(*obj, "lokalizacja_uzytku_ref"), Value("deep"));

    const auto bare = read(&import_kontur_uzytku, "EGB_KonturUzytkuGruntowego", "");
    ASSERT_NE(bare, nullptr);
    // Without geometry the outline stays what a newly made record has, so the test compares with
    // such a record instead of fixing a value. Missing texts and references read as "".
    EXPECT_EQ(bare->coordinates, GMLObject::make("EGB_KonturUzytkuGruntowego")->coordinates);
    EXPECT_EQ(field(*bare, "ofu"), Value(""));
    EXPECT_EQ(field(*bare, "lokalizacja_uzytku_ref"), Value(""));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
