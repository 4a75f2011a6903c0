/*
 * Builds single register objects in memory, passes them to swd::build_feature_element and compares
 * a compact outline of the resulting XML, or the text of the error, with fixed strings. The
 * lifecycle helper fills in identity and dates, a test adds the fields it is about, and
 * feature_outline unwraps the built member. Where a relation depends on another object, both go
 * through register_export before the build. Since change_type decides how strict the builder is,
 * several tests run the same data as an edited and as an untouched object.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

// The lokalnyId that lifecycle gives each object. The expected outlines and height messages spell
// it out again, so a new value has to be changed there too.
constexpr const char* kUuid = "04022323-1610-8636-2530-321713075445";

class feature_assembly : public RelationsTest {
protected:
    // Returns an object whose IIP identity and dates are complete, so that a refusal in a test
    // comes from the detail the test altered. The default change_type is "new", which brings in
    // the checks for edited objects. Nothing is registered here; tests that need relations call
    // register_export themselves.
    ObjectPtr lifecycle(std::string_view class_name, const char* gml_id, const char* ns,
                        const char* change_type = "new") {
        auto obj = object(class_name, gml_id, kUuid, change_type);
        obj->przestrzen_nazw = ns;
        obj->wersja_id = "2024-11-14T11:31:36";
        // Differs from the two version timestamps on purpose of comparison: a swap of startObiekt
        // and startWersjaObiekt in the output would show in kEgbIdentity.
        obj->start_obiekt = "2024-01-01T00:00:00";
        obj->start_wersja_obiekt = "2024-11-14T11:31:36";
        return obj;
    }
    /// The outline of the feature element inside the built member.
    std::string feature_outline(const rf::GMLObject& obj, const char* prefix) {
        // The builder returns the featureMember wrapper, not the feature. The checks are EXPECT
        // because gtest allows ASSERT only in functions returning void, and this one returns the
        // outline.
        const auto member = swd::build_feature_element(obj, prefix, SRS);
        EXPECT_EQ(member.local_name(), "featureMember");
        const auto children = member.element_children();
        EXPECT_EQ(children.size(), 1u);
        return outline(children.at(0));
    }
};

// In this notation name'x' is an element with text, name[a] lists attribute names and name(...)
// holds children. The string repeats the values set by lifecycle and fits only objects given the
// namespace PL.PZGiK.1004.EGiB.
constexpr const char* kEgbIdentity =
    "idIIP(EGB_IdentyfikatorIIP(lokalnyId'04022323-1610-8636-2530-321713075445' "
    "przestrzenNazw'PL.PZGiK.1004.EGiB' wersjaId'2024-11-14T11:31:36')) "
    "startObiekt'2024-01-01T00:00:00' "
    "startWersjaObiekt'2024-11-14T11:31:36'";

// Checks the sequence of a parcel in three slices: before the geometry, right after it, and around
// the land-use entry. The content of the geometry itself is not compared.
TEST_F(feature_assembly, a_parcel_comes_out_in_the_register_order) {
    auto parcel = lifecycle("EGB_DzialkaEwidencyjna", "D1", "PL.PZGiK.1004.EGiB");
    parcel->coordinates = square(0, 0, 10);
    parcel->set_field("numer_dzialki", Value("061304_5.0012.7"));
    // One field with a semicolon list becomes repeated elements: "KW1; KW2" gives numerKW'KW1' and
    // numerKW'KW2', with the space after the semicolon gone.
    parcel->set_field("numer_kw", Value("KW1; KW2"));
    // The area is padded to four decimals and gets a unit, so "0.01" is expected as
    // poleEwidencyjne[uom=ha]'0.0100'.
    parcel->set_field("pole_ewidencyjne", Value("0.01"));
    parcel->set_field("dokladnosc_reprezentacji_pola", Value("1"));
    parcel->set_field("dodatkowe_informacje", Value("uwaga"));
    parcel->set_field(
        "klasouzytki",
        Value::list({Value::map({{"OFU", Value("B")}, {"powierzchnia", Value("0.0100")}})}));
    parcel->set_field("jrg2_ref", Value("J1"));
    parcel->set_field("lokalizacja_dzialki_ref", Value("O1"));
    parcel->set_field("punkt_granicy_dzialki_refs",
                      Value::list({Value("P1"), Value("P2"), Value("P3")}));
    parcel->set_field("podstawa_utworzenia_wersji_obiektu_ref", Value("DOK_1"));
    // The empty entry in the middle must be skipped: three list items give two operatTechniczny2
    // references, not three.
    parcel->attributes.set("operat_techniczny2_refs",
                           Value::list({Value("OP1"), Value(""), Value("OP2")}));
    register_export({parcel});
    const std::string text = feature_outline(*parcel, "egb");
    // An exact comparison up to the geometry, so an extra, missing or moved element fails. If
    // there were no geometry, find would return npos and the whole outline would be compared,
    // which fails as well.
    EXPECT_EQ(text.substr(0, text.find(" geometria")),
              std::string("EGB_DzialkaEwidencyjna[id](") + kEgbIdentity +
                  " operatTechniczny2[href,type] operatTechniczny2[href,type] "
                  "podstawaUtworzeniaWersjiObiektu[href,type] idDzialki'061304_5.0012.7'");
    // Without a geometry this substr gets npos and throws std::out_of_range, ending the test
    // there. The next line behaves the same way when no numerKW follows the closing brackets of
    // the geometry.
    const std::string after = text.substr(text.find(" geometria"));
    const std::string tail = after.substr(after.find(")) numerKW"));
    EXPECT_EQ(tail.substr(0, tail.find(" klasouzytek")),
              ")) numerKW'KW1' numerKW'KW2' poleEwidencyjne[uom=ha]'0.0100' "
              "dokladnoscReprezentacjiPola'1'");
    // The two brackets close the land-use entry, which ties dodatkoweInformacje to the place
    // directly behind it and directly before JRG2.
    EXPECT_NE(tail.find("'0.0100')) dodatkoweInformacje'uwaga' JRG2[href,type]"), std::string::npos)
        << tail;
    // The additional information comes only from the relation rows, once.
    EXPECT_EQ(text.find("dodatkoweInformacje"), text.rfind("dodatkoweInformacje"));
}

// The house has no building identifier set. The element still has to appear, empty, between the
// lifecycle dates and the geometry.
TEST_F(feature_assembly, a_building_without_identifier_gets_an_empty_one_followed_by_its_geometry) {
    // The plot is never built, only registered as a neighbour for the house to refer to.
    auto plot = lifecycle("EGB_DzialkaEwidencyjna", "D1", "PL.PZGiK.1004.EGiB", "unchanged");
    plot->coordinates = square(0, 0, 30);
    auto house = lifecycle("EGB_Budynek", "B1", "PL.PZGiK.1004.EGiB");
    house->coordinates = square(1, 1, 10);
    house->set_field("rodzaj_budynku", Value("110"));
    // A decimal comma is accepted and the area is rounded to whole square metres: "99,6" is read
    // as 99.6 and written as '100'.
    house->set_field("powierzchnia_zabudowy", Value("99,6"));
    // No field of the house names a parcel, yet the outline must end with dzialkaZabudowana. The
    // plot therefore has to be registered in the same call, before the house is built.
    register_export({plot, house});
    const std::string text = feature_outline(*house, "egb");
    EXPECT_NE(text.find("startWersjaObiekt'2024-11-14T11:31:36' idBudynku geometria("),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find(")) rodzajWgKST'110' powZabudowy[uom=m2]'100' dzialkaZabudowana[href,type])"),
        std::string::npos)
        << text;
}

// Addresses differ from buildings and parcels in that their geometry comes last. They also differ
// from OT_Ogrodzenia, which keeps an empty geometria element when it has no coordinates.
TEST_F(feature_assembly, an_address_has_its_geometry_after_the_attributes_or_none_at_all) {
    auto address = lifecycle("EGB_AdresNieruchomosci", "A1", "PL.PZGiK.1004.EGiB");
    address->set_field("miejscowosc", Value("Lublin"));
    // With no coordinates the outline closes right after the place name, and the exact comparison
    // proves that no empty geometria is left behind.
    EXPECT_EQ(feature_outline(*address, "egb"), std::string("EGB_AdresNieruchomosci[id](") +
                                                    kEgbIdentity + " nazwaMiejscowosci'Lublin')");
    // The same object is built a second time with one coordinate pair, which must come out as a
    // Point after the attributes.
    address->coordinates = {{5, 5}};
    const std::string text = feature_outline(*address, "egb");
    EXPECT_NE(text.find("nazwaMiejscowosci'Lublin' geometria(Point"), std::string::npos) << text;
}

// An object with change_type "unchanged" and a stored source text is normally copied from that
// text. The namespace check has to run before that shortcut, or a placeholder would reach the
// output inside the copy.
TEST_F(feature_assembly, the_namespace_placeholder_is_refused_before_any_source_copy) {
    // The placeholder is lower case here and upper case in the next object, so the check must not
    // depend on letter case.
    auto kept = lifecycle("EGB_Budynek", "B1", "pl.pzgik.xxxx.egib", "unchanged");
    kept->attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        Value(
            R"(<egb:EGB_Budynek xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="B1"/>)"));
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { swd::build_feature_element(*kept, "egb", SRS); }),
        "egb: brak potwierdzonej przestrzeni nazw IIP dla B1.");
    auto point = lifecycle("OS_PunktOsnowyPoziomej", "", "PL.X.XXXX.OS");
    // With an empty gml_id the message has to name the object by its lokalny_id, hence LOS instead
    // of the B1 seen above.
    point->lokalny_id = "LOS";
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { swd::build_feature_element(*point, "os", SRS); }),
        "os: brak potwierdzonej przestrzeni nazw IIP dla LOS.");
    // The valid copy comes back as it is, without the builder's own checks.
    kept->przestrzen_nazw = "PL.PZGiK.1004.EGiB";
    // Remembered before the build because copying a stored feature must not draw a new geometry
    // number. The comparison at the end of the test shows that the builder did no geometry work.
    const auto geom_counter = swd::export_state().geom_counter;
    const auto member = swd::build_feature_element(*kept, "egb", SRS);
    // The stored text is an empty element, so a bare EGB_Budynek shows that none of the dates set
    // by lifecycle were merged into the copy.
    EXPECT_EQ(outline(member), "featureMember(EGB_Budynek[id])");
    EXPECT_EQ(swd::export_state().geom_counter, geom_counter);
}

// Each object breaks one rule while the rest of its data is good enough to reach that check.
// Messages are compared in full, as they tell the user which object to correct.
TEST_F(feature_assembly, the_builder_refuses_what_the_register_cannot_take) {
    // The identity is complete, so the class name alone causes the refusal.
    auto structure = lifecycle("EGB_Budowle", "X1", "PL.PZGiK.1004.EGiB");
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { swd::build_feature_element(*structure, "egb", SRS); }),
        "EGIB: klasa EGB_Budowle nie istnieje w schemacie EGiB 1.11. Uzyj odpowiedniego obiektu "
        "OT_Budowle w bazie BDOT500 albo popraw klasyfikacje obiektu przed eksportem.");

    auto stairs = lifecycle("OT_Komunikacja", "S1", "PL.PZGIK.0000.BDOT500");
    stairs->gml_code = "OTBS";
    stairs->attributes.set("zrodlo", Value("O"));
    // A single point gives no direction. For new stairs that is an error, while the object in
    // directional_polylines_need_two_real_points just loses the element.
    stairs->set_field("polilinia_kierunkowa", Value::list({Value::list({Value(1.0), Value(2.0)})}));
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { swd::build_feature_element(*stairs, "ot2021", SRS); }),
        "BDOT500: brak jednoznacznej poliliniaKierunkowa schodow S1.");
    // The same one-point polyline passes once the object counts as unchanged: the demand applies
    // to edited stairs, not to data carried over.
    stairs->change_type = "unchanged";
    EXPECT_NO_THROW(swd::build_feature_element(*stairs, "ot2021", SRS));

    auto blank_source = lifecycle("OT_Ogrodzenia", "F1", "PL.PZGIK.0000.BDOT500");
    // Spaces alone count as a missing zrodlo for a new object. Compare the deleted fence in the
    // next test, which has no zrodlo and gets an empty element.
    blank_source->attributes.set("zrodlo", Value("   "));
    EXPECT_EQ(error_message<kal::ValueError>(
                  [&] { swd::build_feature_element(*blank_source, "ot2021", SRS); }),
              "ot2021: brak wymaganego atrybutu zrodlo dla F1; eksporter nie wpisze wartosci "
              "zastepczej.");

    // A namespace of spaces is reported as missing, with a different message from the placeholder.
    // No zrodlo is set either, so the message also fixes the order: namespace first, zrodlo later.
    auto nameless = lifecycle("OT_Ogrodzenia", "", "  ");
    nameless->lokalny_id = "LF";
    EXPECT_EQ(error_message<kal::ValueError>(
                  [&] { swd::build_feature_element(*nameless, "ot2021", SRS); }),
              "ot2021: brak przestrzeniNazw IIP dla LF.");
    // An unknown prefix gives KeyError although the namespace is still blank, so the prefix is
    // looked up before the identity is checked.
    EXPECT_THROW(swd::build_feature_element(*nameless, "ot", SRS), kal::KeyError);
}

// Covers objects that are not being edited: absent required values become empty elements instead
// of errors, and texts keep their spaces.
TEST_F(feature_assembly, bdot500_features_keep_their_source_text_and_metadata_fields) {
    auto deleted = lifecycle("OT_Ogrodzenia", "F1", "PL.PZGIK.0000.BDOT500", "deleted");
    deleted->koniec_obiekt = "2025-01-01T00:00:00";
    std::string text = feature_outline(*deleted, "ot2021");
    EXPECT_NE(text.find("koniecObiekt'2025-01-01T00:00:00' zrodlo geometria"), std::string::npos)
        << text;

    auto supporting = lifecycle("OT_Ogrodzenia", "F2", "PL.PZGIK.0000.BDOT500", "supporting");
    // The surrounding spaces must survive into zrodlo' O '. Trimming would alter a text taken from
    // the register.
    supporting->attributes.set("zrodlo", Value(" O "));
    supporting->set_field("numer_operatu", Value("P.0601.2024.1"));
    // Set among the attributes, not through set_field as numer_operatu is. Only the latter may be
    // written, which the last check on this object confirms.
    supporting->attributes.set("informacja_dodatkowa", Value("z atrybutow"));
    supporting->set_field("rodzaj_ogrodzenia", Value("m"));
    text = feature_outline(*supporting, "ot2021");
    // Without coordinates the geometry element stays empty, in its place.
    EXPECT_NE(text.find("zrodlo' O ' numerOperatu'P.0601.2024.1' geometria rodzajOgrodzenia'm')"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("informacjaDodatkowa"), std::string::npos) << text;

    auto building =
        lifecycle("OT_BudynekNiewykazanyWEGIB", "U1", "PL.PZGIK.0000.BDOT500", "unchanged");
    // Zero is a value, not a gap: it must be written as '0' while the unset rodzajKST and status
    // next to it come out empty.
    building->set_field("liczba_kondygnacji_podziemnych", Value(0));
    text = feature_outline(*building, "ot2021");
    EXPECT_NE(text.find("zrodlo geometria rodzajKST status liczbaKondygnacjiPodziemnych'0')"),
              std::string::npos)
        << text;
}

TEST_F(feature_assembly, a_height_of_an_edited_object_is_a_finite_number_below_ten_million_metres) {
    // One height to build and the expected result. The refusal holds the message only up to the
    // offending value; the common ending is added when comparing.
    struct Case {
        const char* class_name;
        const char* ns;
        const char* prefix;
        const char* key;
        Value value;
        const char* change_type;
        const char* refusal; // nullptr: written
    };
    // Begins with the quote that closes the value, so "...rzedna 'NaN" plus this text makes one
    // complete message.
    const std::string tail =
        "' nie jest liczbą skończoną o wartości bezwzględnej mniejszej niż 10^7 m. Popraw wartość "
        "przed eksportem; eksporter jej nie zapisze.";
    // The limit is exclusive: -10000000 has an absolute value of exactly 10^7 and is refused,
    // while 9999999.9 passes. "-1,25" shows that a decimal comma is still a number. For GES_Rzedna
    // the message names the element rzednaDolu, not the key rzedna_dna.
    const Case cases[] = {
        {"OT_Rzedna", "PL.PZGiK.1004.BDOT500", "ot2021", "rzedna", Value("NaN"), "new",
         "BDOT500: OT_Rzedna (H1, lokalnyId 04022323-1610-8636-2530-321713075445): rzedna 'NaN"},
        {"OT_Rzedna", "PL.PZGiK.1004.BDOT500", "ot2021", "rzedna", Value("1e25"), "modified",
         "BDOT500: OT_Rzedna (H1, lokalnyId 04022323-1610-8636-2530-321713075445): rzedna '1e25"},
        {"OT_Rzedna", "PL.PZGiK.1004.BDOT500", "ot2021", "rzedna", Value("-10000000"), "new",
         "BDOT500: OT_Rzedna (H1, lokalnyId 04022323-1610-8636-2530-321713075445): rzedna "
         "'-10000000"},
        {"GES_Rzedna", "PL.PZGIK.0000.GESUT", "ges2021", "rzedna_dna", Value("inf"), "new",
         "GESUT: GES_Rzedna (H1, lokalnyId 04022323-1610-8636-2530-321713075445): rzednaDolu "
         "'inf"},
        {"OT_Rzedna", "PL.PZGiK.1004.BDOT500", "ot2021", "rzedna", Value("-1,25"), "new", nullptr},
        {"OT_Rzedna", "PL.PZGiK.1004.BDOT500", "ot2021", "rzedna", Value(9999999.9), "new",
         nullptr},
        // A height the export carries unchanged is the register's affair.
        {"OT_Rzedna", "PL.PZGiK.1004.BDOT500", "ot2021", "rzedna", Value("NaN"), "unchanged",
         nullptr},
    };
    for (const auto& c : cases) {
        // Names the class, value and change type in a failure, since the cases share one gml_id
        // and could not be told apart otherwise.
        SCOPED_TRACE(std::string(c.class_name) + " " + kal::py::py_repr(c.value) + " " +
                     c.change_type);
        auto height = lifecycle(c.class_name, "H1", c.ns, c.change_type);
        height->coordinates = {{1, 1}};
        // Without it a new BDOT500 object is refused for the missing zrodlo, and the height would
        // not be what the case tests.
        height->attributes.set("zrodlo", Value("O"));
        height->set_field(c.key, c.value);
        register_export({height});
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(swd::build_feature_element(*height, c.prefix, SRS));
            continue;
        }
        EXPECT_EQ(error_message<kal::ValueError>(
                      [&] { swd::build_feature_element(*height, c.prefix, SRS); }),
                  c.refusal + tail);
    }
}

// Follows four kinds of utility objects. Status, managing body and height references stand before
// the geometry of a cable; network kinds and shape stand after the geometry of devices.
TEST_F(feature_assembly, gesut_features_write_their_lead_values_references_and_networks) {
    auto cable =
        lifecycle("GES_PrzewodTelekomunikacyjny", "C1", "PL.PZGIK.0000.GESUT", "unchanged");
    cable->coordinates = {{0, 0}, {10, 0}};
    cable->set_field("status", Value("e"));
    // Zero is dropped here, unlike the number of underground storeys of a BDOT500 building, where
    // zero is written.
    cable->set_field("idBranzowy", Value(0));
    cable->set_field("wladajacy", Value("Orange"));
    // The link is by lokalny_id, not gml_id: "R1L" matches the height below, whose gml_id is "R1".
    // Both objects must be registered for rzednaObiektu to be written.
    cable->set_field("linked_rzedna_local_ids", Value::list({Value("R1L")}));
    auto height = lifecycle("GES_Rzedna", "R1", "PL.PZGIK.0000.GESUT", "unchanged");
    height->lokalny_id = "R1L";
    // Set in order to be ignored: status is written for the cable, but the outline of GES_Rzedna
    // must not contain it.
    height->set_field("status", Value("e"));
    height->set_field("rzedna_dna", Value(101.5));
    register_export({cable, height});
    std::string text = feature_outline(*cable, "ges2021");
    EXPECT_NE(text.find("zrodlo status'e' wladajacy'Orange' rzednaObiektu[href,type] geometria("),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("idBranzowy"), std::string::npos) << text;

    text = feature_outline(*height, "ges2021");
    EXPECT_EQ(text.find("status"), std::string::npos) << text;
    EXPECT_NE(text.find("zrodlo geometria rzednaDolu'101.5')"), std::string::npos) << text;

    auto device =
        lifecycle("GES_InneUrzadzeniaTowarzyszace", "D1", "PL.PZGIK.0000.GESUT", "unchanged");
    device->coordinates = {{1, 1}};
    // Repeated networks are written once, in order of first appearance: w, k, w gives
    // rodzajSieci'w' and then rodzajSieci'k'.
    device->attributes.set("_rodzaje_sieci", Value::list({Value("w"), Value("k"), Value("w")}));
    text = feature_outline(*device, "ges2021");
    EXPECT_NE(text.find(")) rodzajSieci'w' rodzajSieci'k')"), std::string::npos) << text;

    auto hydrant =
        lifecycle("GES_UrzadzeniaSiecWodociagowa", "H1", "PL.PZGIK.0000.GESUT", "unchanged");
    hydrant->coordinates = {{1, 1}};
    hydrant->set_field("ksztalt_urzadzenia", Value("kolo"));
    text = feature_outline(*hydrant, "ges2021");
    EXPECT_NE(text.find(")) ksztaltUrzadzenia'kolo'"), std::string::npos) << text;
}

// Control points get BT_Identyfikator as identity type and no lifecycle dates, even though
// lifecycle sets them.
TEST_F(feature_assembly, control_points_are_written_by_their_own_builder) {
    auto point = lifecycle("OS_PunktOsnowyPoziomej", "OS1", "PL.PZGIK.0000.OS", "unchanged");
    point->coordinates = {{5, 5}};
    // The point number is trimmed to '1234', while the name on the next line keeps its spaces.
    point->set_field("numer_punktu", Value(" 1234 "));
    point->attributes.set("nazwa_pkt", Value(" Wieza "));
    // A height of zero is left out: wysPkt must not appear anywhere in the outline.
    point->attributes.set("wys_pkt", Value(0));
    point->attributes.set("klasa_osn", Value("1"));
    const std::string text = feature_outline(*point, "os");
    EXPECT_EQ(text.substr(0, text.find(" geometria")),
              "OS_PunktOsnowyPoziomej[id](idIIP(BT_Identyfikator(lokalnyId'04022323-1610-8636-2530-"
              "321713075445' "
              "przestrzenNazw'PL.PZGIK.0000.OS' wersjaId'2024-11-14T11:31:36')) nrPkt'1234' "
              "nazwaPkt' Wieza '");
    EXPECT_NE(text.find(")) klasaOsn'1')"), std::string::npos) << text;
    EXPECT_EQ(text.find("startObiekt"), std::string::npos);
    EXPECT_EQ(text.find("wysPkt"), std::string::npos);

    // An empty namespace is reported with the PRPOG prefix, whereas the placeholder of an OS point
    // gave a message starting with "os:". It is refused even though the point is unchanged.
    point->przestrzen_nazw = "";
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { swd::build_feature_element(*point, "os", SRS); }),
        "PRPOG: brak potwierdzonej przestrzeni nazw IIP dla OS1.");
    // Without coordinates a control point still has its geometria element, as BDOT500 features do
    // and addresses do not.
    auto bare = lifecycle("OS_PunktOsnowyWysokosciowej", "OS2", "PL.PZGIK.0000.OS", "unchanged");
    EXPECT_NE(feature_outline(*bare, "os").find(" geometria"), std::string::npos);
}

TEST_F(feature_assembly, a_kept_gap_keeps_the_form_the_register_wrote_it_in) {
    // The register wrote idPunktu empty; the modified point keeps that gap
    // as an empty element, not by dropping an element the schema requires.
    auto point = lifecycle("EGB_PunktGraniczny", "P1", "PL.PZGiK.1004.EGiB", "modified");
    point->coordinates = {{1, 1}};
    point->set_field("isd", Value("1"));
    point->set_field("stb", Value("1"));
    // For a modified point the stored text is not copied. It is consulted to see how a missing
    // value was written, and idPunktu is the only element it holds.
    point->attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        Value(
            R"(<egb:EGB_PunktGraniczny xmlns:egb="ewidencjaGruntowIBudynkow:1.0"><egb:idPunktu></egb:idPunktu></egb:EGB_PunktGraniczny>)"));
    std::string text = feature_outline(*point, "egb");
    EXPECT_NE(text.find(")) idPunktu spelnienieWarunkowDokl'1' rodzajStabilizacji'1')"),
              std::string::npos)
        << text;
    // Without the element in the register nothing is written for it.
    point->attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        Value(R"(<egb:EGB_PunktGraniczny xmlns:egb="ewidencjaGruntowIBudynkow:1.0"/>)"));
    text = feature_outline(*point, "egb");
    EXPECT_NE(text.find(")) spelnienieWarunkowDokl'1'"), std::string::npos) << text;
    // Read once, after both builds, and expected to hold two warnings: keeping a gap is allowed
    // but has to be reported.
    EXPECT_EQ(sw::pop_source_defect_warnings().size(), 2u);
    // A new point is refused whatever the register says.
    point->change_type = "new";
    EXPECT_THROW(swd::build_feature_element(*point, "egb", SRS), kal::ValueError);
}

// Varies only the directional polyline of one new object: two points are written, and three other
// states each leave the element out without an error.
TEST_F(feature_assembly, directional_polylines_need_two_real_points) {
    auto attached = lifecycle("EGB_ObiektTrwaleZwiazanyZBudynkiem", "T1", "PL.PZGiK.1004.EGiB");
    attached->coordinates = square(0, 0, 2);
    attached->set_field("rodzaj_obiektu", Value("t"));
    // B9 is not registered anywhere in the test, and the reference element is still expected in
    // the outline.
    attached->set_field("budynek_ref", Value("B9"));
    attached->set_field("polilinia_kierunkowa",
                        Value::list({Value::list({Value(0.0), Value(0.0)}),
                                     Value::list({Value(1.0), Value(1.0)})}));
    std::string text = feature_outline(*attached, "egb");
    EXPECT_NE(text.find(")) "
                        "poliliniaKierunkowa(Curve[id,srsName](segments(LineStringSegment(posList["
                        "srsDimension=2]"),
              std::string::npos)
        << text;
    // The four brackets close LineStringSegment, segments, Curve and poliliniaKierunkowa, so the
    // attributes must follow the polyline directly.
    EXPECT_NE(
        text.find(
            ")))) rodzajObiektuZwiazanegoZBudynkiem't' budynekZElementamiZwiazanymi[href,type])"),
        std::string::npos)
        << text;

    // The flag marks the polyline as synthetic. It suppresses the element even though the field
    // still holds two points.
    attached->attributes.set("_gml_synthetic_polilinia_kierunkowa", Value(true));
    EXPECT_EQ(feature_outline(*attached, "egb").find("poliliniaKierunkowa"), std::string::npos);
    // Has to be removed before the next case, otherwise the flag and not the single point would
    // explain the absence.
    attached->attributes.erase("_gml_synthetic_polilinia_kierunkowa");
    attached->set_field("polilinia_kierunkowa",
                        Value::list({Value::list({Value(0.0), Value(0.0)})}));
    EXPECT_EQ(feature_outline(*attached, "egb").find("poliliniaKierunkowa"), std::string::npos);
    // An empty list in the field counts as an answer: the two points placed among the attributes
    // under the same name must not be used in its place.
    attached->set_field("polilinia_kierunkowa", Value::list());
    attached->attributes.set("polilinia_kierunkowa",
                             Value::list({Value::list({Value(0.0), Value(0.0)}),
                                          Value::list({Value(1.0), Value(1.0)})}));
    EXPECT_EQ(feature_outline(*attached, "egb").find("poliliniaKierunkowa"), std::string::npos);
}

} // namespace
} // namespace schema_writer_test
