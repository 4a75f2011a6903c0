// Deleting documents: ordinary rows with and without a file, protocol sets
// of both versions completely and partly, and the containment of every
// removal in the project folder.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace core = kal::dossier_core;

// The tests delete through usun_dokument and then look at three places: the row (stored, null once
// it is gone), the disk, and the captured console text. Paths are built from m_folder, the project
// folder, and m_root, the folder around it, so "../poza" seen from the project is m_root / "poza".
class Deleting : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_projekt = add_project_with_folder("P");
    }

    // Both content columns are filled so a test can tell which of them a deletion clears: a
    // partial deletion empties dokument_pdf for "blob" storage but leaves it for "file_v2". The
    // metadata goes in as plain text, not as a JSON value, so a test can also store text that
    // doesn't parse.
    std::int64_t protocol_set(const std::string& storage, const std::string& meta) {
        return add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                        {"nazwa", Value("Zestaw 1")},
                                        {"storage_type", Value(storage)},
                                        {"metadane_json", Value(meta)},
                                        {"dokument_pdf", Value("%PDF-baza")},
                                        {"dokument_docx", Value("DOCX")}});
    }

    // The last part must equal the folder_id written in the tests' metadata, "zestaw1"; with
    // another name a complete deletion would not reach these files.
    stdfs::path jpg_folder() const { return m_folder / "OPERAT" / "kserokopie" / "zestaw1"; }

    // Id of the project that owns m_folder; set anew for each test in SetUp.
    std::int64_t m_projekt = 0;
};

TEST_F(Deleting, OrdinaryDocuments) {
    // An id without a row is answered with false, not with an exception.
    EXPECT_FALSE(core::usun_dokument(Value(777)));
    write(m_folder / "OPERAT" / "wygenerowane" / "Okladka.docx", "x");
    const std::int64_t file =
        add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/wygenerowane/Okladka.docx")}});
    kal::console::ConsoleCapture capture;
    EXPECT_TRUE(core::usun_dokument(Value(file)));
    EXPECT_FALSE(stdfs::exists(m_folder / "OPERAT" / "wygenerowane" / "Okladka.docx"));
    // The whole output is compared, so a second line or a relative path in the message would fail
    // the test.
    EXPECT_EQ(capture.text(), "[OPERAT] Usunieto plik: " +
                                  (m_folder / "OPERAT/wygenerowane/Okladka.docx").string() + "\n");
    EXPECT_EQ(stored(file), nullptr);
    // The row is gone after the first call, so repeating the deletion gives the same answer as an
    // unknown id.
    EXPECT_FALSE(core::usun_dokument(Value(file)));
    // Content in a column (or a file already gone): only the row.
    write(m_folder / "blob.docx", "zostaje");
    // storage_type decides, not plik_path: this row names a file that does exist, yet the file
    // must survive because the storage is "blob".
    const std::int64_t blob = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                       {"storage_type", Value("blob")},
                                                       {"plik_path", Value("blob.docx")},
                                                       {"dokument_docx", Value("D")}});
    // A recorded file that is missing from the disk counts neither as an error nor as a removal,
    // so nothing is printed for it.
    const std::int64_t gone = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                       {"storage_type", Value("file")},
                                                       {"plik_path", Value("nie_ma.docx")}});
    kal::console::ConsoleCapture quiet;
    EXPECT_TRUE(core::usun_dokument(Value(blob)));
    EXPECT_TRUE(core::usun_dokument(Value(gone)));
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(read(m_folder / "blob.docx"), "zostaje");
    EXPECT_EQ(stored(blob), nullptr);
    EXPECT_EQ(stored(gone), nullptr);
}

TEST_F(Deleting, TheVersionArchiveIsMovedAsideForNoLaterDocumentToTake) {
    // The new folder name carries the time of deletion, so the clock is fixed: 2026-12-31 14:05:09
    // gives the suffix _usuniety_20261231_140509.
    const kal::clock::ScopedFixedClock at(kal::DateTime{2026, 12, 31, 14, 5, 9});
    write(m_folder / "OPERAT" / "wygenerowane" / "Lista.docx", "v2");
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("wzde_dzialka")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/wygenerowane/Lista.docx")}});
    const stdfs::path archives = m_folder / "ARCHIWUM_WERSJI";
    // The archive folder is named by the row id alone. If it stayed in place, a later document
    // given the same id would find the versions of the deleted one.
    const std::string own = "dok_" + std::to_string(id);
    write(archives / own / "v1.docx", "v1");
    // A folder of that name left by an earlier deletion is kept as it is.
    write(archives / (own + "_usuniety_20261231_140509") / "v0.docx", "v0");
    kal::console::ConsoleCapture capture;
    EXPECT_TRUE(core::usun_dokument(Value(id)));
    // The plain name is already taken by the folder written above, so the move has to choose the
    // next one, ending in _2.
    const stdfs::path aside = archives / (own + "_usuniety_20261231_140509_2");
    EXPECT_FALSE(stdfs::exists(archives / own));
    EXPECT_EQ(read(aside / "v1.docx"), "v1");
    EXPECT_EQ(read(archives / (own + "_usuniety_20261231_140509") / "v0.docx"), "v0");
    // Only this message is searched for, since the same call also removes Lista.docx and may print
    // other lines.
    EXPECT_NE(capture.text().find("Archiwum wersji usuniętego dokumentu " + std::to_string(id) +
                                  " przeniesiono do " + aside.string()),
              std::string::npos)
        << capture.text();
}

TEST_F(Deleting, AnOrdinaryFileOutsideTheFolderStaysAndTheRowGoes) {
    write(m_root / "poza" / "cel.docx", "cudzy");
    stdfs::create_symlink(m_root / "poza", m_folder / "wyjscie");
    write(m_folder / "inny.docx", "inny dokument");
    stdfs::create_symlink(m_folder / "inny.docx", m_folder / "link.docx");
    // The refused paths leave the project in four ways: by "..", as an absolute path, through a
    // linked folder, and by ".." after an ordinary first part. The flag concerns the file only,
    // because the row is deleted in every case.
    const struct {
        std::string plik_path;
        bool refused;
    } cases[] = {
        {"../poza/cel.docx", true},
        {(m_root / "poza" / "cel.docx").string(), true},
        {"wyjscie/cel.docx", true},
        {"OPERAT/../../poza/cel.docx", true},
        // A link inside leading to another file inside: the link goes, the file stays.
        {"link.docx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plik_path);
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                         {"storage_type", Value("file")},
                                                         {"plik_path", Value(c.plik_path)}});
        kal::console::ConsoleCapture capture;
        // For an ordinary document a refused path is logged and the call still returns true; a
        // protocol set with such a path throws instead, as
        // AProtocolSetOutsideTheFolderIsRefusedWhole shows.
        EXPECT_TRUE(core::usun_dokument(Value(id)));
        EXPECT_EQ(stored(id), nullptr);
        if (c.refused) {
            EXPECT_EQ(capture.text(), "[OPERAT] Blad usuwania pliku: " + c.plik_path +
                                          ": sciezka wychodzi poza folder projektu\n");
        }
    }
    // The cases share these two files, so one check after the loop covers them all.
    EXPECT_EQ(read(m_root / "poza" / "cel.docx"), "cudzy");
    EXPECT_EQ(read(m_folder / "inny.docx"), "inny dokument");
    // symlink_status looks at the link itself. A plain exists would follow it and answer for
    // inny.docx.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(m_folder / "link.docx")));
}

TEST_F(Deleting, AFolderAtTheRecordedPathIsNoFileToRemove) {
    // An ordinary row: the folder stays, the failure is logged, the row goes.
    stdfs::create_directories(m_folder / "OPERAT" / "importowane");
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("zewnetrzny")},
                                                     {"storage_type", Value("file")},
                                                     {"plik_path", Value("OPERAT/importowane")}});
    kal::console::ConsoleCapture capture;
    EXPECT_TRUE(core::usun_dokument(Value(id)));
    EXPECT_TRUE(stdfs::is_directory(m_folder / "OPERAT" / "importowane"));
    // rfind with position 0 tests for a prefix. The rest of the line describes the failure and is
    // left out of the comparison.
    EXPECT_EQ(capture.text().rfind("[OPERAT] Blad usuwania pliku: ", 0), 0u) << capture.text();
    EXPECT_EQ(stored(id), nullptr);
    // A protocol set whose PDF path names a folder: the error reaches the
    // caller, nothing is removed or committed.
    stdfs::create_directories(m_folder / "PROTOKOLY");
    write(jpg_folder() / "strona.jpg", "j");
    const std::int64_t set =
        protocol_set("file_v2", R"({"pdf_path": "PROTOKOLY", "folder_id": "zestaw1"})");
    // The complete form is used, so the JPG folder would be next to go; that strona.jpg and the
    // row are still there shows that the PDF error stopped the whole deletion.
    EXPECT_THROW(core::usun_dokument(Value(set), true), kal::OsError);
    EXPECT_TRUE(stdfs::is_directory(m_folder / "PROTOKOLY"));
    EXPECT_TRUE(stdfs::exists(jpg_folder() / "strona.jpg"));
    EXPECT_NE(stored(set), nullptr);
}

// The row goes first: a deletion whose commit fails removes no file, and a
// file that cannot be removed once the row is gone is named, not raised.
TEST_F(Deleting, TheRowGoesBeforeTheFilesAndAFailedCommitRemovesNothing) {
    // protocol chooses between a set and an ordinary document, and complete is passed on as the
    // second argument of usun_dokument.
    struct Case {
        std::string what;
        bool protocol;
        bool complete;
    };
    const std::vector<Case> cases = {{"dokument", false, false},
                                     {"zestaw czesciowo", true, false},
                                     {"zestaw calkowicie", true, true}};
    const std::string table = db::OperatDokument::info().table;
    // Every round writes all three files, whichever kind of document it deletes, so the same
    // checks can also show that files belonging to the other kind are left alone.
    for (const Case& c : cases) {
        write(m_folder / "OPERAT" / "wygenerowane" / "Lista.docx", "lista");
        write(m_folder / "PROTOKOLY" / "z.pdf", "%PDF");
        write(jpg_folder() / "strona.jpg", "j");
        const std::int64_t id =
            c.protocol
                ? protocol_set("file_v2",
                               R"({"pdf_path": "PROTOKOLY/z.pdf", "folder_id": "zestaw1"})")
                : add_document(m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                           {"storage_type", Value("file")},
                                           {"plik_path", Value("OPERAT/wygenerowane/Lista.docx")}});
        {
            // A partial deletion updates the row and the other two cases delete it, so both
            // statements are blocked and one setup serves all cases. RAISE(ABORT) makes the
            // statement fail with an error, which has to reach the caller.
            db::DbSession session(engine());
            for (const char* event : {"UPDATE", "DELETE"}) {
                session.connection().exec(std::string("CREATE TRIGGER blokada_") + event +
                                          " BEFORE " + event + " ON \"" + table +
                                          "\" BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
            }
        }
        kal::console::ConsoleMute mute;
        EXPECT_THROW(core::usun_dokument(Value(id), c.complete), kal::Error) << c.what;
        EXPECT_EQ(read(m_folder / "OPERAT" / "wygenerowane" / "Lista.docx"), "lista") << c.what;
        EXPECT_EQ(read(m_folder / "PROTOKOLY" / "z.pdf"), "%PDF") << c.what;
        EXPECT_TRUE(stdfs::exists(jpg_folder() / "strona.jpg")) << c.what;
        EXPECT_NE(stored(id), nullptr) << c.what;
        {
            // With the triggers gone the same document is deleted again, which shows that the
            // failed attempt left it in a state that can still be deleted.
            db::DbSession session(engine());
            session.connection().exec("DROP TRIGGER blokada_UPDATE");
            session.connection().exec("DROP TRIGGER blokada_DELETE");
        }
        EXPECT_TRUE(core::usun_dokument(Value(id), c.complete)) << c.what;
        // What remains depends on the case. For the partial set, protocol is true and complete
        // false: Lista.docx stays, z.pdf goes, the JPG folder stays and so does the row. For the
        // ordinary document only Lista.docx and the row go.
        EXPECT_EQ(stdfs::exists(m_folder / "OPERAT" / "wygenerowane" / "Lista.docx"), c.protocol)
            << c.what;
        EXPECT_EQ(stdfs::exists(m_folder / "PROTOKOLY" / "z.pdf"), !c.protocol) << c.what;
        EXPECT_EQ(stdfs::exists(jpg_folder()), !c.complete) << c.what;
        EXPECT_EQ(stored(id) == nullptr, !c.protocol || c.complete) << c.what;
        // The JPG folder lies under OPERAT, so these two calls clear away whatever the round has
        // left.
        stdfs::remove_all(m_folder / "OPERAT");
        stdfs::remove_all(m_folder / "PROTOKOLY");
    }
}

TEST_F(Deleting, ProtocolSetPartlyThenCompletely) {
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "%PDF");
    write(jpg_folder() / "strona1.jpg", "jpg");
    // The keys dpi and opis play no part in the deletion. They are there, one with Polish letters,
    // to show that rewriting the metadata keeps what it doesn't use.
    const std::int64_t id = protocol_set(
        "file_v2",
        R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "zestaw1", "dpi": 300, "opis": "Łąka"})");
    {
        const kal::clock::ScopedFixedClock at(kal::DateTime{2025, 3, 4, 5, 6, 7, 123456, 60});
        kal::console::ConsoleCapture capture;
        EXPECT_TRUE(core::usun_dokument(Value(id), false));
        EXPECT_EQ(capture.text(),
                  "[OPERAT] Usunieto PDF: " + (m_folder / "PROTOKOLY/zestaw.pdf").string() +
                      "\n[OPERAT] Usunieto tylko PDF, zachowano JPG i ustawienia: Zestaw 1\n");
    }
    EXPECT_FALSE(stdfs::exists(m_folder / "PROTOKOLY" / "zestaw.pdf"));
    EXPECT_TRUE(stdfs::exists(jpg_folder() / "strona1.jpg"));
    const auto row = stored(id);
    ASSERT_NE(row, nullptr);
    // The comparison is on the text, so key order counts: pdf_path keeps its place with a null
    // value, and data_modyfikacji is added at the end.
    EXPECT_EQ(row->get_or("metadane_json"),
              Value(R"({"pdf_path": null, "folder_id": "zestaw1", "dpi": 300, "opis": "Łąka", )"
                    R"("data_modyfikacji": "2025-03-04T05:06:07.123456"})"));
    EXPECT_EQ(row->get_or("data_modyfikacji"), Value(kal::DateTime{2025, 3, 4, 5, 6, 7, 123456}));
    // For a "file_v2" set the partial deletion removes the PDF file but leaves the content of this
    // column.
    EXPECT_EQ(row->get_or("dokument_pdf"), Value("%PDF-baza"));

    kal::console::ConsoleCapture capture;
    // pdf_path is null since the first deletion, so this call reports the JPG folder and the set
    // but no PDF.
    EXPECT_TRUE(core::usun_dokument(Value(id), true));
    EXPECT_EQ(capture.text(), "[OPERAT] Usunieto folder JPG: " + jpg_folder().string() +
                                  "\n[OPERAT] Usunieto zestaw protokolow calkowicie: Zestaw 1\n");
    EXPECT_FALSE(stdfs::exists(jpg_folder()));
    // Only the set's own folder may go; its parent is where the folders of other sets would lie.
    EXPECT_TRUE(stdfs::exists(m_folder / "OPERAT" / "kserokopie"));
    EXPECT_EQ(stored(id), nullptr);
}

TEST_F(Deleting, VersionOneAndAMissingFolderTakeTheRowRoad) {
    const kal::clock::ScopedFixedClock at(kal::DateTime{2025, 1, 2, 3, 4, 5, 0, 60});
    const std::string meta = R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "zestaw1"})";
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "%PDF");
    // The metadata names a PDF that exists on disk, but with "blob" storage it is not consulted:
    // the column is emptied, while the file and the metadata text stay unchanged. The call passes
    // no second argument and the row survives, so the default is the partial deletion.
    const std::int64_t v1 = protocol_set("blob", meta);
    kal::console::ConsoleCapture capture;
    EXPECT_TRUE(core::usun_dokument(Value(v1)));
    EXPECT_EQ(capture.text(), "[OPERAT] Usunieto PDF blob (v1): Zestaw 1\n");
    auto row = stored(v1);
    EXPECT_EQ(row->get_or("dokument_pdf"), Value());
    EXPECT_EQ(row->get_or("dokument_docx"), Value("DOCX"));
    EXPECT_EQ(row->get_or("metadane_json"), Value(meta));
    EXPECT_EQ(row->get_or("data_modyfikacji"), Value(kal::DateTime{2025, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(stdfs::exists(m_folder / "PROTOKOLY" / "zestaw.pdf"));

    // The recorded project folder is never created here. A "file_v2" set in such a project is
    // handled like version one, as the "(v1)" in both messages shows, so a lost folder doesn't
    // keep the row from being deleted.
    const std::int64_t homeless = add_project(Value((m_root / "usuniety").string()));
    const std::int64_t v2 =
        add_document(homeless, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                {"nazwa", Value("Z2")},
                                {"storage_type", Value("file_v2")},
                                {"metadane_json", Value(meta)},
                                {"dokument_pdf", Value("P")}});
    kal::console::ConsoleCapture second;
    EXPECT_TRUE(core::usun_dokument(Value(v2), false));
    EXPECT_TRUE(core::usun_dokument(Value(v2), true));
    EXPECT_EQ(
        second.text(),
        "[OPERAT] Usunieto PDF blob (v1): Z2\n[OPERAT] Usunieto zestaw protokolow (v1): Z2\n");
    EXPECT_EQ(stored(v2), nullptr);
}

TEST_F(Deleting, BrokenAndVeryLargeMetadataOfAVersionTwoSet) {
    const kal::clock::ScopedFixedClock at(kal::DateTime{2025, 1, 2, 3, 4, 5, 0, 60});
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "%PDF");
    // Unreadable metadata is treated as empty: no PDF path is known, so zestaw.pdf stays, and the
    // broken text is replaced by a new object with just the two keys a partial deletion writes.
    const std::int64_t broken = protocol_set("file_v2", "{zepsute");
    EXPECT_TRUE(core::usun_dokument(Value(broken)));
    EXPECT_TRUE(stdfs::exists(m_folder / "PROTOKOLY" / "zestaw.pdf"));
    EXPECT_EQ(stored(broken)->get_or("metadane_json"),
              Value(R"({"pdf_path": null, "data_modyfikacji": "2025-01-02T03:04:05"})"));
    // Over the quick-lookup limit: read whole all the same.
    const std::string big =
        std::string(R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "zestaw1", "duzo": ")") +
        std::string(1100000, 'x') + "\"}";
    write(jpg_folder() / "a.jpg", "j");
    const std::int64_t large = protocol_set("file_v2", big);
    EXPECT_TRUE(core::usun_dokument(Value(large)));
    EXPECT_FALSE(stdfs::exists(m_folder / "PROTOKOLY" / "zestaw.pdf"));
    // The long value must come back at its full length, which shows that the rewriting did not cut
    // the text.
    const Value kept = kal::json::parse(stored(large)->get_or("metadane_json").as_str());
    EXPECT_EQ(kept.get_or("duzo").as_str().size(), 1100000u);
    EXPECT_EQ(kept.get_or("folder_id"), Value("zestaw1"));
    // The folder is found through folder_id in the rewritten text, so the large metadata has to be
    // readable a second time.
    EXPECT_TRUE(core::usun_dokument(Value(large), true));
    EXPECT_FALSE(stdfs::exists(jpg_folder()));
}

TEST_F(Deleting, AProtocolSetOutsideTheFolderIsRefusedWhole) {
    write(m_root / "poza.pdf", "cudzy");
    write(m_root / "poza" / "a.jpg", "cudzy");
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "%PDF");
    // folder_id is taken below OPERAT/kserokopie, so "../../../poza" climbs to m_root / "poza".
    // "a/b" would stay inside but is not a single name, ".." would mean OPERAT itself, and "."
    // would mean kserokopie with the folders of every set.
    const struct {
        std::string meta;
        bool complete;
        // The line of a refused PDF path; none for a refused folder name.
        std::string line;
    } cases[] = {
        {R"({"pdf_path": "../poza.pdf"})", false,
         "[OPERAT] Blad usuwania pliku: ../poza.pdf: sciezka wychodzi poza folder projektu\n"},
        {R"({"pdf_path": ")" + (m_root / "poza.pdf").string() + R"("})", true,
         "[OPERAT] Blad usuwania pliku: " + (m_root / "poza.pdf").string() +
             ": sciezka wychodzi poza folder projektu\n"},
        {R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "../../../poza"})", true, ""},
        {R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "a/b"})", true, ""},
        {R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": ".."})", true, ""},
        {R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "."})", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta);
        const std::int64_t id = protocol_set("file_v2", c.meta);
        kal::console::ConsoleCapture capture;
        // Unlike an ordinary document, a set with a bad path is left as it was: the exception
        // reaches the caller and the row keeps its metadata and PDF column.
        EXPECT_THROW(core::usun_dokument(Value(id), c.complete), kal::ValueError);
        EXPECT_EQ(capture.text(), c.line);
        const auto row = stored(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->get_or("metadane_json"), Value(c.meta));
        EXPECT_EQ(row->get_or("dokument_pdf"), Value("%PDF-baza"));
        // Nothing removed: the checks come before the first removal.
        EXPECT_TRUE(stdfs::exists(m_folder / "PROTOKOLY" / "zestaw.pdf"));
    }
    EXPECT_EQ(read(m_root / "poza.pdf"), "cudzy");
    EXPECT_EQ(read(m_root / "poza" / "a.jpg"), "cudzy");
    // A partial deletion never looks at folder_id.
    const std::int64_t partial = protocol_set("file_v2", R"({"folder_id": ".."})");
    // The same folder_id is refused in a complete deletion above. There is no pdf_path here
    // either, and the partial deletion still succeeds.
    EXPECT_TRUE(core::usun_dokument(Value(partial), false));
}

TEST_F(Deleting, TheJpgFolderIsRemovedWithoutFollowingLinks) {
    write(m_root / "poza" / "cenny.jpg", "cudzy");
    write(jpg_folder() / "strona.jpg", "j");
    stdfs::create_symlink(m_root / "poza", jpg_folder() / "link");
    const std::int64_t id = protocol_set("file_v2", R"({"folder_id": "zestaw1"})");
    // The removal must delete the entry "link" itself and not go into the folder behind it, where
    // cenny.jpg lies.
    EXPECT_TRUE(core::usun_dokument(Value(id), true));
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(jpg_folder())));
    EXPECT_EQ(read(m_root / "poza" / "cenny.jpg"), "cudzy");
    // The JPG folder itself a link leading out: refused, nothing touched.
    stdfs::create_symlink(m_root / "poza", jpg_folder());
    const std::int64_t linked = protocol_set("file_v2", R"({"folder_id": "zestaw1"})");
    // The name "zestaw1" is a valid folder_id, so this refusal can only come from where the link
    // leads, not from the form of the name.
    EXPECT_THROW(core::usun_dokument(Value(linked), true), kal::ValueError);
    EXPECT_EQ(read(m_root / "poza" / "cenny.jpg"), "cudzy");
    EXPECT_NE(stored(linked), nullptr);
}

} // namespace
