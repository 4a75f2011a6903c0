// The saved order of the assembled operat: the holder, the lenient
// integers, placing a document after another and reordering.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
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

// Seeds rows that carry a saved document order as JSON text in `metadane_json`, calls the two
// functions that change this order, and parses the row again to see what was really written. The
// `OperatOrder` fixture keeps one project per test, and its helpers build the holder row, the
// ordinary documents and the JSON entries. The order has two forms, full entries under
// `kolejnosc_operatu` and bare ids under `kolejnosc_dokumentow`, and the tests cover each form and
// the choice between them. `message_of` turns an expected exception into its text; it answers "(no
// error)" when nothing is thrown and lets exceptions of other types through to the test framework.
template <class E, class F> std::string message_of(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    return "(no error)";
}

// Numbers are cut toward zero, so 7.9 gives 7 and -7.9 gives -7. A text must be a whole decimal
// number, with a sign and surrounding spaces allowed: " +12 " gives 12, but "12.0" gives none.
// Values too large for the integer, such as 1e300, give none instead of an error.
TEST(LenientInteger, NumbersAndDecimalTextsOnly) {
    struct Case {
        Value given;
        Value expected;
    };
    const std::vector<Case> cases = {
        {Value(7), Value(7)},
        {Value(-3), Value(-3)},
        {Value(7.9), Value(7)},
        {Value(-7.9), Value(-7)},
        {Value("12"), Value(12)},
        {Value(" +12 "), Value(12)},
        {Value("-4"), Value(-4)},
        {Value("12.0"), Value()},
        {Value("x"), Value()},
        {Value(""), Value()},
        {Value(), Value()},
        {Value::list({Value(1)}), Value()},
        {Value::map(), Value()},
        {Value(1e300), Value()},
        {Value("99999999999999999999"), Value()},
    };
    for (const Case& c : cases) {
        // All cases share the same two assertions, so the trace names the input that failed.
        SCOPED_TRACE(kal::py::py_repr(c.given));
        const Value got = detail::as_int_or_none(c.given);
        EXPECT_EQ(got, c.expected);
        // None is checked on its own, so the result does not rest on how `Value` equality treats
        // none.
        EXPECT_EQ(got.is_none(), c.expected.is_none());
    }
}

// Each test starts with a fresh project. The rows a test adds go into it, and the operat row that
// ranks first among them acts as the holder.
class OperatOrder : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_projekt = add_project_with_folder();
    }

    // The default dates are 2 January 2025 for the modification and 1 January for the creation. A
    // test that needs a second holder to outrank the first passes a later modification date, such
    // as 2026. The PDF bytes are there so that a test can see they stay untouched.
    std::int64_t holder(const std::string& meta,
                        const Value& modified = Value(DateTime(2025, 1, 2)),
                        const Value& created = Value(DateTime(2025, 1, 1))) {
        return add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")},
                                        {"metadane_json", Value(meta)},
                                        {"data_modyfikacji", modified},
                                        {"data_utworzenia", created},
                                        {"dokument_pdf", Value("%PDF-operat")}});
    }

    // Category and metadata default to none. They matter when the document is inserted into an
    // order of entries, since the new entry is filled from this row.
    std::int64_t document(const char* nazwa, const Value& kategoria = Value(),
                          const Value& meta = Value()) {
        return add_document(m_projekt, {{"typ_dokumentu", Value("zewnetrzny")},
                                        {"nazwa", Value(nazwa)},
                                        {"rozszerzenie", Value(".pdf")},
                                        {"kategoria_operatu", kategoria},
                                        {"metadane_json", meta},
                                        {"dokument_zewnetrzny", Value("%PDF")}});
    }

    /// Entries for the given ids with `kolejnosc` 0, 1, 2, ...
    static std::string entries_of(const std::vector<std::int64_t>& ids) {
        // For ids 4 and 9 this gives two entries, at places 0 and 1, named "d4" and "d9". The
        // names differ from the `nazwa` of the rows, so an entry that was carried over can be told
        // from one rebuilt from its document.
        std::string out = "[";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            out += (i ? ", " : "") + std::string("{\"dokument_id\": ") + std::to_string(ids[i]) +
                   ", \"kolejnosc\": " + std::to_string(i) + ", \"nazwa_dokumentu\": \"d" +
                   std::to_string(ids[i]) + "\"}";
        }
        return out + "]";
    }

    // Reads the row again from the store, so the checks see the saved text and not a value left in
    // memory. The row must exist and its text must be valid JSON.
    Value meta_of(std::int64_t id) {
        return kal::json::parse(stored(id)->get_or("metadane_json").as_str());
    }

    // Ids are returned as the entry holds them, without conversion: an id stored as the text "5"
    // stays text and does not equal the number 5.
    std::vector<Value> entry_ids(const Value& meta) {
        std::vector<Value> out;
        for (const Value& entry : meta["kolejnosc_operatu"]) {
            out.push_back(entry.get_or("dokument_id"));
        }
        return out;
    }

    // Builds the list argument of the reorder function, and also the expected value of the saved
    // id list.
    static Value ids_value(const std::vector<std::int64_t>& ids) {
        Value out = Value::list();
        for (const std::int64_t id : ids) {
            out.push_back(Value(id));
        }
        return out;
    }

    std::int64_t m_projekt = 0;
};

TEST_F(OperatOrder, HolderIsTheLatestModifiedWithNullsLastThenCreatedThenId) {
    // Opens a new session for each lookup, so that rows added between two lookups are seen.
    auto find = [&](std::int64_t projekt) {
        db::DbSession session(engine());
        return detail::ostatni_operat_pdf_z_kolejnoscia(session, Value(projekt));
    };
    // Without a holder the lookup gives a none id and an empty map, and throws nothing.
    EXPECT_TRUE(find(m_projekt).id.is_none());
    EXPECT_EQ(find(m_projekt).meta, Value::map());
    // This row has the latest creation date of all, 2030, but no modification date. It wins while
    // it is alone and must lose to any dated operat row.
    const std::int64_t unmodified =
        holder("{\"k\": \"bez daty\"}", Value(), Value(DateTime(2030, 1, 1)));
    // The newest modification date in the project belongs to a row of another type, which must not
    // be taken.
    add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                             {"data_modyfikacji", Value(DateTime(2031, 1, 1))}});
    EXPECT_EQ(find(m_projekt).id, Value(unmodified));
    // Modified in 2024 and created in 2020, it still beats the row created in 2030, because a null
    // modification date ranks last and the creation date is compared only on a tie.
    const std::int64_t dated =
        holder("{\"k\": \"stary\"}", Value(DateTime(2024, 1, 1)), Value(DateTime(2020, 1, 1)));
    {
        // The log covers just this lookup, so the count of one statement shows that the ranking is
        // left to the database and no second query follows.
        db::StatementLog log;
        const detail::OperatOrderHolder found = find(m_projekt);
        EXPECT_EQ(found.id, Value(dated));
        EXPECT_EQ(found.meta, kal::json::parse("{\"k\": \"stary\"}"));
        ASSERT_EQ(log.statements().size(), 1u);
        const std::string& sql = log.statements()[0];
        EXPECT_NE(sql.find("\"data_modyfikacji\" DESC NULLS LAST, \"data_utworzenia\" DESC NULLS "
                           "LAST, \"id\" DESC"),
                  std::string::npos)
            << sql;
        // The PDF content must not be selected, as it would load the whole file just to read the
        // order.
        EXPECT_EQ(sql.find("dokument_pdf"), std::string::npos) << sql;
    }

    // Same modification time: the later creation wins, then the higher id.
    const std::int64_t later_created =
        holder("{}", Value(DateTime(2024, 1, 1)), Value(DateTime(2020, 1, 2)));
    EXPECT_EQ(find(m_projekt).id, Value(later_created));
    // It ties with the previous row on both dates, so the higher id decides. Its metadata cannot
    // be parsed, yet the lookup still answers with this row and an empty map; it does not fall
    // back to the next holder.
    const std::int64_t higher_id =
        holder("nie json", Value(DateTime(2024, 1, 1)), Value(DateTime(2020, 1, 2)));
    const detail::OperatOrderHolder unreadable = find(m_projekt);
    EXPECT_EQ(unreadable.id, Value(higher_id));
    EXPECT_EQ(unreadable.meta, Value::map());
    // Another project's holder is never taken.
    EXPECT_TRUE(find(m_projekt + 1).id.is_none());
}

TEST_F(OperatOrder, InsertionAfterAnEntryWritesTheEntryInFull) {
    const std::int64_t a = document("A");
    const std::int64_t b = document("B");
    // The document carries a category and a category name given as a number. Both must turn up in
    // the entry that the insertion builds.
    const std::int64_t x = document(
        "Mapa łąk", Value(20), Value("{\"nazwa_kategorii_operatu\": 12, \"nazwa_inne\": \"n\"}"));
    const std::int64_t h =
        holder("{\"inny\": \"zostaje ż\", \"kolejnosc_operatu\": " + entries_of({a, b}) + "}");
    // Started after the rows are added, so that it records the statements of the insertion alone.
    db::StatementLog log;
    // The answer is the place counted from 1: `a` is first, so `x` lands at 2.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(x), Value(a)), 2);
    // The content columns begin with "dokument_", so no statement of the insertion may read or
    // write file content.
    for (const std::string& sql : log.statements()) {
        EXPECT_EQ(sql.find("dokument_"), std::string::npos) << sql;
    }
    const Value meta = meta_of(h);
    // Keys of the metadata that have nothing to do with the order survive the rewrite.
    EXPECT_EQ(meta["inny"], Value("zostaje ż"));
    EXPECT_EQ(entry_ids(meta), (std::vector<Value>{Value(a), Value(x), Value(b)}));
    // The holder had no id list before. Inserting into the entries also writes the list, in the
    // same sequence.
    EXPECT_EQ(meta["kolejnosc_dokumentow"], ids_value({a, x, b}));
    const Value& placed = meta["kolejnosc_operatu"].at(1);
    // The keys are compared as a sequence, so their order within the entry is fixed as well.
    EXPECT_EQ(placed.keys(), (std::vector<std::string>{
                                 "dokument_id", "nazwa_dokumentu", "typ_dokumentu", "rozszerzenie",
                                 "kolejnosc", "kategoria", "nazwa_kategorii", "nazwa_inne"}));
    EXPECT_EQ(placed["nazwa_dokumentu"], Value("Mapa łąk"));
    EXPECT_EQ(placed["typ_dokumentu"], Value("zewnetrzny"));
    EXPECT_EQ(placed["rozszerzenie"], Value(".pdf"));
    EXPECT_EQ(placed["kategoria"], Value(20));
    EXPECT_EQ(placed["nazwa_kategorii"], Value(""));
    // The number 12 from `nazwa_kategorii_operatu` arrives here as text and takes precedence over
    // the "n" that the document has under `nazwa_inne`.
    EXPECT_EQ(placed["nazwa_inne"], Value("12"));
    // The places are numbered again from 0 without gaps, so `b` moves from 1 to 2.
    for (std::int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(meta["kolejnosc_operatu"].at(static_cast<std::size_t>(i))["kolejnosc"], Value(i));
    }
    // The non-ASCII text is written as it is.
    EXPECT_NE(stored(h)->get_or("metadane_json").as_str().find("Mapa łąk"), std::string::npos);
    EXPECT_EQ(stored(h)->get_or("dokument_pdf"), Value("%PDF-operat"));
}

TEST_F(OperatOrder, APlacedDocumentMovesAndIsNeverDoubled) {
    const std::int64_t a = document("A");
    const std::int64_t b = document("B");
    const std::int64_t c = document("C");
    const std::int64_t d = document("D");
    const std::int64_t h = holder("{\"kolejnosc_operatu\": " + entries_of({a, b, c, d}) + "}");
    // Taking `b` out leaves a, c, d, and placing it after `d` makes it the fourth. The answer
    // counts the places after the removal.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(b), Value(d)), 4);
    EXPECT_EQ(entry_ids(meta_of(h)), (std::vector<Value>{Value(a), Value(c), Value(d), Value(b)}));
    // Identifiers as text and as numbers that are cut toward zero.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(std::to_string(b)),
                                                         Value(static_cast<double>(a) + 0.7)),
              2);
    // `a` plus 0.7 is cut back to `a`, so `b` returns to the second place and the starting order
    // is restored.
    EXPECT_EQ(entry_ids(meta_of(h)), (std::vector<Value>{Value(a), Value(b), Value(c), Value(d)}));
}

TEST_F(OperatOrder, EntriesReadInTheirStoredPlacesStably) {
    const std::int64_t a = document("A");
    const std::int64_t b = document("B");
    const std::int64_t c = document("C");
    const std::int64_t x = document("X");
    // c at 0, then a and b both at 1 (b stored first), a list item that is no map, a text place.
    const std::string stored_entries =
        "[{\"dokument_id\": " + std::to_string(b) + ", \"kolejnosc\": \"1\"}, 7, " +
        "{\"dokument_id\": " + std::to_string(a) + ", \"kolejnosc\": 1.9, \"extra\": [1]}, " +
        "{\"dokument_id\": \"" + std::to_string(c) + "\", \"kolejnosc\": null}]";
    // The old id list does not match the entries. The entries win, and the list is built anew from
    // them.
    const std::int64_t h =
        holder("{\"kolejnosc_operatu\": " + stored_entries + ", \"kolejnosc_dokumentow\": [1]}");
    // The null place counts as 0, the text "1" as 1, and 1.9 is cut to 1. The order read is
    // therefore c, b, a, with `b` before `a` because it is stored first. `x` goes after `b`, at
    // place 3.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(x), Value(b)), 3);
    const Value meta = meta_of(h);
    EXPECT_EQ(entry_ids(meta),
              (std::vector<Value>{Value(std::to_string(c)), Value(b), Value(x), Value(a)}));
    // The id list takes each entry's id as the entry holds it.
    EXPECT_EQ(meta["kolejnosc_dokumentow"],
              Value::list({Value(std::to_string(c)), Value(b), Value(x), Value(a)}));
    // Keys of an entry that the code does not know are carried along with it.
    EXPECT_EQ(meta["kolejnosc_operatu"].at(3)["extra"], Value::list({Value(1)}));
    // Three readable entries plus the new one: the bare 7 in the list is dropped on saving.
    EXPECT_EQ(meta["kolejnosc_operatu"].size(), 4u);
}

TEST_F(OperatOrder, EqualPlacesKeepTheirStoredOrderInALongOrder) {
    // Enough entries that a sort which is not stable would mix the ties.
    std::string stored_entries = "[";
    // Place 0 is shared by 1000, 1003, 1006 and so on, place 1 by 1001, 1004 and so on. Within one
    // place the ids must come out in the sequence they were stored in.
    std::vector<std::optional<std::int64_t>> expected;
    for (int place = 0; place < 3; ++place) {
        for (int i = 0; i < 60; ++i) {
            if (i % 3 == place) {
                expected.push_back(1000 + i);
            }
        }
    }
    for (int i = 0; i < 60; ++i) {
        stored_entries += (i ? ", " : "") + std::string("{\"dokument_id\": ") +
                          std::to_string(1000 + i) + ", \"kolejnosc\": " + std::to_string(i % 3) +
                          "}";
    }
    holder("{\"kolejnosc_operatu\": " + stored_entries + "]}");
    // The ids 1000 and 1003 already stand in this sequence and saving is off, so the call serves
    // just to expose the sorted order through `przed`.
    const core::OperatOrderChange change =
        core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({1000, 1003}), false);
    EXPECT_EQ(change.przed, expected);
}

TEST_F(OperatOrder, IdListFormWhenThereAreNoEntries) {
    // An empty list of entries counts as having none, so the bare id list is the one that is
    // changed.
    const std::int64_t h =
        holder("{\"kolejnosc_operatu\": [], \"kolejnosc_dokumentow\": [5, \"6\", \"x\"]}");
    // Document 7 has no row: the id form never reads it.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(7), Value(5)), 2);
    Value meta = meta_of(h);
    // Saving normalises the whole list: the text "6" becomes the number 6, and "x", which is no
    // integer, becomes null but keeps its place.
    EXPECT_EQ(meta["kolejnosc_dokumentow"], Value::list({Value(5), Value(7), Value(6), Value()}));
    EXPECT_EQ(meta["kolejnosc_operatu"], Value::list());
    // With 5 taken out the list is 7, 6, null. Placed after 6, it becomes the third.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(5), Value(6)), 3);
    EXPECT_EQ(meta_of(h)["kolejnosc_dokumentow"],
              Value::list({Value(7), Value(6), Value(5), Value()}));

    // The modification date in 2026 makes this row the holder in place of the first one.
    const std::int64_t missing_key =
        holder("{\"kolejnosc_dokumentow\": [1, 2]}", Value(DateTime(2026, 1, 1)));
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(3), Value(2)), 3);
    // Changing the id form must not add an entries key that was not there.
    EXPECT_FALSE(meta_of(missing_key).contains("kolejnosc_operatu"));
}

TEST_F(OperatOrder, NothingPlacedAnswersNullAndWritesNothing) {
    // The project has no operat row yet, so there is no order to place anything in.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(1), Value(2)),
              std::nullopt);
    const std::int64_t a = document("A");
    const std::string text = "{\"kolejnosc_operatu\": " + entries_of({a}) + "}";
    const std::int64_t h = holder(text);
    // The document is in the order but the anchor is not. It must not be lost by being taken out
    // with nowhere to go.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(a), Value(a + 50)),
              std::nullopt);
    // The raw text is compared, not the parsed value, so even a rewrite with the same meaning
    // would show.
    EXPECT_EQ(stored(h)->get_or("metadane_json"), Value(text));
    const std::int64_t empty =
        holder("{\"kolejnosc_operatu\": null, \"kolejnosc_dokumentow\": null}",
               Value(DateTime(2026, 1, 1)));
    // Both keys are null, so there is no order at all and the answer is null. With an order that
    // holds `a`, placing it after itself is an error, as `InsertionErrors` shows.
    EXPECT_EQ(core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(a), Value(a)),
              std::nullopt);
    EXPECT_EQ(stored(empty)->get_or("metadane_json"),
              Value("{\"kolejnosc_operatu\": null, \"kolejnosc_dokumentow\": null}"));
}

TEST_F(OperatOrder, InsertionErrors) {
    const std::int64_t a = document("A");
    const std::string text = "{\"kolejnosc_operatu\": " + entries_of({a}) + "}";
    const std::int64_t h = holder(text);
    {
        // Both ids are converted before the database is asked, so bad arguments leave the log
        // empty. A none id is a type error, while a text that is no integer is a value error.
        db::StatementLog log;
        EXPECT_NE(message_of<kal::TypeError>([&] {
                      core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(),
                                                                 Value(a));
                  }),
                  "(no error)");
        EXPECT_NE(message_of<kal::ValueError>([&] {
                      core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value("7a"),
                                                                 Value(a));
                  }),
                  "(no error)");
        EXPECT_NE(message_of<kal::ValueError>([&] {
                      core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(1),
                                                                 Value(""));
                  }),
                  "(no error)");
        EXPECT_TRUE(log.statements().empty());
    }
    // An order of entries needs the document's row to fill the new entry, so an id without a row
    // is an error here. The id form accepts such an id.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(987),
                                                             Value(a));
              }),
              "Nie znaleziono dokumentu ID=987.");
    // After itself: taken out, the anchor is gone.
    EXPECT_NE(message_of<kal::ValueError>([&] {
                  core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(a), Value(a));
              }),
              "(no error)");
    // The failed calls left the saved text exactly as it was.
    EXPECT_EQ(stored(h)->get_or("metadane_json"), Value(text));
    // A place that is no whole number stops the sort.
    const std::int64_t bad =
        holder("{\"kolejnosc_operatu\": [{\"dokument_id\": 1, \"kolejnosc\": \"pierwszy\"}]}",
               Value(DateTime(2026, 1, 1)));
    // Places are read strictly: "1" is accepted as a number, but "pierwszy" raises an error and is
    // not treated as 0.
    EXPECT_NE(message_of<kal::ValueError>([&] {
                  core::wstaw_dokument_do_kolejnosci_operatu(Value(m_projekt), Value(a), Value(1));
              }),
              "(no error)");
    EXPECT_EQ(
        stored(bad)->get_or("metadane_json"),
        Value("{\"kolejnosc_operatu\": [{\"dokument_id\": 1, \"kolejnosc\": \"pierwszy\"}]}"));
}

TEST_F(OperatOrder, ReorderFillsThePlacesTheListedDocumentsHold) {
    std::vector<std::int64_t> ids;
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        ids.push_back(document(name));
    }
    const std::int64_t h = holder("{\"a\": 1, \"kolejnosc_operatu\": " + entries_of(ids) + "}");
    const Value before = meta_of(h);
    // The two listed documents hold places 1 and 3. Those places are filled in the sequence given,
    // so `ids[3]` goes to 1 and `ids[1]` to 3, while the others stay put. The last argument,
    // false, asks for the result without saving it.
    const core::OperatOrderChange dry = core::ustaw_kolejnosc_dokumentow_operatu(
        Value(m_projekt), ids_value({ids[3], ids[1]}), false);
    EXPECT_EQ(dry.operat_pdf_id, h);
    const std::vector<std::optional<std::int64_t>> przed(ids.begin(), ids.end());
    const std::vector<std::optional<std::int64_t>> po = {ids[0], ids[3], ids[2], ids[1], ids[4]};
    EXPECT_EQ(dry.przed, przed);
    EXPECT_EQ(dry.po, po);
    EXPECT_TRUE(dry.zmieniono);
    // The trial run reports a change but leaves the row as it was.
    EXPECT_EQ(meta_of(h), before);

    // Without the last argument the change is saved. The second id is given as text and must match
    // the numeric one.
    const core::OperatOrderChange saved = core::ustaw_kolejnosc_dokumentow_operatu(
        Value(m_projekt), Value::list({Value(ids[3]), Value(std::to_string(ids[1]))}));
    EXPECT_EQ(saved.po, po);
    const Value meta = meta_of(h);
    EXPECT_EQ(meta["a"], Value(1));
    EXPECT_EQ(entry_ids(meta), (std::vector<Value>{Value(ids[0]), Value(ids[3]), Value(ids[2]),
                                                   Value(ids[1]), Value(ids[4])}));
    // The whole entry moves, so the name from the seeded entry goes with its document.
    EXPECT_EQ(meta["kolejnosc_operatu"].at(1)["nazwa_dokumentu"],
              Value("d" + std::to_string(ids[3])));
    // The place stored in the entry is rewritten to match its new position, otherwise the next
    // reading would sort it back.
    EXPECT_EQ(meta["kolejnosc_operatu"].at(1)["kolejnosc"], Value(1));
    EXPECT_EQ(meta["kolejnosc_dokumentow"], ids_value({ids[0], ids[3], ids[2], ids[1], ids[4]}));

    // Already in that relative order: nothing written even when saving.
    const std::string text = stored(h)->get_or("metadane_json").as_str();
    // The first and the last document already stand in the requested sequence, so the places they
    // hold would be filled with the same ids.
    const core::OperatOrderChange same =
        core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({ids[0], ids[4]}));
    EXPECT_FALSE(same.zmieniono);
    EXPECT_EQ(same.po, same.przed);
    EXPECT_EQ(stored(h)->get_or("metadane_json"), Value(text));
}

TEST_F(OperatOrder, ReorderOfAnIdListLeavesTheEntriesKeyAlone) {
    // The entries list holds no map, so it counts as empty and the id list is used.
    const std::int64_t h = holder(
        "{\"kolejnosc_operatu\": [\"nie mapa\"], \"kolejnosc_dokumentow\": [9, \"x\", 8, 7]}");
    // 9 and 7 hold the first and the last place and swap them. The unreadable "x" between them is
    // reported as a missing value and saved as null, so that the places around it do not shift.
    const core::OperatOrderChange change =
        core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({7, 9}));
    const std::vector<std::optional<std::int64_t>> przed = {9, std::nullopt, 8, 7};
    const std::vector<std::optional<std::int64_t>> po = {7, std::nullopt, 8, 9};
    EXPECT_EQ(change.przed, przed);
    EXPECT_EQ(change.po, po);
    const Value meta = meta_of(h);
    EXPECT_EQ(meta["kolejnosc_dokumentow"], Value::list({Value(7), Value(), Value(8), Value(9)}));
    EXPECT_EQ(meta["kolejnosc_operatu"], Value::list({Value("nie mapa")}));
}

TEST_F(OperatOrder, ReorderMessages) {
    {
        // The list of documents is checked before the database is asked, so none of these calls
        // may leave a statement in the log.
        db::StatementLog log;
        EXPECT_EQ(message_of<kal::ValueError>([&] {
                      core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({4}));
                  }),
                  "Podaj co najmniej dwa dokumenty.");
        EXPECT_EQ(message_of<kal::ValueError>([&] {
                      core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), Value::list());
                  }),
                  "Podaj co najmniej dwa dokumenty.");
        // The number 4 and the text "4" are the same document, as duplicates are looked for after
        // the conversion.
        EXPECT_EQ(message_of<kal::ValueError>([&] {
                      core::ustaw_kolejnosc_dokumentow_operatu(
                          Value(m_projekt), Value::list({Value(4), Value(5), Value("4")}));
                  }),
                  "Dokument powtarza sie na liscie.");
        EXPECT_NE(message_of<kal::ValueError>([&] {
                      core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt),
                                                               Value::list({Value(4), Value("x")}));
                  }),
                  "(no error)");
        EXPECT_TRUE(log.statements().empty());
    }
    // The list itself is valid here, but the project has no operat row.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({4, 5}));
              }),
              "Brak zapisanej kolejnosci operatu PDF w projekcie.");
    const std::int64_t empty = holder("{\"kolejnosc_dokumentow\": []}");
    // A holder with an empty id list is treated like a missing one and gives the same message.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({4, 5}));
              }),
              "Brak zapisanej kolejnosci operatu PDF w projekcie.");
    const std::string text = "{\"kolejnosc_dokumentow\": [4, 5, 6]}";
    // Modified later than the empty holder, so it is the row used from here on.
    const std::int64_t h = holder(text, Value(DateTime(2026, 1, 1)));
    // The message names the missing ids alone, in the sequence they were given: 5 is in the order,
    // so 9 and 7 remain.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::ustaw_kolejnosc_dokumentow_operatu(Value(m_projekt), ids_value({9, 5, 7}));
              }),
              "Dokumentow [9, 7] nie ma w kolejnosci ostatniego operatu PDF.");
    EXPECT_EQ(stored(h)->get_or("metadane_json"), Value(text));
    // The older holder is left alone too.
    EXPECT_EQ(stored(empty)->get_or("metadane_json"), Value("{\"kolejnosc_dokumentow\": []}"));
}

} // namespace
