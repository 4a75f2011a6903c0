// The document store's needs of the database stand-in: content columns that
// tell null from empty, their length, bulk updates, the dialect name and the
// statement log.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/sqlite/sqlite.hpp"
#include "host/database/database.hpp"

namespace kal::host::database {
namespace {

namespace fs = std::filesystem;

// Gives each test a new database file named after it, and one engine shared by its sessions.
class DocumentColumns : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path();
        m_path =
            base / ("document_columns_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    ".sqlite");
        // Old rows from an interrupted run would spoil the counts and lengths checked below.
        fs::remove(m_path);
        create_project_database(m_path.string());
        m_engine = std::make_shared<Engine>(m_path.string());
    }
    void TearDown() override { fs::remove(m_path); }

    fs::path m_path;
    std::shared_ptr<Engine> m_engine;
};

TEST_F(DocumentColumns, NullAndEmptyContentStayApartAndTheirLengthComesFromTheDatabase) {
    std::int64_t id = 0;
    {
        DbSession session(m_engine);
        auto dokument = std::make_shared<OperatDokument>();
        // One content is empty, one has a zero byte inside, and dokument_zewnetrzny is never set,
        // so that it stays null.
        dokument->set("dokument_docx", Value(""));
        dokument->set("dokument_pdf", Value(std::string("a\0b", 3)));
        session.add(dokument);
        // A new row has no id until a flush has written it.
        EXPECT_FALSE(dokument->id());
        session.flush();
        ASSERT_TRUE(dokument->id());
        id = *dokument->id();
        session.commit();
    }
    DbSession session(m_engine);
    auto lengths =
        session
            .query_columns(
                OperatDokument::info(),
                {func::length(col("dokument_docx")), func::length(col("dokument_pdf")),
                 func::length(col("dokument_zewnetrzny")),
                 func::coalesce({func::length(col("dokument_zewnetrzny")), lit(Value(-1))})})
            .filter(col("id") == Value(id))
            .first();
    // A missing row would leave nothing to index below, so the test stops here.
    ASSERT_TRUE(lengths);
    EXPECT_EQ((*lengths)[0], Value(0));
    EXPECT_EQ((*lengths)[1], Value(3));
    // The length of null is null, not 0, which is how a caller tells missing content from empty
    // content.
    EXPECT_EQ((*lengths)[2], Value());
    // Coalesce turns that null into -1, a number no real length can take.
    EXPECT_EQ((*lengths)[3], Value(-1));
    auto row = session.get<OperatDokument>(id);
    EXPECT_EQ(row->get_or("dokument_docx"), Value(""));
    EXPECT_EQ(row->get_or("dokument_pdf"), Value(std::string("a\0b", 3)));
    EXPECT_EQ(row->get_or("dokument_zewnetrzny"), Value());
}

TEST_F(DocumentColumns, BulkUpdatesLeaveHeldRowsUnrefreshed) {
    DbSession session(m_engine);
    auto dokument = std::make_shared<OperatDokument>();
    dokument->set("plik_path", Value("stary.pdf"));
    session.add(dokument);
    session.commit();
    // The session hands out one object per id, so this is the object added above, with the path it
    // was given.
    auto held = session.get<OperatDokument>(*dokument->id());
    EXPECT_EQ(session.query<OperatDokument>()
                  .filter(col("id") == Value(*dokument->id()))
                  .update({{"plik_path", Value("nowy.pdf")}}),
              1);
    // The held row has no unsaved change, so this commit neither writes "stary.pdf" back nor
    // reloads the object.
    session.commit();
    EXPECT_EQ(held->get_or("plik_path"), Value("stary.pdf"));
    DbSession other(m_engine);
    EXPECT_EQ(other.get<OperatDokument>(*dokument->id())->get_or("plik_path"), Value("nowy.pdf"));
}

// Content lives beside the row: changing the row's other columns never
// rewrites it, and content set, updated in bulk and deleted goes with its row.
TEST_F(DocumentColumns, ContentLivesBesideTheRow) {
    DbSession session(m_engine);
    auto dokument = std::make_shared<OperatDokument>();
    dokument->set("dokument_pdf", Value("P1"));
    session.add(dokument);
    // This document starts with no content at all, so the bulk update further down has to store
    // its first.
    auto other = std::make_shared<OperatDokument>();
    other->set("nazwa", Value("bez tresci"));
    session.add(other);
    session.commit();
    const Value id(*dokument->id());
    {
        // The log covers the bulk update and the flush made by the commit, so the commit must stay
        // inside these braces.
        StatementLog log;
        session.query<OperatDokument>()
            .filter(col("id") == id)
            .update({{"plik_path", Value("a.pdf")}});
        dokument->set("nazwa", Value("Operat"));
        session.commit();
        for (const auto& sql : log.statements()) {
            // "_tresc" is part of the content table's name, so no logged statement may touch that
            // table.
            EXPECT_EQ(sql.find("_tresc"), std::string::npos) << sql;
        }
    }
    EXPECT_EQ(session.query<OperatDokument>().filter(is_not_null(col("dokument_pdf"))).count(), 1);
    // Sets content and an ordinary column in one call, and the filter tests the very nazwa that
    // the call overwrites. Were the row changed first and the filter applied again for the
    // content, nothing would match and "D2" would be lost. The result counts documents, 1, not
    // statements.
    EXPECT_EQ(session.query<OperatDokument>()
                  .filter(col("nazwa") == Value("bez tresci"))
                  .update({{"dokument_docx", Value("D2")}, {"nazwa", Value("z trescia")}}),
              1);
    dokument->set("dokument_pdf", Value("P2"));
    session.commit();
    DbSession reader(m_engine);
    EXPECT_EQ(reader.get<OperatDokument>(id.as_int())->get_or("dokument_pdf"), Value("P2"));
    EXPECT_EQ(reader.get<OperatDokument>(id.as_int())->get_or("plik_path"), Value("a.pdf"));
    EXPECT_EQ(reader.get<OperatDokument>(*other->id())->get_or("dokument_docx"), Value("D2"));
    EXPECT_EQ(reader.get<OperatDokument>(*other->id())->get_or("nazwa"), Value("z trescia"));
    // One document is deleted as a loaded object and the other by a query, since both ways must
    // take the content along.
    reader.delete_(reader.get<OperatDokument>(id.as_int()));
    reader.query<OperatDokument>().filter(col("id") == Value(*other->id())).delete_();
    reader.commit();
    // Asks the content table directly, because content left without its row could not be seen
    // through OperatDokument.
    auto left = reader.connection().prepare("SELECT count(*) FROM \"operat_dokumenty_tresc\"");
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.column_int(0), 0);
}

TEST_F(DocumentColumns, DialectNameIsSqliteUnlessATestSetsAnother) {
    DbSession session(m_engine);
    ASSERT_NE(session.get_bind(), nullptr);
    EXPECT_EQ(session.get_bind()->dialect_name(), "sqlite");
    // The session is already open, so the name must be looked up in the engine at each call and
    // not kept from the start.
    m_engine->set_dialect_name("postgresql");
    EXPECT_EQ(session.get_bind()->dialect_name(), "postgresql");
}

TEST_F(DocumentColumns, TheStatementLogSeesEveryStatementWhileItLives) {
    DbSession session(m_engine);
    // Runs before a log exists, so it must not be among the statements seen.
    session.query<OperatDokument>().options(load_only({"id", "nazwa"})).first();
    std::vector<std::string> seen;
    {
        StatementLog log;
        auto row = session.query<OperatDokument>()
                       .options(load_only({"nazwa"}))
                       .filter(col("id") == Value(1))
                       .first();
        session.query_columns(OperatDokument::info(), {func::length(col("dokument_pdf"))}).scalar();
        // Copied out because the log ends with this block.
        seen = log.statements();
    }
    ASSERT_EQ(seen.size(), 2u);
    // The id and "_extra" are selected even when load_only names neither, and the value appears as
    // a placeholder. The table is empty, but the statements are logged all the same.
    EXPECT_EQ(seen[0], "SELECT \"id\", \"nazwa\", \"_extra\" FROM \"operat_dokumenty\" WHERE "
                       "(\"id\" = ?) LIMIT 1");
    // Content is reached by a subquery on the id, so a document without a content row gives null
    // and is not dropped from the result.
    EXPECT_EQ(seen[1],
              "SELECT (SELECT length(\"dokument_pdf\") FROM \"operat_dokumenty_tresc\" WHERE "
              "\"operat_dokumenty_tresc\".\"id\" = \"operat_dokumenty\".\"id\") FROM "
              "\"operat_dokumenty\" LIMIT 1");
    // A new log starts empty and takes over nothing from the one before.
    StatementLog after;
    EXPECT_TRUE(after.statements().empty());
}

// Content is read straight into its value: the database never holds a
// whole copy of its own on the way, whichever read asks for it, and every
// stored form comes back as it was (null, empty, text, large blob).
TEST_F(DocumentColumns, ContentIsReadWithoutACopyHeldByTheDatabase) {
    const std::string large(8 * 1024 * 1024, 'x');
    // Puts a zero byte and a 0xff byte at offsets 7 and 8. 7 + 2 + (8388608 - 9) keeps the length
    // at 8 MiB, and a read that treats the content as text would be cut short.
    const std::string expected_pdf =
        large.substr(0, 7) + std::string("\x00\xff", 2) + large.substr(9);
    std::int64_t id = 0;
    {
        DbSession session(m_engine);
        auto dokument = std::make_shared<OperatDokument>();
        dokument->set("dokument_pdf", Value(expected_pdf));
        dokument->set("dokument_docx", Value(std::string()));
        session.add(dokument);
        session.commit();
        id = *dokument->id();
        // The session stores content as blobs, so a value of type text is put in with plain SQL.
        // The table has one row, so no condition is needed.
        session.connection().exec(
            "UPDATE \"operat_dokumenty_tresc\" SET \"dokument_zewnetrzny\" = 'tekst'");
    }
    const std::vector<std::pair<std::string, Value>> columns = {
        {"dokument_pdf", Value(expected_pdf)},
        {"dokument_docx", Value(std::string())},
        {"dokument_zewnetrzny", Value("tekst")}};
    for (const auto& [column, expected] : columns) {
        SCOPED_TRACE(column);
        DbSession session(m_engine);
        // Makes the connection do some work first, so that the memory it takes for itself is
        // already counted in the starting figure.
        session.connection().exec("SELECT 1");
        const auto before = sqlite3_memory_used();
        // Sets the recorded peak back to current use; otherwise the peak of writing 8 MiB above
        // would still count.
        sqlite3_memory_highwater(1);
        const Value fetched = session.query_columns(OperatDokument::info(), {col(column)})
                                  .filter(col("id") == Value(id))
                                  .scalar();
        // The limit is 4 MiB over the starting figure. A whole copy of the large content inside
        // SQLite would need 8 MiB and exceed it, while pages read piece by piece stay below.
        EXPECT_LT(sqlite3_memory_highwater(0) - before,
                  static_cast<sqlite3_int64>(large.size() / 2));
        EXPECT_EQ(fetched, expected);
        // The second way of reading, as a row with the column loaded, is measured from a fresh
        // peak.
        sqlite3_memory_highwater(1);
        const auto row = session.query<OperatDokument>()
                             .options(load_only({"id", column}))
                             .filter(col("id") == Value(id))
                             .first();
        EXPECT_LT(sqlite3_memory_highwater(0) - before,
                  static_cast<sqlite3_int64>(large.size() / 2));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->get_or(column), expected);
    }
    DbSession session(m_engine);
    auto empty = std::make_shared<OperatDokument>();
    session.add(empty);
    session.commit();
    // No content was ever set here, so both the column query and the loaded row must say null
    // rather than empty.
    EXPECT_TRUE(session.query_columns(OperatDokument::info(), {col("dokument_pdf")})
                    .filter(col("id") == Value(*empty->id()))
                    .scalar()
                    .is_none());
    EXPECT_TRUE(session.get<OperatDokument>(*empty->id())->get_or("dokument_pdf").is_none());
}

} // namespace
} // namespace kal::host::database
