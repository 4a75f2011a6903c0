// The drawing editor's change record read from a decoded JSON object.

#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/drawing_lists/drawing_change_record.hpp"

namespace kal::dossier_core {
namespace {

std::string refusal(const std::string& json, const std::string& opis = "") {
    try {
        czytaj_rekord_zmiany(kal::json::parse(json), opis);
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    return "(przyj\u0119ty)";
}

TEST(drawing_change_record, fields_are_taken_as_given_and_missing_ones_stay_null) {
    const DrawingChangeRecord change = czytaj_rekord_zmiany(kal::json::parse(R"({
        "status": "modified", "numer": 12, "local_id": "BUD_1",
        "old_points": [[5600100.5, 6500200.25], {"x": 1, "y": 2.5}],
        "new_attributes": {"id_budynku": "X"},
        "powierzchnia_nowa": "0,1234",
        "inne": [1, 2, 3]
    })"));
    EXPECT_EQ(change.status_text(), "modified");
    EXPECT_EQ(kal::py::py_repr(change.numer), "12");
    EXPECT_EQ(kal::py::py_str(change.local_id), "BUD_1");
    // The pair keeps its (Y, X) order: the first element is the easting.
    ASSERT_EQ(liczba_punktow(change.old_points), 2u);
    EXPECT_DOUBLE_EQ(change.old_points.at(0).at(0).as_float(), 5600100.5);
    EXPECT_DOUBLE_EQ(change.old_points.at(0).at(1).as_float(), 6500200.25);
    EXPECT_TRUE(change.new_points.is_none());
    EXPECT_EQ(liczba_punktow(change.new_points), 0u);
    EXPECT_TRUE(change.old_attributes.is_none());
    EXPECT_EQ(kal::py::py_str(change.new_attributes["id_budynku"]), "X");
    EXPECT_TRUE(change.powierzchnia_stara.is_none());
    EXPECT_EQ(kal::py::py_str(change.powierzchnia_nowa), "0,1234");
    // The map form names only the fields that are set, in their order.
    EXPECT_EQ(kal::json::dumps(change.to_value()),
              R"({"status": "modified", "numer": 12, "local_id": "BUD_1", )"
              R"("old_points": [[5600100.5, 6500200.25], {"x": 1, "y": 2.5}], )"
              R"("new_attributes": {"id_budynku": "X"}, "powierzchnia_nowa": "0,1234"})");
}

TEST(drawing_change_record, status_text_of_an_empty_or_false_status_is_empty) {
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse("{}")).status_text(), "");
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse(R"({"status": ""})")).status_text(), "");
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse(R"({"status": 0})")).status_text(), "");
    EXPECT_EQ(czytaj_rekord_zmiany(kal::json::parse(R"({"status": "new"})")).status_text(), "new");
}

TEST(drawing_change_record, a_malformed_field_is_named_in_the_refusal) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {"[1, 2]", "Rekord zmiany musi by\u0107 obiektem JSON (jest: lista)"},
        {R"({"status": ["new"]})", "Rekord zmiany: pole \u201estatus\u201d musi by\u0107 tekstem "
                                   "lub liczb\u0105 (jest: lista)"},
        {R"({"numer": true})", "Rekord zmiany: pole \u201enumer\u201d musi by\u0107 tekstem lub "
                               "liczb\u0105 (jest: warto\u015b\u0107 logiczna)"},
        {R"({"local_id": {}})", "Rekord zmiany: pole \u201elocal_id\u201d musi by\u0107 tekstem "
                                "lub liczb\u0105 (jest: obiekt)"},
        {R"({"old_points": "1 2"})", "Rekord zmiany: pole \u201eold_points\u201d musi by\u0107 "
                                     "list\u0105 punkt\u00f3w (jest: tekst '1 2')"},
        {R"({"new_points": [[1, 2], [3]]})", "Rekord zmiany: pole \u201enew_points\u201d (punkt nr "
                                             "2) nie jest par\u0105 liczb (Y, X) ani "
                                             "map\u0105 {x, y} z liczbami: [3]"},
        {R"({"new_points": [[1, 2], ["3", 4]]})",
         "Rekord zmiany: pole \u201enew_points\u201d (punkt nr 2) nie jest par\u0105 liczb (Y, X) "
         "ani "
         "map\u0105 {x, y} z liczbami: ['3', 4]"},
        {R"({"new_points": [{"x": 1}]})", "Rekord zmiany: pole \u201enew_points\u201d (punkt nr 1) "
                                          "nie jest par\u0105 liczb (Y, X) ani "
                                          "map\u0105 {x, y} z liczbami: {'x': 1}"},
        {R"({"old_points": [[NaN, 1]]})", "Rekord zmiany: pole \u201eold_points\u201d (punkt nr 1) "
                                          "nie jest par\u0105 liczb (Y, X) ani "
                                          "map\u0105 {x, y} z liczbami: [nan, 1]"},
        {R"({"old_points": [[true, 1]]})", "Rekord zmiany: pole \u201eold_points\u201d (punkt nr "
                                           "1) nie jest par\u0105 liczb (Y, X) ani "
                                           "map\u0105 {x, y} z liczbami: [True, 1]"},
        {R"({"old_attributes": [1]})", "Rekord zmiany: pole \u201eold_attributes\u201d musi "
                                       "by\u0107 map\u0105 atrybut\u00f3w (jest: lista)"},
        {R"({"new_attributes": "a"})", "Rekord zmiany: pole \u201enew_attributes\u201d musi "
                                       "by\u0107 map\u0105 atrybut\u00f3w (jest: tekst 'a')"},
        {R"({"powierzchnia_stara": [0.5]})", "Rekord zmiany: pole \u201epowierzchnia_stara\u201d "
                                             "musi by\u0107 tekstem lub liczb\u0105 (jest: lista)"},
        // An area that reads as a number that is not finite; one that reads
        // as no number passes (its text is written as given).
        {R"({"powierzchnia_nowa": "NaN"})", "Rekord zmiany: pole \u201epowierzchnia_nowa\u201d "
                                            "musi by\u0107 sko\u0144czon\u0105 liczb\u0105 "
                                            "hektar\u00f3w, a jest: 'NaN'"},
        {R"({"powierzchnia_stara": "1e999 ha"})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 sko\u0144czon\u0105 "
         "liczb\u0105 hektar\u00f3w, a jest: '1e999 ha'"},
        {R"({"powierzchnia_stara": Infinity})",
         "Rekord zmiany: pole \u201epowierzchnia_stara\u201d musi by\u0107 sko\u0144czon\u0105 "
         "liczb\u0105 hektar\u00f3w, a jest: inf"},
        {R"({"new_attributes": {"pole_ewidencyjne": "-inf"}})",
         "Rekord zmiany: pole \u201enew_attributes.pole_ewidencyjne\u201d musi by\u0107 "
         "sko\u0144czon\u0105 liczb\u0105 hektar\u00f3w, a jest: '-inf'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(refusal(c.json), c.message);
    }
    // The caller may name the record (a child of a division, a file).
    EXPECT_EQ(refusal(R"({"numer": null, "new_points": 5})", "Dzia\u0142ka potomna nr 2"),
              "Dzia\u0142ka potomna nr 2: pole \u201enew_points\u201d musi by\u0107 list\u0105 "
              "punkt\u00f3w (jest: liczba 5)");
}

TEST(drawing_change_record, null_fields_and_a_pair_with_more_items_are_accepted) {
    const DrawingChangeRecord change = czytaj_rekord_zmiany(kal::json::parse(R"({
        "status": null, "old_points": [[1, 2, 3]], "new_points": [],
        "old_attributes": null, "powierzchnia_stara": 0.5})"));
    EXPECT_EQ(liczba_punktow(change.old_points), 1u);
    EXPECT_TRUE(change.new_points.is_list());
    EXPECT_EQ(liczba_punktow(change.new_points), 0u);
    EXPECT_TRUE(change.old_attributes.is_none());
    EXPECT_DOUBLE_EQ(change.powierzchnia_stara.as_float(), 0.5);
}

TEST(drawing_change_record, outlines_turn_into_drawing_and_geodetic_axes) {
    // A pair is (Y, X): the easting first; a map is geodetic: x the northing.
    const Value outline =
        kal::json::parse(R"([[5600100.5, 6500200.25], {"x": 6500300, "y": 5600400}, [1]])");
    EXPECT_EQ(kal::json::dumps(punkty_rysunku(outline)),
              "[[5600100.5, 6500200.25], [5600400, 6500300], [1]]");
    EXPECT_EQ(kal::json::dumps(punkty_geodezyjne(outline)),
              R"([{"x": 6500200.25, "y": 5600100.5}, {"x": 6500300, "y": 5600400}, [1]])");
    EXPECT_TRUE(punkty_rysunku(Value()).is_none());
    EXPECT_TRUE(punkty_geodezyjne(Value("x")).is_none());
}

} // namespace
} // namespace kal::dossier_core
