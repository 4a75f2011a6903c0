/*
 * Checks that a database row and a map can be read through one reference type, and how JSON text
 * held in their fields is parsed. Reading separates a field that is absent from one that is
 * present but null. Parsing treats an unset or empty field as no value, while broken text or a
 * value of the wrong kind raises an error that says where it was found. Those messages are
 * compared in full, so any change of wording shows up here.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
using kal::Value;

TEST(ProjectRecords, RowsAndMapsAnswerOneWayAndALackedFieldIsAbsent) {
    db::Budynek budynek;
    budynek.set("identyfikator_budynku", Value("146501_1.0001.12_BUD.1"));
    budynek.set("gml_id", Value("PL.PZGiK.1.BUD"));
    const Value map = Value::map(
        {{"identyfikator_budynku", Value("146501_1.0001.12_BUD.1")}, {"gml_id", Value()}});

    // The reference points at the record and does not copy it, as the address checks below show,
    // so the record must outlive it.
    const dc::RecordRef from_row(budynek);
    const dc::RecordRef from_map(map);
    EXPECT_EQ(from_row.get("identyfikator_budynku"), from_map.get("identyfikator_budynku"));
    EXPECT_EQ(from_row.get("gml_id"), Value("PL.PZGiK.1.BUD"));
    // A present null is not an absent field.
    ASSERT_TRUE(from_map.get("gml_id").has_value());
    EXPECT_TRUE(from_map.get("gml_id")->is_none());
    // The row does not know this name at all, so the field is absent. That differs from a known
    // column that was never set, which is checked further down.
    EXPECT_FALSE(from_row.get("lokalny_id").has_value());
    EXPECT_FALSE(from_map.get("lokalny_id").has_value());
    // A column the row never had set reads as null.
    ASSERT_TRUE(from_row.get("geometria_json").has_value());
    EXPECT_TRUE(from_row.get("geometria_json")->is_none());
    EXPECT_EQ(from_row.get_or("_gml_id", Value("brak")), Value("brak"));
    EXPECT_EQ(from_row.row(), &budynek);
    EXPECT_EQ(from_map.map(), &map);
    const Value not_a_map = Value::list();
    // A value that is not a map behaves like a map without the field: the answer is absent and no
    // error is raised.
    EXPECT_FALSE(dc::RecordRef(not_a_map).get("gml_id").has_value());
}

TEST(ProjectRecords, JsonColumnsParseWhenSet) {
    db::Projekt projekt;
    EXPECT_FALSE(dc::json_column(projekt, "gml_cache_json").has_value());
    projekt.set("gml_cache_json", Value(""));
    EXPECT_FALSE(dc::json_column(projekt, "gml_cache_json").has_value());
    projekt.set("gml_cache_json", Value("[{\"nr\": \"12\"}]"));
    EXPECT_EQ(dc::json_column(projekt, "gml_cache_json"),
              Value::list({Value::map({{"nr", Value("12")}})}));
    // Text that breaks off is an error. It is not treated like the empty text above, which counts
    // as no value.
    projekt.set("gml_stan_nowy_data", Value("[{"));
    EXPECT_THROW(dc::json_column(projekt, "gml_stan_nowy_data"), kal::JsonDecodeError);
}

// Returns the text of the expected kind of error. An error of an unrelated kind is not caught here
// and fails the test, and a call that does not throw gives a marker text that matches none of the
// expected messages.
template <class Kind, class Call> std::string message_of(const Call& call) {
    try {
        call();
    } catch (const Kind& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ProjectRecords, ABrokenOrWrongKindOfColumnNamesTheColumnTableAndRecord) {
    db::Projekt projekt;
    projekt.set("id", Value(4));
    // The text is 11 characters long and ends before its brackets are closed. The parser therefore
    // stops at offset 11 counted from zero, which is column 12 counted from one.
    projekt.set("gml_stan_nowy_data", Value("[{\"nr\": \"1\""));
    // The parser's text follows the column, and the error stays a JSON one.
    EXPECT_EQ(
        message_of<kal::JsonDecodeError>([&] { dc::json_column(projekt, "gml_stan_nowy_data"); }),
        "Kolumna gml_stan_nowy_data tabeli projekty (rekord 4) nie zawiera poprawnego tekstu JSON: "
        "Niepoprawny tekst JSON (wiersz 1, kolumna 12, znak 11)");
    // This is valid JSON, so parsing succeeds and only the demand for a list refuses it.
    projekt.set("gml_stan_nowy_data", Value("{\"nr\": \"1\"}"));
    EXPECT_EQ(
        message_of<kal::ValueError>([&] { dc::json_column_list(projekt, "gml_stan_nowy_data"); }),
        "Kolumna gml_stan_nowy_data tabeli projekty (rekord 4) ma wartość złego rodzaju: "
        "oczekiwano listy, "
        "jest obiekt");
    projekt.set("gml_stan_nowy_data", Value("[]"));
    EXPECT_EQ(dc::json_column_list(projekt, "gml_stan_nowy_data"), Value::list());
    // A map names its field, and its record only by a whole-number id.
    const Value with_id = Value::map({{"id", 9}, {"txt_wspolrzedne_json", "5"}});
    EXPECT_EQ(
        message_of<kal::ValueError>([&] { dc::json_column_list(with_id, "txt_wspolrzedne_json"); }),
        "Pole txt_wspolrzedne_json (rekord 9) ma wartość złego rodzaju: oczekiwano listy, jest "
        "liczba 5");
    // The id is text here, so the message leaves the record out.
    const Value without_id = Value::map({{"id", "x"}, {"txt_wspolrzedne_json", "\"a\""}});
    EXPECT_EQ(
        message_of<kal::ValueError>(
            [&] { dc::json_column_list(without_id, "txt_wspolrzedne_json"); }),
        "Pole txt_wspolrzedne_json ma wartość złego rodzaju: oczekiwano listy, jest tekst 'a'");
}

} // namespace
