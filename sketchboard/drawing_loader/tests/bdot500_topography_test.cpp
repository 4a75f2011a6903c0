/*
 * Checks the readers for transport areas, slopes, elevation points, buildings outside the
 * cadastre, land development and structures, one feature at a time. A test passes a reader and a
 * feature string to read() and compares the resulting record; the land development test also calls
 * its reader directly to catch what it prints. The readers differ in the geometries they accept,
 * in whether they set the type at all and in the default letters they fill in. Where a type should
 * stay as it was, the expected value comes from a freshly made record of the class.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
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
using testing::element;

class bdot500_topography : public testing::bdot::ReaderTest {};

// An area made of a patch, without a gml:Polygon. Its positions form the closed ring (0,0),
// (0,10), (10,10), (0,0), equal to kRing.
constexpr std::string_view kSurface =
    "<ot:geometria><gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing>"
    "<gml:posList>0 0 0 10 10 10 0 "
    "0</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch>"
    "</gml:patches></gml:Surface></ot:geometria>";
// A line given as curve segments instead of a gml:LineString; it reads as (1,1), (2,2).
constexpr std::string_view kSegments =
    "<ot:geometria><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>1 1 2 "
    "2</gml:posList>"
    "</gml:LineStringSegment></gml:segments></gml:Curve></ot:geometria>";

// Transport areas have no point reading. A point leaves the record without coordinates and with
// its initial type, exactly as an empty geometry element does.
TEST_F(bdot500_topography, transport_areas_take_a_surface_as_polygon_then_a_line) {
    struct Case {
        std::string_view geometry;
        std::optional<GeometryType> type;
        CoordinateList coordinates;
    };
    const auto fresh = GMLObject::make("OT_Komunikacja");
    const Case cases[] = {
        {kPolygon, GeometryType::POLYGON, kRing},
        {kSurface, GeometryType::POLYGON, kRing},
        {kLine, GeometryType::CURVE, {{1, 1}, {2, 2}, {3, 1}}},
        {kPoint, fresh->geometry_type, {}},
        {"<ot:geometria/>", fresh->geometry_type, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.geometry));
        const GMLObject& obj =
            read(&import_komunikacja, bdot_feature("OT_Komunikacja", c.geometry));
        EXPECT_EQ(obj.geometry_type, c.type);
        EXPECT_EQ(obj.coordinates, c.coordinates);
    }
}

TEST_F(bdot500_topography, transport_area_fields_follow_their_defaults_and_integer_rule) {
    // With no elements at all, the kind falls back to "j", the position is null, the surface is
    // empty text and the polyline is an empty list. These are four different ways of saying
    // nothing, and each field has its own.
    const GMLObject& plain = read(&import_komunikacja, bdot_feature("OT_Komunikacja", ""));
    EXPECT_EQ(plain.get_field("rodzaj_obiektu"), Value("j"));
    EXPECT_EQ(plain.get_field("polozenie"), Value());
    EXPECT_EQ(plain.get_field("rodzaj_nawierzchni"), Value(""));
    EXPECT_EQ(plain.get_field("polilinia_kierunkowa"), Value::list());
    EXPECT_FALSE(plain.attributes.contains("_gml_synthetic_polilinia_kierunkowa"));

    const GMLObject& full = read(&import_komunikacja, bdot_feature("OT_Komunikacja", R"(
        <ot:rodzajObiektu>  </ot:rodzajObiektu><ot:rodzajNawierzchni> b </ot:rodzajNawierzchni>
        <ot:polozenie>-1</ot:polozenie>
        <ot:poliliniaKierunkowa><gml:LineString><gml:posList>1 2 3 4.125</gml:posList></gml:LineString></ot:poliliniaKierunkowa>)"));
    // The default "j" covers a missing element only. An element that is there but blank gives
    // empty text.
    EXPECT_EQ(full.get_field("rodzaj_obiektu"), Value(""));
    EXPECT_EQ(full.get_field("rodzaj_nawierzchni"), Value("b"));
    EXPECT_EQ(full.get_field("polozenie"), Value(-1));
    EXPECT_EQ(full.get_field("polilinia_kierunkowa"), coords_to_value({{1, 2}, {3, 4.125}}));
    // The marker is written, with the value false, once a polyline has been read from the file.
    // Without a readable polyline it stays absent, so absence and false mean different things.
    EXPECT_EQ(full.attributes["_gml_synthetic_polilinia_kierunkowa"], Value(false));
    // The polyline's digits raise the record's source precision.
    EXPECT_EQ(full.get_field("geometry_coordinate_decimals"), Value(3));

    // Neither a fraction nor a word is an integer, so the position becomes null, the same as when
    // the element is missing. The empty polyline element likewise behaves like a missing one.
    for (const char* text : {"1.5", "jeden"}) {
        SCOPED_TRACE(text);
        const GMLObject& obj =
            read(&import_komunikacja,
                 bdot_feature("OT_Komunikacja", "<ot:polozenie>" + std::string(text) +
                                                    "</ot:polozenie>"
                                                    "<ot:poliliniaKierunkowa/>"));
        EXPECT_EQ(obj.get_field("polozenie"), Value());
        EXPECT_EQ(obj.get_field("polilinia_kierunkowa"), Value::list());
        EXPECT_FALSE(obj.attributes.contains("_gml_synthetic_polilinia_kierunkowa"));
    }
}

// An outline with enough points is closed by repeating its first one: 0 0 0 1 1 1 1 0 has four
// points and becomes five. Two points stay a plain line, since closing them would enclose nothing.
// An outline that is closed already gets no second closing point.
TEST_F(bdot500_topography, slopes_close_an_open_outline_and_take_the_first_readable_top_points) {
    struct Case {
        const char* pos_list;
        CoordinateList expected;
    };
    const Case cases[] = {
        {"0 0 0 1 1 1 1 0", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"0 0 0 1", {{0, 0}, {0, 1}}},
        {"0 0 0 1 1 1 1 0 0 0", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
    };
    // Slopes keep the type of a new record whether they come from a line or from a polygon.
    const auto fresh = GMLObject::make("OT_Skarpa");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos_list);
        const GMLObject& obj =
            read(&import_skarpa,
                 bdot_feature("OT_Skarpa", "<ot:geometria><gml:LineString><gml:posList>" +
                                               std::string(c.pos_list) +
                                               "</gml:posList></gml:LineString></ot:geometria>"));
        EXPECT_EQ(obj.coordinates, c.expected);
        EXPECT_EQ(obj.geometry_type, fresh->geometry_type);
    }

    // The first start element is empty, so the reader moves on to the second and takes (1,2); the
    // third is not used. The water reader would stop at the first element and store null.
    const GMLObject& obj =
        read(&import_skarpa, bdot_feature("OT_Skarpa", std::string(kPolygon) + R"(
        <ot:poczatekGorySkarpy/>
        <ot:poczatekGorySkarpy><gml:Point><gml:pos>1 2</gml:pos></gml:Point></ot:poczatekGorySkarpy>
        <ot:poczatekGorySkarpy><gml:Point><gml:pos>3 4</gml:pos></gml:Point></ot:poczatekGorySkarpy>
        <ot:koniecGorySkarpy><gml:Point><gml:pos>5 6</gml:pos></gml:Point></ot:koniecGorySkarpy>)"));
    EXPECT_EQ(obj.coordinates, kRing);
    EXPECT_EQ(obj.geometry_type, fresh->geometry_type);
    // The feature names no slope kind, so this is the default.
    EXPECT_EQ(obj.get_field("rodzaj_skarpy"), Value("k"));
    EXPECT_EQ(obj.get_field("poczatek_gory_skarpy"), point_to_value({1, 2}));
    EXPECT_EQ(obj.get_field("koniec_gory_skarpy"), point_to_value({5, 6}));

    // An absent element and an empty one end alike: the field exists and holds null.
    const GMLObject& without =
        read(&import_skarpa, bdot_feature("OT_Skarpa", "<ot:koniecGorySkarpy/>"));
    EXPECT_EQ(without.get_field("poczatek_gory_skarpy"), Value());
    EXPECT_EQ(without.get_field("koniec_gory_skarpy"), Value());
}

// The height is trimmed but not turned into a number, because that would lose the final zero of
// 101.20 and with it the precision the surveyor wrote down.
TEST_F(bdot500_topography, elevation_points_keep_the_height_text_as_written) {
    const GMLObject& obj =
        read(&import_rzedna_bdot,
             bdot_feature("OT_Rzedna", std::string(kPoint) + "<ot:rzedna> 101.20 </ot:rzedna>"));
    EXPECT_EQ(obj.coordinates, (CoordinateList{{5.5, 6.5}}));
    EXPECT_EQ(obj.get_field("rzedna"), Value("101.20"));
    // This is the default kind, as the feature does not give one.
    EXPECT_EQ(obj.get_field("rodzaj_rzednej"), Value("n"));
    EXPECT_EQ(obj.geometry_type, GMLObject::make("OT_Rzedna")->geometry_type);

    // A position with a single number is no point. The record is still made, without coordinates,
    // and its other fields are read as usual.
    const GMLObject& unreadable =
        read(&import_rzedna_bdot,
             bdot_feature("OT_Rzedna",
                          "<ot:geometria><gml:Point><gml:pos>7</gml:pos></gml:Point></ot:geometria>"
                          "<ot:rodzajRzednej>p</ot:rodzajRzednej>"));
    EXPECT_TRUE(unreadable.coordinates.empty());
    EXPECT_EQ(unreadable.get_field("rzedna"), Value(""));
    EXPECT_EQ(unreadable.get_field("rodzaj_rzednej"), Value("p"));
}

// The storey counts follow the integer rule: "2" is stored as the number 2, while the Roman "I"
// becomes null.
TEST_F(bdot500_topography, buildings_not_in_the_cadastre_read_status_and_storeys) {
    const GMLObject& obj = read(
        &import_budynek_niewykazany,
        bdot_feature("OT_BudynekNiewykazanyWEGIB",
                     std::string(kPolygon) +
                         R"(<ot:rodzajBudynku>m</ot:rodzajBudynku><ot:rodzajKST>110</ot:rodzajKST>
        <ot:liczbaKondygnacjiNadziemnych>2</ot:liczbaKondygnacjiNadziemnych>
        <ot:liczbaKondygnacjiPodziemnych>I</ot:liczbaKondygnacjiPodziemnych>)"));
    EXPECT_EQ(obj.coordinates, kRing);
    EXPECT_EQ(obj.geometry_type, GMLObject::make("OT_BudynekNiewykazanyWEGIB")->geometry_type);
    EXPECT_EQ(obj.get_field("rodzaj_budynku"), Value("m"));
    // The class code stays text although it looks like a number.
    EXPECT_EQ(obj.get_field("rodzaj_kst"), Value("110"));
    // No status element is in the feature, so "i" is the default.
    EXPECT_EQ(obj.get_field("status"), Value("i"));
    EXPECT_EQ(obj.get_field("liczba_kondygnacji_nadziemnych"), Value(2));
    EXPECT_EQ(obj.get_field("liczba_kondygnacji_podziemnych"), Value());
}

// Each accepted geometry sets its own type, and the reader reports the import with one console
// line naming the kind, the geometry and the number of points.
TEST_F(bdot500_topography, land_development_reads_point_then_polygon_then_line_and_reports_it) {
    struct Case {
        std::string_view geometry;
        std::optional<GeometryType> type;
        CoordinateList coordinates;
        const char* line;
    };
    const auto fresh = GMLObject::make("OT_ZagospodarowanieTerenu");
    // The polygon counts 4 points because the closing point, which repeats the first, is included.
    const Case cases[] = {
        {kPoint, GeometryType::POINT, {{5.5, 6.5}}, "geom=Point, coords=1 pkt"},
        {kPolygon, GeometryType::POLYGON, kRing, "geom=Polygon, coords=4 pkt"},
        {kLine, GeometryType::CURVE, {{1, 1}, {2, 2}, {3, 1}}, "geom=Curve, coords=3 pkt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.geometry));
        // The reader is called directly and appends to the importer, so the record of the previous
        // case has to go before the size check.
        importer.objects.clear();
        // The capture must be alive while the reader runs. It is created anew for each case, so
        // its text is the output of one import and can be compared as a whole, line break
        // included.
        console::ConsoleCapture capture;
        import_zagospodarowanie_terenu(
            importer, element(bdot_feature("OT_ZagospodarowanieTerenu",
                                           "<ot:rodzajObiektu>s</ot:rodzajObiektu>" +
                                               std::string(c.geometry) +
                                               "<ot:katObrotu>1.2</ot:katObrotu>")));
        ASSERT_EQ(importer.objects.size(), 1u);
        const GMLObject& obj = *importer.objects[0];
        EXPECT_EQ(obj.geometry_type, c.type);
        EXPECT_EQ(obj.coordinates, c.coordinates);
        // The feature gives 1.2, but the record carries 0.0: the text of the rotation element does
        // not reach this field.
        EXPECT_EQ(obj.get_field("kat_obrotu"), Value(0.0));
        EXPECT_EQ(capture.text(), "[ROR IZU] Zaimportowano zagospodarowanie: rodzaj=s, " +
                                      std::string(c.line) + "\n");
    }
    // An empty feature gets the default kind "l" and keeps its initial type.
    const GMLObject& empty =
        read(&import_zagospodarowanie_terenu, bdot_feature("OT_ZagospodarowanieTerenu", ""));
    EXPECT_EQ(empty.get_field("rodzaj_obiektu"), Value("l"));
    EXPECT_EQ(empty.geometry_type, fresh->geometry_type);
}

// The middle point has an empty position and is skipped, leaving (1,2) and (3,4.125). The set gets
// the type POLYGON, so the wrapper field is needed to know that these are separate points and not
// the corners of an area.
TEST_F(bdot500_topography, land_development_keeps_every_point_of_a_multipoint) {
    const GMLObject& obj =
        read(&import_zagospodarowanie_terenu, bdot_feature("OT_ZagospodarowanieTerenu", R"(
        <ot:geometria><gml:MultiPoint>
          <gml:pointMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>
          <gml:pointMember><gml:Point><gml:pos></gml:pos></gml:Point></gml:pointMember>
          <gml:pointMember><gml:Point><gml:pos>3 4.125</gml:pos></gml:Point></gml:pointMember>
        </gml:MultiPoint></ot:geometria>)"));
    EXPECT_EQ(obj.coordinates, (CoordinateList{{1, 2}, {3, 4.125}}));
    EXPECT_EQ(obj.geometry_type, GeometryType::POLYGON);
    EXPECT_EQ(obj.get_field("gml_geom_wrapper"), Value("MultiPoint"));
    // The largest number of decimals among the tokens is recorded, here the three of 4.125.
    EXPECT_EQ(obj.get_field("geometry_coordinate_decimals"), Value(3));

    const auto fresh = GMLObject::make("OT_ZagospodarowanieTerenu");
    // If no member can be read, neither the type nor the wrapper field is touched. Setting them
    // anyway would announce a multipoint that has no points.
    const GMLObject& unreadable = read(
        &import_zagospodarowanie_terenu,
        bdot_feature("OT_ZagospodarowanieTerenu",
                     "<ot:geometria><gml:MultiPoint><gml:pointMember><gml:Point/></gml:pointMember>"
                     "</gml:MultiPoint></ot:geometria>"));
    EXPECT_TRUE(unreadable.coordinates.empty());
    EXPECT_EQ(unreadable.geometry_type, fresh->geometry_type);
    EXPECT_FALSE(unreadable.has_field("gml_geom_wrapper"));
}

// Structures accept an area, a line or a point. Curve segments count as a line just as a
// gml:LineString does, and an empty geometry element leaves the record's initial type.
TEST_F(bdot500_topography, structures_take_polygon_then_line_then_point_and_a_direction_polyline) {
    struct Case {
        std::string_view geometry;
        std::optional<GeometryType> type;
        CoordinateList coordinates;
    };
    const Case cases[] = {
        {kSurface, GeometryType::POLYGON, kRing},
        {kSegments, GeometryType::CURVE, {{1, 1}, {2, 2}}},
        {kPoint, GeometryType::POINT, {{5.5, 6.5}}},
        {"<ot:geometria/>", GMLObject::make("OT_Budowle")->geometry_type, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.geometry));
        const GMLObject& obj = read(&import_budowle, bdot_feature("OT_Budowle", c.geometry));
        EXPECT_EQ(obj.geometry_type, c.type);
        EXPECT_EQ(obj.coordinates, c.coordinates);
        // The kind has no default letter in this class; a missing element gives empty text.
        EXPECT_EQ(obj.get_field("rodzaj_budowli"), Value(""));
    }
    // The direction polyline is stored in its own field and does not mix with the coordinates of
    // the outline.
    const GMLObject& obj =
        read(&import_budowle, bdot_feature("OT_Budowle", std::string(kPolygon) + R"(
        <ot:rodzajBudowli>m</ot:rodzajBudowli>
        <ot:poliliniaKierunkowa><gml:LineString><gml:posList>7 8 9 10</gml:posList></gml:LineString></ot:poliliniaKierunkowa>)"));
    EXPECT_EQ(obj.get_field("rodzaj_budowli"), Value("m"));
    EXPECT_EQ(obj.get_field("polilinia_kierunkowa"), coords_to_value({{7, 8}, {9, 10}}));
    // As with the objects fixed to buildings, a polyline that was read leaves no synthetic marker;
    // among the readers tested here, transport areas are the ones that write it.
    EXPECT_FALSE(obj.attributes.contains("_gml_synthetic_polilinia_kierunkowa"));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
