/*
 * Checks the readers for fences, building blocks, objects fixed to buildings, sport areas and
 * water one at a time, without going through the whole pass. Each test hands read() a reader
 * function and a feature built by bdot_feature(), then examines the record that comes back. Much
 * of the checking concerns which geometry a reader accepts and which type it then sets. The rest
 * separates three outcomes that are easy to confuse: a field with empty text, a field that is
 * present but null, and a field or attribute that was not written.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using namespace testing::bdot;

class bdot500_fixtures : public testing::bdot::ReaderTest {};

// An area drawn as patches, with no gml:Polygon in it. The outer list gives (0,0), (0,10),
// (10,10), (0,0), the same ring as kRing, and the inner one is a small closed hole.
constexpr std::string_view kPatchSurface =
    "<ot:geometria><gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing>"
    "<gml:posList>0 0 0 10 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior>"
    "<gml:interior><gml:LinearRing><gml:posList>1 1 1 2 2 2 1 1</gml:posList></gml:LinearRing>"
    "</gml:interior></gml:PolygonPatch></gml:patches></gml:Surface></ot:geometria>";
// The same outer ring, this time as a polygon inside a surface member and without a hole.
constexpr std::string_view kMultiSurface =
    "<ot:geometria><gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing>"
    "<gml:posList>0 0 0 10 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
    "</gml:surfaceMember></gml:MultiSurface></ot:geometria>";

// The type follows from the presence of the geometry element, not from what could be read out of
// it. A fence given a point therefore ends up as a curve with no coordinates.
TEST_F(bdot500_fixtures, fences_are_lines_whenever_they_have_a_geometry_element) {
    const GMLObject& line =
        read(&import_ogrodzenia,
             bdot_feature("OT_Ogrodzenia",
                          std::string(kLine) + "<ot:rodzajOgrodzenia>o</ot:rodzajOgrodzenia>"));
    EXPECT_EQ(line.coordinates, (CoordinateList{{1, 1}, {2, 2}, {3, 1}}));
    EXPECT_EQ(line.geometry_type, GeometryType::CURVE);
    EXPECT_EQ(line.get_field("rodzaj_ogrodzenia"), Value("o"));

    const GMLObject& empty = read(&import_ogrodzenia, bdot_feature("OT_Ogrodzenia", kPoint));
    EXPECT_TRUE(empty.coordinates.empty());
    EXPECT_EQ(empty.geometry_type, GeometryType::CURVE);
    // A missing kind element gives empty text here; this class has no default letter.
    EXPECT_EQ(empty.get_field("rodzaj_ogrodzenia"), Value(""));
}

// Storey numbers have to be whole integers. Anything else becomes null instead of being rounded or
// kept as text, so "1.0" is refused although its value is whole. Negative numbers are accepted.
TEST_F(bdot500_fixtures, building_blocks_read_storeys_as_integers_and_the_reference_as_written) {
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"3", Value(3)},  {"-1", Value(-1)}, {"0", Value(0)},
        {"1.0", Value()}, {"IV", Value()},   {"parter", Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes into the highest and the lowest storey, so both fields are held to
        // one rule.
        const GMLObject& obj = read(
            &import_blok_budynku_bdot,
            bdot_feature("OT_BlokBudynku", std::string("<ot:numerNajwyzszejKondygnacji>") + c.text +
                                               "</ot:numerNajwyzszejKondygnacji>"
                                               "<ot:numerNajnizszejKondygnacji>" +
                                               c.text + "</ot:numerNajnizszejKondygnacji>"));
        EXPECT_EQ(obj.get_field("numer_najwyzszej_kondygnacji"), c.expected);
        EXPECT_EQ(obj.get_field("numer_najnizszej_kondygnacji"), c.expected);
    }

    const GMLObject& obj =
        read(&import_blok_budynku_bdot,
             bdot_feature(
                 "OT_BlokBudynku",
                 std::string(kPolygon) +
                     "<ot:rodzajBloku>p</ot:rodzajBloku><ot:oznaczenieBloku>A</ot:oznaczenieBloku>"
                     "<ot:blokZBudynkiem xlink:href=\" #PL.B_1 \"/>"));
    EXPECT_EQ(obj.coordinates, kRing);
    // The reader leaves the type at what a new block carries.
    EXPECT_EQ(obj.geometry_type, GMLObject::make("OT_BlokBudynku")->geometry_type);
    EXPECT_EQ(obj.get_field("rodzaj_bloku"), Value("p"));
    EXPECT_EQ(obj.get_field("oznaczenie_bloku"), Value("A"));
    // The reference is stored untouched, with its spaces and the leading hash, unlike element
    // text, which is trimmed. Code that looks up the building has to normalise it first.
    EXPECT_EQ(obj.attributes["blok_z_budynkiem"], Value(" #PL.B_1 "));

    // A relation without a target, or with an empty one, leaves the attribute out altogether, so
    // contains() is enough to tell whether a reference was given.
    for (const char* relation : {"<ot:blokZBudynkiem/>", "<ot:blokZBudynkiem xlink:href=\"\"/>"}) {
        SCOPED_TRACE(relation);
        const GMLObject& without =
            read(&import_blok_budynku_bdot, bdot_feature("OT_BlokBudynku", relation));
        EXPECT_FALSE(without.attributes.contains("blok_z_budynkiem"));
    }
}

TEST_F(bdot500_fixtures, building_fixtures_read_polygon_then_multipoint_then_point) {
    struct Case {
        std::string_view geometry;
        std::optional<GeometryType> type;
        CoordinateList coordinates;
        bool multipoint;
    };
    const auto fresh = GMLObject::make("OT_ObiektTrwaleZwiazanyZBudynkami");
    // Cutting 14 characters removes the opening <ot:geometria> tag of kPolygon, while its closing
    // tag stays. The result is one geometry element with a multipoint first and a polygon after
    // it. The polygon still wins, so the choice depends on the kind and not on document order.
    const std::string both =
        "<ot:geometria><gml:MultiPoint><gml:pointMember><gml:Point><gml:pos>7 7</gml:pos>"
        "</gml:Point></gml:pointMember></gml:MultiPoint>" +
        std::string(kPolygon.substr(14));
    // In the third case the empty middle point is skipped and the other two are kept. A multipoint
    // has the type POLYGON, just like a real area, so the wrapper field is what tells them apart.
    const Case cases[] = {
        {kPolygon, GeometryType::POLYGON, kRing, false},
        {both, GeometryType::POLYGON, kRing, false},
        {"<ot:geometria><gml:MultiPoint>"
         "<gml:pointMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>"
         "<gml:pointMember><gml:Point/></gml:pointMember>"
         "<gml:pointMember><gml:Point><gml:pos>3 4</gml:pos></gml:Point></gml:pointMember>"
         "</gml:MultiPoint></ot:geometria>",
         GeometryType::POLYGON,
         {{1, 2}, {3, 4}},
         true},
        // No readable member: the point reading is not tried after a multipoint.
        {"<ot:geometria><gml:MultiPoint><gml:pointMember><gml:Point><gml:pos>7</gml:pos></"
         "gml:Point>"
         "</gml:pointMember></gml:MultiPoint></ot:geometria>",
         fresh->geometry_type,
         {},
         false},
        {kPoint, GeometryType::POINT, {{5.5, 6.5}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.geometry));
        const GMLObject& obj = read(&import_obiekt_trwale_bdot,
                                    bdot_feature("OT_ObiektTrwaleZwiazanyZBudynkami", c.geometry));
        EXPECT_EQ(obj.geometry_type, c.type);
        EXPECT_EQ(obj.coordinates, c.coordinates);
        // An absent field compares equal to nullopt, which is different from a field that holds a
        // null Value. For everything but a readable multipoint the field must be missing.
        EXPECT_EQ(obj.get_field("gml_geom_wrapper"),
                  c.multipoint ? std::optional<Value>(Value("MultiPoint")) : std::nullopt);
    }
}

TEST_F(bdot500_fixtures, a_building_fixture_drawn_as_a_surface_of_patches_is_read_as_an_area) {
    // A surface without any gml:Polygon is still an area; it must not be
    // dropped for want of the polygon element.
    const GMLObject& obj = read(&import_obiekt_trwale_bdot,
                                bdot_feature("OT_ObiektTrwaleZwiazanyZBudynkami", kPatchSurface));
    EXPECT_EQ(obj.geometry_type, GeometryType::POLYGON);
    EXPECT_EQ(obj.coordinates, kRing);
    // The hole 1 1 1 2 2 2 1 1 becomes one inner ring of four points, kept apart from the outer
    // coordinates.
    EXPECT_EQ(obj.interior_rings, (std::vector<CoordinateList>{{{1, 1}, {1, 2}, {2, 2}, {1, 1}}}));
    // The two layout attributes remember how the area was drawn, because the coordinates alone
    // would be the same for a plain polygon.
    EXPECT_EQ(obj.attributes["_gml_polygon_wrapper"], Value("Surface"));
    EXPECT_EQ(obj.attributes["_gml_surface_patch_type"], Value("PolygonPatch"));
}

TEST_F(bdot500_fixtures, building_fixture_fields_polyline_and_building_reference) {
    const GMLObject& obj =
        read(&import_obiekt_trwale_bdot,
             bdot_feature("OT_ObiektTrwaleZwiazanyZBudynkami",
                          std::string(kPolygon) + R"(<ot:rodzajObiektu>t</ot:rodzajObiektu>
        <ot:poliliniaKierunkowa><gml:Curve><gml:segments><gml:LineStringSegment>
          <gml:posList>1 2 3 4</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></ot:poliliniaKierunkowa>
        <ot:budynekZObiektami xlink:href="#PL.B_2"/>)"));
    EXPECT_EQ(obj.get_field("rodzaj_obiektu"), Value("t"));
    EXPECT_EQ(obj.get_field("polilinia_kierunkowa"), coords_to_value({{1, 2}, {3, 4}}));
    // This reader does not write the synthetic marker even when a polyline was read. The transport
    // reader does write it, so the two must not be merged without keeping that difference.
    EXPECT_FALSE(obj.attributes.contains("_gml_synthetic_polilinia_kierunkowa"));
    // The polyline's curve layout lands beside the polygon's.
    EXPECT_EQ(obj.attributes["_gml_curve_segment_type"], Value("LineStringSegment"));
    EXPECT_EQ(obj.attributes["_gml_polygon_wrapper"], Value("Polygon"));
    EXPECT_EQ(obj.attributes["budynek_z_obiektami"], Value("#PL.B_2"));

    // A polyline element with no positions gives an empty list, not null, while a missing building
    // reference leaves no attribute.
    const GMLObject& empty =
        read(&import_obiekt_trwale_bdot,
             bdot_feature("OT_ObiektTrwaleZwiazanyZBudynkami",
                          "<ot:poliliniaKierunkowa><gml:LineString/></ot:poliliniaKierunkowa>"));
    EXPECT_EQ(empty.get_field("polilinia_kierunkowa"), Value::list());
    EXPECT_FALSE(empty.attributes.contains("budynek_z_obiektami"));
}

// Sport and water share one set of geometry rules, so every case runs through both readers. Each
// case contains a single kind of geometry.
TEST_F(bdot500_fixtures, sport_and_water_take_area_then_line_then_point) {
    struct Case {
        std::string_view geometry;
        // When this is set, type is not compared: the expected type then comes from a new record
        // of the class under test.
        bool keeps_new_geometry;
        GeometryType type;
        CoordinateList coordinates;
    };
    const Case cases[] = {
        {kMultiSurface, false, GeometryType::POLYGON, kRing},
        {kPatchSurface, false, GeometryType::POLYGON, kRing},
        {kLine, false, GeometryType::CURVE, {{1, 1}, {2, 2}, {3, 1}}},
        {kPoint, false, GeometryType::POINT, {{5.5, 6.5}}},
        {"<ot:geometria/>", true, GeometryType::POINT, {}},
    };
    // Readers share one signature, importer and element, which lets them be listed as plain
    // function pointers.
    const std::pair<void (*)(RORIZUImporter&, const xml::Element&), const char*> readers[] = {
        {&import_sport_i_rekreacja, "OT_SportIRekreacja"},
        {&import_wody, "OT_Wody"},
    };
    for (const auto& [reader, cls] : readers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(cls) + " " + std::string(c.geometry));
            const GMLObject& obj = read(reader, bdot_feature(cls, c.geometry));
            EXPECT_EQ(obj.coordinates, c.coordinates);
            if (c.keeps_new_geometry) {
                EXPECT_EQ(obj.geometry_type, GMLObject::make(cls)->geometry_type);
            } else {
                EXPECT_EQ(obj.geometry_type, c.type);
            }
        }
    }
}

// The capitalised spelling wins if it has text. If it is empty or blank, the usual spelling is
// tried, so "  " followed by k gives k. With neither present the result is empty text.
TEST_F(bdot500_fixtures, sport_objects_prefer_the_capitalised_kind_element) {
    struct Case {
        const char* inner;
        const char* expected;
    };
    const Case cases[] = {
        {"<ot:RodzajObiektu>b</ot:RodzajObiektu><ot:rodzajObiektu>k</ot:rodzajObiektu>", "b"},
        {"<ot:RodzajObiektu>  </ot:RodzajObiektu><ot:rodzajObiektu>k</ot:rodzajObiektu>", "k"},
        {"<ot:RodzajObiektu/><ot:rodzajObiektu>k</ot:rodzajObiektu>", "k"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        EXPECT_EQ(read(&import_sport_i_rekreacja, bdot_feature("OT_SportIRekreacja", c.inner))
                      .get_field("rodzaj_obiektu"),
                  Value(c.expected));
    }
    // Water reads only the usual spelling.
    const GMLObject& water =
        read(&import_wody, bdot_feature("OT_Wody", "<ot:RodzajObiektu>b</ot:RodzajObiektu>"));
    EXPECT_EQ(water.get_field("rodzaj_obiektu"), Value(""));
}

// Only the first element of each slope name counts here. The start is (1,2) and the second start,
// (3,4), is ignored. The slope reader behaves differently: it goes on to the first element that
// can be read.
TEST_F(bdot500_fixtures, water_reads_its_name_and_only_the_first_slope_top_points) {
    const GMLObject& obj = read(&import_wody, bdot_feature("OT_Wody", std::string(kPolygon) + R"(
        <ot:rodzajObiektu>r</ot:rodzajObiektu><ot:nazwaWlasna> Wisla </ot:nazwaWlasna>
        <ot:poczatekGorySkarpy><gml:Point><gml:pos>1 2</gml:pos></gml:Point></ot:poczatekGorySkarpy>
        <ot:poczatekGorySkarpy><gml:Point><gml:pos>3 4</gml:pos></gml:Point></ot:poczatekGorySkarpy>
        <ot:koniecGorySkarpy><x/></ot:koniecGorySkarpy>
        <ot:koniecGorySkarpy><gml:Point><gml:pos>5 6</gml:pos></gml:Point></ot:koniecGorySkarpy>)"));
    EXPECT_EQ(obj.get_field("rodzaj_obiektu"), Value("r"));
    // The spaces around the name are trimmed.
    EXPECT_EQ(obj.get_field("nazwa_wlasna"), Value("Wisla"));
    EXPECT_EQ(obj.get_field("poczatek_gory_skarpy"), point_to_value({1, 2}));
    // The first end element holds no point: the field says so with none.
    EXPECT_EQ(obj.get_field("koniec_gory_skarpy"), Value());
    // The wrapper field belongs to multipoints; an area read from a polygon must not carry it.
    EXPECT_FALSE(obj.has_field("gml_geom_wrapper"));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
