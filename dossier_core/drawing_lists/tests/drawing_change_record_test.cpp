// The drawing editor's change record read from a decoded JSON object.

#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/drawing_lists/drawing_change_record.hpp"

namespace kal::dossier_core {
namespace {

// What an area field expects, as its refusal says it.
const std::string HA =
    "liczb\u0105 hektar\u00f3w od 0 do 100000000 (liczb\u0105 albo tekstem liczby)";

// Gives the text of the refusal, or the marker "(przyjęty)" when the reader takes the record, so
// accepted and refused input are compared with the same EXPECT_EQ. An empty opis leaves the
// reader's own opening words, "Rekord zmiany", in the message. The parse runs inside the try as
// well, but a text that failed there could not give a message that names a field.
std::string refusal(const std::string& json, const std::string& opis = "") {
    try {
        czytaj_rekord_zmiany(kal::json::parse(json), opis);
    } catch (const kal::ValueError& error) {
        // Only a ValueError counts as a refusal. Another kind of exception leaves the helper and
        // fails the test that called it, so the kind of error is checked together with its
        // wording.
        return error.what();
    }
    return "(przyj\u0119ty)";
}

// The reader checks the fields but does not convert them: a number stays a number, a text stays a
// text and the two forms of a point stay as they came. Code that uses the record therefore has to
// read both forms itself, or turn the outline with punkty_rysunku or punkty_geodezyjne first.
TEST(drawing_change_record, fields_are_taken_as_given_and_missing_ones_stay_null) {
    const DrawingChangeRecord change = czytaj_rekord_zmiany(kal::json::parse(R"({
        "status": "modified", "numer": 12, "local_id": "BUD_1",
        "old_points": [[5600100.5, 6500200.25], {"x": 1, "y": 2.5}],
        "new_attributes": {"id_budynku": "X"},
        "powierzchnia_nowa": "0,1234"
    })"));
    EXPECT_EQ(change.status_text(), "modified");
    // py_repr would put quotes round a text, so the bare 12 shows that the number was not turned
    // into one.
    EXPECT_EQ(kal::py::py_repr(change.numer), "12");
    EXPECT_EQ(kal::py::py_str(change.local_id), "BUD_1");
    // The pair keeps its (Y, X) order: the first element is the easting.
    ASSERT_EQ(liczba_punktow(change.old_points), 2u);
    EXPECT_DOUBLE_EQ(change.old_points.at(0).at(0).as_float(), 5600100.5);
    EXPECT_DOUBLE_EQ(change.old_points.at(0).at(1).as_float(), 6500200.25);
    // A missing outline stays null, yet liczba_punktow counts it as 0 points, so a caller can ask
    // for the count without testing for null first.
    EXPECT_TRUE(change.new_points.is_none());
    EXPECT_EQ(liczba_punktow(change.new_points), 0u);
    EXPECT_TRUE(change.old_attributes.is_none());
    EXPECT_EQ(kal::py::py_str(change.new_attributes["id_budynku"]), "X");
    EXPECT_TRUE(change.powierzchnia_stara.is_none());
    // The decimal comma survives: the area is checked as a number of hectares but kept as the text
    // "0,1234", and to_value gives that same text back below.
    EXPECT_EQ(kal::py::py_str(change.powierzchnia_nowa), "0,1234");
    // The map form names only the fields that are set, in their order.
    EXPECT_EQ(kal::json::dumps(change.to_value()),
              R"({"status": "modified", "numer": 12, "local_id": "BUD_1", )"
              R"("old_points": [[5600100.5, 6500200.25], {"x": 1, "y": 2.5}], )"
              R"("new_attributes": {"id_budynku": "X"}, "powierzchnia_nowa": "0,1234"})");
}

// A missing status and an empty one read alike through status_text, so a caller can compare the
// text without looking at the field's type. A status of 0 does not get this far, since the reader
// refuses it as no text.
TEST(drawing_change_record, status_text_of_an_empty_or_false_status_is_empty) {
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse("{}")).status_text(), "");
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse(R"({"status": ""})")).status_text(), "");
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse(R"({"status": "new"})")).status_text(), "new");
}

// Every refusal has the same build: the record's name, the path of the field, what it expects and
// what was found. The path goes down to the faulty value, so [[1, 2], ["3", 4]] in new_points is
// told as new_points[1][0], and a map's member as new_points[0].y. These messages are compared
// whole, so a change of wording, range or key order in the reader has to be made here too.
TEST(drawing_change_record, a_malformed_field_is_named_in_the_refusal) {
    struct Case {
        const char* json;
        // A std::string and not a pointer, because some of the messages are put together with HA
        // at run time.
        std::string message;
    };
    // Both sides of a limit matter here. A coordinate of 1e10 or -1000000000.001 is refused, while
    // the next test takes 1000000000 and -1000000000, so the range includes its ends. True is
    // refused although it could pass for 1, and NaN and infinity get through the JSON parser, so
    // it is the reader that has to stop them. Null differs from a missing key: the key may be left
    // out, but null is not a value.
    const Case cases[] = {
        {"[1, 2]", "Rekord zmiany musi by\u0107 obiektem JSON, a jest: lista"},
        {R"({"status": ["new"]})", "Rekord zmiany: pole \u201estatus\u201d musi by\u0107 tekstem, "
                                   "a jest: lista"},
        {R"({"status": 0})", "Rekord zmiany: pole \u201estatus\u201d musi by\u0107 tekstem, a "
                             "jest: liczba 0"},
        {R"({"numer": true})", "Rekord zmiany: pole \u201enumer\u201d musi by\u0107 tekstem "
                               "albo liczb\u0105, a jest: warto\u015b\u0107 logiczna"},
        {R"({"local_id": {}})", "Rekord zmiany: pole \u201elocal_id\u201d musi by\u0107 tekstem "
                                "albo liczb\u0105, a jest: obiekt"},
        {R"({"old_points": "1 2"})", "Rekord zmiany: pole \u201eold_points\u201d musi by\u0107 "
                                     "list\u0105, a jest: tekst '1 2'"},
        {R"({"new_points": [[1, 2], [3]]})", "Rekord zmiany: pole \u201enew_points[1]\u201d musi "
                                             "by\u0107 par\u0105 liczb (Y, X) albo map\u0105 {x, "
                                             "y}, a jest: lista"},
        {R"({"new_points": [[1, 2], ["3", 4]]})",
         "Rekord zmiany: pole \u201enew_points[1][0]\u201d musi by\u0107 liczb\u0105 metr\u00f3w "
         "od -1000000000 do 1000000000, a jest: tekst '3'"},
        {R"({"new_points": [{"x": 1}]})", "Rekord zmiany: pole \u201enew_points[0]\u201d musi "
                                          "by\u0107 par\u0105 liczb (Y, X) albo map\u0105 {x, "
                                          "y}, a jest: obiekt"},
        {R"({"new_points": [{"x": 1, "y": null}]})",
         "Rekord zmiany: pole \u201enew_points[0].y\u201d musi by\u0107 liczb\u0105 metr\u00f3w od "
         "-1000000000 do 1000000000, a jest: brak "
         "warto\u015bci (null)"},
        {R"({"old_points": [[NaN, 1]]})",
         "Rekord zmiany: pole \u201eold_points[0][0]\u201d musi by\u0107 liczb\u0105 metr\u00f3w "
         "od -1000000000 do 1000000000, a jest: liczba nan"},
        {R"({"old_points": [[true, 1]]})", "Rekord zmiany: pole \u201eold_points[0][0]\u201d musi "
                                           "by\u0107 liczb\u0105 metr\u00f3w od -1000000000 do "
                                           "1000000000, a jest: warto\u015b\u0107 logiczna"},
        {R"({"old_points": [[1, 1e10]]})", "Rekord zmiany: pole \u201eold_points[0][1]\u201d musi "
                                           "by\u0107 liczb\u0105 metr\u00f3w od -1000000000 do "
                                           "1000000000, a jest: liczba 10000000000.0"},
        {R"({"old_points": [[1, -1000000000.001]]})",
         "Rekord zmiany: pole \u201eold_points[0][1]\u201d musi by\u0107 liczb\u0105 metr\u00f3w "
         "od -1000000000 do 1000000000, a jest: liczba "
         "-1000000000.001"},
        {R"({"old_attributes": [1]})", "Rekord zmiany: pole \u201eold_attributes\u201d musi "
                                       "by\u0107 obiektem JSON, a jest: lista"},
        {R"({"new_attributes": "a"})", "Rekord zmiany: pole \u201enew_attributes\u201d musi "
                                       "by\u0107 obiektem JSON, a jest: tekst 'a'"},
        {R"({"powierzchnia_stara": [0.5]})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 " + HA +
             ", a jest: lista"},
        // An area that reads as no finite number of hectares, or as none at all.
        {R"({"powierzchnia_nowa": "NaN"})",
         "Rekord zmiany: pole \u201epowierzchnia_nowa\u201d musi by\u0107 " + HA +
             ", a jest: tekst 'NaN'"},
        {R"({"powierzchnia_stara": "1e999 ha"})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 " + HA +
             ", a jest: tekst '1e999 ha'"},
        {R"({"powierzchnia_stara": Infinity})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 " + HA +
             ", a jest: liczba inf"},
        {R"({"powierzchnia_stara": 1234567890123456789012345})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 " + HA +
             ", a jest: liczba 1234567890123456789012345"},
        {R"({"powierzchnia_stara": -0.16})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 " + HA +
             ", a jest: liczba -0.16"},
        {R"({"powierzchnia_nowa": "jutro"})",
         "Rekord zmiany: pole \u201epowierzchnia_nowa\u201d musi by\u0107 " + HA +
             ", a jest: tekst 'jutro'"},
        {R"({"powierzchnia_nowa": ""})",
         "Rekord zmiany: pole \u201epowierzchnia_nowa\u201d musi by\u0107 " + HA +
             ", a jest: tekst ''"},
        {R"({"new_attributes": {"pole_ewidencyjne": "-inf"}})",
         "Rekord zmiany: pole \u201enew_attributes.pole_ewidencyjne\u201d musi by\u0107 " + HA +
             ", a jest: tekst '-inf'"},
        // The numbers of a building's attributes.
        {R"({"new_attributes": {"powierzchnia_zabudowy": "jutro"}})",
         "Rekord zmiany: pole \u201enew_attributes.powierzchnia_zabudowy\u201d musi by\u0107 "
         "liczb\u0105 metr\u00f3w kwadratowych od 0 do 1000000000 (liczb\u0105 albo tekstem "
         "liczby), a jest: tekst 'jutro'"},
        {R"({"old_attributes": {"liczba_kondygnacji": -1}})",
         "Rekord zmiany: pole \u201eold_attributes.liczba_kondygnacji\u201d musi by\u0107 "
         "liczb\u0105 ca\u0142kowit\u0105 od 0 do 1000, a jest: liczba -1"},
        {R"({"old_attributes": {"liczba_kondygnacji_nadziemnych": 1001}})",
         "Rekord zmiany: pole \u201eold_attributes.liczba_kondygnacji_nadziemnych\u201d musi "
         "by\u0107 liczb\u0105 ca\u0142kowit\u0105 od 0 do 1000, a jest: liczba 1001"},
        // Null is no value of any field.
        {R"({"numer": null})", "Rekord zmiany: pole \u201enumer\u201d musi by\u0107 tekstem "
                               "albo liczb\u0105, a jest: brak warto\u015bci (null)"},
        {R"({"status": null})", "Rekord zmiany: pole \u201estatus\u201d musi by\u0107 tekstem, "
                                "a jest: brak warto\u015bci (null)"},
        {R"({"old_attributes": null})",
         "Rekord zmiany: pole \u201eold_attributes\u201d musi "
         "by\u0107 obiektem JSON, a jest: brak warto\u015bci (null)"},
        {R"({"powierzchnia_stara": null})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 " + HA +
             ", a jest: brak warto\u015bci (null)"},
        // Nor of the numbers of an attribute map, which the lists would print or take from
        // the old state; the accuracy code is 1 or 2.
        {R"({"new_attributes": {"liczba_kondygnacji_podziemnych": null}})",
         "Rekord zmiany: pole \u201enew_attributes.liczba_kondygnacji_podziemnych\u201d musi "
         "by\u0107 liczb\u0105 ca\u0142kowit\u0105 od 0 do 1000, a jest: brak warto\u015bci "
         "(null)"},
        {R"({"new_attributes": {"pole_ewidencyjne": null}})",
         "Rekord zmiany: pole \u201enew_attributes.pole_ewidencyjne\u201d musi by\u0107 " + HA +
             ", a jest: brak warto\u015bci (null)"},
        {R"({"new_attributes": {"powierzchnia_zabudowy": null}})",
         "Rekord zmiany: pole \u201enew_attributes.powierzchnia_zabudowy\u201d musi by\u0107 "
         "liczb\u0105 metr\u00f3w kwadratowych od 0 do 1000000000 (liczb\u0105 albo tekstem "
         "liczby), a jest: brak warto\u015bci (null)"},
        {R"({"new_attributes": {"dokladnosc_reprezentacji_pola": "jutro"}})",
         "Rekord zmiany: pole \u201enew_attributes.dokladnosc_reprezentacji_pola\u201d musi "
         "by\u0107 kodem dok\u0142adno\u015bci 1 albo 2 (tekstem albo liczb\u0105), a jest: "
         "tekst 'jutro'"},
        {R"({"new_attributes": {"dokladnosc_reprezentacji_pola": 3}})",
         "Rekord zmiany: pole \u201enew_attributes.dokladnosc_reprezentacji_pola\u201d musi "
         "by\u0107 kodem dok\u0142adno\u015bci 1 albo 2 (tekstem albo liczb\u0105), a jest: "
         "liczba 3"},
        {R"({"old_attributes": {"dokladnosc_reprezentacji_pola": null}})",
         "Rekord zmiany: pole \u201eold_attributes.dokladnosc_reprezentacji_pola\u201d musi "
         "by\u0107 kodem dok\u0142adno\u015bci 1 albo 2 (tekstem albo liczb\u0105), a jest: "
         "brak warto\u015bci (null)"},
        {R"({"old_attributes": {"dokladnosc_reprezentacji_pola": 1234567890123456789012345}})",
         "Rekord zmiany: pole \u201eold_attributes.dokladnosc_reprezentacji_pola\u201d musi "
         "by\u0107 kodem dok\u0142adno\u015bci 1 albo 2 (tekstem albo liczb\u0105), a jest: "
         "liczba 1234567890123456789012345"},
        // A key the record does not know.
        {R"({"numer": "1", "powierzchnia": 0.5})",
         "Rekord zmiany: nieznany klucz \u201epowierzchnia\u201d (znane klucze: status, numer, "
         "local_id, old_points, new_points, old_attributes, new_attributes, powierzchnia_stara, "
         "powierzchnia_nowa)"},
    };
    for (const Case& c : cases) {
        // Many cases differ in one character of their JSON, so a failure prints the record that
        // caused it.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(refusal(c.json), c.message);
    }
    // The caller may name the record (a child of a division, a file).
    EXPECT_EQ(refusal(R"({"numer": "2", "new_points": 5})", "Dzia\u0142ka potomna nr 2"),
              "Dzia\u0142ka potomna nr 2: pole \u201enew_points\u201d musi by\u0107 list\u0105, "
              "a jest: liczba 5");
}

// The accepting side of the limits tested above, with values that lie exactly on them: 1000000000
// and -1000000000 for a coordinate and "100000000 ha" for an area. A unit after the number is
// allowed in the text form.
TEST(drawing_change_record,
     missing_fields_empty_areas_of_the_register_and_long_pairs_are_accepted) {
    const DrawingChangeRecord change = czytaj_rekord_zmiany(kal::json::parse(R"({
        "old_points": [[1, 2, 3], [1000000000, -1000000000]], "new_points": [],
        "new_attributes": {"pole_ewidencyjne": ""}, "powierzchnia_stara": 0.5,
        "powierzchnia_nowa": "100000000 ha"})"));
    EXPECT_TRUE(change.status.is_none());
    // The pair [1, 2, 3] has a third element and still counts as one point, while [3] alone was
    // refused as too short.
    EXPECT_EQ(liczba_punktow(change.old_points), 2u);
    // An outline given as [] stays a list and is not turned into null, so "no points" and "not
    // given" can still be told apart although both count 0.
    EXPECT_TRUE(change.new_points.is_list());
    EXPECT_EQ(liczba_punktow(change.new_points), 0u);
    EXPECT_TRUE(change.old_attributes.is_none());
    EXPECT_DOUBLE_EQ(change.powierzchnia_stara.as_float(), 0.5);
    // Compared as a Value, which shows that the text kept its unit and was not reduced to the
    // number 100000000.
    EXPECT_EQ(change.powierzchnia_nowa, Value("100000000 ha"));
    // The register's empty value is none, not a bad one; storeys may be texts; the accuracy
    // code of the area is 1 or 2 as a text or a number.
    EXPECT_EQ(refusal(R"({"old_attributes": {"pole_ewidencyjne": "", "powZabudowy": ""}})"),
              "(przyj\u0119ty)");
    // The code is taken as the text "2" and as the number 1, so code that reads it has to expect
    // both types.
    EXPECT_EQ(refusal(R"({"old_attributes": {"dokladnosc_reprezentacji_pola": "2"},
                         "new_attributes": {"dokladnosc_reprezentacji_pola": 1}})"),
              "(przyj\u0119ty)");
    // 1000 is the highest number of storeys allowed, here as a text. The unknown key "inne" with a
    // list in it passes: inside an attribute map only known keys are checked, whereas an unknown
    // key of the record itself is refused.
    EXPECT_EQ(refusal(R"({"new_attributes": {"liczba_kondygnacji": "1000", "inne": [1]}})"),
              "(przyj\u0119ty)");
}

// The two forms of a point carry their axes in opposite order, so each conversion swaps one form
// and leaves the order of the other. Mixing them up would mirror an outline without an error,
// since both numbers stay in range.
TEST(drawing_change_record, outlines_turn_into_drawing_and_geodetic_axes) {
    // A pair is (Y, X): the easting first; a map is geodetic: x the northing.
    const Value outline =
        kal::json::parse(R"([[5600100.5, 6500200.25], {"x": 6500300, "y": 5600400}, [1]])");
    // The map {x: 6500300, y: 5600400} becomes [5600400, 6500300], easting first, and the pair
    // goes through as it is. [1] is neither form and is passed on unchanged, so the number of
    // points and their positions stay the same.
    EXPECT_EQ(kal::json::dumps(punkty_rysunku(outline)),
              "[[5600100.5, 6500200.25], [5600400, 6500300], [1]]");
    // Here the pair is the one that turns: [5600100.5, 6500200.25] becomes x 6500200.25 and y
    // 5600100.5, while the map keeps its members.
    EXPECT_EQ(kal::json::dumps(punkty_geodezyjne(outline)),
              R"([{"x": 6500200.25, "y": 5600100.5}, {"x": 6500300, "y": 5600400}, [1]])");
    // What is not a list, be it null or a text, gives null instead of an error, so a record
    // without an outline can be passed straight in.
    EXPECT_TRUE(punkty_rysunku(Value()).is_none());
    EXPECT_TRUE(punkty_geodezyjne(Value("x")).is_none());
}

} // namespace
} // namespace kal::dossier_core
