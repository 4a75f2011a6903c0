/*
 * Checks the project database on real SQLite files: typed rows, sessions, queries, connection
 * reuse and the id a database keeps. Each DatabaseTest case gets a newly created file and one
 * engine on it. Its sessions write, commit or roll back, and then a later session, or a raw
 * statement on a session's connection, shows what was really stored. Many cases start from
 * seed_project, so literals such as 3 rows, "7" or a length of 14 refer to its data. Inner braces
 * matter: they end one session, with its rollback, before the next one opens.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/env.hpp"
#include "host/database/database.hpp"
#include "host/database/folder_hold.hpp"

namespace kal::host::database {
namespace {

namespace fs = std::filesystem;

// One database file per test, named after the running test so that different tests do not meet in
// one file.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path();
        m_path =
            base / ("database_test_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    ".sqlite");
        // A file left by an interrupted run would bring its old rows along. Removing a file that
        // does not exist is not an error.
        fs::remove(m_path);
        // The tables must exist before a session of the engine touches the file.
        create_project_database(m_path.string());
        m_engine = std::make_shared<Engine>(m_path.string());
    }
    void TearDown() override { fs::remove(m_path); }

    // Commits one project with three parcels through a session of its own and returns the
    // project's id. Tests rely on the details: the parcels are added in the order "12", "7",
    // "146501_1.0001.3", only "7" has czy_przedmiotowa true, and adres and folder_path are never
    // set, so they read as null.
    std::int64_t seed_project() {
        DbSession session(m_engine);
        auto projekt = std::make_shared<Projekt>();
        projekt->set("nazwa_pracy", Value("Podział działki 12"));
        projekt->set("zgl_data", Value(Date{2024, 3, 5}));
        projekt->set("gml_cache_json", Value("[{\"nr\": \"12\"}]"));
        session.add(projekt);
        // The id exists only once the row has been written, and the parcels below need it for
        // projekt_id.
        session.flush();
        const std::int64_t id = *projekt->id();
        for (const char* nr : {"12", "7", "146501_1.0001.3"}) {
            auto dzialka = std::make_shared<Dzialka>();
            dzialka->set("projekt_id", Value(id));
            dzialka->set("numer_dzialki", Value(nr));
            // nr is a character pointer, so without the std::string the comparison would be of
            // addresses and not of text.
            dzialka->set("czy_przedmiotowa", Value(std::string(nr) == "7"));
            session.add(dzialka);
        }
        // A session that ends without a commit rolls back, so the caller's sessions would find
        // nothing.
        session.commit();
        return id;
    }

    fs::path m_path;
    // One engine for all sessions of a test, which is what lets an ended session's connection
    // serve a later one.
    std::shared_ptr<Engine> m_engine;
};

TEST_F(DatabaseTest, RowsKeepTheirTypedColumnsAndExtraFieldsAcrossSessions) {
    std::int64_t id = 0;
    {
        // This session ends before the next one reads, so the values checked below come from the
        // file and not from an object still in memory.
        DbSession session(m_engine);
        auto budynek = std::make_shared<Budynek>();
        budynek->set("identyfikator_budynku", Value("146501_1.0001.12_BUD.1"));
        budynek->set("powierzchnia_zabudowy", Value(101.5));
        budynek->set("liczba_kondygnacji_nadziemnych", Value(2));
        budynek->set("lokalnyId", Value("abc-1"));
        session.add(budynek);
        session.commit();
        id = *budynek->id();
    }
    DbSession session(m_engine);
    auto budynek = session.get<Budynek>(id);
    ASSERT_NE(budynek, nullptr);
    EXPECT_EQ(budynek->get("identyfikator_budynku"), Value("146501_1.0001.12_BUD.1"));
    // The number must come back as a float, not as a text or an integer.
    EXPECT_TRUE(budynek->get("powierzchnia_zabudowy")->is_float());
    EXPECT_EQ(budynek->get("liczba_kondygnacji_nadziemnych"), Value(2));
    // A column never set reads as null; a field the row lacks reads as absent.
    ASSERT_TRUE(budynek->get("rodzaj_budynku").has_value());
    EXPECT_TRUE(budynek->get("rodzaj_budynku")->is_none());
    EXPECT_EQ(budynek->get("lokalnyId"), Value("abc-1"));
    EXPECT_FALSE(budynek->get("gml_local_id").has_value());
    EXPECT_FALSE(budynek->has("_gml_id"));
    // The session hands out one object per id.
    EXPECT_EQ(session.get<Budynek>(id), budynek);
    // The table holds a single building, so id + 100 matches no row, and get answers with a null
    // pointer instead of throwing.
    EXPECT_EQ(session.get<Budynek>(id + 100), nullptr);

    // Seeding commits through another session while this one stays open. The reads above must
    // therefore leave no read transaction behind, or this session would go on seeing the file as
    // it was before the project.
    const auto projekt_id = seed_project();
    auto projekt = session.get<Projekt>(projekt_id);
    EXPECT_EQ(projekt->get("zgl_data"), Value(Date{2024, 3, 5}));
    const auto dzialki = projekt->dzialki();
    ASSERT_EQ(dzialki.size(), 3U);
    // The indexes count on the parcels coming back in the order they were added: "12" at 0, "7" at
    // 1.
    EXPECT_EQ(dzialki[1]->get("numer_dzialki"), Value("7"));
    EXPECT_EQ(dzialki[1]->get("czy_przedmiotowa"), Value(true));
    EXPECT_EQ(dzialki[0]->get("czy_przedmiotowa"), Value(false));

    // Detached rows keep their values; the session then reads anew.
    session.expunge_all();
    EXPECT_EQ(object_session(*budynek), nullptr);
    EXPECT_EQ(budynek->get("lokalnyId"), Value("abc-1"));
    // The old object is still held by budynek, so its address cannot be reused and the inequality
    // below really shows a second object.
    const auto again = session.get<Budynek>(id);
    EXPECT_NE(again, budynek);
    EXPECT_EQ(object_session(*again), &session);
}

TEST_F(DatabaseTest, DocumentContentsAndTimesComeBackExactly) {
    // The length is given because the text has zero bytes inside: built from the bare literal it
    // would end after 4 bytes. The parts add up as 4 + 2 + 6 + 1 + 1 + 4 = 18.
    const std::string docx("PK\x03\x04\0\0binary\xff\0tail", 18);
    {
        DbSession session(m_engine);
        // The days are added out of order, so the expected 5, 4, 3 is neither the order of
        // insertion (3, 5, 4) nor its reverse (4, 5, 3). Only day 5 has a nonzero last field, to
        // show that the fraction survives.
        for (int day : {3, 5, 4}) {
            auto dokument = std::make_shared<OperatDokument>();
            dokument->set("projekt_id", Value(1));
            dokument->set("typ_dokumentu", Value("wzde_dzialka"));
            dokument->set("data_utworzenia",
                          Value(DateTime{2024, 1, day, 10, 0, 0, day == 5 ? 250000 : 0}));
            dokument->set("dokument_docx", Value(docx));
            session.add(dokument);
        }
        session.commit();
    }
    DbSession session(m_engine);
    auto newest_first =
        session.query<OperatDokument>().order_by(desc(col("data_utworzenia"))).all();
    ASSERT_EQ(newest_first.size(), 3U);
    EXPECT_EQ(newest_first[0]->get("data_utworzenia"),
              Value(DateTime{2024, 1, 5, 10, 0, 0, 250000}));
    // The two fields left out here must equal the zeros that were written explicitly.
    EXPECT_EQ(newest_first[2]->get("data_utworzenia"), Value(DateTime{2024, 1, 3, 10, 0}));
    EXPECT_EQ(newest_first[1]->get("dokument_docx"), Value(docx));
    // SQLite's length counts every byte of a blob but stops at the first zero byte of a text. 18
    // therefore also shows that the content was stored as a blob; as a text it would give 4.
    EXPECT_EQ(session.query_columns(OperatDokument::info(), {func::length(col("dokument_docx"))})
                  .scalar(),
              Value(18));
}

/// The stored type and bytes of `column` in the row `id` of `table`.
std::pair<std::string, std::string> stored(sqlite::Connection& connection, const std::string& table,
                                           const std::string& column, std::int64_t id) {
    // Runs on the connection it is handed, so it also sees rows that session has flushed but not
    // committed. The table and column names are put into the SQL itself because SQLite binds
    // values only, not names.
    sqlite::Statement statement =
        connection.prepare("SELECT typeof(\"" + column + "\"), \"" + column + "\" FROM \"" + table +
                           "\" WHERE id = ?");
    statement.bind(1, sqlite::Param::of_int(id));
    EXPECT_TRUE(statement.step());
    return {statement.column_bytes(0), statement.column_bytes(1)};
}

TEST_F(DatabaseTest, TextsAndContentsAreStoredAsGivenOnEveryWay) {
    // The session binds a text or a content where its value holds it: the
    // stored bytes and type are the value's, an empty text stays a text.
    const std::string long_text(200000, 'x');
    // An empty text, one with a zero byte inside, a long one and one with multibyte letters: the
    // forms a bind by pointer and length could cut short or turn into null.
    const std::vector<std::string> cases = {std::string(), std::string("a\0b", 3), long_text,
                                            "zażółć"};
    for (const std::string& text : cases) {
        // Names the failing case by its size in bytes, not letters: "zażółć" shows as 10.
        SCOPED_TRACE("bytes: " + std::to_string(text.size()));
        DbSession session(m_engine);
        auto projekt = std::make_shared<Projekt>();
        projekt->set("gml_cache_json", Value(text));
        auto dokument = std::make_shared<OperatDokument>();
        // The same bytes go to a text column and to a content column, and must be stored as "text"
        // in the first and as "blob" in the second. The content sits in the table
        // operat_dokumenty_tresc under the document's own id.
        dokument->set("dokument_docx", Value(text));
        session.add(projekt);
        session.add(dokument);
        session.flush();
        const std::int64_t id = *projekt->id();
        const std::int64_t document_id = *dokument->id();
        const std::pair<std::string, std::string> as_text{"text", text};
        const std::pair<std::string, std::string> as_blob{"blob", text};
        EXPECT_EQ(stored(session.connection(), "projekty", "gml_cache_json", id), as_text);
        EXPECT_EQ(
            stored(session.connection(), "operat_dokumenty_tresc", "dokument_docx", document_id),
            as_blob);

        // A dirty row written on flush.
        projekt->set("gml_cache_json", Value(text + "1"));
        // The added "1" makes the new value differ from the stored one, so a flush that wrote
        // nothing would show. The empty case becomes "1".
        dokument->set("dokument_docx", Value(text + "1"));
        session.flush();
        EXPECT_EQ(stored(session.connection(), "projekty", "gml_cache_json", id),
                  std::make_pair(std::string("text"), text + "1"));
        EXPECT_EQ(
            stored(session.connection(), "operat_dokumenty_tresc", "dokument_docx", document_id),
            std::make_pair(std::string("blob"), text + "1"));

        // A query's update, from a value that dies with the call.
        session.query<Projekt>()
            .filter(col("id") == Value(id))
            .update({{"gml_cache_json", Value(std::string(text))}});
        session.query<OperatDokument>()
            .filter(col("id") == Value(document_id))
            .update({{"dokument_docx", Value(std::string(text))}});
        // The bulk updates put the first value back in the file, although the loaded objects were
        // last set to the longer one.
        EXPECT_EQ(stored(session.connection(), "projekty", "gml_cache_json", id), as_text);
        EXPECT_EQ(
            stored(session.connection(), "operat_dokumenty_tresc", "dokument_docx", document_id),
            as_blob);
        session.commit();
    }
}

TEST_F(DatabaseTest, ColumnsRefuseValuesOfAnotherKind) {
    Dzialka dzialka;
    // The object belongs to no session, so the refusal comes from set itself and not from a later
    // flush.
    EXPECT_THROW(dzialka.set("numer_dzialki", Value(12)), TypeError);
    EXPECT_THROW(dzialka.set("projekt_id", Value("1")), TypeError);
    // Null is accepted in a text column; only a value of another kind is refused.
    EXPECT_NO_THROW(dzialka.set("numer_dzialki", Value()));
    Projekt projekt;
    // A text that looks like a date is not parsed: the column wants a Date.
    EXPECT_THROW(projekt.set("zgl_data", Value("2024-03-05")), TypeError);
}

TEST_F(DatabaseTest, TheSessionRollsBackAndDetachesOnEveryExit) {
    const auto id = seed_project();
    // Declared outside the try so that the row outlives its session and can be examined
    // afterwards.
    std::shared_ptr<Projekt> kept;
    try {
        DbSession session(m_engine);
        kept = session.get<Projekt>(id);
        EXPECT_EQ(object_session(*kept), &session);
        kept->set("nazwa_pracy", Value("zmieniona"));
        session.flush();
        // Leaves the scope with a write flushed but not committed, so the session's destructor
        // alone has to roll back and detach the row.
        throw std::runtime_error("przerwano");
    } catch (const std::runtime_error&) {
    }
    // Detached, and still readable as a plain value.
    EXPECT_EQ(object_session(*kept), nullptr);
    // The rollback concerns the file only. The object keeps the value it was given, while the new
    // session below reads the seeded name.
    EXPECT_EQ(kept->get("nazwa_pracy"), Value("zmieniona"));
    DbSession session(m_engine);
    EXPECT_EQ(session.get<Projekt>(id)->get("nazwa_pracy"), Value("Podział działki 12"));
}

TEST_F(DatabaseTest, HeavyColumnsStayUnloadedUntilRead) {
    const auto id = seed_project();
    // Outlives its session on purpose: the heavy column is read below when that session is already
    // gone.
    std::shared_ptr<Projekt> light;
    {
        DbSession session(m_engine);
        light = session.query<Projekt>()
                    .options(bez_ciezkich_kolumn_projektu())
                    .filter(col("id") == Value(id))
                    .first();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->get("nazwa_pracy"), Value("Podział działki 12"));
    }
    {
        DbSession other(m_engine);
        // Changes the column through another session. Had the first query loaded it, light would
        // still give the seeded text instead of "[]".
        other.query<Projekt>()
            .filter(col("id") == Value(id))
            .update({{"gml_cache_json", Value("[]")}});
        other.commit();
    }
    // Read after the change: it was never loaded with the row.
    EXPECT_EQ(light->get("gml_cache_json"), Value("[]"));

    DbSession session(m_engine);
    // Naming one column leaves the others unloaded, not lost: reading gml_cache_json fetches it
    // then. No filter is needed because there is one project.
    auto only = session.query<Projekt>().options(load_only({"folder_path"})).first();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->get("gml_cache_json"), Value("[]"));
}

TEST_F(DatabaseTest, HeavyProjectColumnsAreStoredAfterEveryLightOne) {
    // SQLite walks a long value's overflow pages to reach a column stored
    // after it, so the light columns come first and a light read stays cheap.
    seed_project();
    DbSession session(m_engine);
    sqlite::Statement statement =
        session.connection().prepare("SELECT name FROM pragma_table_info('projekty')");
    std::vector<std::string> names;
    while (statement.step()) {
        names.push_back(statement.column_bytes(0));
    }
    // Starts past the end so that std::min can only lower it.
    std::size_t first_heavy = names.size();
    std::size_t last_light = 0;
    std::size_t heavy = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A stored name that is not among the declared columns gives a null pointer and counts as
        // light. "_extra" is such a name.
        const Column* column = Projekt::info().find(names[i]);
        if (column != nullptr && column->heavy) {
            first_heavy = std::min(first_heavy, i);
            ++heavy;
        } else {
            last_light = i;
        }
    }
    const auto heavy_columns =
        std::count_if(Projekt::info().columns.begin(), Projekt::info().columns.end(),
                      [](const Column& column) { return column.heavy; });
    // With no heavy column first_heavy would stay at names.size() and the order check would pass
    // without testing anything.
    EXPECT_GT(heavy, 0U);
    // Every column declared heavy must also have been found in the table.
    EXPECT_EQ(heavy, static_cast<std::size_t>(heavy_columns));
    // The last light index lies below the first heavy one exactly when no light column follows a
    // heavy one: with light columns at 0 to 3 and heavy ones at 4 and 5 it compares 3 with 4.
    EXPECT_LT(last_light, first_heavy);
    EXPECT_EQ(names.at(last_light), "_extra");
    // The one column more than declared is "_extra".
    EXPECT_EQ(names.size(), Projekt::info().columns.size() + 1);
}

TEST_F(DatabaseTest, AnEndedSessionsConnectionServesTheNextWithNothingLeftOfIt) {
    const auto id = seed_project();
    // Kept for comparing addresses only, as its session has ended by the time it is used.
    const sqlite::Connection* first = nullptr;
    {
        DbSession session(m_engine);
        first = &session.connection();
        auto projekt = session.query<Projekt>().filter(col("id") == Value(id)).first();
        ASSERT_NE(projekt, nullptr);
        // Written and flushed, never committed: rolled back when the session ends.
        projekt->set("nazwa_pracy", Value("niezapisana"));
        session.flush();
        // Flushing puts the change into the open transaction, so there is something to roll back
        // when the scope ends.
        EXPECT_TRUE(session.holds_uncommitted_writes());
    }
    DbSession session(m_engine);
    // The same address means that the connection was handed on, not closed and opened again.
    EXPECT_EQ(&session.connection(), first);
    // The reused connection must arrive without the earlier session's transaction, or its unsaved
    // name would still be visible here.
    EXPECT_FALSE(session.connection().in_transaction());
    auto projekt = session.query<Projekt>().filter(col("id") == Value(id)).first();
    ASSERT_NE(projekt, nullptr);
    EXPECT_EQ(projekt->get("nazwa_pracy"), Value("Podział działki 12"));
    // Another session beside it opens a connection of its own.
    DbSession beside(m_engine);
    // The session above still holds the first connection, so it cannot be shared out a second
    // time.
    EXPECT_NE(&beside.connection(), first);
}

TEST_F(DatabaseTest, QueryFormsOfTheDocumentation) {
    const auto id = seed_project();
    DbSession session(m_engine);
    // Both conditions have to hold: all three parcels belong to the project, but only "7" has the
    // flag.
    auto subject = session.query<Dzialka>()
                       .filter_by({{"projekt_id", Value(id)}, {"czy_przedmiotowa", Value(true)}})
                       .all();
    ASSERT_EQ(subject.size(), 1U);
    EXPECT_EQ(subject[0]->get("numer_dzialki"), Value("7"));

    auto two = session.query<Dzialka>()
                   .filter(in_(col("numer_dzialki"), {Value("12"), Value("146501_1.0001.3")}))
                   .order_by(desc(col("id")))
                   .all();
    ASSERT_EQ(two.size(), 2U);
    EXPECT_EQ(two[0]->get("numer_dzialki"), Value("146501_1.0001.3"));
    // An empty list matches no row; it is neither an error nor a missing filter.
    EXPECT_TRUE(session.query<Dzialka>().filter(in_(col("numer_dzialki"), {})).all().empty());
    // In SQL a comparison with NULL by = is never true, so comparing with a null Value has to
    // become a test for null. No seeded parcel has an address, hence 3.
    EXPECT_EQ(session.query<Dzialka>().filter(col("adres") == Value()).count(), 3);
    EXPECT_EQ(session.query<Dzialka>().filter(col("projekt_id") == Value(id + 1)).first(), nullptr);

    // The seeded JSON text is 14 characters long, and the database does the measuring without
    // handing over the text.
    EXPECT_EQ(session.query_columns(Projekt::info(), {func::length(col("gml_cache_json"))})
                  .filter(col("id") == Value(id))
                  .scalar(),
              Value(14));
    // The project's folder_path was never set, so coalesce passes over the null and gives the
    // literal.
    EXPECT_EQ(session
                  .query_columns(Projekt::info(),
                                 {func::coalesce({col("folder_path"), lit(Value("brak"))})})
                  .filter(col("id") == Value(id))
                  .scalar(),
              Value("brak"));
    // Without a matching row scalar gives a null value, the same as for a row whose column is
    // null.
    EXPECT_TRUE(session.query_columns(Projekt::info(), {col("id")})
                    .filter(col("id") == Value(id + 9))
                    .scalar()
                    .is_none());
    // The first rows in the order asked, as many as there are when fewer.
    const auto numbers = [&](std::size_t count) {
        // Ordering by id gives the order of insertion, so the expected numbers are simply the
        // first ones seeded.
        std::vector<Value> out;
        for (const auto& row : session.query_columns(Dzialka::info(), {col("numer_dzialki")})
                                   .filter(col("projekt_id") == Value(id))
                                   .order_by(asc(col("id")))
                                   .first_rows(count)) {
            out.push_back(row.at(0));
        }
        return out;
    };
    EXPECT_EQ(numbers(2), (std::vector<Value>{Value("12"), Value("7")}));
    const std::vector<Value> all = {Value("12"), Value("7"), Value("146501_1.0001.3")};
    EXPECT_EQ(numbers(3), all);
    EXPECT_EQ(numbers(4), all);
    // Zero asks for no rows and must not be taken as having no limit.
    EXPECT_TRUE(numbers(0).empty());

    // Bulk statements leave the session's loaded rows as they were.
    auto loaded = session.query<Dzialka>().filter(col("numer_dzialki") == Value("12")).first();
    // The return value is the number of rows matched by the filter.
    EXPECT_EQ(session.query<Dzialka>()
                  .filter(col("numer_dzialki") == Value("12"))
                  .update({{"adres", Value("ul. Długa")}}),
              1);
    EXPECT_TRUE(loaded->get("adres")->is_none());
    // Asking for the column reads the file and finds the new address, while the object loaded
    // earlier still says null.
    EXPECT_EQ(session.query_columns(Dzialka::info(), {col("adres")})
                  .filter(col("id") == Value(*loaded->id()))
                  .scalar(),
              Value("ul. Długa"));
    // Parcels "12" and "146501_1.0001.3" have the flag false and go; "7" stays, which explains the
    // counts of 1 below.
    EXPECT_EQ(session.query<Dzialka>().filter(col("czy_przedmiotowa") == Value(false)).delete_(),
              2);
    session.commit();
    EXPECT_EQ(session.query<Dzialka>().count(), 1);
    EXPECT_EQ(session.dialect().name, "sqlite");
    // On an sqlite session this call must neither throw nor disturb what follows, so the count is
    // asked once more.
    ustaw_timeout_zapisu_blob(session);
    EXPECT_EQ(session.query<Dzialka>().count(), 1);
}

TEST_F(DatabaseTest, NullsLastIsWrittenOutInBothDirections) {
    const auto id = seed_project();
    {
        DbSession session(m_engine);
        // Gives "12" the address "b" and "7" the address "a". The third parcel keeps null, so its
        // place shows how nulls are sorted.
        session.query<Dzialka>()
            .filter(col("numer_dzialki") == Value("12"))
            .update({{"adres", Value("b")}});
        session.query<Dzialka>()
            .filter(col("numer_dzialki") == Value("7"))
            .update({{"adres", Value("a")}});
        session.commit();
    }
    DbSession session(m_engine);
    auto numbers = [&](OrderTerm term) {
        std::vector<std::string> out;
        for (const auto& row : session.query<Dzialka>()
                                   .filter(col("projekt_id") == Value(id))
                                   .order_by(std::move(term))
                                   .all()) {
            out.push_back(row->get_or("numer_dzialki").as_str());
        }
        // Lets go of the loaded rows so that the next ordering builds its own.
        session.expunge_all();
        return out;
    };
    // SQLite takes null as smaller than any other value, so a plain ascending order puts it first.
    const std::vector<std::string> nulls_first_ascending = {"146501_1.0001.3", "7", "12"};
    EXPECT_EQ(numbers(asc(col("adres"))), nulls_first_ascending);
    const std::vector<std::string> ascending = {"7", "12", "146501_1.0001.3"};
    EXPECT_EQ(numbers(nulls_last(asc(col("adres")))), ascending);
    const std::vector<std::string> descending = {"12", "7", "146501_1.0001.3"};
    EXPECT_EQ(numbers(nulls_last(desc(col("adres")))), descending);
    // SQLite puts nulls last in a descending order anyway, so the result above would be the same
    // without the clause. Only the SQL text proves that it was written.
    StatementLog log;
    numbers(nulls_last(desc(col("adres"))));
    ASSERT_EQ(log.statements().size(), 1U);
    EXPECT_NE(log.statements()[0].find("\"adres\" DESC NULLS LAST"), std::string::npos)
        << log.statements()[0];
}

TEST_F(DatabaseTest, ValuesNeverBecomeSqlAndNamesMustBeColumns) {
    const auto id = seed_project();
    // Pasted into a statement, this text would close the literal and drop the parcels' table.
    const std::string hostile = "x'); DROP TABLE \"dzialki\"; --";
    {
        DbSession session(m_engine);
        auto projekt = session.get<Projekt>(id);
        projekt->set("nazwa_pracy", Value(hostile));
        session.commit();
    }
    DbSession session(m_engine);
    // One match means that the text was stored and compared whole, as a bound value.
    EXPECT_EQ(session.query<Projekt>().filter(col("nazwa_pracy") == Value(hostile)).count(), 1);
    EXPECT_EQ(session.query<Dzialka>().count(), 3);
    // Taken as SQL this name would make a condition true for every row. It is no column of the
    // table, so the query throws instead.
    EXPECT_THROW(session.query<Dzialka>().filter(col("id = id OR 1") == Value(1)).count(),
                 AttributeError);
    EXPECT_THROW(session.query<Dzialka>().filter_by({{"brak_kolumny", Value(1)}}).all(),
                 AttributeError);
}

TEST_F(DatabaseTest, DeletedAndAddedRowsReachTheFileOnCommitOnly) {
    const auto id = seed_project();
    {
        DbSession session(m_engine);
        for (auto& dzialka : session.get<Projekt>(id)->dzialki()) {
            session.delete_(dzialka);
        }
        auto punkt = std::make_shared<PunktGraniczny>();
        punkt->set("projekt_id", Value(id));
        punkt->set("id_punktu", Value("P.1"));
        punkt->set("x", Value(5523456.12));
        session.add(punkt);
        // Sends the deletions and the new row to the database inside the open transaction: this
        // session already counts 0 parcels, while the file gets them only with a commit.
        session.flush();
        EXPECT_TRUE(punkt->id().has_value());
        EXPECT_EQ(session.query<Dzialka>().count(), 0);
        // Left without commit.
    }
    DbSession session(m_engine);
    EXPECT_EQ(session.query<Dzialka>().count(), 3);
    EXPECT_EQ(session.query<PunktGraniczny>().count(), 0);
}

// The id a database keeps of itself: made with the database, the same in
// every session and in a copy of the file (never its path), another in
// another database; a database made before it kept one gets it from its
// next writer's commit, and a writer that rolls back leaves it without.
TEST_F(DatabaseTest, TheDatabaseKeepsOneIdOfItsOwnMadeOnceByItsWriters) {
    std::optional<std::string> made;
    {
        DbSession session(m_engine);
        made = database_identity(session);
    }
    ASSERT_TRUE(made.has_value());
    // The id is 32 lowercase hexadecimal digits.
    EXPECT_EQ(made->size(), 32u);
    EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos);

    const fs::path copy = m_path.string() + "-kopia.sqlite";
    const fs::path other = m_path.string() + "-inna.sqlite";
    fs::remove(other);
    fs::copy_file(m_path, copy, fs::copy_options::overwrite_existing);
    create_project_database(other.string());
    // Opens the file anew and read-only on each call, so the answer comes from the file and asking
    // cannot create an id.
    auto id_of = [](const fs::path& file) {
        DbSession session(std::make_shared<Engine>(file.string(), OpenMode::ReadOnly));
        return database_identity(session);
    };
    EXPECT_EQ(id_of(copy), made);
    EXPECT_NE(id_of(other), made);
    EXPECT_TRUE(id_of(other).has_value());

    // An older database: no id, read or written without the gate.
    {
        // Dropping the table turns the copy into a database from before ids were kept.
        sqlite::Connection connection(copy.string(), sqlite::Access::Existing);
        connection.exec("DROP TABLE \"tozsamosc_bazy\"");
    }
    EXPECT_EQ(id_of(copy), std::nullopt);
    auto engine = std::make_shared<Engine>(copy.string());
    {
        DbSession session(engine);
        // Under the gate the missing id is made within the writer's transaction, so it can be read
        // at once but lasts only if that transaction is committed.
        const WriterGate gate = begin_synced_writing(session);
        EXPECT_TRUE(database_identity(session).has_value());
        EXPECT_TRUE(identity_awaits_commit(session));
        session.rollback();
    }
    EXPECT_EQ(id_of(copy), std::nullopt);
    std::optional<std::string> upgraded;
    {
        DbSession session(engine);
        const WriterGate gate = begin_synced_writing(session);
        upgraded = database_identity(session);
        EXPECT_TRUE(identity_awaits_commit(session));
        session.commit();
        EXPECT_FALSE(identity_awaits_commit(session));
    }
    ASSERT_TRUE(upgraded.has_value());
    // The copy gets a fresh id and does not return to the one it shared with the first file.
    EXPECT_NE(upgraded, made);
    EXPECT_EQ(id_of(copy), upgraded);
    {
        DbSession session(engine);
        const WriterGate gate = begin_synced_writing(session);
        EXPECT_EQ(database_identity(session), upgraded);
        // The id was already there, so this writer made nothing that waits for its commit.
        EXPECT_FALSE(identity_awaits_commit(session));
        session.commit();
    }
    EXPECT_EQ(id_of(copy), upgraded);
    for (const fs::path& file : {copy, other}) {
        // SQLite may leave these companion files beside a database. Removing a missing one does no
        // harm, and TearDown deals with the first file only.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix);
        }
    }
}

TEST(DatabaseEngine, WithoutAFileASessionFailsWithASentence) {
    env::ScopedEnv scoped;
    // Without the setting and without a path the engine has no file to open.
    scoped.unset(DATABASE_SETTING);
    auto engine = std::make_shared<Engine>();
    // Built outside the try: creating the engine and the session must succeed, and the error comes
    // with the first query.
    DbSession session(engine);
    try {
        session.query<Projekt>().count();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Nie wskazano pliku bazy danych projektu (ustawienie KALVIRON_DATABASE)");
    }
}

TEST(DatabaseEngine, RegisteredUnderItsName) {
    // Nothing exists at this path, so registering must keep it without opening the database.
    auto api = register_standin("/nonexistent/x.sqlite");
    EXPECT_EQ(api->engine->database_path(), "/nonexistent/x.sqlite");
    // Each entry must hold something callable, as an empty one would fail only when used.
    EXPECT_TRUE(api->bez_ciezkich_kolumn_projektu && api->ustaw_timeout_zapisu_blob &&
                api->load_only && api->object_session);
}

} // namespace
} // namespace kal::host::database
