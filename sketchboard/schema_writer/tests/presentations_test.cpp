/*
 * Checks generated presentations, first the parts (code, rotation text, label text, the choice of
 * full, bare or none) and then whole members. Members are compared as outline strings, which show
 * nesting, attributes and texts, while ids are read separately. The builders share
 * swd::export_state(): pg_counter numbers the label ids and export_used_gml_ids holds the ids
 * already taken. A test that expects certain ids therefore sets or clears this state before it
 * builds, and the order of its builds matters.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;

class presentations : public SchemaWriterTest {};

std::string code_of(const std::shared_ptr<rf::GMLObject>& obj) {
    return swd::get_kod_obiektu(*obj).value_or("<none>");
}

} // namespace

TEST_F(presentations, presentation_codes_come_from_the_class_and_its_kind) {
    auto control = make("OS_PunktOsnowyPoziomej");
    // The object's own code is trimmed and put in capitals before use.
    control->gml_code = "  ospf ";
    EXPECT_EQ(code_of(control), "OSPF");
    EXPECT_EQ(code_of(make("OS_PunktOsnowyWysokosciowej")), "<none>");

    auto road = make("OT_Komunikacja");
    road->erase_field("rodzaj_obiektu");
    // A field that holds none does not hide the attribute, so "j" is read from there and gives OTK
    // plus J. An empty text in the field does hide it, as the next step shows.
    road->set_field("rodzaj_obiektu", Value());
    road->attributes.set("rodzaj_obiektu", "j");
    EXPECT_EQ(code_of(road), "OTKJ");
    road->set_field("rodzaj_obiektu", ""); // an empty field hides the attribute
    EXPECT_EQ(code_of(road), "<none>");

    EXPECT_EQ(code_of(make("OT_BudynekNiewykazanyWEGIB")), "OTBU");
    auto slope = make("OT_Skarpa");
    slope->set_field("rodzaj_skarpy", "s");
    // Slope and height end in the same code although their classes and kind fields differ, so a
    // code does not lead back to one class.
    EXPECT_EQ(code_of(slope), "OTRS");
    auto height = make("OT_Rzedna");
    height->set_field("rodzaj_rzednej", "s");
    EXPECT_EQ(code_of(height), "OTRS");
    auto whole = make("OT_Budowle");
    whole->set_field("rodzaj_budowli", "OTDM"); // only the last character counts
    EXPECT_EQ(code_of(whole), "OTDM");
    auto zero = make("OT_Wody");
    // The number 0 counts as no kind at all and is not turned into a final character.
    zero->set_field("rodzaj_obiektu", 0);
    EXPECT_EQ(code_of(zero), "<none>");
    EXPECT_EQ(code_of(make("EGB_Budynek")), "<none>");
    EXPECT_EQ(code_of(make("EGB_Dzialka")), "<none>");
}

TEST_F(presentations, rotation_angles_are_written_within_one_turn) {
    struct Case {
        Value angle;
        const char* expected;
    };
    const double pi = 3.14159265358979323846;
    // Angles are brought into the range from 0 up to one full turn: -pi/2 becomes 3*pi/2 and 2*pi
    // + 0.5 becomes 0.5. A full turn and a tiny rest such as 1e-11 are written as a plain "0", a
    // missing angle too. Small values keep an exponent with a capital E.
    const std::vector<Case> cases = {
        {Value(), "0"},
        {Value(0), "0"},
        {Value("0"), "0"},
        {Value(1e-11), "0"},
        {Value(2 * pi), "0"},
        {Value(1.0), "1.0"},
        {Value(-pi / 2), "4.71238898038469"},
        {Value(2 * pi + 0.5), "0.5"},
        {Value(0.00001), "1E-05"},
        {Value("0.25"), "0.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.angle));
        EXPECT_EQ(swd::format_kat_obrotu(c.angle), c.expected);
    }
    // Unlike a missing angle, a text that is no number is an error for the caller to handle.
    EXPECT_THROW(swd::format_kat_obrotu(Value("abc")), kal::ValueError);
}

TEST_F(presentations, label_texts_prefer_the_explicit_text_then_the_contour_designations) {
    struct Case {
        const char* name;
        const char* class_name;
        Value attributes;
        const char* expected;
    };
    // For a classification contour OZU and OZK are joined, "R" + "IIIa", and OFU is ignored;
    // without OZU the OFU text wins over a lone OZK. A land use contour takes OFU and falls back
    // to OZU. Keys match in capitals or small letters, and texts are trimmed.
    const std::vector<Case> cases = {
        {"classification OZU and OZK", "EGB_KonturKlasyfikacyjny",
         Value::map({{"OZU", "R"}, {"ozk", "IIIa"}, {"ofu", "B"}}), "RIIIa"},
        {"classification without OZK", "EGB_KonturKlasyfikacyjny", Value::map({{"ozu", "R"}}), "R"},
        {"classification without OZU", "EGB_KonturKlasyfikacyjny",
         Value::map({{"OZK", "IIIa"}, {"OFU", "Ls"}}), "Ls"},
        {"land use without OFU", "EGB_KonturUzytkuGruntowego", Value::map({{"ozu", "R"}}), "R"},
        {"land use", "EGB_KonturUzytkuGruntowego", Value::map({{"ofu", " B "}}), "B"},
        {"explicit text wins", "EGB_KonturUzytkuGruntowego",
         Value::map({{"ofu", "B"}, {"tekst", "opis"}}), "opis"},
        {"other classes", "EGB_Budynek", Value::map({{"ofu", "B"}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto obj = make(c.class_name);
        // Replaces the whole attribute map, so the case decides alone which designations exist.
        obj->attributes = c.attributes;
        EXPECT_EQ(swd::prezentacja_label_text(*obj, ""), c.expected);
    }
    auto by_code = make("OT_Budowle");
    by_code->attributes.set("ofu", "W");
    // The code passed in can also open the way to the designations: with EGUG even an OT_Budowle
    // is labelled with its ofu text.
    EXPECT_EQ(swd::prezentacja_label_text(*by_code, "EGUG"), "W");
}

TEST_F(presentations, generated_presentations_are_full_bare_or_absent) {
    struct Case {
        const char* name;
        const char* class_name;
        const char* prefix;
        const char* change_type;
        Value attributes;
        const char* expected; // "full", "bare" or "none"
    };
    // The bare form is for a new object outside EGiB that has neither source XML nor source
    // presentations. The explicit flag or an explicit text gives the full form, here even on
    // unchanged and modified objects.
    const std::vector<Case> cases = {
        {"new BDOT500 object without source", "OT_Budowle", "ot2021", "new", Value::map(), "bare"},
        {"new BDOT500 object with source XML", "OT_Budowle", "ot2021", "new",
         Value::map({{rf::SOURCE_FEATURE_XML_ATTR, "<a/>"}}), "none"},
        {"new object with source presentations", "OT_Budowle", "ot2021", "new",
         Value::map({{rf::SOURCE_PRESENTATION_XMLS_ATTR, Value::list({"<p/>"})}}), "none"},
        {"modified BDOT500 object", "OT_Budowle", "ot2021", "modified", Value::map(), "none"},
        {"new EGiB object", "EGB_Budynek", "egb", "new", Value::map(), "none"},
        {"EGiB object with the explicit flag", "EGB_Budynek", "egb", "unchanged",
         Value::map({{"_cad_explicit_presentation", true}}), "full"},
        {"object with an explicit text", "GES_Rzedna", "ges2021", "modified",
         Value::map({{"label_text", "12.5"}}), "full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto obj = make(c.class_name);
        obj->change_type = c.change_type;
        obj->attributes = c.attributes;
        const bool full = swd::should_export_generated_presentation(*obj);
        const bool bare = swd::requires_bare_generated_presentation(*obj, c.prefix);
        // Full is asked first, so an object that met both conditions would count as full.
        const std::string decided = full ? "full" : (bare ? "bare" : "none");
        EXPECT_EQ(decided, c.expected);
        // Both decisions above were taken without id and geometry. They are set now because the
        // builder writes them into the member.
        obj->gml_id = "F1";
        obj->coordinates = coords({{1, 2}});
        obj->geometry_type = rf::GeometryType::POINT;
        // Ties the builder to the two decisions: a member exists exactly when one of them said
        // yes.
        EXPECT_EQ(swd::build_generated_presentation_member(*obj, c.prefix, SRS).has_value(),
                  decided != "none");
    }
}

TEST_F(presentations, a_full_presentation_carries_code_geometry_and_label) {
    auto obj = make("EGB_KonturUzytkuGruntowego");
    obj->gml_id = "PL.K_1";
    obj->lokalny_id = "k1";
    obj->coordinates = coords({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    obj->gml_code = "EGUG";
    obj->attributes.set("ofu", "B");
    obj->attributes.set("_cad_explicit_presentation", true);
    // The symbol rotation is written as given, 0.5, while the label rotation is turned the other
    // way: 2*pi - 0.25 = 6.033185307179586.
    obj->attributes.set("symbol_rotation", "0.5");
    obj->attributes.set("label_rotation", 0.25);
    obj->attributes.set("nazwaAtrybutu", "OFU");
    obj->set_field("label_position", Value::tuple({5.0, 5.0}));
    // For this class a 5 from the field is written as 1 in the outline below.
    obj->set_field("label_justification", 5);
    obj->set_field("label_reference_position", Value::list({"4.5", "4.25"}));
    // The build raises the counter to 7 before using it, hence geom.7 in the label ids.
    swd::export_state().pg_counter = 6;
    const auto member = swd::build_generated_presentation_member(*obj, "egb", SRS);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->local_name(), "featureMember");
    const auto presentation = member->element_children().front();
    EXPECT_EQ(presentation.tag(), "{ewidencjaGruntowIBudynkow:1.0}PrezentacjaGraficzna");
    EXPECT_EQ(presentation.get(std::string("{") + GML + "}id"),
              std::string("PrezentacjaGraficzna.PL.K_1"));
    // The four corners are given open, and posList repeats 0.00 0.00 at the end to close the ring.
    // The string also fixes the order of the children, so moving one in the builder fails here.
    EXPECT_EQ(
        outline(presentation),
        "PrezentacjaGraficzna[id](kodObiektu'EGUG' geometria(Polygon[id,srsName,srsDimension=2]("
        "exterior(LinearRing(posList[srsDimension=2]'0.00 0.00 0.00 10.00 10.00 10.00 10.00 "
        "0.00 0.00 0.00')))) katObrotu'0.5' parametrPrzeskalowania'1' etykieta(Etykieta("
        "geometria(Point[id,srsName,srsDimension=2](pos'5.00 5.00')) justyfikacja'1' "
        "katObrotu'6.033185307179586' odnosnik(Point[id,srsName,srsDimension=2](pos'4.50 4.25')) "
        "parametrPrzeskalowania'1' tekst'B' nazwaAtrybutu'OFU')) obiektPrzedstawiany[href])");
    const auto written = ids(presentation);
    // The ids come in document order: presentation, polygon, label point, reference point.
    EXPECT_EQ(written[2], "geom.7.label");
    EXPECT_EQ(written[3], "geom.7.odnosnik");
    EXPECT_EQ(swd::export_state().pg_counter, 7);
    const auto shown = presentation.element_children().back();
    // The reference is the plain gml id, with no "#" in front.
    EXPECT_EQ(shown.get("{http://www.w3.org/1999/xlink}href"), std::string("PL.K_1"));
    // Written as a document, the member uses the registers' prefixes.
    const std::string text = kal::xml::serialize_element(*member);
    EXPECT_NE(text.find("<egb:PrezentacjaGraficzna"), std::string::npos);
    EXPECT_NE(text.find("xlink:href=\"PL.K_1\""), std::string::npos);
}

TEST_F(presentations, a_bdot500_label_goes_through_the_surface_normalisation_and_gml_name) {
    auto road = make("OT_Komunikacja");
    road->gml_id = "R1";
    road->gml_code = "OTKJ";
    road->change_type = "new";
    road->geometry_type = rf::GeometryType::POLYGON;
    road->coordinates = coords({{0, 0}, {0, 10}, {10, 10}});
    road->set_field("rodzaj_nawierzchni", "mb");
    // The text equals the surface kind of the road and is expanded on the way out, from "mb" to
    // "j.mb".
    road->attributes.set("label_text", "mb");
    const auto member = swd::build_generated_presentation_member(*road, "ot2021", SRS);
    ASSERT_TRUE(member);
    const auto children = member->element_children().front().element_children();
    // The name belongs to the GML namespace, not to that of the presentation, and stands before
    // the code.
    EXPECT_EQ(children[0].tag(), std::string("{") + GML + "}name");
    EXPECT_EQ(children[0].text_or_empty(), "j.mb");
    EXPECT_EQ(children[1].local_name(), "kodObiektu");
}

TEST_F(presentations, the_bare_form_has_no_label_and_boundary_points_of_b_get_their_code) {
    auto point = make("EGB_PunktGraniczny");
    point->gml_id = "P1";
    point->coordinates = coords({{1, 2}});
    // The leading "b." of the point number is what yields EGPG(B); no gml_code is set in this
    // test.
    point->set_field("id_punktu", "b.12");
    point->set_field("label_position", Value::tuple({1.4, 2.4}));
    point->attributes.set("label_text", "12");
    // Position and text for a label are both present, so it is the false argument that keeps
    // etykieta out of the outline.
    const auto bare = swd::build_prezentacja_graficzna(*point, "egb", SRS, false);
    EXPECT_EQ(
        outline(bare.element_children().front()),
        "PrezentacjaGraficzna[id](kodObiektu'EGPG(B)' geometria(Point[id,srsName,srsDimension=2]"
        "(pos'1.00 2.00')) parametrPrzeskalowania'1' obiektPrzedstawiany[href])");
}

TEST_F(presentations, a_generated_presentation_id_never_repeats_a_kept_one) {
    // A kept source presentation of the same object already holds the id the
    // generated one would take (the ids of kept members are recorded first).
    auto obj = make("OT_Budowle");
    obj->gml_id = "B1";
    obj->change_type = "new";
    obj->geometry_type = rf::GeometryType::POINT;
    obj->coordinates = coords({{1, 2}});
    obj->attributes.set("label_text", "opis");
    obj->attributes.set("label_position", Value::list({1.0, 2.0}));
    // A reference to the shared set, not a copy: the builder sees the ids put in here, and the
    // checks below see those it adds.
    auto& used = swd::export_state().export_used_gml_ids;
    used.insert("PrezentacjaGraficzna.B1");
    // Matches because the first build in this test takes number 1. An earlier build would shift
    // the number, and this id would no longer collide.
    used.insert("geom.1.label");

    const auto member = swd::build_generated_presentation_member(*obj, "ot2021", SRS);
    ASSERT_TRUE(member);
    const auto presentation = member->element_children().front();
    const std::string id_name = std::string("{") + GML + "}id";
    EXPECT_EQ(presentation.get(id_name), std::string("PrezentacjaGraficzna.B1_2"));
    EXPECT_EQ(used.count("PrezentacjaGraficzna.B1_2"), 1u);
    const auto written = ids(presentation);
    EXPECT_NE(std::find(written.begin(), written.end(), "geom.1.label_2"), written.end());

    // A second presentation of another object records its own id as well.
    auto other = obj->clone_deep();
    // A different object id has no collision and is recorded without a suffix.
    other->gml_id = "B2";
    swd::build_generated_presentation_member(*other, "ot2021", SRS);
    EXPECT_EQ(used.count("PrezentacjaGraficzna.B2"), 1u);
    // Every written id is unique within the export.
    auto third = obj->clone_deep();
    // The clone is still B1. Both PrezentacjaGraficzna.B1 and the variant with _2 are taken by
    // now, so the next free one ends in _3.
    const auto again = swd::build_generated_presentation_member(*third, "ot2021", SRS);
    EXPECT_EQ(again->element_children().front().get(id_name),
              std::string("PrezentacjaGraficzna.B1_3"));
}

TEST_F(presentations, the_symbol_form_is_the_full_presentation_with_its_label) {
    auto obj = make("EGB_KonturUzytkuGruntowego");
    obj->gml_id = "PL.K_2";
    obj->coordinates = coords({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    obj->gml_code = "EGUG";
    obj->attributes.set("ofu", "B");
    obj->attributes.set("symbol_rotation", 0.5);
    obj->set_field("label_position", Value::tuple({5.0, 5.0}));
    // The two builds are compared as text with their ids, so both must start from the same
    // counters and the same set of taken ids.
    swd::export_state().pg_counter = 3;
    swd::export_state().geom_counter = 0;
    swd::export_state().export_used_gml_ids.clear();
    const auto symbol = swd::build_prezentacja_graficzna_symbol(*obj, "egb", SRS);
    EXPECT_EQ(swd::export_state().pg_counter, 4);
    // Without this second reset the label of the full form would be numbered 5 instead of 4 and
    // the texts would differ.
    swd::export_state().pg_counter = 3;
    swd::export_state().geom_counter = 0;
    swd::export_state().export_used_gml_ids.clear();
    const auto full = swd::build_prezentacja_graficzna(*obj, "egb", SRS);
    EXPECT_EQ(kal::xml::serialize_element(symbol), kal::xml::serialize_element(full));
    // The label is part of it.
    EXPECT_NE(outline(symbol.element_children().front()).find("etykieta(Etykieta("),
              std::string::npos);
}

TEST_F(presentations, degrees_become_radians_product_first) {
    struct Case {
        double degrees;
        double radians;
    };
    // 3 and 33 degrees tell the product-then-division apart from
    // multiplying by pi/180 and from dividing by 180 first.
    const Case cases[] = {
        {180.0, 3.141592653589793},   {90.0, 1.5707963267948966},
        {-90.0, -1.5707963267948966}, {0.0, 0.0},
        {3.0, 0.05235987755982988},   {33.0, 0.5759586531581288},
        {360.0, 6.283185307179586},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Compares the doubles exactly, so a result that is off in the last bit fails;
        // EXPECT_DOUBLE_EQ would let it pass.
        EXPECT_EQ(swd::degrees_to_radians(c.degrees), c.radians);
    }
}
