// Loading document rows and fetching content with progress reports.

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace detail = kal::dossier_core::detail;

// Tests on this fixture add their rows first and open the session or the statement log afterwards,
// so what they count comes from the loader being called and not from the setup.
class DocumentLoading : public StoreTest {};

// Searches the raw SQL text, so a column counts as named wherever it stands, also inside length().
// One of the three names is enough.
bool names_content_column(const std::string& sql) {
    return sql.find("dokument_docx") != std::string::npos ||
           sql.find("dokument_pdf") != std::string::npos ||
           sql.find("dokument_zewnetrzny") != std::string::npos;
}

TEST_F(DocumentLoading, LightAndSingletonLoadersNeverReadContentColumns) {
    const std::int64_t projekt = add_project_with_folder();
    // 3145728 bytes. The exact size is compared again after the full load, so a shortened read
    // would show.
    const std::string content(3 * 1024 * 1024, 'x');
    const std::int64_t id = add_document(projekt, {{"typ_dokumentu", Value("okladka")},
                                                   {"nazwa", Value("Okladka")},
                                                   {"metadane_json", Value("{\"a\": 1}")},
                                                   {"kategoria_operatu", Value(1)},
                                                   {"dokument_pdf", Value(content)}});
    db::DbSession session(engine());
    // The log starts after the insert. The size checks below use ASSERT because the next lines
    // index into the list and must not run on an empty one.
    db::StatementLog log;
    auto light = detail::load_operat_dokument_light(session, Value(id));
    ASSERT_TRUE(light);
    EXPECT_EQ(light->get_or("nazwa"), Value("Okladka"));
    EXPECT_EQ(light->get_or("kategoria_operatu"), Value(1));
    ASSERT_EQ(log.statements().size(), 1u);
    EXPECT_FALSE(names_content_column(log.statements()[0])) << log.statements()[0];
    // The light loader leaves the metadata column out as well, while the singleton loader further
    // down does return it.
    EXPECT_EQ(log.statements()[0].find("metadane_json"), std::string::npos);
    // The session lets go of the loaded row and the log is emptied, so the one statement counted
    // next belongs to the singleton load. The light object stays usable and is passed to the fetch
    // later on.
    session.expunge_all();
    log.clear();
    auto singleton =
        detail::load_existing_singleton_operat_document(session, Value(projekt), Value("okladka"));
    ASSERT_TRUE(singleton);
    EXPECT_EQ(singleton->get_or("metadane_json"), Value("{\"a\": 1}"));
    ASSERT_EQ(log.statements().size(), 1u);
    EXPECT_FALSE(names_content_column(log.statements()[0])) << log.statements()[0];
    // The type is matched case for case: the row has the type "okladka", and "Okladka" is just its
    // name. No match gives a null pointer, not an exception.
    EXPECT_EQ(
        detail::load_existing_singleton_operat_document(session, Value(projekt), Value("Okladka")),
        nullptr);
    // One document was added, so id + 1 belongs to no row, and the light loader answers that with
    // null too.
    EXPECT_EQ(detail::load_operat_dokument_light(session, Value(id + 1)), nullptr);
    session.expunge_all();
    auto full = detail::load_operat_dokument_with_blob(session, Value(id));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->get_or("dokument_pdf").as_str().size(), content.size());

    // The fetch asks the length first and reads only the column that has content.
    session.expunge_all();
    log.clear();
    // For this row dokument_pdf is the first column asked about and it has content, so the fetch
    // ends after two statements: one for the length, one for the bytes. The extension comes from
    // the column that was read, as the row was added without rozszerzenie.
    const auto payload = detail::fetch_blob_payload_for_document(session, *light);
    EXPECT_EQ(payload.bytes, Value(content));
    EXPECT_EQ(payload.extension, ".pdf");
    EXPECT_EQ(payload.typ, "okladka");
    ASSERT_EQ(log.statements().size(), 2u);
    EXPECT_NE(log.statements()[0].find("length(\"dokument_pdf\")"), std::string::npos)
        << log.statements()[0];
    EXPECT_EQ(log.statements()[1].find("length("), std::string::npos);
    EXPECT_NE(log.statements()[1].find("\"dokument_pdf\""), std::string::npos);
}

TEST_F(DocumentLoading, MetadataUpToTheLimitIsRead) {
    const std::int64_t projekt = add_project_with_folder();
    // The wrapper takes 9 characters, 7 before the filler and 2 after it, so the result is exactly
    // `length` long. A length below 9 would wrap around in the unsigned subtraction.
    auto text_of = [](std::size_t length) {
        std::string text = "{\"a\": \"" + std::string(length - 9, 'x') + "\"}";
        return text;
    };
    // 1048576 is the default limit and still passes; one byte more is refused. The pair fails if
    // the comparison moves by one in either direction.
    const std::int64_t exact = add_document(projekt, {{"metadane_json", Value(text_of(1048576))}});
    const std::int64_t over = add_document(projekt, {{"metadane_json", Value(text_of(1048577))}});
    const std::int64_t none = add_document(projekt, {});
    db::DbSession session(engine());
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(exact))->size(), 1048576u);
    // A text within the limit must print nothing. The capture keeps collecting, so this has to be
    // checked before the refused load prints its line.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(over)), std::nullopt);
    // 1048577 / 1048576 rounds to 1.0 at one decimal, so the message shows the same figure as the
    // limit although the text is over it.
    EXPECT_EQ(capture.text(), "[OPERAT] Pomijam metadane_json dokumentu " + std::to_string(over) +
                                  " w szybkim sprawdzaniu sciezki (1.0 MB).\n");
    // No limit passed: the whole text, without asking its length.
    db::StatementLog log;
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(over), std::nullopt)->size(),
              1048577u);
    ASSERT_EQ(log.statements().size(), 1u);
    EXPECT_EQ(log.statements()[0].find("length("), std::string::npos);
    // A limit given by the caller is inclusive as well: 1048577 bytes pass a limit of 1048577.
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(over), 1048577)->size(), 1048577u);
    // A row without metadata and an id without a row give the same empty answer, so a caller
    // cannot tell them apart from the result.
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(none)), std::nullopt);
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(none + 100)), std::nullopt);
}

// The limit counts bytes, not characters: "ą" takes two bytes in UTF-8.
TEST_F(DocumentLoading, TheMetadataLimitCountsBytesOfNonAsciiText) {
    const std::int64_t projekt = add_project_with_folder();
    // {"a": "ą…ąx…x"} of exactly `bytes` bytes, about half of them in "ą".
    auto text_of = [](std::size_t bytes) {
        // For 1048576 bytes: 1048567 / 4 gives 262141 letters, which take 524282 bytes, and 524285
        // "x" fill the rest. That makes 786435 characters, so a limit that counted characters
        // would also let the text of 1048577 bytes through.
        const std::size_t letters = (bytes - 9) / 4;
        std::string text = "{\"a\": \"";
        for (std::size_t i = 0; i < letters; ++i) {
            text += "\xc4\x85";
        }
        return text + std::string(bytes - 9 - 2 * letters, 'x') + "\"}";
    };
    std::string letters;
    for (int i = 0; i < 700000; ++i) {
        letters += "\xc4\x85";
    }
    const std::int64_t exact = add_document(projekt, {{"metadane_json", Value(text_of(1048576))}});
    const std::int64_t over = add_document(projekt, {{"metadane_json", Value(text_of(1048577))}});
    // 700009 characters, 1400009 bytes.
    const std::int64_t twice =
        add_document(projekt, {{"metadane_json", Value("{\"a\": \"" + letters + "\"}")}});
    db::DbSession session(engine());
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(exact))->size(), 1048576u);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(over)), std::nullopt);
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(twice)), std::nullopt);
    // Both refused loads print into the same capture, so the two lines are expected in call order.
    // 1400009 / 1048576 is about 1.335, shown as 1.3 MB.
    EXPECT_EQ(capture.text(), "[OPERAT] Pomijam metadane_json dokumentu " + std::to_string(over) +
                                  " w szybkim sprawdzaniu sciezki (1.0 MB).\n"
                                  "[OPERAT] Pomijam metadane_json dokumentu " +
                                  std::to_string(twice) +
                                  " w szybkim sprawdzaniu sciezki (1.3 MB).\n");
    {
        // Its bytes are measured by the database: the text over the limit is
        // never fetched, although it has fewer characters than the limit.
        db::DbSession fresh(engine());
        // The single statement is the measurement, so no second one read the text. SQLite's
        // length() counts characters for text and bytes for a blob, which is why the cast has to
        // be in the SQL.
        db::StatementLog log;
        EXPECT_EQ(detail::load_document_metadata_json(fresh, Value(twice)), std::nullopt);
        ASSERT_EQ(log.statements().size(), 1u);
        EXPECT_NE(log.statements()[0].find("length(CAST(\"metadane_json\" AS BLOB))"),
                  std::string::npos);
    }
    // Without a limit the whole text comes back.
    EXPECT_EQ(detail::load_document_metadata_json(session, Value(twice), std::nullopt)->size(),
              1400009u);
}

TEST(DocumentProgressTexts, SizeTexts) {
    // The unit is chosen before rounding, so 1048575 stays in KB and becomes "1024 KB". Halves go
    // to the even number: 2560 is 2.5 and gives 2, 3584 is 3.5 and gives 4. Below 1 KB a fraction
    // is cut off, as with 1023.9. Numeric text is read with its surrounding spaces, and text that
    // is no number counts as 0, like an absent value.
    const struct {
        Value size;
        const char* expected;
    } cases[] = {
        {Value(0), "0 B"},          {Value(1023), "1023 B"},    {Value(1024), "1 KB"},
        {Value(2560), "2 KB"},      {Value(3584), "4 KB"},      {Value(1048575), "1024 KB"},
        {Value(1048576), "1.0 MB"}, {Value(1572864), "1.5 MB"}, {Value(), "0 B"},
        {Value("abc"), "0 B"},      {Value(""), "0 B"},         {Value(" 2048 "), "2 KB"},
        {Value(1023.9), "1023 B"},  {Value(true), "1 B"},       {Value(5767168), "5.5 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(detail::format_bytes_for_progress(c.size), c.expected);
    }
}

using Report = std::tuple<std::string, std::string, int>;

TEST_F(DocumentLoading, FetchReportsEachCandidateAndIgnoresAFailingCallback) {
    const std::int64_t projekt = add_project_with_folder();
    // The empty PDF column makes the fetch go on: dokument_pdf is measured first, has length 0,
    // and dokument_docx is tried next.
    const std::int64_t docx =
        add_document(projekt, {{"typ_dokumentu", Value("okladka")},
                               {"nazwa", Value("Okladka")},
                               {"dokument_pdf", Value("")},
                               {"dokument_docx", Value(std::string(2560, 'd'))}});
    const std::int64_t empty = add_document(projekt, {{"typ_dokumentu", Value("okladka")}});
    db::DbSession session(engine());
    std::vector<Report> reports;
    auto record = [&](const std::string& step, const std::string& message, int percent) {
        reports.emplace_back(step, message, percent);
    };
    auto payload = detail::fetch_blob_payload_for_document(
        session, *detail::load_operat_dokument_light(session, Value(docx)), record);
    EXPECT_EQ(payload.bytes, Value(std::string(2560, 'd')));
    EXPECT_EQ(payload.extension, ".docx");
    // Two size reports at 40 stand for the two columns measured. The download reports at 55 and 75
    // come once, for the column with content.
    EXPECT_EQ(reports,
              (std::vector<Report>{{"blob_size", "Sprawdzam rozmiar dokumentu w bazie...", 40},
                                   {"blob_size", "Sprawdzam rozmiar dokumentu w bazie...", 40},
                                   {"blob_download", "Pobieram dokument z bazy (2 KB)...", 55},
                                   {"blob_downloaded", "Pobrano dokument z bazy (2 KB)...", 75}}));
    reports.clear();
    payload = detail::fetch_blob_payload_for_document(
        session, *detail::load_operat_dokument_light(session, Value(empty)), record);
    // With no content anywhere the type is left out too, although the row has one. Three columns
    // are measured, which gives three size reports and no download report.
    EXPECT_TRUE(payload.bytes.is_none());
    EXPECT_FALSE(payload.extension);
    EXPECT_FALSE(payload.typ);
    EXPECT_EQ(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(std::get<0>(report), "blob_size");
    }
    // The count must again be 4, as with the recording callback: an exception from the first
    // report neither ends the fetch nor stops the later reports.
    int calls = 0;
    payload = detail::fetch_blob_payload_for_document(
        session, *detail::load_operat_dokument_light(session, Value(docx)),
        [&](const std::string&, const std::string&, int) {
            ++calls;
            throw kal::RuntimeError("okno zamkniete");
        });
    EXPECT_EQ(payload.bytes, Value(std::string(2560, 'd')));
    EXPECT_EQ(calls, 4);
    // A callback throwing something that is no standard exception is swallowed too.
    calls = 0;
    payload = detail::fetch_blob_payload_for_document(
        session, *detail::load_operat_dokument_light(session, Value(docx)),
        [&](const std::string&, const std::string&, int) {
            ++calls;
            throw 7;
        });
    EXPECT_EQ(payload.bytes, Value(std::string(2560, 'd')));
    EXPECT_EQ(calls, 4);
}

} // namespace
