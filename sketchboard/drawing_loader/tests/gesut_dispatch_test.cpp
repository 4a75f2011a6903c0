/*
 * Checks the gesut pass over whole documents and the reading of single conduits by import_przewod.
 * Tests on order and class selection send feature members through run() and inspect
 * importer.objects; tests on values use read() to import one element and examine the object it
 * returns. The infinity test calls import_przewod itself, as it expects an error and no object.
 * Expectations separate a field that holds None, a field that does not exist and an attribute that
 * was not written.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

class gesut_dispatch : public testing::ReaderTest {
protected:
    // Runs the complete pass, so class selection and ordering take part, unlike read(), which goes
    // straight to the conduit importer.
    void run(std::string_view body) { testing::run_pass(importer, ReaderPass::gesut, body); }

    // The feature gets the id P, which the identity test expects back as gml_id. cls serves as
    // both tag and importer argument.
    const GMLObject& read(std::string_view cls, std::string_view inner) {
        return read_single([cls](RORIZUImporter& reader,
                                 const xml::Element& elem) { import_przewod(reader, elem, cls); },
                           testing::feature_element("ges", cls, "P", inner));
    }
};

// Members are joined by string concatenation to form a document body, so their order in the test
// is their document order.
std::string member(std::string_view cls, std::string_view id, std::string_view inner = {}) {
    return testing::feature_member("ges", cls, id, inner);
}

TEST_F(gesut_dispatch, conduits_then_devices_then_elevation_points_each_class_in_table_order) {
    // The members are deliberately out of order: K1 precedes W1 here, yet the water conduits come
    // out first. Within one class document order holds, so W1 comes before W2 and K1 before K2.
    // BP1, Z1 and Z2 must not appear in the result.
    run(member("GES_Rzedna", "R1") + member("GES_InneUrzadzeniaTowarzyszace", "D10") +
        member("GES_PrzewodKanalizacyjny", "K1") + member("GES_UrzadzeniaSiecWodociagowa", "D1") +
        member("GES_PrzewodWodociagowy", "W1") + member("GES_PrzewodKanalizacyjny", "K2") +
        member("GES_UrzadzenieNiezidentyfikowane", "D8") +
        member("GES_UrzadzeniaTowarzyszczaceLiniowe", "D9") +
        member("GES_PrzewodNiezidentyfikowany", "X1") + member("GES_BudowlaPodziemna", "BP1") +
        // The register's spellings only: these two names are no device classes.
        member("GES_UrzadzeniaNiezidentyfikowane", "Z1") +
        member("GES_UrzadzeniaTowarzyszaceLiniowe", "Z2") +
        member("GES_PrzewodWodociagowy", "W2",
               "<ges:rzednaObiektu><ges:GES_Rzedna gml:id=\"R2\"/></ges:rzednaObiektu>"));
    // Features of classes the pass does not read are passed over without an error message.
    EXPECT_TRUE(importer.errors.empty());
    std::vector<std::string> ids;
    for (const auto& obj : importer.objects) {
        ids.push_back(obj->gml_id);
    }
    // Five conduits, four devices, then two elevation points. R2 is found although it is nested
    // inside W2, and it comes last because R1 stands earlier in the document.
    const std::vector<std::string> expected = {"W1", "W2", "K1",  "K2", "X1", "D1",
                                               "D8", "D9", "D10", "R1", "R2"};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(importer.objects[0]->class_name(), "GES_PrzewodWodociagowy");
    EXPECT_EQ(importer.objects[6]->class_name(), "GES_UrzadzenieNiezidentyfikowane");
    // The inline elevation point is named by its conduit as well as read on its own.
    EXPECT_EQ(importer.objects[1]->attributes["_rzedna_refs"], Value::list({Value("R2")}));
}

TEST_F(gesut_dispatch, a_document_without_utility_features_adds_nothing) {
    run("<gml:featureMember><ot:OT_Wody gml:id=\"W\"/></gml:featureMember>");
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_TRUE(importer.errors.empty());
}

TEST_F(gesut_dispatch, a_conduit_reads_its_identity_geometry_and_register_values) {
    // Covers untidy input together with plain values: padded text, an empty przebieg, a
    // capitalised kind, a fractional diameter and three spellings of references.
    const GMLObject& obj = read("GES_PrzewodKanalizacyjny", R"(
        <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>abc</ges:lokalnyId>
          <ges:przestrzenNazw>PL.GESUT</ges:przestrzenNazw><ges:wersjaId>2022</ges:wersjaId>
        </ges:GES_IdentyfikatorIIP></ges:idIIP>
        <ges:startObiekt>2020-01-01</ges:startObiekt><ges:idBranzowy>K-7</ges:idBranzowy>
        <ges:geometria><gml:Curve><gml:segments><gml:LineStringSegment>
          <gml:posList>5723943.775 8431146.17 5723946.10 8431146.53</gml:posList>
        </gml:LineStringSegment></gml:segments></gml:Curve></ges:geometria>
        <ges:funkcja> p </ges:funkcja><ges:przebieg/><ges:typPrzewodu>g</ges:typPrzewodu>
        <ges:rodzaj> Sanitarna </ges:rodzaj><ges:wiazka>1</ges:wiazka>
        <ges:srednica>110.9</ges:srednica><ges:wymiarPionowy>300</ges:wymiarPionowy>
        <ges:wymiarPoziomy>800</ges:wymiarPoziomy>
        <ges:rzednaObiektu xlink:href="#R1"/><ges:rzednaObiektu xlink:href="R1"/>
        <ges:rzednaObiektu xlink:href=" R2 "/>)");
    EXPECT_EQ(obj.gml_id, "P");
    EXPECT_EQ(obj.lokalny_id, "abc");
    EXPECT_EQ(obj.przestrzen_nazw, "PL.GESUT");
    EXPECT_EQ(obj.wersja_id, "2022");
    EXPECT_EQ(obj.start_obiekt, "2020-01-01");
    EXPECT_EQ(obj.get_field("idBranzowy"), Value("K-7"));
    EXPECT_FALSE(obj.is_new);
    // The pairs keep the order in which they are written; the two numbers are not swapped.
    EXPECT_EQ(obj.coordinates,
              (CoordinateList{{5723943.775, 8431146.17}, {5723946.10, 8431146.53}}));
    // Importing a curve leaves the type equal to the class default, whereas a device takes its
    // type from the geometry it finds.
    EXPECT_EQ(obj.geometry_type, GMLObject::make("GES_PrzewodKanalizacyjny")->geometry_type);
    // 5723943.775 has three decimals and the other numbers have two; the result is three.
    EXPECT_EQ(obj.get_field("geometry_coordinate_decimals"), Value(3));
    EXPECT_EQ(obj.get_field("funkcja"), Value("p"));
    // An empty element gives a field that holds None, not an empty string.
    EXPECT_EQ(obj.get_field("przebieg"), Value());
    EXPECT_EQ(obj.get_field("typ_przewodu"), Value("g"));
    EXPECT_EQ(obj.get_field("rodzaj"), Value("s"));
    // The flag is stored as the text true, not as a boolean value.
    EXPECT_EQ(obj.get_field("wiazka"), Value("true"));
    EXPECT_EQ(obj.get_field("srednica"), Value(110));
    // A conduit keeps its diameter in the field alone, while the other two dimensions are copied
    // to attributes as well. Devices also store the diameter as an attribute.
    EXPECT_FALSE(obj.attributes.contains("srednica"));
    EXPECT_EQ(obj.get_field("wymiar_pionowy"), Value(300));
    EXPECT_EQ(obj.attributes["wymiar_pionowy"], Value(300));
    EXPECT_EQ(obj.get_field("wymiar_poprzeczny"), Value(800));
    EXPECT_EQ(obj.attributes["wymiar_poprzeczny"], Value(800));
    // The horizontal dimension is filed under wymiar_poprzeczny, so its element name must not show
    // up as a second key.
    EXPECT_FALSE(obj.attributes.contains("wymiar_poziomy"));
    // #R1 and R1 are the same reference and are listed once; the spaces around R2 are trimmed.
    EXPECT_EQ(obj.attributes["_rzedna_refs"], Value::list({Value("R1"), Value("R2")}));
}

TEST_F(gesut_dispatch, a_conduit_without_values_keeps_its_class_defaults) {
    // Defaults are compared with a newly made object of the same class, so the test follows the
    // class definition if it changes.
    const auto fresh = GMLObject::make("GES_PrzewodWodociagowy");
    const GMLObject& obj =
        read("GES_PrzewodWodociagowy", "<ges:rodzaj/><ges:wiazka>  </ges:wiazka>");
    EXPECT_EQ(obj.coordinates, fresh->coordinates);
    // A blank bundle flag counts as no value: the class default stays and is not replaced by the
    // text false.
    EXPECT_EQ(obj.get_field("wiazka"), fresh->get_field("wiazka"));
    // An empty rodzaj creates no field at all, while the missing diameter below is a field that
    // holds None.
    EXPECT_FALSE(obj.has_field("rodzaj"));
    EXPECT_EQ(obj.get_field("srednica"), Value());
    EXPECT_FALSE(obj.attributes.contains("wymiar_pionowy"));
    EXPECT_EQ(obj.attributes["_rzedna_refs"], Value::list());
    EXPECT_EQ(obj.lokalny_id, "");

    // The geometry element is present but its point has no position, so the coordinates must end
    // up empty.
    const GMLObject& empty_line =
        read("GES_PrzewodWodociagowy", "<ges:geometria><gml:Point/></ges:geometria>");
    EXPECT_TRUE(empty_line.coordinates.empty());
}

TEST_F(gesut_dispatch, bundle_and_kind_texts_become_their_codes) {
    struct Case {
        const char* text;
        const char* wiazka;
    };
    // Matching ignores surrounding spaces and letter case, so " TRUE " counts as true. The
    // remaining texts become false instead of being rejected, and that includes tak.
    const Case cases[] = {
        {"1", "true"},  {" TRUE ", "true"}, {"t", "true"},    {"Yes", "true"},
        {"0", "false"}, {"false", "false"}, {"nie", "false"}, {"tak", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GMLObject& obj =
            read("GES_PrzewodKanalizacyjny", std::string("<ges:wiazka>") + c.text +
                                                 "</ges:wiazka><ges:rodzaj>Deszczowa</ges:rodzaj>");
        EXPECT_EQ(obj.get_field("wiazka"), Value(c.wiazka));
        EXPECT_EQ(obj.get_field("rodzaj"), Value("d"));
    }
}

TEST_F(gesut_dispatch, diameters_truncate_toward_zero_and_unreadable_ones_are_skipped) {
    struct Case {
        const char* text;
        Value expected;
    };
    // Truncation drops the fraction: 110.9 gives 110 and -0.5 gives 0, not -1. Exponents are
    // accepted, so 1e2 is 100. A decimal comma, nan and plain words give None, and the conduit is
    // still imported.
    const Case cases[] = {
        {"160", Value(160)}, {"110.9", Value(110)}, {"-0.5", Value(0)}, {"1e2", Value(100)},
        {"12,5", Value()},   {"nan", Value()},      {"abc", Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GMLObject& obj =
            read("GES_PrzewodGazowy", std::string("<ges:srednica>") + c.text + "</ges:srednica>" +
                                          "<ges:wymiarPionowy>" + c.text + "</ges:wymiarPionowy>");
        EXPECT_EQ(obj.get_field("srednica"), c.expected);
        EXPECT_EQ(obj.get_field("wymiar_pionowy"), c.expected);
        // The attribute exists exactly when a number was read; a None is never stored there.
        EXPECT_EQ(obj.attributes.contains("wymiar_pionowy"), !c.expected.is_none());
    }
}

TEST_F(gesut_dispatch, a_finite_value_of_any_magnitude_keeps_the_conduit_with_its_exact_integer) {
    struct Case {
        const char* text;
        // Python's int(float(text)).
        const char* digits;
    };
    // Neighbouring doubles just below 2^63 are 1024 apart. 9223372036854774784 is 2^63 - 1024, so
    // it survives unchanged, while 2^63 - 1 has no double of its own and rounds up. The 1e300
    // digits are adjacent literals that the compiler joins into one string.
    const Case cases[] = {
        {"1e20", "100000000000000000000"},
        {"-1e20", "-100000000000000000000"},
        // Read as a double first: 2^63 - 1 becomes 2^63.
        {"9223372036854775807", "9223372036854775808"},
        {"9223372036854775808", "9223372036854775808"},
        {"9223372036854774784", "9223372036854774784"},
        // As the export writes such a value back.
        {"100000000000000000000", "100000000000000000000"},
        {"1e300", "10000000000000000525047602552044202487044685811081591549158541155118024579889081"
                  "9578637137"
                  "50804478640437044438328838781769425232353604305756447921847867069828483872009265"
                  "7580373783"
                  "02337947880900593689532349707999450811190389676408800746527427801424945792587888"
                  "2005684283"
                  "8115669472196386865459400540160"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GMLObject& obj = read("GES_PrzewodWodociagowy",
                                    std::string("<ges:srednica>") + c.text + "</ges:srednica>" +
                                        "<ges:wymiarPionowy>" + c.text + "</ges:wymiarPionowy>" +
                                        "<ges:wymiarPoziomy>" + c.text + "</ges:wymiarPoziomy>");
        // Built from the digit string, without passing through a double, so it is an independent
        // exact integer to compare with.
        const Value expected = py::py_int_value(c.digits);
        for (const char* field : {"srednica", "wymiar_pionowy", "wymiar_poprzeczny"}) {
            SCOPED_TRACE(field);
            // Guards against a float or a string that merely prints the same digits. value_or
            // turns a missing field into None, which fails the check without dereferencing an
            // empty optional.
            EXPECT_TRUE(obj.get_field(field).value_or(Value()).is_int());
            EXPECT_EQ(py::py_str(obj.get_field(field).value_or(Value())), c.digits);
            EXPECT_EQ(obj.get_field(field), expected);
        }
        // srednica is left out here because conduits do not copy it to attributes.
        EXPECT_EQ(py::py_str(obj.attributes["wymiar_pionowy"]), c.digits);
        EXPECT_EQ(py::py_str(obj.attributes["wymiar_poprzeczny"]), c.digits);
    }
}

TEST_F(gesut_dispatch, an_infinite_value_drops_the_conduit_with_one_message) {
    // 1e400 is beyond the double range: it reads as infinity, as in Python.
    for (const char* text : {"inf", "-inf", "1e400"}) {
        for (const char* name : {"srednica", "wymiarPionowy", "wymiarPoziomy"}) {
            SCOPED_TRACE(std::string(text) + " in " + name);
            // Objects and errors would otherwise pile up over the nine combinations and spoil the
            // count below.
            importer.objects.clear();
            importer.errors.clear();
            import_przewod(importer,
                           element(std::string("<ges:GES_PrzewodGazowy><ges:") + name + ">" + text +
                                   "</ges:" + name + "></ges:GES_PrzewodGazowy>"),
                           "GES_PrzewodGazowy");
            // The conduit is dropped as a whole, even though the other dimensions are merely
            // absent.
            EXPECT_TRUE(importer.objects.empty());
            // Must be ASSERT, since the next check indexes the first error.
            ASSERT_EQ(importer.errors.size(), 1u);
            // The text is the same for negative infinity, with no sign in it; only the prefix
            // differs from the one used for devices.
            EXPECT_EQ(importer.errors[0],
                      "Blad importu przewodu: cannot convert float infinity to integer");
        }
    }
}

TEST_F(gesut_dispatch, cables_without_a_diameter_field_ignore_the_diameter_element) {
    for (const char* cls : {"GES_PrzewodElektroenergetyczny", "GES_PrzewodTelekomunikacyjny"}) {
        SCOPED_TRACE(cls);
        // Even an infinite diameter does not fail a cable: it is not read.
        const GMLObject& obj = read(cls, "<ges:srednica>inf</ges:srednica>");
        // The field must not exist at all, in contrast to other conduits, where a missing diameter
        // is a field holding None.
        EXPECT_FALSE(obj.has_field("srednica"));
    }
}

TEST_F(gesut_dispatch, values_come_from_the_first_element_of_the_name_at_any_depth) {
    // The nested funkcja with a stands earlier in the document than the direct child with b, so a
    // wins. The search goes by document order and does not prefer direct children.
    const GMLObject& obj = read(
        "GES_PrzewodWodociagowy",
        "<ges:x><ges:y><ges:funkcja>a</ges:funkcja></ges:y></ges:x><ges:funkcja>b</ges:funkcja>");
    EXPECT_EQ(obj.get_field("funkcja"), Value("a"));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
