/*
 * Checks how the readers for a precinct and a cadastral unit turn a GML feature into an object. A
 * test passes a reader function and a body of child elements to the fixture, which wraps the body
 * in a feature and returns the object that was read. The tests then compare its coordinates, names
 * and reference lists. The two readers store the same source element, egb:nazwaWlasna, under
 * different field names.
 */
#include <string>
#include <string_view>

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

class egib_units : public testing::ReaderTest {
protected:
    // Wraps `body` in an egb feature named `tag` with the id U1 and runs `reader` on it. The tests
    // assert on null before they use the result.
    GMLObjectPtr read(Reader reader, std::string_view tag, std::string_view body) {
        return read_element(reader, testing::feature_element("egb", tag, "U1", body));
    }
};

using testing::field;
using testing::texts;

// Ordinates with three decimals show the rounding: 0.126 becomes 0.13 and 10.333 becomes 10.33.
// First and last position are equal, and the closing one stays in the list that is read.
constexpr const char* kThreeDecimals = R"(<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>
    <gml:posList>0.126 0 0 10.333 10 10 0.126 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)";

// Of the boundary-point links, PG1 and PG2 are kept in file order, PG2 without its blanks. The
// blank link is dropped, and PG9 is passed over because it lies below egb:x while direct children
// exist.
TEST_F(egib_units, a_precinct_keeps_its_name_in_nazwa_obrebu_and_is_read_at_two_decimals) {
    const auto obj = read(&import_obreb, "EGB_ObrebEwidencyjny", std::string(kThreeDecimals) + R"(
        <egb:idObrebu>061304_5.0012</egb:idObrebu><egb:nazwaWlasna> Tykadlow </egb:nazwaWlasna>
        <egb:punktGranicyObrebu xlink:href="PG1"/><egb:punktGranicyObrebu xlink:href="  "/>
        <egb:punktGranicyObrebu xlink:href=" PG2 "/>
        <egb:x><egb:punktGranicyObrebu xlink:href="PG9"/></egb:x>
        <egb:lokalizacjaObrebu xlink:href="JE1"/>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_ObrebEwidencyjny"));
    EXPECT_FALSE(obj->is_new);
    EXPECT_EQ(obj->coordinates, (CoordinateList{{0.13, 0}, {0, 10.33}, {10, 10}, {0.13, 0}}));
    EXPECT_EQ(field(*obj, "numer_obrebu"), Value("061304_5.0012"));
    EXPECT_EQ(field(*obj, "nazwa_obrebu"), Value("Tykadlow"));
    EXPECT_FALSE(obj->get_field("nazwa_wlasna").has_value());
    EXPECT_EQ(field(*obj, "punkt_granicy_obrebu_refs"), texts({"PG1", "PG2"}));
    EXPECT_EQ(field(*obj, "lokalizacja_obrebu_ref"), Value("JE1"));

    // With no direct boundary-point child the deeper ones count.
    const auto nested = read(&import_obreb, "EGB_ObrebEwidencyjny",
                             R"(<egb:x><egb:punktGranicyObrebu xlink:href="PG9"/></egb:x>)");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(field(*nested, "punkt_granicy_obrebu_refs"), texts({"PG9"}));
}

TEST_F(egib_units, a_cadastral_unit_keeps_its_name_in_nazwa_wlasna) {
    const auto obj = read(&import_jednostka_ewidencyjna, "EGB_JednostkaEwidencyjna",
                          std::string(kThreeDecimals) + R"(
        <egb:idJednostkiEwid>061304_5</egb:idJednostkiEwid><egb:nazwaWlasna>Kalisz</egb:nazwaWlasna>
        <egb:punktGranicyJednEwid xlink:href="PJ1"/>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_JednostkaEwidencyjna"));
    EXPECT_EQ(obj->coordinates.at(1), (Point{0, 10.33}));
    EXPECT_EQ(field(*obj, "id_jednostki_ewid"), Value("061304_5"));
    EXPECT_EQ(field(*obj, "nazwa_wlasna"), Value("Kalisz"));
    EXPECT_EQ(field(*obj, "punkt_granicy_jednostki_refs"), texts({"PJ1"}));

    // A unit without geometry still gives an object. Its one blank link leaves an empty list, and
    // its coordinates equal those of a newly made object.
    const auto bare = read(&import_jednostka_ewidencyjna, "EGB_JednostkaEwidencyjna",
                           R"(<egb:punktGranicyJednEwid xlink:href=" "/>)");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(field(*bare, "punkt_granicy_jednostki_refs"), texts({}));
    EXPECT_EQ(bare->coordinates, GMLObject::make("EGB_JednostkaEwidencyjna")->coordinates);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
