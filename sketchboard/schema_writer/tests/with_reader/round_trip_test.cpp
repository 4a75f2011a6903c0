// Geometry read by the register reader, written by the geometry writer and
// read again gives the same record: positions, interior rings and the layout
// keys that record how the register wrote it.  A test executable of its
// own, built when the register reader (drawing_loader) is part of the build.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
namespace dl = kal::sketchboard::drawing_loader::detail;

// Fixture of the round trip. GoogleTest calls only the most derived SetUp, so the override has to
// run the base class's set-up itself before it registers the annotations module; without that call
// the shared test state would not be prepared.
class round_trip : public SchemaWriterTest {
protected:
    void SetUp() override {
        SchemaWriterTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }
};

// Every fragment here is parsed as a document of its own, so each prefix it uses must be declared
// on its root element. The adjacent literals are joined into one attribute list, and the blank
// before the closing parenthesis of the first two keeps the attributes apart.
constexpr const char* kDeclarations =
    R"(xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0" )"
    R"(xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" )"
    R"(xmlns:ot="bazaDanychObiektowTopograficznych500:1.0")";

// Puts the body under a root element named geometria, so that the readers get the same kind of
// element a feature would hold. The prefix must be one that kDeclarations declares: "ot" parses,
// while "ot2021", which serves only for writing, would be an undeclared prefix here.
kal::xml::Element source_geometria(const std::string& body, const char* prefix) {
    const std::string text = std::string("<") + prefix + ":geometria " + kDeclarations + ">" +
                             body + "</" + prefix + ":geometria>";
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser()).root();
}

/// Reads the geometry under `geometria` into the record as the register
/// readers do for its geometry kind.
void read_into(rf::GMLObject& record, const kal::xml::Element& geometria) {
    // The branch is chosen from what the caller has already put on the record, so geometry_type,
    // and for a multipoint the wrapper field too, must be set before the call.
    if (record.geometry_type == rf::GeometryType::POINT) {
        const auto point = dl::parse_point(geometria, 2, &record);
        // A point that could not be read becomes an empty list, not an exception; the test's check
        // for empty coordinates then reports it.
        record.coordinates = point ? rf::CoordinateList{*point} : rf::CoordinateList{};
    } else if (record.geometry_type == rf::GeometryType::CURVE) {
        record.coordinates = dl::parse_curve(geometria, &record);
    } else {
        // A multipoint has no geometry kind of its own: it arrives as POLYGON and is told apart by
        // this field alone. Without the look at the wrapper its separate positions would go to
        // parse_polygon.
        const auto wrapper = record.get_field("gml_geom_wrapper");
        if (wrapper && wrapper->is_str() && wrapper->as_str() == "MultiPoint") {
            // The return value is not used. The call matters for the record it is given, because
            // parse_pos_elements below receives no record and so cannot note anything on it.
            dl::source_domain_geometry_precision(geometria, &record, 2);
            record.coordinates = dl::parse_pos_elements(geometria, std::nullopt);
        } else {
            record.coordinates = dl::parse_polygon(geometria, &record);
        }
    }
}

/// The layout keys of the record (names beginning "_gml_") and its precision.
kal::Value layout_of(const rf::GMLObject& record) {
    kal::Value layout = kal::Value::map();
    for (const auto& [key, value] : record.attributes.as_map()) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. "_gml_curve_wrapper" is taken, while "gml_geom_wrapper", which the test
        // sets itself, lacks the leading underscore and stays out of the comparison.
        if (key.rfind("_gml_", 0) == 0) {
            layout.set(key, value);
        }
    }
    // The precision key lacks the prefix, so it is fetched by name. It is set even when the record
    // has none, with a default value, so a precision found by just one of the two readings shows
    // up as a difference.
    layout.set("geometry_coordinate_decimals",
               record.get_field("geometry_coordinate_decimals").value_or(kal::Value()));
    return layout;
}

// One row of the test table. The rows are filled by position, so a member added or moved here
// shifts the meaning of every row; the two flags come last because most rows leave them at their
// defaults.
struct Case {
    const char* name;
    const char* class_name;
    rf::GeometryType kind;
    // Source and output prefixes differ for some registers, for example "ot" and "ot2021", so the
    // second reading also shows that the reader does not depend on the prefix of the first.
    const char* prefix;     // of the source file
    const char* out_prefix; // of the written feature
    std::string body;
    /// Layout keys the reading must have recorded, so that the comparison means something.
    std::vector<std::string> recorded;
    // Has an effect only together with the POLYGON kind, since read_into looks at the wrapper
    // field in its last branch alone.
    bool multipoint = false;
    /// Keep the source feature's XML on the record, as the reader's snapshot pass does.
    bool snapshot = false;
};

// The layouts to be kept, one per row. Positions must fit their segment type: an arc string has
// twice numArc plus one of them, so numArc 2 goes with five positions and a single arc with three,
// and each segment starts where the one before it ended. Decimals vary on purpose of coverage, as
// in 5600000.123 beside 7400000.5. A row with an empty key list, such as the point, demands no
// layout key but is still compared in full.
std::vector<Case> cases() {
    return {
        {"polygon with an interior",
         "EGB_KonturUzytkuGruntowego",
         rf::GeometryType::POLYGON,
         "egb",
         "egb",
         R"(<gml:Polygon gml:id="a"><gml:exterior><gml:LinearRing><gml:posList>0.00 0.00 0.00 10.00 10.00 10.00 10.00 0.00 0.00 0.00</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:posList>2.00 2.00 2.00 3.00 3.00 3.00 2.00 2.00</gml:posList></gml:LinearRing></gml:interior></gml:Polygon>)",
         {"_gml_polygon_wrapper"}},
        {"surface with a polygon patch",
         "OT_Budowle",
         rf::GeometryType::POLYGON,
         "ot",
         "ot2021",
         R"(<gml:Surface gml:id="a"><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList>5600000.123 7400000.5 5600000.123 7400010.5 5600010.7 7400010.5 5600000.123 7400000.5</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface>)",
         {"_gml_polygon_wrapper", "_gml_surface_patch_type"}},
        {"multi-surface of two parts",
         "OT_BudynekNiewykazanyWEGIB",
         rf::GeometryType::POLYGON,
         "ot",
         "ot2021",
         R"(<gml:MultiSurface gml:id="m"><gml:surfaceMember><gml:Polygon gml:id="p1"><gml:exterior><gml:LinearRing><gml:posList>0.0 0.0 0.0 1.0 1.0 1.0 0.0 0.0</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:posList>0.2 0.2 0.2 0.3 0.3 0.3 0.2 0.2</gml:posList></gml:LinearRing></gml:interior></gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Surface gml:id="s2"><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList>5.0 5.0 5.0 6.0 6.0 6.0 5.0 5.0</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface></gml:surfaceMember></gml:MultiSurface>)",
         {"_gml_polygon_wrapper", "_gml_surface_parts"}},
        {"polygon of arcs",
         "GES_UrzadzeniaSiecKanalizacyjna",
         rf::GeometryType::POLYGON,
         "ges",
         "ges2021",
         R"(<gml:Polygon gml:id="a"><gml:exterior><gml:Ring><gml:curveMember><gml:Curve gml:id="c"><gml:segments><gml:Arc interpolation="circularArc3Points" numArc="1"><gml:posList>0.00 0.00 1.00 1.00 2.00 0.00</gml:posList></gml:Arc><gml:LineStringSegment><gml:posList>2.00 0.00 0.00 0.00</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:exterior><gml:interior><gml:Ring><gml:curveMember><gml:Curve gml:id="i"><gml:segments><gml:ArcString interpolation="circularArc3Points" numArc="2"><gml:posList>0.50 0.20 0.60 0.30 0.70 0.20 0.60 0.10 0.50 0.20</gml:posList></gml:ArcString></gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:interior></gml:Polygon>)",
         {"_gml_exterior_segments", "_gml_exterior_segment_type", "_gml_interior_segments"}},
        {"curve of three segment kinds",
         "GES_PrzewodWodociagowy",
         rf::GeometryType::CURVE,
         "ges",
         "ges2021",
         R"(<gml:Curve gml:id="c"><gml:segments><gml:LineStringSegment><gml:posList>0.000 0.000 1.000 1.000</gml:posList></gml:LineStringSegment><gml:Arc interpolation="circularArc3Points" numArc="1"><gml:posList>1.000 1.000 2.000 2.000 3.000 1.000</gml:posList></gml:Arc><gml:ArcString interpolation="circularArc3Points" numArc="2"><gml:posList>3.000 1.000 4.000 0.000 5.000 1.000 6.000 2.000 7.000 1.000</gml:posList></gml:ArcString></gml:segments></gml:Curve>)",
         {"_gml_curve_wrapper", "_gml_curve_segments", "_gml_curve_segment_type"}},
        {"plain curve",
         "OT_Budowle",
         rf::GeometryType::CURVE,
         "ot",
         "ot2021",
         R"(<gml:Curve gml:id="c"><gml:segments><gml:LineStringSegment><gml:posList>0.5 0.5 1.5 1.5 2.5 0.5</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve>)",
         {"_gml_curve_wrapper", "_gml_curve_segment_type"}},
        {"multi-curve of a line string and a curve", "OT_Ogrodzenia", rf::GeometryType::CURVE, "ot", "ot2021", R"(<gml:MultiCurve gml:id="mc"><gml:curveMember><gml:LineString gml:id="l"><gml:posList>0.0 0.0 1.0 0.0</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:Curve gml:id="c"><gml:segments><gml:LineStringSegment><gml:posList>1.0 0.0 2.0 1.0</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember></gml:MultiCurve>)", {"_gml_curve_wrapper", "_gml_curve_members"}},
        {"line string of the cadastre",
         "EGB_Budowle",
         rf::GeometryType::CURVE,
         "egb",
         "egb",
         R"(<gml:LineString gml:id="l"><gml:posList>1.25 2.50 3.75 4.00</gml:posList></gml:LineString>)",
         {"_gml_curve_wrapper", "_gml_curve_member_type"}},
        {"building of one polygon",
         "EGB_Budynek",
         rf::GeometryType::POLYGON,
         "egb",
         "egb",
         R"(<gml:MultiSurface gml:id="m"><gml:surfaceMember><gml:Polygon gml:id="p"><gml:exterior><gml:LinearRing><gml:posList>0.00 0.00 0.00 4.00 4.00 4.00 4.00 0.00 0.00 0.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>)",
         {"_gml_polygon_wrapper", "_gml_surface_parts"}},
        {"parcel of two parts from its snapshot",
         "EGB_Dzialka",
         rf::GeometryType::POLYGON,
         "egb",
         "egb",
         R"(<gml:MultiSurface gml:id="m"><gml:surfaceMember><gml:Polygon gml:id="p1"><gml:exterior><gml:LinearRing><gml:posList>0.00 0.00 0.00 4.00 4.00 4.00 0.00 0.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Polygon gml:id="p2"><gml:exterior><gml:LinearRing><gml:posList>9.00 9.00 9.00 12.00 12.00 12.00 9.00 9.00</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>)",
         {"_gml_polygon_wrapper", "_gml_surface_parts"},
         false,
         true},
        {"point",
         "GES_Rzedna",
         rf::GeometryType::POINT,
         "ges",
         "ges2021",
         R"(<gml:Point gml:id="p"><gml:pos>5600000.12 7400000.456</gml:pos></gml:Point>)",
         {}},
        {"multipoint",
         "OT_ObiektTrwaleZwiazanyZBudynkami",
         rf::GeometryType::POLYGON,
         "ot",
         "ot2021",
         R"(<gml:MultiPoint gml:id="mp"><gml:pointMember><gml:Point gml:id="a"><gml:pos>1.0 2.0</gml:pos></gml:Point></gml:pointMember><gml:pointMember><gml:Point gml:id="b"><gml:pos>3.0 4.0</gml:pos></gml:Point></gml:pointMember><gml:pointMember><gml:Point gml:id="c"><gml:pos>5.0 6.0</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>)",
         {},
         true},
    };
}

} // namespace

// Each case is read into one record, written from it, and read into a second, fresh record; the
// two records are then compared. Nothing is compared with the source text itself, so the key list
// of the case is what shows that the first reading noticed the layout at all.
TEST_F(round_trip, every_geometry_layout_reads_back_as_it_was_recorded) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto read = make(c.class_name);
        read->geometry_type = c.kind;
        if (c.multipoint) {
            // Must come before read_into, which picks the multipoint branch by this field.
            read->set_field("gml_geom_wrapper", "MultiPoint");
        }
        read_into(*read, source_geometria(c.body, c.prefix));
        if (c.snapshot) {
            // The snapshot is a whole feature with its own namespace declarations, so it can be
            // parsed alone, and it holds the same body that was just read. The egb names are fixed
            // in the text, so the flag suits only cases of that register. The second record gets
            // no snapshot.
            read->attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                                 std::string("<egb:EGB_DzialkaEwidencyjna ") + kDeclarations +
                                     "><egb:geometria>" + c.body +
                                     "</egb:geometria></egb:EGB_DzialkaEwidencyjna>");
        }
        // Two empty lists would compare equal further down, so an unread geometry has to stop the
        // test here. The assertion leaves the whole test, and the cases after it do not run; a
        // missing key below is only noted and the case goes on.
        ASSERT_FALSE(read->coordinates.empty());
        for (const auto& key : c.recorded) {
            EXPECT_TRUE(read->attributes.contains(key)) << key;
        }

        const auto written = swd::build_geometry_element(*read, c.out_prefix, SRS);
        // A new record, so that no key left from the first reading can make the comparison
        // succeed. Kind and wrapper are set again because the written geometry does not supply
        // them to read_into.
        const auto again = make(c.class_name);
        again->geometry_type = c.kind;
        if (c.multipoint) {
            again->set_field("gml_geom_wrapper", "MultiPoint");
        }
        // Read from the written text, as a register file would be.
        const auto reparsed = kal::xml::parse(kal::xml::serialize_element(written),
                                              kal::host::guarded_markup::safe_xml_parser())
                                  .root();
        read_into(*again, reparsed);

        EXPECT_EQ(again->coordinates, read->coordinates);
        EXPECT_EQ(again->interior_rings, read->interior_rings);
        // The path goes from geometria to its first child, the MultiSurface, and counts that
        // element's members: one for p1 and one for p2, hence 2.
        if (c.snapshot) {
            // Both parts come back, from the source element itself.
            EXPECT_EQ(written.element_children().front().element_children().size(), 2u);
        }
        // Compared as a plain condition so that a failure prints both maps through py_repr, the
        // second reading first.
        EXPECT_TRUE(layout_of(*again) == layout_of(*read))
            << kal::py::py_repr(layout_of(*again)) << "\n"
            << kal::py::py_repr(layout_of(*read));
    }
}
