/*
 * Covers import_dzialka, from a full parcel to single rules for areas, joined texts, references
 * and geometry, and ends with coordinates that make the parcel fail. Most tests use read, which
 * builds the element from a body and an attribute string and returns the record or null. The last
 * two call the reader directly, because they compare the importer's exact error list, and they
 * clear that list and the objects beforehand. Expected defaults are taken from a newly made
 * EGB_Dzialka where the test does not fix a value itself.
 */
#include <optional>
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

using testing::element;

class egib_parcels : public testing::ReaderTest {
protected:
    // Reads one parcel element whose content is `body`; the record, or null.
    GMLObjectPtr read(std::string_view body, std::string_view attributes = " gml:id=\"P1\"") {
        // The attribute string is pasted directly after the tag name, so it needs its leading
        // space. Passing "" gives an element without gml:id.
        return read_element(&import_dzialka, "<egb:EGB_DzialkaEwidencyjna" +
                                                 std::string(attributes) + ">" + std::string(body) +
                                                 "</egb:EGB_DzialkaEwidencyjna>");
    }
};

using testing::field;
using testing::texts;

// Values in the body carry outer spaces, repeated elements and nested relations on purpose, so one
// record shows trimming, joining and the choice of references together.
TEST_F(egib_parcels, a_parcel_is_read_with_its_values_and_relations_as_written) {
    const auto obj = read(R"(
        <egb:idIIP><egb:EGB_IdentyfikatorIIP>
          <egb:lokalnyId> 0402-a </egb:lokalnyId><egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw>
          <egb:wersjaId>2024-11-14T11:31:36</egb:wersjaId>
        </egb:EGB_IdentyfikatorIIP></egb:idIIP>
        <egb:startObiekt>2022-04-29T09:33:38</egb:startObiekt>
        <egb:startWersjaObiekt>2024-11-14T11:31:36</egb:startWersjaObiekt>
        <egb:podstawaUtworzeniaWersjiObiektu xlink:href="#DOK1"/>
        <egb:idDzialki> 061304_5.0012.809/1 </egb:idDzialki>
        <egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>
          <gml:posList>5724155.715 8430735.812 5724065.8 8430710.3 5724059.65 8430709.42 5724155.715 8430735.812</gml:posList>
        </gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>
        <egb:poleEwidencyjne uom="ha">0.1234</egb:poleEwidencyjne>
        <egb:dokladnoscReprezentacjiPola> 1 </egb:dokladnoscReprezentacjiPola>
        <egb:dokumentWlasnosci>akt 1/2022</egb:dokumentWlasnosci>
        <egb:numerKW>A</egb:numerKW><egb:numerKW> B </egb:numerKW>
        <egb:dodatkoweInformacje>uwagi</egb:dodatkoweInformacje>
        <egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU><egb:OZU>R</egb:OZU><egb:OZK>VI</egb:OZK>
          <egb:powierzchnia>0.1234</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
        <egb:JRG2 xlink:href="  urn:jrg:77  "/>
        <egb:adresDzialki xlink:href="AD1"/><egb:adresDzialki xlink:href="AD2"/>
        <egb:inne><egb:adresDzialki xlink:href="AD3"/></egb:inne>
        <egb:inne><egb:punktGranicyDzialki xlink:href="PG1"/><egb:punktGranicyDzialki xlink:href=" "/>
          <egb:punktGranicyDzialki xlink:href="PG2"/></egb:inne>
        <egb:lokalizacjaDzialki xlink:href="OB1"/>)");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_Dzialka"));
    EXPECT_EQ(obj->gml_id, "P1");
    EXPECT_EQ(obj->lokalny_id, "0402-a");
    EXPECT_EQ(obj->przestrzen_nazw, "PL.PZGiK.1004.EGiB");
    EXPECT_EQ(obj->wersja_id, "2024-11-14T11:31:36");
    EXPECT_EQ(obj->start_obiekt, "2022-04-29T09:33:38");
    EXPECT_EQ(obj->start_wersja_obiekt, "2024-11-14T11:31:36");
    EXPECT_FALSE(obj->is_new);
    // The outline keeps its three decimals.
    const CoordinateList outline = {{5724155.715, 8430735.812},
                                    {5724065.8, 8430710.3},
                                    {5724059.65, 8430709.42},
                                    {5724155.715, 8430735.812}};
    // A parcel vertex such as 5724155.715 must come through unchanged; rounding to two decimals,
    // as for buildings, would break this comparison.
    EXPECT_EQ(obj->coordinates, outline);

    EXPECT_EQ(field(*obj, "numer_dzialki"), Value("061304_5.0012.809/1"));
    // One source element, idDzialki, fills both this field and numer_dzialki.
    EXPECT_EQ(field(*obj, "identyfikator_dzialki"), Value("061304_5.0012.809/1"));
    EXPECT_EQ(field(*obj, "pole_ewidencyjne"), Value(0.1234));
    // Unlike the area above it, this value stays a text after trimming, so it is compared with "1"
    // and not with the number 1.
    EXPECT_EQ(field(*obj, "dokladnosc_reprezentacji_pola"), Value("1"));
    EXPECT_EQ(field(*obj, "dokumenty_wlasnosci"), Value("akt 1/2022"));
    // Both numerKW elements are kept in one field, each trimmed and joined with "; ".
    EXPECT_EQ(field(*obj, "numer_kw"), Value("A; B"));
    EXPECT_EQ(field(*obj, "dodatkowe_informacje"), Value("uwagi"));
    const Value rows = field(*obj, "klasouzytki");
    // Fatal, because the next line takes the row at index 0.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0).get_or("ofu"), Value("R"));

    EXPECT_EQ(field(*obj, "jrg2_ref"), Value("urn:jrg:77"));
    // AD3 lies deeper and is left out, since direct children with references exist.
    EXPECT_EQ(field(*obj, "adres_dzialki_refs"), texts({"AD1", "AD2"}));
    // These relations exist only inside egb:inne, so the search at any depth supplies them. The
    // one whose href is a single space is dropped, leaving two.
    EXPECT_EQ(field(*obj, "punkt_granicy_dzialki_refs"), texts({"PG1", "PG2"}));
    EXPECT_EQ(field(*obj, "lokalizacja_dzialki_ref"), Value("OB1"));
    // The leading # is part of the reference and is kept as written.
    EXPECT_EQ(field(*obj, "podstawa_utworzenia_wersji_obiektu_ref"), Value("#DOK1"));
}

// Exponents and signs are accepted: " -1.5e-2 " is trimmed and gives -0.015. A decimal comma,
// blank text, an empty element and a missing one all leave the field null, and the record is still
// delivered.
TEST_F(egib_parcels, an_area_that_is_no_number_keeps_the_default_without_a_message) {
    struct Case {
        const char* area;
        Value expected;
    };
    const Case cases[] = {
        {"<egb:poleEwidencyjne>0.1234</egb:poleEwidencyjne>", Value(0.1234)},
        {"<egb:poleEwidencyjne> -1.5e-2 </egb:poleEwidencyjne>", Value(-0.015)},
        {"<egb:poleEwidencyjne>0,1234</egb:poleEwidencyjne>", Value()},
        {"<egb:poleEwidencyjne/>", Value()},
        {"<egb:poleEwidencyjne>   </egb:poleEwidencyjne>", Value()},
        {"", Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        const auto obj = read(c.area);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(field(*obj, "pole_ewidencyjne"), c.expected);
    }
}

// Three situations must stay apart. No matching element gives nullopt. Elements without any text
// are skipped, so A, an empty element and B give "A; B". An element holding only spaces does have
// text, which trims to "" but keeps its place, so the same row with spaces gives "A; ; B".
TEST_F(egib_parcels, joined_texts_skip_elements_without_text_and_tell_none_from_empty) {
    struct Case {
        const char* body;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"<egb:numerKW/>", ""},
        {"<egb:numerKW>A</egb:numerKW><egb:numerKW>B</egb:numerKW>", "A; B"},
        {"<egb:numerKW>A</egb:numerKW><egb:numerKW/><egb:numerKW>B</egb:numerKW>", "A; B"},
        {"<egb:numerKW>A</egb:numerKW><egb:numerKW>  </egb:numerKW><egb:numerKW>B</egb:numerKW>",
         "A; ; B"},
        {"<egb:x><egb:numerKW> deep </egb:numerKW></egb:x><egb:numerKW>top</egb:numerKW>",
         "deep; top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto elem = element("<egb:EGB_DzialkaEwidencyjna>" + std::string(c.body) +
                                  "</egb:EGB_DzialkaEwidencyjna>");
        // The path searches at any depth in document order, which is why "deep" comes before "top"
        // in the last case.
        EXPECT_EQ(joined_texts(elem, ".//egb:numerKW"), c.expected);
    }
    // Through the reader: no element keeps the default, an empty one gives "".
    EXPECT_EQ(field(*read("<egb:numerKW/>"), "numer_kw"), Value(""));
    // The difference between nullopt and "" is visible in the record: with no numerKW at all the
    // field equals that of a new parcel.
    EXPECT_EQ(field(*read(""), "numer_kw"), field(*GMLObject::make("EGB_Dzialka"), "numer_kw"));
}

// Single references and lists fall back differently. For JRG2 a blank direct child leads to the
// first element at any depth, which may be that same blank child, so J2 is missed in the second
// case. For addresses blank entries are dropped first, so a blank direct child followed by a
// nested #A3 still gives #A3. As soon as one direct address is usable, nested ones are ignored.
TEST_F(egib_parcels, references_prefer_direct_children_and_fall_back_to_any_depth) {
    struct Case {
        const char* body;
        Value jrg2;
        Value addresses;
    };
    const Case cases[] = {
        {R"(<egb:JRG2 xlink:href="J1"/><egb:x><egb:JRG2 xlink:href="J2"/></egb:x>)", Value("J1"),
         texts({})},
        // The fallback takes the first element at any depth, which is the
        // blank direct child itself unless a nested one comes before it.
        {R"(<egb:JRG2 xlink:href="  "/><egb:x><egb:JRG2 xlink:href="J2"/></egb:x>)", Value(""),
         texts({})},
        {R"(<egb:x><egb:JRG2 xlink:href=" J2 "/></egb:x><egb:JRG2/>)", Value("J2"), texts({})},
        {R"(<egb:x><egb:JRG2 xlink:href="J2"/></egb:x>)", Value("J2"), texts({})},
        {R"(<egb:JRG2/>)", Value(""), texts({})},
        {R"(<egb:adresDzialki xlink:href="A1"/><egb:adresDzialki xlink:href="A2"/><egb:x><egb:adresDzialki xlink:href="A3"/></egb:x>)",
         Value(""), texts({"A1", "A2"})},
        {R"(<egb:x><egb:adresDzialki xlink:href="A3"/></egb:x>)", Value(""), texts({"A3"})},
        {R"(<egb:adresDzialki xlink:href=" "/><egb:x><egb:adresDzialki xlink:href="#A3"/></egb:x>)",
         Value(""), texts({"#A3"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto obj = read(c.body);
        ASSERT_NE(obj, nullptr);
        // Both fields are checked in every case, so a body with only one kind of relation also
        // shows that the other stays empty.
        EXPECT_EQ(field(*obj, "jrg2_ref"), c.jrg2);
        EXPECT_EQ(field(*obj, "adres_dzialki_refs"), c.addresses);
    }
}

// Two shapes are read: a multi surface whose first polygon has a hole, and a ring made of line and
// arc segments. 10.125 and 5.0001 would not survive rounding to two decimals.
TEST_F(egib_parcels, multi_surfaces_holes_and_arcs_are_read_by_the_polygon_reader_unrounded) {
    const auto multi = read(R"(<egb:geometria><gml:MultiSurface>
        <gml:surfaceMember><gml:Polygon>
          <gml:exterior><gml:LinearRing><gml:posList>0 0 0 10.125 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior>
          <gml:interior><gml:LinearRing><gml:posList>1 1 1 2 2 2 1 1</gml:posList></gml:LinearRing></gml:interior>
        </gml:Polygon></gml:surfaceMember>
        <gml:surfaceMember><gml:Polygon>
          <gml:exterior><gml:LinearRing><gml:posList>20 20 20 30 30 30 20 20</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon></gml:surfaceMember>
        </gml:MultiSurface></egb:geometria>)");
    ASSERT_NE(multi, nullptr);
    // The record's own outline and hole come from the first polygon only. The second polygon is
    // not merged into them; the attribute checked below counts both parts.
    EXPECT_EQ(multi->coordinates, (CoordinateList{{0, 0}, {0, 10.125}, {10, 10}, {0, 0}}));
    EXPECT_EQ(multi->interior_rings,
              (std::vector<CoordinateList>{{{1, 1}, {1, 2}, {2, 2}, {1, 1}}}));
    EXPECT_EQ(multi->attributes.get_or("_gml_polygon_wrapper"), Value("MultiSurface"));
    EXPECT_EQ(multi->attributes.get_or("_gml_surface_parts").size(), 2u);

    const auto arc = read(
        R"(<egb:geometria><gml:Polygon><gml:exterior><gml:Ring><gml:curveMember><gml:Curve><gml:segments>
        <gml:LineStringSegment><gml:posList>0 0 0 10</gml:posList></gml:LineStringSegment>
        <gml:Arc><gml:posList>0 10 5.0001 15 10 10</gml:posList></gml:Arc>
        <gml:LineStringSegment><gml:posList>10 10 0 0</gml:posList></gml:LineStringSegment>
        </gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:exterior></gml:Polygon></egb:geometria>)");
    ASSERT_NE(arc, nullptr);
    // The segments hold 2 + 3 + 2 points, but the shared joints 0 10 and 10 10 are stored once,
    // which leaves five. The arc keeps its three given points, with no extra ones computed between
    // them.
    EXPECT_EQ(arc->coordinates, (CoordinateList{{0, 0}, {0, 10}, {5.0001, 15}, {10, 10}, {0, 0}}));
    EXPECT_EQ(arc->attributes.get_or("_gml_exterior_segment_type"), Value("Arc"));
}

// A parcel with only its number and no gml:id is still delivered. Texts and single references read
// as "", the address list is empty, and the outline equals that of a new record.
TEST_F(egib_parcels, missing_parts_give_defaults) {
    const auto fresh = GMLObject::make("EGB_Dzialka");
    const auto bare = read("<egb:idDzialki>1</egb:idDzialki>", "");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->gml_id, "");
    EXPECT_EQ(bare->lokalny_id, "");
    EXPECT_EQ(bare->przestrzen_nazw, "");
    EXPECT_EQ(bare->wersja_id, "");
    EXPECT_EQ(bare->coordinates, fresh->coordinates);
    EXPECT_EQ(field(*bare, "numer_dzialki"), Value("1"));
    EXPECT_EQ(field(*bare, "adres_dzialki_refs"), texts({}));
    EXPECT_EQ(field(*bare, "lokalizacja_dzialki_ref"), Value(""));
}

TEST_F(egib_parcels, a_coordinate_that_is_not_a_number_fails_the_parcel_by_its_gml_id) {
    // Dropping the vertex would give the parcel another shape and area.
    importer.objects.clear();
    // The whole error list is compared below, so a message left from earlier would make the
    // comparison fail.
    importer.errors.clear();
    import_dzialka(importer,
                   element(testing::feature_element("egb", "EGB_DzialkaEwidencyjna", "PL.D-7", R"(
        <egb:idDzialki>1</egb:idDzialki>
        <egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>
        <gml:posList>0 0 x 10 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)")));
    // The x spoils one vertex, yet no partial record is stored. The message names the gml:id and
    // the offending text, then quotes the first six of the eight coordinates followed by dots.
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_EQ(
        importer.errors,
        std::vector<std::string>{"Blad importu dzialki: obiekt gml:id PL.D-7 nie zostal wczytany: "
                                 "wspolrzedna 'x' nie jest liczba (wspolrzedne: '0 0 x 10 10 10 "
                                 "...')"});
}

// 1e300 is a valid finite number, so it passes the number check and is stopped by the distance
// limit of 10^9 m. The message quotes the pair it belongs to, '1e300 0', as written in the source.
TEST_F(egib_parcels, a_vertex_beyond_the_reach_of_any_map_fails_the_parcel_by_its_gml_id) {
    importer.objects.clear();
    importer.errors.clear();
    import_dzialka(importer,
                   element(testing::feature_element("egb", "EGB_DzialkaEwidencyjna", "PL.D-8", R"(
        <egb:idDzialki>2</egb:idDzialki>
        <egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>
        <gml:posList>0 0 1e300 0 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)")));
    // As with the unreadable coordinate, the parcel is left out entirely instead of being stored
    // without that vertex.
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_EQ(
        importer.errors,
        std::vector<std::string>{"Blad importu dzialki: obiekt gml:id PL.D-8 nie zostal wczytany: "
                                 "wspolrzedne '1e300 0' leza dalej niz 10^9 m od poczatku ukladu"});
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
