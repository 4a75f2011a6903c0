/*
 * Checks how import_urzadzenie turns one GES_ device element into a GMLObject: its geometry,
 * register codes, dimensions, elevation references and the parent of a manhole. Most tests pass an
 * XML fragment to read(), which wraps it in a feature element and hands back the imported object.
 * The infinity test calls the importer directly, because there the outcome is an empty object list
 * and an error message. Many expectations look at both the typed fields and the attributes map,
 * since a value can be present in one and missing from the other.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

class gesut_devices : public testing::ReaderTest {
protected:
    // The class name is used twice, as the element's tag and as the argument to import_urzadzenie,
    // so the two cannot disagree. The lambda copies only the string_view, so the text behind cls
    // has to outlive the call; string literals do.
    const GMLObject& read(std::string_view inner,
                          std::string_view cls = "GES_UrzadzeniaSiecKanalizacyjna") {
        return read_single(
            [cls](RORIZUImporter& reader, const xml::Element& elem) {
                import_urzadzenie(reader, elem, cls);
            },
            testing::feature_element("ges", cls, "U", inner));
    }
};

// Four coordinate pairs forming a closed ring. kRing holds the expected reading: pairs in written
// order, with the first number first and the closing point kept.
constexpr std::string_view kPolygon =
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 0 1 1 1 0 0</gml:posList>"
    "</gml:LinearRing></gml:exterior></gml:Polygon>";
constexpr std::string_view kMultiPoint =
    "<gml:MultiPoint>"
    "<gml:pointMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>"
    "<gml:pointMember><gml:Point><gml:pos>3 4</gml:pos></gml:Point></gml:pointMember>"
    "<gml:pointMember><gml:Point><gml:pos>5 6.125</gml:pos></gml:Point></gml:pointMember>"
    "</gml:MultiPoint>";

// An empty argument still produces an empty ges:geometria element, which is a different input from
// leaving the element out. The geometry test covers both.
std::string geometry(std::string_view inner) {
    return "<ges:geometria>" + std::string(inner) + "</ges:geometria>";
}

const CoordinateList kRing{{0, 0}, {0, 1}, {1, 1}, {0, 0}};

TEST_F(gesut_devices, the_geometry_kind_follows_the_form_of_the_geometry) {
    struct Case {
        std::string geometry;
        // Taken from a fresh object in the cases where the import must leave the geometry type as
        // it was.
        std::optional<GeometryType> type;
        CoordinateList coordinates;
        // True when the object must carry the MultiPoint marker, which needs at least one readable
        // member.
        bool multipoint;
    };
    // Supplies the class default geometry type, so the test does not hard-code it.
    const auto fresh = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
    // A polygon wins even when a MultiPoint precedes it, and an empty polygon still sets the type
    // while giving no coordinates. A MultiPoint also counts as POLYGON, with one coordinate per
    // member. A member with a single number, such as 7, is skipped and the readable ones stay.
    const Case cases[] = {
        {geometry(kPolygon), GeometryType::POLYGON, kRing, false},
        {geometry(std::string(kMultiPoint) + std::string(kPolygon)), GeometryType::POLYGON, kRing,
         false},
        {geometry("<gml:Polygon/>"), GeometryType::POLYGON, {}, false},
        {geometry(kMultiPoint), GeometryType::POLYGON, {{1, 2}, {3, 4}, {5, 6.125}}, true},
        {geometry("<gml:MultiPoint><gml:pointMember><gml:Point><gml:pos>1 "
                  "2</gml:pos></gml:Point></gml:pointMember>"
                  "<gml:pointMember><gml:Point><gml:pos>7</gml:pos></gml:Point></gml:pointMember>"
                  "</gml:MultiPoint>"),
         GeometryType::POLYGON,
         {{1, 2}},
         true},
        // No readable member, and no fall-back to the line or point readings.
        {geometry("<gml:MultiPoint><gml:pointMember><gml:Point><gml:pos>7</gml:pos></gml:Point>"
                  "</gml:pointMember></gml:MultiPoint>"),
         fresh->geometry_type,
         {},
         false},
        {geometry("<gml:LineString><gml:posList>1 1 2 2</gml:posList></gml:LineString>"),
         GeometryType::CURVE,
         {{1, 1}, {2, 2}},
         false},
        {geometry("<gml:Point><gml:pos>7 8</gml:pos></gml:Point>"),
         GeometryType::POINT,
         {{7, 8}},
         false},
        {geometry(""), fresh->geometry_type, {}, false},
        {"", fresh->geometry_type, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry);
        const GMLObject& obj = read(c.geometry);
        EXPECT_EQ(obj.geometry_type, c.type);
        EXPECT_EQ(obj.coordinates, c.coordinates);
        // The comparison is with nullopt and not with a None value, so for other geometries the
        // field must be absent altogether.
        EXPECT_EQ(obj.get_field("gml_geom_wrapper"),
                  c.multipoint ? std::optional<Value>(Value("MultiPoint")) : std::nullopt);
    }
}

TEST_F(gesut_devices, a_surface_of_polygon_patches_is_read_as_an_area_not_as_a_line) {
    // The exterior ring goes to coordinates and the hole to interior_rings. Both sit in posList
    // elements, which a line reading could also have picked up.
    const GMLObject& obj = read(geometry(
        "<gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing>"
        "<gml:posList>0 0 0 1 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior>"
        "<gml:interior><gml:LinearRing><gml:posList>0.2 0.2 0.2 0.4 0.4 0.4 0.2 0.2</gml:posList>"
        "</gml:LinearRing></gml:interior></gml:PolygonPatch></gml:patches></gml:Surface>"));
    EXPECT_EQ(obj.geometry_type, GeometryType::POLYGON);
    EXPECT_EQ(obj.coordinates, kRing);
    EXPECT_EQ(obj.interior_rings.size(), 1u);
    EXPECT_EQ(obj.attributes["_gml_polygon_wrapper"], Value("Surface"));
}

TEST_F(gesut_devices, register_values_kinds_and_dimensions_are_read) {
    // The four rodzajSieci elements give k, a blank, w and a repeat of the first with a capital
    // letter. The blank and the repeat add nothing, so the list is k, w in order of first
    // appearance.
    const GMLObject& obj = read(R"(
        <ges:ksztaltUrzadzenia> o </ges:ksztaltUrzadzenia><ges:rodzajUrzadzenia>s</ges:rodzajUrzadzenia>
        <ges:rodzajSieci>kanalizacyjna</ges:rodzajSieci><ges:rodzajSieci>  </ges:rodzajSieci>
        <ges:rodzajSieci>wodociagowa</ges:rodzajSieci><ges:rodzajSieci>Kanalizacyjna</ges:rodzajSieci>
        <ges:srednica>1000.7</ges:srednica><ges:wymiarPoziomy>600</ges:wymiarPoziomy>
        <ges:wymiarPionowy>12,5</ges:wymiarPionowy>
        <ges:rzednaObiektu xlink:href="#R1"/><ges:rzednaObiektu><ges:GES_Rzedna gml:id="R2"/></ges:rzednaObiektu>)",
                                "GES_UrzadzeniaSiecElektroenergetyczna");
    EXPECT_EQ(obj.get_field("ksztalt_urzadzenia"), Value("o"));
    EXPECT_EQ(obj.get_field("rodzaj_urzadzenia"), Value("s"));
    // The single-valued field and attribute take the first kind of the list.
    EXPECT_EQ(obj.get_field("rodzaj_sieci"), Value("k"));
    EXPECT_EQ(obj.attributes["rodzaj_sieci"], Value("k"));
    EXPECT_EQ(obj.attributes["_rodzaje_sieci"], Value::list({Value("k"), Value("w")}));
    // Every device class stores the diameter, in the field and in attributes.
    EXPECT_EQ(obj.get_field("srednica"), Value(1000));
    EXPECT_EQ(obj.attributes["srednica"], Value(1000));
    // wymiarPoziomy is stored under the name wymiar_poprzeczny, not under a name derived from its
    // element.
    EXPECT_EQ(obj.get_field("wymiar_poprzeczny"), Value(600));
    EXPECT_EQ(obj.attributes["wymiar_poprzeczny"], Value(600));
    // The decimal comma makes 12,5 unreadable. The field then exists and holds None, while the
    // attribute is not created.
    EXPECT_EQ(obj.get_field("wymiar_pionowy"), Value());
    EXPECT_FALSE(obj.attributes.contains("wymiar_pionowy"));
    // A reference loses its leading hash, and an inline GES_Rzedna contributes its gml:id, so both
    // forms end up as plain ids.
    EXPECT_EQ(obj.attributes["_rzedna_refs"], Value::list({Value("R1"), Value("R2")}));
    EXPECT_FALSE(obj.is_new);

    // Blank and missing values leave None in the fields and no attributes. The reference list is
    // the exception: it is stored even when empty.
    const GMLObject& bare = read("<ges:rodzajUrzadzenia> </ges:rodzajUrzadzenia>");
    EXPECT_EQ(bare.get_field("rodzaj_urzadzenia"), Value());
    EXPECT_EQ(bare.get_field("ksztalt_urzadzenia"), Value());
    EXPECT_FALSE(bare.attributes.contains("rodzaj_sieci"));
    EXPECT_FALSE(bare.attributes.contains("_rodzaje_sieci"));
    EXPECT_FALSE(bare.attributes.contains("srednica"));
    EXPECT_EQ(bare.attributes["_rzedna_refs"], Value::list());
}

TEST_F(gesut_devices, a_manhole_records_the_chamber_or_well_it_belongs_to) {
    struct Case {
        const char* relation;
        const char* local_id;
        bool komora;
    };
    // PL.GESUT_k12_2022 yields the local id k12, the part between the underscores. An internal
    // reference such as #komora7 has no such parts and yields all that follows the hash.
    const Case cases[] = {
        {"<ges:wlazKomora xlink:href=\"PL.GESUT_k12_2022\"/>", "k12", true},
        {"<ges:wlazStudnia xlink:href=\"PL.GESUT_s4_2022\"/>", "s4", false},
        {"<ges:wlazKomora xlink:href=\"#komora7\"/>", "komora7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relation);
        const GMLObject& obj = read(c.relation);
        const std::string relation = c.komora ? "wlazKomora" : "wlazStudnia";
        EXPECT_TRUE(obj.attributes.contains("linked_wlaz_parent_ref"));
        EXPECT_EQ(obj.attributes["linked_wlaz_parent_relation"], Value(relation));
        EXPECT_EQ(obj.attributes["linked_wlaz_parent_local_id"], Value(c.local_id));
        // The extra key exists for the wlazKomora relation and must not appear for wlazStudnia.
        EXPECT_EQ(obj.attributes.contains("wlaz_komora_local_id"), c.komora);
        if (c.komora) {
            EXPECT_EQ(obj.attributes["wlaz_komora_local_id"], Value(c.local_id));
        }
    }
    // Nothing is left after the hash, so none of the four keys may be written, not even the
    // relation name.
    const GMLObject& only_hash = read("<ges:wlazKomora xlink:href=\"#\"/>");
    for (const char* key : {"linked_wlaz_parent_ref", "linked_wlaz_parent_relation",
                            "linked_wlaz_parent_local_id", "wlaz_komora_local_id"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(only_hash.attributes.contains(key));
    }
}

TEST_F(gesut_devices, an_infinite_dimension_drops_the_device_with_one_message) {
    for (const char* text : {"inf", "-inf", "1e400"}) {
        for (const char* name : {"srednica", "wymiarPionowy", "wymiarPoziomy"}) {
            SCOPED_TRACE(std::string(text) + " in " + name);
            // The importer is shared by all nine combinations, so both lists are emptied first;
            // otherwise the count of one error would fail from the second round on.
            importer.objects.clear();
            importer.errors.clear();
            import_urzadzenie(importer,
                              element(std::string("<ges:GES_UrzadzeniaSiecWodociagowa><ges:") +
                                      name + ">" + text + "</ges:" + name +
                                      "></ges:GES_UrzadzeniaSiecWodociagowa>"),
                              "GES_UrzadzeniaSiecWodociagowa");
            // One infinite dimension rejects the whole device, not just that value.
            EXPECT_TRUE(importer.objects.empty());
            // ASSERT ends the test here on a wrong count, so errors[0] below is not read from an
            // empty list.
            ASSERT_EQ(importer.errors.size(), 1u);
            EXPECT_EQ(importer.errors[0],
                      "Blad importu urzadzenia: cannot convert float infinity to integer");
        }
    }
}

TEST_F(gesut_devices, a_finite_dimension_of_any_magnitude_keeps_the_device_with_its_exact_integer) {
    // In digits, nullptr means use int_of_1e300 and an empty string means no integer exists.
    // 9223372036854775807 is read as a double first and rounds up to 2^63, which no longer fits a
    // signed 64-bit integer.
    const struct {
        const char* text;
        // Python's int(float(text)).
        const char* digits;
    } cases[] = {
        {"1e20", "100000000000000000000"},
        {"-1e20", "-100000000000000000000"},
        {"9223372036854775807", "9223372036854775808"},
        {"9223372036854775808", "9223372036854775808"},
        {"1e300", nullptr},
        {"nan", ""},
    };
    // Computed instead of spelled out; the last two checks of the test pin its length and leading
    // digits.
    const std::string int_of_1e300 = py::py_str(py::py_int_value(Value(1e300)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GMLObject& obj = read(std::string("<ges:srednica>") + c.text + "</ges:srednica>" +
                                    "<ges:wymiarPionowy>" + c.text + "</ges:wymiarPionowy>" +
                                    "<ges:wymiarPoziomy>" + c.text + "</ges:wymiarPoziomy>");
        const std::string digits = c.digits != nullptr ? c.digits : int_of_1e300;
        for (const char* field : {"srednica", "wymiar_pionowy", "wymiar_poprzeczny"}) {
            SCOPED_TRACE(field);
            // NaN differs from infinity: the device is still imported, just without this
            // dimension.
            if (digits.empty()) {
                // Not a number skips only the value.
                EXPECT_TRUE(obj.get_field(field).value_or(Value()).is_none());
                EXPECT_FALSE(obj.attributes.contains(field));
                continue;
            }
            EXPECT_EQ(py::py_str(obj.get_field(field).value_or(Value())), digits);
            EXPECT_EQ(py::py_str(obj.attributes[field]), digits);
            // Compares the values themselves, so equal text with different value types would not
            // be enough.
            EXPECT_EQ(obj.get_field(field), obj.attributes[field]);
        }
    }
    EXPECT_EQ(int_of_1e300.size(), 301u);
    // The digits 525 show that the exact value of the nearest double is kept, not a one followed
    // by 300 zeros.
    EXPECT_EQ(int_of_1e300.substr(0, 20), "10000000000000000525");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
