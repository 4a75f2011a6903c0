#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/location.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
using kal::Value;

const std::string SAMPLE = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

/// The stamp of the lists: the digest of the source file's bytes "abc".
const std::string ABC_SHA256 = kal::hash::sha256_hex("abc");

/// Three records: numbered by text and with a full id, numbered by a
/// number, and without a number.
const std::string STAN_NOWY =
    std::string(R"([{"nr": "12/3", "id_full": "061304_5.0012.12/3", "pow": "0.1234", )") +
    R"("_points": [{"id_punktu": "A", "x": 1.5, "y": 2}], "_operat_source_sha256": ")" +
    ABC_SHA256 + R"("}, {"nr": 7, "_operat_source_sha256": ")" + ABC_SHA256 +
    R"("}, {"nr": null, "opis": "żółć", "_operat_source_sha256": ")" + ABC_SHA256 + R"("}])";

class state_index : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;
    std::filesystem::path file = database.path().string() + ".gml";

    void SetUp() override { std::ofstream(file, std::ios::binary) << "abc"; }
    void TearDown() override { std::filesystem::remove(file); }

    std::int64_t project(const std::string& stan_nowy = STAN_NOWY) const {
        return database.add_project(Value::map({{"gml_stan_nowy_data", Value(stan_nowy)},
                                                {"gml_stan_nowy_path", Value(file.string())}}));
    }
    /// Writes the index of the project's stored new-state list.
    void index(std::int64_t id, const std::string& text = STAN_NOWY,
               const char* column = "gml_stan_nowy_data") const {
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), id, column, text.size(),
                                        kal::json::parse(text));
        session.connection().exec("COMMIT");
    }
    /// `look` on the project row as the documents read it, in a session.
    void on_row(std::int64_t id, const std::function<void(const db::Projekt&)>& look) const {
        db::DbSession session(database.engine());
        look(*dc::pobierz_dane_projektu(Value(id), session));
    }
    bool indexed(std::int64_t id) const {
        bool found = false;
        on_row(id, [&](const db::Projekt& row) {
            found = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data").has_value();
        });
        return found;
    }
};

TEST_F(state_index, records_read_by_position_are_those_of_the_text) {
    const std::int64_t id = project();
    EXPECT_FALSE(indexed(id)); // a project stored without its index
    index(id);
    const Value whole = kal::json::parse(STAN_NOWY);
    on_row(id, [&](const db::Projekt& row) {
        const auto list = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data");
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), 3u);
        EXPECT_EQ(list->stamp(), ABC_SHA256);
        EXPECT_FALSE(list->text_empty());
        ASSERT_NE(list->number(0), nullptr);
        EXPECT_EQ(*list->number(0), Value("12/3"));
        EXPECT_EQ(*list->number(1), Value(7)); // a number stays a number
        ASSERT_NE(list->number(2), nullptr);
        EXPECT_TRUE(list->number(2)->is_none()); // null, not missing
        EXPECT_EQ(list->keys(0), Value::map({{"nr", "12/3"}, {"id_full", "061304_5.0012.12/3"}}));
        EXPECT_EQ(list->keys(1), Value::map({{"nr", 7}}));
        // The walk of every record's keys gives them in order, as keys() does.
        std::vector<std::size_t> positions;
        list->for_each_keys([&](std::size_t position, const Value& keys) {
            positions.push_back(position);
            EXPECT_EQ(keys, list->keys(position)) << position;
        });
        EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 2}));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list->record(i), whole[i]) << i;
        }
        EXPECT_TRUE(dc::detail::cached_list_present(row, "gml_stan_nowy_data"));
        // The text itself was never read.
        EXPECT_TRUE(row.deferred("gml_stan_nowy_data"));
    });
}

// A list copied from another (a file given twice) is that list's text and
// index under its own column, the other list and its index left as they are;
// a write of either text drops only its own index afterwards.
TEST_F(state_index, a_copied_list_is_the_text_and_index_of_its_source) {
    const std::int64_t id = database.add_project(
        Value::map({{"gml_stan_nowy_data", Value(STAN_NOWY)},
                    {"gml_stan_nowy_path", Value(file.string())},
                    {"gml_przed_podzialem_data", Value("[{\"nr\": \"stary\"}]")}}));
    index(id);
    index(id, "[{\"nr\": \"stary\"}]", "gml_przed_podzialem_data");
    {
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        dc::kopiuj_liste_dzialek(session.connection(), id, "gml_stan_nowy_data",
                                 "gml_przed_podzialem_data");
        session.connection().exec("COMMIT");
    }
    const auto same_lists = [&](const db::Projekt& row) {
        const auto from = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data");
        const auto to = dc::detail::IndexedParcelList::open(row, "gml_przed_podzialem_data");
        ASSERT_TRUE(from.has_value());
        ASSERT_TRUE(to.has_value());
        EXPECT_EQ(to->size(), 3u);
        EXPECT_EQ(to->stamp(), ABC_SHA256);
        EXPECT_EQ(to->text_empty(), from->text_empty());
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(to->keys(i), from->keys(i)) << i;
            EXPECT_EQ(to->record(i), from->record(i)) << i;
        }
        const std::set<std::string> numbers{"7", "12/3"};
        EXPECT_EQ(to->positions_naming({{"nr", &numbers}}), (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ(to->field_texts("nr"), from->field_texts("nr"));
    };
    on_row(id, same_lists);
    on_row(id, [&](const db::Projekt& row) {
        EXPECT_EQ(row.get_or("gml_przed_podzialem_data"), Value(STAN_NOWY));
    });
    {
        db::DbSession session(database.engine());
        session.connection().exec("UPDATE projekty SET gml_stan_nowy_data = gml_stan_nowy_data");
    }
    on_row(id, [&](const db::Projekt& row) {
        EXPECT_FALSE(dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data").has_value());
        const auto to = dc::detail::IndexedParcelList::open(row, "gml_przed_podzialem_data");
        ASSERT_TRUE(to.has_value());
        EXPECT_EQ(to->record(1), kal::json::parse(STAN_NOWY)[1]);
    });
    EXPECT_THROW(
        {
            db::DbSession session(database.engine());
            dc::kopiuj_liste_dzialek(session.connection(), id, "gml_stan_nowy_data", "nazwa_pracy");
        },
        kal::ValueError);
}

TEST_F(state_index, every_write_of_the_text_or_the_project_row_drops_the_index) {
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<db::Engine>&, std::int64_t)> write;
        bool kept;
    };
    const auto sql = [](const std::string& statement) {
        return [statement](const std::shared_ptr<db::Engine>& engine, std::int64_t id) {
            db::DbSession session(engine);
            auto update = session.connection().prepare(statement);
            update.bind(1, kal::sqlite::Param::of_int(id));
            update.step();
        };
    };
    const Case cases[] = {
        {"the column set on the row and committed",
         [](const std::shared_ptr<db::Engine>& engine, std::int64_t id) {
             db::DbSession session(engine);
             session.get<db::Projekt>(id)->set("gml_stan_nowy_data", Value("[]"));
             session.commit();
         },
         false},
        {"the same text written again by another program",
         sql("UPDATE projekty SET gml_stan_nowy_data = gml_stan_nowy_data WHERE id = ?"), false},
        {"the project row deleted", sql("DELETE FROM projekty WHERE id = ?"), false},
        {"another column written",
         sql("UPDATE projekty SET nazwa_pracy = 'Podział', gml_cache_json = '[]' WHERE id = ?"),
         true},
    };
    for (const Case& c : cases) {
        const std::int64_t id = project();
        index(id);
        c.write(database.engine(), id);
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        auto rows = connection.prepare(
            "SELECT (SELECT count(*) FROM stan_projektu_listy WHERE projekt_id = ?1), "
            "(SELECT count(*) FROM stan_projektu_dzialki WHERE projekt_id = ?1), "
            "(SELECT count(*) FROM stan_projektu_klucze_listy WHERE projekt_id = ?1), "
            "(SELECT count(*) FROM stan_projektu_klucze WHERE projekt_id = ?1)");
        rows.bind(1, kal::sqlite::Param::of_int(id));
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.column_int(0), c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(rows.column_int(1), c.kept ? 3 : 0) << c.what;
        // The texts kept for the lookup go with them: two fields a record.
        EXPECT_EQ(rows.column_int(2), c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(rows.column_int(3), c.kept ? 6 : 0) << c.what;
    }
    // A project inserted under the id of a deleted one finds no index of it.
    const std::int64_t id = project();
    index(id);
    {
        db::DbSession session(database.engine());
        auto move = session.connection().prepare("UPDATE projekty SET id = id + 1000 WHERE id = ?");
        move.bind(1, kal::sqlite::Param::of_int(id));
        move.step();
        auto again = session.connection().prepare("INSERT INTO projekty (id) VALUES (?)");
        again.bind(1, kal::sqlite::Param::of_int(id));
        again.step();
    }
    EXPECT_FALSE(indexed(id));
}

// The lookup by text finds what a walk of every record's keys comparing
// their trimmed texts finds: Python's stripping of Unicode spaces, a number
// read as its text, a falsy or absent field as "", each record once and in
// stored order.
TEST_F(state_index, records_looked_up_by_text_are_those_a_walk_finds) {
    const std::string text =
        R"([{"nr": " 5 ", "id_full": "A.5"}, {"nr": 5, "id_full": "\u00a0B.5\u2003"}, )"
        R"({"nr": "6"}, {"nr": null, "id_full": "A.5"}, {"id_full": "C.7", "nr": "7\t"}, )"
        R"({"nr": 0, "id_full": "D"}, {"nr": "8", "id_full": "\u200bE"}])";
    const std::int64_t id = project(text);
    index(id, text);
    struct Case {
        std::set<std::string> ids;
        std::set<std::string> numbers;
        std::vector<std::size_t> found;
    };
    const Case cases[] = {
        {{"A.5"}, {}, {0, 3}},
        {{}, {"5"}, {0, 1}},
        {{"A.5"}, {"5"}, {0, 1, 3}},
        {{"B.5"}, {}, {1}},
        {{""}, {}, {2}},
        {{}, {""}, {3, 5}},
        {{}, {"7"}, {4}},
        {{"C.7 "}, {" 7"}, {}}, // the texts asked are compared as they stand
        {{"E"}, {}, {}},        // a zero-width space is no space to strip
        {{"\u200b"
          "E"},
         {},
         {6}},
        {{"Z"}, {"99"}, {}},
    };
    on_row(id, [&](const db::Projekt& row) {
        const auto list = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data");
        ASSERT_TRUE(list.has_value());
        for (const Case& c : cases) {
            std::vector<std::size_t> walked;
            list->for_each_keys([&](std::size_t position, const Value& keys) {
                if (c.ids.count(kal::py::trimmed_text(keys.get_or("id_full"))) > 0 ||
                    c.numbers.count(kal::py::trimmed_text(keys.get_or("nr"))) > 0) {
                    walked.push_back(position);
                }
            });
            const auto looked_up =
                list->positions_naming({{"id_full", &c.ids}, {"nr", &c.numbers}});
            ASSERT_TRUE(looked_up.has_value());
            EXPECT_EQ(*looked_up, c.found)
                << testing::PrintToString(c.ids) << " " << testing::PrintToString(c.numbers);
            EXPECT_EQ(*looked_up, walked);
        }
        EXPECT_EQ(list->field_texts("nr"), (std::set<std::string>{"", "5", "6", "7", "8"}));
        // A field whose texts are not kept is walked.
        const std::set<std::string> any{"5"};
        EXPECT_FALSE(list->positions_naming({{"numer_dzialki", &any}}).has_value());
        EXPECT_FALSE(list->field_texts("identyfikator").has_value());
    });
}

// A list indexed without its texts (by an earlier build, before they were
// kept), or whose texts were kept for another count of records, is walked:
// the lookup answers nothing rather than too little.
TEST_F(state_index, a_list_without_its_texts_is_walked) {
    const std::set<std::string> numbers{"12/3"};
    const char* changes[] = {
        "DELETE FROM stan_projektu_klucze_listy",
        "UPDATE stan_projektu_klucze_listy SET liczba = 2",
        // A database whose index an earlier build made: neither the tables
        // of the texts nor their triggers.
        "DROP TRIGGER stan_projektu_klucze_zapis_gml_stan_nowy_data; "
        "DROP TRIGGER stan_projektu_klucze_zapis_gml_przed_podzialem_data; "
        "DROP TRIGGER stan_projektu_klucze_zapis_gml_cache_json; "
        "DROP TRIGGER stan_projektu_klucze_nowy_projekt; "
        "DROP TRIGGER stan_projektu_klucze_usuniety_projekt; "
        "DROP TABLE stan_projektu_klucze; DROP TABLE stan_projektu_klucze_listy",
    };
    for (const char* change : changes) {
        const std::int64_t id = project();
        index(id);
        {
            db::DbSession session(database.engine());
            session.connection().exec(change);
        }
        on_row(id, [&](const db::Projekt& row) {
            const auto list = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data");
            ASSERT_TRUE(list.has_value()) << change;
            EXPECT_FALSE(list->positions_naming({{"nr", &numbers}}).has_value()) << change;
            EXPECT_FALSE(list->field_texts("nr").has_value()) << change;
        });
        // The area accuracy codes of the parcels asked for are those of the
        // lookup: a walk finds the same records.
        const std::string coded = R"([{"nr": " 12/3", "id_full": "X.12/3", )"
                                  R"("dokladnosc_reprezentacji_pola": "2"}, {"nr": "12/3", )"
                                  R"("dokladnosc_reprezentacji_pola": "1"}, {"nr": "9", )"
                                  R"("id_full": " Z.9", "dokladnosc_reprezentacji_pola": "3"}])";
        const std::int64_t other = project(coded);
        index(other, coded);
        // Asked by the identifier of one parcel and the number of another:
        // the first record of each number gives its code.
        const auto codes = [&]() {
            std::vector<Value> found;
            on_row(other, [&](const db::Projekt& row) {
                const dc::detail::StoredAreaAccuracy accuracy(
                    row, {"gml_stan_nowy_data"}, std::set<std::string>{"Z.9"}, numbers);
                found = {accuracy.code("Z.9", "9"), accuracy.code("Y", "12/3"),
                         accuracy.code("X.12/3", "")};
            });
            return found;
        };
        const std::vector<Value> looked_up = codes();
        EXPECT_EQ(looked_up, (std::vector<Value>{Value("3"), Value("2"), Value("2")}));
        {
            db::DbSession session(database.engine());
            session.connection().exec("DELETE FROM stan_projektu_klucze_listy");
        }
        EXPECT_EQ(codes(), looked_up) << change;
        // The next index makes the tables again.
        db::DbSession session(database.engine());
        session.connection().exec("DELETE FROM stan_projektu_dzialki");
    }
}

// Rows that are not positions 0 to count - 1 of the header's count are
// not the ones the list was written with: the text is read instead.
TEST_F(state_index, an_index_whose_rows_are_not_its_positions_is_not_read) {
    struct Case {
        const char* what;
        const char* change;
        bool read;
    };
    const Case cases[] = {
        {"as written", "SELECT 1", true},
        {"a row deleted", "DELETE FROM stan_projektu_dzialki WHERE pozycja = 1", false},
        {"the positions moved on", "UPDATE stan_projektu_dzialki SET pozycja = pozycja + 10",
         false},
        {"the last position moved on",
         "UPDATE stan_projektu_dzialki SET pozycja = 3 WHERE "
         "pozycja = 2",
         false},
        {"a row added",
         "INSERT INTO stan_projektu_dzialki SELECT projekt_id, kolumna, 3, "
         "klucze, rekord FROM stan_projektu_dzialki WHERE pozycja = 0",
         false},
    };
    for (const Case& c : cases) {
        const std::int64_t id = project();
        index(id);
        {
            db::DbSession session(database.engine());
            session.connection().exec(c.change);
        }
        EXPECT_EQ(indexed(id), c.read) << c.what;
        // The changes reach no later case's rows.
        db::DbSession session(database.engine());
        session.connection().exec("DELETE FROM stan_projektu_dzialki");
    }
}

// The writing of a list's index makes the indexes that let the readers of
// every parcel's keys and of every parcel row's listed columns skip the
// records and the rows' geometry; a table of parcels without those columns
// gets none of its own.
TEST_F(state_index, the_writing_of_the_index_makes_its_covering_indexes) {
    const auto names = [this]() {
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        auto rows = connection.prepare(
            "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
            "'index' AND name IN ('stan_projektu_dzialki_klucze', 'dzialki_projekt_kolumny') "
            "ORDER BY name)");
        return rows.step() ? rows.column_bytes(0) : std::string();
    };
    const std::int64_t id = project();
    EXPECT_EQ(names(), "");
    index(id);
    EXPECT_EQ(names(), "dzialki_projekt_kolumny stan_projektu_dzialki_klucze");

    kal::sqlite::Connection bare(database.path().string() + ".bez-dzialek.sqlite");
    bare.exec("CREATE TABLE projekty (id INTEGER PRIMARY KEY, gml_stan_nowy_data TEXT, "
              "gml_przed_podzialem_data TEXT, gml_cache_json TEXT)");
    bare.exec("CREATE TABLE dzialki (id INTEGER PRIMARY KEY, projekt_id INTEGER)");
    dc::zapisz_indeks_listy_dzialek(bare, 1, "gml_stan_nowy_data", STAN_NOWY.size(),
                                    kal::json::parse(STAN_NOWY));
    auto indexes = bare.prepare("SELECT group_concat(name, ' ') FROM sqlite_master WHERE type = "
                                "'index' AND tbl_name = 'dzialki'");
    ASSERT_TRUE(indexes.step());
    EXPECT_EQ(indexes.column_type(0), kal::sqlite::ColumnType::Null);
    std::filesystem::remove(database.path().string() + ".bez-dzialek.sqlite");
}

TEST_F(state_index, a_row_with_its_own_value_of_the_text_reads_no_index) {
    const std::int64_t id = project();
    index(id);
    on_row(id, [](const db::Projekt& row) {
        static_cast<void>(row.get_or("gml_stan_nowy_data"));
        EXPECT_FALSE(dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data"));
    });
    db::DbSession session(database.engine());
    const auto row = dc::pobierz_dane_projektu(Value(id), session);
    row->set("gml_stan_nowy_data", Value(""));
    EXPECT_FALSE(dc::detail::IndexedParcelList::open(*row, "gml_stan_nowy_data"));
    EXPECT_FALSE(dc::detail::cached_list_present(*row, "gml_stan_nowy_data"));
    // A map record has no index.
    const Value map = Value::map({{"gml_stan_nowy_data", Value(STAN_NOWY)}});
    EXPECT_FALSE(dc::detail::IndexedParcelList::open(map, "gml_stan_nowy_data"));
}

TEST_F(state_index, a_list_that_is_not_all_records_gets_no_index) {
    for (const char* text : {R"([{"nr": "1"}, 5])", R"({"nr": "1"})", "[]"}) {
        const std::int64_t id = project(text);
        index(id, text);
        EXPECT_EQ(indexed(id), std::string(text) == "[]") << text;
    }
    // The empty list is indexed: present as a text, without records.
    const std::int64_t id = project("[]");
    index(id, "[]");
    on_row(id, [](const db::Projekt& row) {
        EXPECT_TRUE(dc::detail::cached_list_present(row, "gml_stan_nowy_data"));
        EXPECT_EQ(dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data")->size(), 0u);
    });
}

TEST_F(state_index, the_checked_list_refuses_as_the_check_of_the_whole_text_does) {
    const std::int64_t id = project();
    index(id);
    on_row(id, [](const db::Projekt& row) {
        const dc::detail::CheckedParcelList checked = dc::detail::checked_parcel_list(row);
        ASSERT_TRUE(checked.indexed.has_value());
        EXPECT_EQ(checked.records().size(), 3u);
    });
    // The file changed: the same refusal, through the index and without it.
    std::ofstream(file, std::ios::binary) << "abd";
    const std::int64_t plain = project();
    for (const std::int64_t project_id : {id, plain}) {
        on_row(project_id, [](const db::Projekt& row) {
            try {
                static_cast<void>(dc::detail::checked_parcel_list(row));
                ADD_FAILURE() << "no refusal";
            } catch (const kal::ValueError& error) {
                EXPECT_STREQ(error.what(),
                             "Plik zrodlowy GML stanu nowego zmienil sie od ostatniego wczytania. "
                             "Wczytaj GML ponownie i wykonaj mapowanie od nowa.");
            }
        });
    }
    // No source path: the step before the file is looked at.
    const std::int64_t unsourced = database.add_project(
        Value::map({{"gml_stan_nowy_data", Value(STAN_NOWY)}, {"gml_stan_nowy_path", Value(" ")}}));
    index(unsourced);
    on_row(unsourced, [](const db::Projekt& row) {
        EXPECT_THROW(static_cast<void>(dc::detail::checked_parcel_list(row)), kal::ValueError);
    });
}

TEST_F(state_index, the_signature_fed_from_the_database_is_that_of_the_whole_payload) {
    // Two-byte letters across the 1 MiB pieces the text is read in (the
    // prefix has an odd length), quotes, a backslash, control characters.
    std::string long_text = R"([{"nr": "1", "opis":  ")";
    for (int i = 0; i < 700000; ++i) {
        long_text += "ż";
    }
    long_text += R"(\" \\ \n\t", "x": "\u0001"}])";
    long_text += "\n\t\x01\"";
    const Value fields = Value::map({{"gml_stan_nowy_data", Value(long_text)},
                                     {"gml_stan_nowy_path", Value(file.string())},
                                     {"txt_wspolrzedne_json", Value("[{\"id\": \"ą\tę\"}]")},
                                     {"mapowanie_dzialek_json", Value(R"({"1": ["1/1"]})")}});
    const std::int64_t id = database.add_project(fields);
    const Value ids = Value::list({Value(3), Value("2")});
    const std::string whole = kal::hash::sha256_hex(dc::detail::kanoniczny_json(
        dc::detail::mapowanie_punktow_payload(fields, ids, Value("gml"), Value(false))));
    on_row(id, [&](const db::Projekt& row) {
        EXPECT_EQ(dc::detail::mapowanie_punktow_signature(row, ids, Value("gml"), Value(false)),
                  whole);
        EXPECT_TRUE(row.deferred("gml_stan_nowy_data"));
    });
    // A row holding its own text signs it as it holds it.
    db::DbSession session(database.engine());
    const auto row = dc::pobierz_dane_projektu(Value(id), session);
    row->set("txt_wspolrzedne_json", Value());
    Value changed = fields;
    changed.set("txt_wspolrzedne_json", Value());
    EXPECT_EQ(
        dc::detail::mapowanie_punktow_signature(*row, ids, Value("gml"), Value(false)),
        kal::hash::sha256_hex(dc::detail::kanoniczny_json(
            dc::detail::mapowanie_punktow_payload(changed, ids, Value("gml"), Value(false)))));
}

TEST_F(state_index, the_signature_goes_on_from_the_state_kept_after_the_two_lists) {
    // The list before division long enough for several pieces of the
    // database's reading, with two-byte letters, quotes and escapes.
    std::string przed = R"([{"nr": "1", "opis": ")";
    for (int i = 0; i < 700000; ++i) {
        przed += "ż";
    }
    przed += R"(\" \\ \n", "x": "\u0001"}])";
    Value fields = Value::map({{"gml_przed_podzialem_data", Value(przed)},
                               {"gml_przed_podzialem_path", Value(file.string())},
                               {"gml_stan_nowy_data", Value(STAN_NOWY)},
                               {"gml_stan_nowy_path", Value(file.string())},
                               {"txt_wspolrzedne_json", Value("[{\"id\": \"ą\"}]")},
                               {"mapowanie_dzialek_json", Value(R"({"1": ["1/1"]})")}});
    const Value ids = Value::list({Value(2), Value(1)});
    const auto whole = [&](const Value& project_fields) {
        return kal::hash::sha256_hex(dc::detail::kanoniczny_json(
            dc::detail::mapowanie_punktow_payload(project_fields, ids, Value("gml"), Value(true))));
    };
    const auto keep = [&](std::int64_t id) {
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        dc::zapisz_stan_podpisu_mapowania(session.connection(), id);
        session.connection().exec("COMMIT");
    };
    const auto signed_now = [&](std::int64_t id) {
        std::string signature;
        on_row(id, [&](const db::Projekt& row) {
            signature =
                dc::detail::mapowanie_punktow_signature(row, ids, Value("gml"), Value(true));
        });
        return signature;
    };
    const auto sql = [&](const std::string& statement, std::int64_t id) {
        db::DbSession session(database.engine());
        auto write = session.connection().prepare(statement);
        write.bind(1, kal::sqlite::Param::of_int(id));
        write.step();
    };
    const auto kept_states = [&](std::int64_t id) {
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        auto rows =
            connection.prepare("SELECT count(*) FROM stan_projektu_podpis WHERE projekt_id = ?");
        rows.bind(1, kal::sqlite::Param::of_int(id));
        return rows.step() ? rows.column_int(0) : -1;
    };

    const std::int64_t id = database.add_project(fields);
    keep(id);
    EXPECT_EQ(kept_states(id), 1);
    const std::string signature = signed_now(id);
    EXPECT_EQ(signature, whole(fields));

    // The kept state stands for the lists: one kept for another list before
    // division gives the signature of that list.
    Value other = fields;
    other.set("gml_przed_podzialem_data", Value("[]"));
    const std::int64_t other_id = database.add_project(other);
    keep(other_id);
    sql("UPDATE stan_projektu_podpis SET stan = (SELECT stan FROM stan_projektu_podpis WHERE "
        "projekt_id = " +
            std::to_string(other_id) + ") WHERE projekt_id = ?",
        id);
    EXPECT_EQ(signed_now(id), whole(other));
    keep(id);
    EXPECT_EQ(signed_now(id), signature);

    // A write of either list drops the state, even of the same text; the
    // signature then reads the lists.
    for (const char* column : {"gml_przed_podzialem_data", "gml_stan_nowy_data"}) {
        SCOPED_TRACE(column);
        keep(id);
        const std::string name(column);
        sql("UPDATE projekty SET " + name + " = " + name + " WHERE id = ?", id);
        EXPECT_EQ(kept_states(id), 0);
        EXPECT_EQ(signed_now(id), signature);
        keep(id);
        sql("UPDATE projekty SET " + name + " = '[]' WHERE id = ?", id);
        EXPECT_EQ(kept_states(id), 0);
        Value changed = fields;
        changed.set(name, Value("[]"));
        EXPECT_EQ(signed_now(id), whole(changed));
        EXPECT_NE(signed_now(id), signature);
        sql("UPDATE projekty SET " + name + " = '" +
                (name == "gml_stan_nowy_data" ? STAN_NOWY : przed) + "' WHERE id = ?",
            id);
    }
    keep(id);
    EXPECT_EQ(signed_now(id), signature);

    // The file before division changed: the text between the lists (its
    // fingerprint) is not the one the state was kept with.
    std::ofstream(file, std::ios::binary) << "abd";
    const std::string changed_file = signed_now(id);
    EXPECT_NE(changed_file, signature);
    EXPECT_EQ(changed_file, whole(fields));
    EXPECT_EQ(kept_states(id), 1);

    // A row holding its own list signs it as it holds it.
    {
        db::DbSession session(database.engine());
        const auto row = dc::pobierz_dane_projektu(Value(id), session);
        row->set("gml_stan_nowy_data", Value("[]"));
        Value changed = fields;
        changed.set("gml_stan_nowy_data", Value("[]"));
        EXPECT_EQ(dc::detail::mapowanie_punktow_signature(*row, ids, Value("gml"), Value(true)),
                  whole(changed));
    }

    // The project row deleted takes its state.
    sql("DELETE FROM projekty WHERE id = ?", id);
    EXPECT_EQ(kept_states(id), 0);
}

TEST_F(state_index, the_map_sheet_comes_from_the_first_base_parcel_of_the_index) {
    const std::string cache = R"([{"nr": "1", "_points": [{"x": 5625123.45, "y": 7512345.6}]},
                                  {"nr": "2", "_points": [{"x": 1, "y": 2}]}])";
    for (const std::string& text : {cache, std::string("[]"), std::string()}) {
        const Value fields = Value::map({{"gml_cache_json", Value(text)}});
        const std::int64_t id = database.add_project(fields);
        index(id, text.empty() ? std::string("[]") : text, "gml_cache_json");
        if (text.empty()) {
            // The empty text: its index says so.
            kal::sqlite::Connection connection(database.path().string());
            connection.exec("UPDATE stan_projektu_listy SET dlugosc = 0 WHERE projekt_id = " +
                            std::to_string(id));
        }
        const Value whole = dc::detail::map_sheet_designation(fields);
        on_row(id, [&](const db::Projekt& row) {
            EXPECT_EQ(dc::detail::map_sheet_designation(row), whole) << text;
            EXPECT_TRUE(row.deferred("gml_cache_json"));
        });
    }
    EXPECT_NE(dc::detail::map_sheet_designation(Value::map({{"gml_cache_json", Value(cache)}})),
              Value(""));
}

// On the sample as project init stores it (one record's full identifier
// taken off, one number padded with spaces), the records a search names by
// key read through the index's texts are those a filter of the decoded list
// finds, in stored order; so is the division's pool of new points, which
// then never reads the list's text.  Keys by number, by full identifier, by
// a full identifier ending in the number of a record without one, padded,
// unknown.
TEST_F(state_index, on_the_sample_the_records_looked_up_by_key_are_those_of_the_whole_list) {
    kal::host::ledger_timeline_reader::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::register_reader::reset_module_for_tests();
    Value extract;
    {
        kal::console::ConsoleMute mute;
        extract = kal::register_reader::parse_gml(SAMPLE, true);
    }
    Value stamped = dc::oznacz_dane_gml_zrodlem(extract["parcels"], Value(file.string()));
    ASSERT_GE(stamped.size(), 12u);
    Value without_id = stamped[2];
    const std::string lone_number = kal::py::trimmed_text(without_id["nr"]);
    without_id.erase("id_full");
    stamped.mutable_elements()[2] = without_id;
    Value padded = stamped[4];
    const std::string padded_number = kal::py::trimmed_text(padded["nr"]);
    padded.set("nr", Value(" " + padded_number + "\t"));
    stamped.mutable_elements()[4] = padded;
    const std::string text = kal::json::dumps(stamped);
    const std::int64_t id = project(text);
    index(id, text);

    const std::string first_number = kal::py::trimmed_text(stamped[0]["nr"]);
    const std::string first_id = kal::py::trimmed_text(stamped[0]["id_full"]);
    const std::vector<std::set<std::string>> searches = {
        {first_number},
        {first_id},
        {kal::py::trimmed_text(stamped[7]["id_full"]), kal::py::trimmed_text(stamped[11]["nr"])},
        {"061304_5.0012." + lone_number}, // names the record without its identifier
        {"X." + first_number},            // names no record that has one
        {padded_number},
        {" " + first_number},
        {""},
        {"nie-ma"},
    };
    const auto names = [](const std::set<std::string>& keys) {
        return [&keys](const std::string& nr, const std::string& full_id) {
            return keys.count(nr) != 0 || !dc::detail::key_naming_parcel(keys, full_id, nr).empty();
        };
    };
    const auto pool_of = [](const dc::RecordRef& projekt, const Value& numbers) {
        kal::console::ConsoleCapture console;
        std::string outcome;
        try {
            outcome = kal::json::dumps(dc::zbierz_punkty_z_nowego_gml(projekt, numbers));
        } catch (const kal::ValueError& error) {
            outcome = error.what();
        }
        return outcome + "\n" + console.text();
    };
    const Value whole_project = Value::map({{"gml_stan_nowy_data", Value(text)}});
    const Value decoded = kal::json::parse(text);
    for (const std::set<std::string>& keys : searches) {
        const std::string what = testing::PrintToString(keys);
        Value filtered = Value::list();
        for (const Value& record : decoded.elements()) {
            if (names(keys)(kal::py::trimmed_text(record.get_or("nr")),
                            dc::detail::parcel_full_id_for_mapping(record))) {
                filtered.push_back(record);
            }
        }
        Value numbers = Value::list();
        for (const std::string& key : keys) {
            numbers.push_back(Value(key));
        }
        on_row(id, [&](const db::Projekt& row) {
            const auto list = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data");
            ASSERT_TRUE(list.has_value());
            const dc::detail::ParcelRecords records(*list);
            EXPECT_EQ(kal::json::dumps(records.records_where(dc::detail::texts_named_by_keys(keys),
                                                             names(keys))),
                      kal::json::dumps(filtered))
                << what;
            EXPECT_EQ(pool_of(row, numbers), pool_of(whole_project, numbers)) << what;
            EXPECT_TRUE(row.deferred("gml_stan_nowy_data")) << what;
        });
    }
    // The search of the number the padded record and the identifier-less
    // one have: both found, nothing else.
    const std::set<std::string> both{padded_number, lone_number};
    on_row(id, [&](const db::Projekt& row) {
        const auto list = dc::detail::IndexedParcelList::open(row, "gml_stan_nowy_data");
        const Value found = dc::detail::ParcelRecords(*list).records_where(
            dc::detail::texts_named_by_keys(both), names(both));
        ASSERT_GE(found.size(), 2u);
        for (const Value& record : found.elements()) {
            EXPECT_EQ(both.count(kal::py::trimmed_text(record["nr"])), 1u);
        }
    });
}

} // namespace
