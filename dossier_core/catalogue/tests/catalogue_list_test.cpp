// The document list of a project, the strict metadata reader, the custom
// category names and setting categories.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace core = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
using kal::DateTime;

// These are the columns that hold whole documents. It is a plain text search, so a column is found
// wherever it stands in the statement, be it a selected column, a condition or an assignment.
bool names_content_column(const std::string& sql) {
    return sql.find("dokument_docx") != std::string::npos ||
           sql.find("dokument_pdf") != std::string::npos ||
           sql.find("dokument_zewnetrzny") != std::string::npos;
}

// Returns the text of an expected E. Other exception types pass through and fail the test; a call
// that does not throw gives "(no error)".
template <class E, class F> std::string message_of(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    return "(no error)";
}

class DocumentList : public StoreTest {};

TEST_F(DocumentList, NewestFirstWithTheStoredValuesAndNoContentColumn) {
    const std::int64_t projekt = add_project_with_folder();
    const std::int64_t other = add_project(Value());
    // One second older than the next row, and inserted before it, so the expected order differs
    // from the order of insertion. It also carries content, which the list must not load.
    const std::int64_t old_one =
        add_document(projekt, {{"typ_dokumentu", Value("okladka")},
                               {"nazwa", Value("Okładka")},
                               {"data_utworzenia", Value(DateTime(2025, 1, 14, 9, 30, 5))},
                               {"data_modyfikacji", Value(DateTime(2025, 2, 1, 8))},
                               {"kategoria_operatu", Value(1)},
                               {"storage_type", Value("file")},
                               {"plik_path", Value("OPERAT/wygenerowane/Okladka.docx")},
                               {"dokument_docx", Value("DOCX")}});
    const std::int64_t newest =
        add_document(projekt, {{"typ_dokumentu", Value("zewnetrzny")},
                               {"nazwa", Value("skan.pdf")},
                               {"data_utworzenia", Value(DateTime(2025, 1, 14, 9, 30, 6))},
                               {"storage_type", Value("blob")},
                               {"dokument_zewnetrzny", Value("%PDF")}});
    const std::int64_t undated = add_document(projekt, {{"typ_dokumentu", Value("protokol")}});
    // Dated later than all the others: if the list were not limited to the project, this row would
    // come first.
    add_document(other, {{"typ_dokumentu", Value("okladka")},
                         {"data_utworzenia", Value(DateTime(2030, 1, 1))}});

    // The log is opened after the rows are added, so it holds the statements of the list call
    // alone.
    db::StatementLog log;
    const std::vector<core::DocumentListRecord> records =
        core::pobierz_dokumenty_projektu(Value(projekt));
    // One statement for the whole list, not one per document. ASSERT stops the test here on a
    // different count, because the next lines index into the log.
    ASSERT_EQ(log.statements().size(), 1u);
    EXPECT_FALSE(names_content_column(log.statements()[0])) << log.statements()[0];
    EXPECT_EQ(log.statements()[0].find("metadane_json"), std::string::npos);

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].id, newest);
    EXPECT_EQ(records[1].id, old_one);
    // A row without a creation time sorts after every dated one (NULL is the smallest value).
    EXPECT_EQ(records[2].id, undated);
    const core::DocumentListRecord& first = records[1];
    EXPECT_EQ(first.typ_dokumentu, Value("okladka"));
    EXPECT_EQ(first.nazwa, Value("Okładka"));
    EXPECT_EQ(first.data_utworzenia, Value(DateTime(2025, 1, 14, 9, 30, 5)));
    EXPECT_EQ(first.data_modyfikacji, Value(DateTime(2025, 2, 1, 8)));
    EXPECT_EQ(first.kategoria_operatu, Value(1));
    EXPECT_EQ(first.storage_type, Value("file"));
    EXPECT_EQ(first.plik_path, Value("OPERAT/wygenerowane/Okladka.docx"));
    EXPECT_TRUE(records[0].plik_path.is_none());
    EXPECT_TRUE(records[0].kategoria_operatu.is_none());
    EXPECT_TRUE(records[2].data_utworzenia.is_none());

    // An unknown project and a project without documents both give an empty list; neither is an
    // error.
    EXPECT_TRUE(core::pobierz_dokumenty_projektu(Value(other + 100)).empty());
    EXPECT_TRUE(core::pobierz_dokumenty_projektu(Value(add_project(Value()))).empty());
}

TEST(StrictMetadata, EmptyGivesAMapDamagedAndNonObjectsFailWithTheRowId) {
    // A null column and an empty text both mean "no metadata yet" and give an empty map.
    EXPECT_EQ(detail::operat_document_metadata_object(Value()), Value::map());
    EXPECT_EQ(detail::operat_document_metadata_object(Value("")), Value::map());
    EXPECT_EQ(detail::operat_document_metadata_object(Value("{\"a\": [1, {\"b\": null}]}")),
              kal::json::parse("{\"a\": [1, {\"b\": null}]}"));
    struct Case {
        const char* text;
        Value id;
        const char* message;
    };
    // Text that does not parse is "Uszkodzone"; text that parses to something other than an object
    // is "Nieprawidlowy format". Anything after a complete object counts as damage too. The JSON
    // word null is refused, although a null column is accepted. Without an id the message ends
    // before "dokumentu ID=".
    const std::vector<Case> cases = {
        {"{\"a\": ", Value(17), "Uszkodzone metadane dokumentu ID=17."},
        {"nie json", Value(), "Uszkodzone metadane."},
        {"{\"a\": 1} {", Value(3), "Uszkodzone metadane dokumentu ID=3."},
        {"[1, 2]", Value(17), "Nieprawidlowy format metadanych dokumentu ID=17."},
        {"12", Value(), "Nieprawidlowy format metadanych."},
        {"\"tekst\"", Value(4), "Nieprawidlowy format metadanych dokumentu ID=4."},
        {"true", Value(4), "Nieprawidlowy format metadanych dokumentu ID=4."},
        {"null", Value(4), "Nieprawidlowy format metadanych dokumentu ID=4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(message_of<kal::ValueError>(
                      [&] { detail::operat_document_metadata_object(Value(c.text), c.id); }),
                  c.message);
    }
}

class CustomCategoryNames : public StoreTest {};

TEST_F(CustomCategoryNames, NameKeyThenNazwaInneTrimmedAndDamagedRowsLogged) {
    const std::int64_t projekt = add_project_with_folder();
    // Adds a document in category 20 with the given metadata; nullptr stands for a null column.
    // The content is filled in so that the rows hold something the query has to leave alone.
    auto in_20 = [&](const char* meta) {
        return add_document(projekt, {{"kategoria_operatu", Value(20)},
                                      {"metadane_json", meta == nullptr ? Value() : Value(meta)},
                                      {"dokument_pdf", Value("PDF")}});
    };
    const std::int64_t named = in_20("{\"nazwa_kategorii_operatu\": \"  Mapy archiwalne \"}");
    const std::int64_t only_inne = in_20("{\"nazwa_inne\": \"Szkice\"}");
    // An empty first key does not hide the second one: the name falls back to "Inne".
    const std::int64_t empty_key =
        in_20("{\"nazwa_kategorii_operatu\": \"\", \"nazwa_inne\": \"Inne\"}");
    // A number is accepted and turned into text, so this row is expected under the name "12".
    const std::int64_t number = in_20("{\"nazwa_kategorii_operatu\": 12}");
    const std::int64_t blanks = in_20("{\"nazwa_kategorii_operatu\": \"   \"}");
    // Null metadata and an empty object have no name to give. They are left out without a log
    // line, unlike the damaged rows below.
    in_20(nullptr);
    in_20("{}");
    const std::int64_t damaged = in_20("{\"nazwa_kategorii_operatu\": ");
    const std::int64_t listed = in_20("[\"x\"]");
    // Has a name but is in category 5, so it is not listed; the next row is in category 20 but
    // belongs to another project.
    add_document(projekt, {{"kategoria_operatu", Value(5)},
                           {"metadane_json", Value("{\"nazwa_kategorii_operatu\": \"X\"}")}});
    add_document(add_project(Value()),
                 {{"kategoria_operatu", Value(20)},
                  {"metadane_json", Value("{\"nazwa_kategorii_operatu\": \"Obcy\"}")}});

    kal::console::ConsoleCapture capture;
    db::StatementLog log;
    const auto names = core::pobierz_wlasne_nazwy_kategorii_operatu(Value(projekt));
    for (const std::string& sql : log.statements()) {
        EXPECT_FALSE(names_content_column(sql)) << sql;
    }
    const std::map<std::int64_t, std::string> expected = {
        {named, "Mapy archiwalne"}, {only_inne, "Szkice"}, {empty_key, "Inne"}, {number, "12"}};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.count(blanks), 0u);
    // One line for each unreadable row, with its id. Such a row is skipped and the names of the
    // others are still returned.
    EXPECT_EQ(capture.text(),
              "[OPERAT] Pomijam wlasna nazwe kategorii: Uszkodzone metadane dokumentu ID=" +
                  std::to_string(damaged) +
                  ".\n[OPERAT] Pomijam wlasna nazwe kategorii: Nieprawidlowy format metadanych "
                  "dokumentu ID=" +
                  std::to_string(listed) + ".\n");
}

// Gives each test three equal documents in category 4. The old modification time, the metadata
// with Polish letters and the content are there to show an unwanted change to any of them.
class SettingCategories : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_projekt = add_project_with_folder();
        for (int i = 0; i < 3; ++i) {
            m_ids.push_back(
                add_document(m_projekt, {{"kategoria_operatu", Value(4)},
                                         {"metadane_json", Value("{\"zrodlo\": \"łąka\"}")},
                                         {"data_modyfikacji", Value(DateTime(2020, 1, 1))},
                                         {"dokument_docx", Value("D")}}));
        }
    }
    // Reads the category back from the store, so the tests see what was saved.
    Value category_of(std::int64_t id) { return stored(id)->get_or("kategoria_operatu"); }
    std::int64_t m_projekt = 0;
    std::vector<std::int64_t> m_ids;
};

TEST_F(SettingCategories, IdentifiersConvertedRepeatsOnceOthersSkipped) {
    const kal::clock::ScopedFixedClock at(DateTime(2025, 3, 4, 10, 20, 30, 0, 60));
    // Six entries but two documents: the id as text repeats the first one, and spaces around a
    // number are ignored. The word, the null and the list cannot be ids and are passed over
    // without an error.
    const Value ids =
        Value::list({Value(m_ids[0]), Value(std::to_string(m_ids[0])), Value("piec"), Value(),
                     Value(" " + std::to_string(m_ids[2]) + " "), Value::list()});
    db::StatementLog log;
    // The result counts documents, not entries, hence 2 for the six above.
    EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(ids, Value(7)), 2);
    for (const std::string& sql : log.statements()) {
        EXPECT_FALSE(names_content_column(sql)) << sql;
        // The search is for an assignment to the metadata column: changing to an ordinary category
        // must not rewrite the metadata.
        EXPECT_EQ(sql.find("metadane_json\" ="), std::string::npos) << sql;
    }
    EXPECT_EQ(category_of(m_ids[0]), Value(7));
    // The second document was not in the list, so its category, and below its modification time,
    // stay as they were.
    EXPECT_EQ(category_of(m_ids[1]), Value(4));
    EXPECT_EQ(category_of(m_ids[2]), Value(7));
    EXPECT_EQ(stored(m_ids[0])->get_or("data_modyfikacji"),
              Value(DateTime(2025, 3, 4, 10, 20, 30)));
    EXPECT_EQ(stored(m_ids[1])->get_or("data_modyfikacji"), Value(DateTime(2020, 1, 1)));
    EXPECT_EQ(stored(m_ids[0])->get_or("metadane_json"), Value("{\"zrodlo\": \"łąka\"}"));
    EXPECT_EQ(stored(m_ids[0])->get_or("dokument_docx"), Value("D"));
}

TEST_F(SettingCategories, CategoryNumbersAtTheirBoundaries) {
    const Value one = Value::list({Value(m_ids[0])});
    // 0 and 22 lie just outside the range, and 2 is a gap inside it. Text is converted before the
    // check, so "2" is refused for its value, while "7.0" is refused because it is not written as
    // a whole number.
    for (const Value& refused : {Value(2), Value(0), Value(22), Value(-1), Value("siedem"),
                                 Value("2"), Value("7.0"), Value::list()}) {
        SCOPED_TRACE(kal::py::py_repr(refused));
        EXPECT_EQ(message_of<kal::ValueError>(
                      [&] { core::ustaw_kategorie_dokumentow_operatu(one, refused); }),
                  "Nieprawidlowy numer kategorii operatu.");
        EXPECT_EQ(category_of(m_ids[0]), Value(4));
    }
    // Both ends of the range and the neighbours of the gap at 2. A number given as text is stored
    // as a number: " 19 " becomes 19.
    for (const auto& [given, kept] :
         std::vector<std::pair<Value, Value>>{{Value(1), Value(1)},
                                              {Value(3), Value(3)},
                                              {Value(21), Value(21)},
                                              {Value("7"), Value(7)},
                                              {Value(" 19 "), Value(19)}}) {
        SCOPED_TRACE(kal::py::py_repr(given));
        EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(one, given), 1);
        EXPECT_EQ(category_of(m_ids[0]), kept);
    }
    // Nothing to change: the category is not even looked at.
    for (const Value& ids : {Value::list(), Value(), Value::list({Value("x")})}) {
        // Both 2 and 99 would raise an error if there were a document to change. With no usable id
        // the call returns 0 before it gets to that check.
        EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(ids, Value(2)), 0);
        EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(ids, Value(99)), 0);
    }
}

TEST_F(SettingCategories, NullClearsTheCategoryAndSetsTheTime) {
    const kal::clock::ScopedFixedClock at(DateTime(2025, 5, 6, 7, 8, 9));
    // A null category is a valid request to clear the field, not a wrong number, and it counts as
    // a change like any other.
    EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(Value::list({Value(m_ids[1])}), Value()), 1);
    EXPECT_TRUE(category_of(m_ids[1]).is_none());
    EXPECT_EQ(stored(m_ids[1])->get_or("data_modyfikacji"), Value(DateTime(2025, 5, 6, 7, 8, 9)));
}

TEST_F(SettingCategories, CustomNameStoredTrimmedWithOtherKeysAndKeptWhenMovedAway) {
    // Category 20 needs a name: blanks alone and a name left out are refused with the same
    // message, and the document stays in category 4.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::ustaw_kategorie_dokumentow_operatu(Value::list({Value(m_ids[0])}),
                                                           Value(20), Value("  \t "));
              }),
              "Wpisz wlasna nazwe kategorii dokumentow.");
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::ustaw_kategorie_dokumentow_operatu(Value::list({Value(m_ids[0])}),
                                                           Value(20));
              }),
              "Wpisz wlasna nazwe kategorii dokumentow.");
    EXPECT_EQ(category_of(m_ids[0]), Value(4));

    // The category may come as text here too; "20" must bring in the custom name just as the
    // number does.
    EXPECT_EQ(
        core::ustaw_kategorie_dokumentow_operatu(Value::list({Value(m_ids[0]), Value(m_ids[1])}),
                                                 Value("20"), Value("  Mapy źródłowe ")),
        2);
    // The name is added to the existing keys rather than replacing them, and Polish letters are
    // kept as they are, not written as escapes.
    EXPECT_EQ(stored(m_ids[0])->get_or("metadane_json"),
              Value("{\"zrodlo\": \"łąka\", \"nazwa_kategorii_operatu\": \"Mapy źródłowe\"}"));
    EXPECT_EQ(category_of(m_ids[1]), Value(20));
    const std::map<std::int64_t, std::string> both = {{m_ids[0], "Mapy źródłowe"},
                                                      {m_ids[1], "Mapy źródłowe"}};
    EXPECT_EQ(core::pobierz_wlasne_nazwy_kategorii_operatu(Value(m_projekt)), both);

    // Outside category 20 a given name is ignored, so "inna" is not stored. The earlier name stays
    // in the metadata, but the list of names below skips the document because it goes by the
    // category.
    EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(Value::list({Value(m_ids[0])}), Value(5),
                                                       Value("inna")),
              1);
    EXPECT_EQ(stored(m_ids[0])->get_or("metadane_json"),
              Value("{\"zrodlo\": \"łąka\", \"nazwa_kategorii_operatu\": \"Mapy źródłowe\"}"));
    const std::map<std::int64_t, std::string> one = {{m_ids[1], "Mapy źródłowe"}};
    EXPECT_EQ(core::pobierz_wlasne_nazwy_kategorii_operatu(Value(m_projekt)), one);
}

TEST_F(SettingCategories, MissingRowsOrDamagedMetadataChangeNoRow) {
    // Rows are matched by id alone, whatever project holds them.
    const std::int64_t foreign =
        add_document(add_project(Value()), {{"kategoria_operatu", Value(4)}});
    // Two of the four ids have no row. The error names both of them, and the documents that do
    // exist keep their category: the call changes all of them or none.
    const Value ids = Value::list({Value(12345), Value(m_ids[0]), Value(foreign), Value(12346)});
    EXPECT_EQ(message_of<kal::ValueError>(
                  [&] { core::ustaw_kategorie_dokumentow_operatu(ids, Value(9)); }),
              "Nie znaleziono dokumentow: 12345, 12346.");
    EXPECT_EQ(category_of(m_ids[0]), Value(4));
    // Listed in the order given, each once.
    const Value unsorted =
        Value::list({Value(99999), Value(m_ids[0]), Value("12345"), Value(99999), Value(12345)});
    EXPECT_EQ(message_of<kal::ValueError>(
                  [&] { core::ustaw_kategorie_dokumentow_operatu(unsorted, Value(9)); }),
              "Nie znaleziono dokumentow: 99999, 12345.");
    EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(
                  Value::list({Value(m_ids[0]), Value(foreign)}), Value(9)),
              2);
    EXPECT_EQ(category_of(foreign), Value(9));

    const std::int64_t listed =
        add_document(m_projekt, {{"kategoria_operatu", Value(4)}, {"metadane_json", Value("[1]")}});
    // The sound document comes first on purpose. If rows were saved one by one, it would already
    // be changed when the second one fails.
    const Value with_listed = Value::list({Value(m_ids[1]), Value(listed)});
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  // Adding a name means reading the old metadata first, and a list has no place
                  // for a key. The call fails rather than overwrite what is stored there.
                  core::ustaw_kategorie_dokumentow_operatu(with_listed, Value(20), Value("Nazwa"));
              }),
              "Nieprawidlowy format metadanych dokumentu ID=" + std::to_string(listed) + ".");
    EXPECT_EQ(category_of(m_ids[1]), Value(4));
    EXPECT_EQ(stored(m_ids[1])->get_or("metadane_json"), Value("{\"zrodlo\": \"łąka\"}"));
    // Another category never reads the metadata.
    EXPECT_EQ(core::ustaw_kategorie_dokumentow_operatu(with_listed, Value(6)), 2);
    EXPECT_EQ(category_of(listed), Value(6));
}

} // namespace
