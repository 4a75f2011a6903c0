// Attaching a user's file from disk to a document.

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/tests/store_fixture.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace {

using namespace store_fixture;
using kal::dossier_core::podlacz_plik_dokumentu_z_dysku;
namespace archive = kal::host::revision_archive;

/// The refusal of a row whose file path leads out of the project folder.
std::string outside(std::int64_t id, const std::string& path) {
    return "Ścieżka pliku dokumentu " + std::to_string(id) +
           " prowadzi poza folder projektu: " + path;
}

// Each test starts with one project that has a folder on disk, and a separate directory for the
// user's files outside that folder, so an attach has to copy the file in.
class Attaching : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        archive::register_standin();
        m_projekt = add_project_with_folder("P1");
        m_user = m_root / "uzytkownik";
        stdfs::create_directories(m_user);
    }
    void TearDown() override {
        // Removed before the base class tears down, so the next test does not find it in the
        // shared registry.
        kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
        StoreTest::TearDown();
    }

    /// The user's file with `bytes`.
    stdfs::path user_file(const std::string& name, const std::string& bytes = "%PDF-uzytkownika") {
        // Writing the same name twice replaces the earlier file, which lets a test ask for the
        // same source again after a failed attach.
        write(m_user / name, bytes);
        return m_user / name;
    }

    template <class E>
    void expect_refusal(const Value& id, const stdfs::path& source, const std::string& message) {
        // The exception must be of type E or derived from it, and its message must match in full.
        // An exception of another type is not caught here and fails the test by leaving it.
        try {
            podlacz_plik_dokumentu_z_dysku(id, source);
            ADD_FAILURE() << "no error";
        } catch (const E& refused) {
            EXPECT_EQ(std::string(refused.what()), message);
        }
    }

    /// The row's metadata as a map, its "historia_wersji" taken out into `history`.
    Value metadata_apart_from_history(std::int64_t id, Value& history) {
        // The history holds values a test does not spell out, such as the archive path. With it
        // set aside, the remaining keys can be compared exactly with an expected object.
        Value meta = kal::json::parse(stored(id)->get_or("metadane_json").as_str());
        history = meta.get_or("historia_wersji");
        Value rest = Value::map();
        for (const std::string& key : meta.keys()) {
            if (key != "historia_wersji") {
                rest.set(key, meta[key]);
            }
        }
        return rest;
    }

    // Deletes the row directly and not through the store, so the files the row named stay on disk
    // for the checks that follow.
    void remove_row(std::int64_t id) {
        db::DbSession session(engine());
        session.query<db::OperatDokument>().filter(db::col("id") == Value(id)).delete_();
        session.commit();
    }

    std::int64_t m_projekt = 0;
    stdfs::path m_user;
};

TEST_F(Attaching, ChecksOfTheSourceComeBeforeTheDatabase) {
    const stdfs::path empty = user_file("pusty.pdf", "");
    // Records the statements run from here on. The list must be empty at the end, which shows that
    // a bad source is refused before anything is asked of the database.
    db::StatementLog log;
    // A directory is refused with the same message as a missing file: what counts is a regular
    // file to copy.
    expect_refusal<kal::FileNotFoundError>(Value(1), m_user,
                                           "Nie znaleziono wskazanego pliku: " + m_user.string());
    expect_refusal<kal::FileNotFoundError>(Value(1), m_user / "brak.pdf",
                                           "Nie znaleziono wskazanego pliku: " +
                                               (m_user / "brak.pdf").string());
    expect_refusal<kal::ValueError>(Value(1), empty, "Wskazany plik jest pusty.");
    EXPECT_TRUE(log.statements().empty());
}

// Covers the refusals in turn: no such document, a project whose folder is not on disk, and stored
// paths that lead out of the folder.
TEST_F(Attaching, MissingDocumentProjectFolderOrSafeTargetLeaveTheRow) {
    const stdfs::path source = user_file("skan.pdf");
    expect_refusal<kal::ValueError>(Value(999), source, "Nie znaleziono dokumentu w bazie.");
    // The project names a folder that is never created, so the path is set but leads nowhere.
    const std::int64_t homeless =
        add_document(add_project(Value((m_root / "nie_ma").string())), {});
    expect_refusal<kal::ValueError>(Value(homeless), source,
                                    "Projekt nie ma dostepnego folderu na dysku.");
    // An absolute path, a step up, and a path that goes down one level and then up two. The last
    // begins like a proper relative path and is caught only when its parts are resolved.
    for (const std::string& plik : {std::string("/tmp/x.docx"), std::string("../obok.docx"),
                                    std::string("OPERAT/../../obok.docx")}) {
        SCOPED_TRACE(plik);
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("protokol")},
                                                         {"plik_path", Value(plik)},
                                                         {"storage_type", Value("blob")},
                                                         {"dokument_docx", Value("D")}});
        // The refused place is the row's path with the user's file's extension.
        expect_refusal<kal::ValueError>(Value(id), source,
                                        outside(id, plik.substr(0, plik.size() - 5) + ".pdf"));
        // Both the path and the stored content must survive a refusal, since the content in the
        // row is the document's only copy here.
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value(plik));
        EXPECT_EQ(stored(id)->get_or("dokument_docx"), Value("D"));
    }
    // This is where both relative paths would have put the file. The project folder must be empty
    // as well, so a refused attach does not leave even a new subfolder behind.
    EXPECT_FALSE(stdfs::exists(m_root / "obok.pdf"));
    EXPECT_TRUE(stdfs::is_empty(m_folder));
}

// The new file keeps the folder and stem of the stored path and takes the extension of the user's
// file: PROTOKOLY/p.docx with skan.PDF gives PROTOKOLY/p.pdf.
TEST_F(Attaching, APdfTakesThePlaceOfTheDocxUnderItsName) {
    // Holds the time still, so the modification date in the row can be compared exactly.
    const kal::clock::ScopedFixedClock at(kal::DateTime{2024, 5, 6, 7, 8, 9});
    write(m_folder / "PROTOKOLY" / "p.docx", "stary docx");
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("protokol")},
                                                     {"nazwa", Value("Protokol")},
                                                     {"plik_path", Value("PROTOKOLY/p.docx")},
                                                     {"rozszerzenie", Value(".docx")},
                                                     {"storage_type", Value("blob")},
                                                     {"metadane_json", Value("{\"a\": 1}")},
                                                     {"dokument_docx", Value("D")},
                                                     {"dokument_pdf", Value("P")},
                                                     {"dokument_zewnetrzny", Value("Z")}});
    kal::console::ConsoleCapture capture;
    // The source has its extension in capitals; the path and the row below must hold it in lower
    // case.
    const std::string result = podlacz_plik_dokumentu_z_dysku(Value(id), user_file("skan.PDF"));
    EXPECT_EQ(result, (m_folder / "PROTOKOLY" / "p.pdf").string());
    EXPECT_EQ(read(m_folder / "PROTOKOLY" / "p.pdf"), "%PDF-uzytkownika");
    // The earlier DOCX stays where it was, because the PDF has a different name and does not
    // overwrite it. The archive copy checked below comes in addition.
    EXPECT_EQ(read(m_folder / "PROTOKOLY" / "p.docx"), "stary docx");
    EXPECT_EQ(capture.text(),
              "[OPERAT] Podlaczono dokument z pliku uzytkownika: PROTOKOLY/p.pdf\n");
    const auto row = stored(id);
    EXPECT_EQ(row->get_or("plik_path"), Value("PROTOKOLY/p.pdf"));
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".pdf"));
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    EXPECT_EQ(row->get_or("data_modyfikacji"), Value(kal::DateTime{2024, 5, 6, 7, 8, 9}));
    // The earlier file is archived and the history says so.
    Value history;
    // Keys the attach does not know must come through unchanged; only the history is added.
    EXPECT_EQ(metadata_apart_from_history(id, history), kal::json::parse("{\"a\": 1}"));
    ASSERT_EQ(history.size(), 1u);
    const Value& entry = history.elements().front();
    EXPECT_EQ(entry.get_or("poprzedni_plik"), Value("PROTOKOLY/p.docx"));
    EXPECT_EQ(entry.get_or("nowy_plik"), Value("PROTOKOLY/p.pdf"));
    // The archive path in the entry is relative to the project folder, as are the other stored
    // paths.
    EXPECT_EQ(read(m_folder / entry.get_or("archiwum").as_str()), "stary docx");
    // The three columns held different contents. Once the file on disk is the document, a leftover
    // in any of them would be an outdated copy.
    for (const char* column : {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"}) {
        EXPECT_EQ(row->get_or(column), Value()) << column;
    }
}

// A plain file sits where the folder has to be, so the folder cannot be created. The error must
// say so in Polish, and neither the row nor that file may change.
TEST_F(Attaching, AFileInThePlaceOfTheTargetFolderIsNamedInPolishAndTheRowStays) {
    write(m_folder / "PROTOKOLY", "plik, nie folder");
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("protokol")},
                                                     {"nazwa", Value("Protokol")},
                                                     {"plik_path", Value("PROTOKOLY/p.pdf")},
                                                     {"rozszerzenie", Value(".pdf")},
                                                     {"storage_type", Value("blob")}});
    kal::console::ConsoleMute mute;
    try {
        podlacz_plik_dokumentu_z_dysku(Value(id), user_file("skan.pdf"));
        ADD_FAILURE() << "no error";
    } catch (const kal::OsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Nie można utworzyć folderu " + (m_folder / "PROTOKOLY").string() + ": " +
                      (m_folder / "PROTOKOLY").string() + " jest plikiem, a nie folderem");
    }
    EXPECT_EQ(read(m_folder / "PROTOKOLY"), "plik, nie folder");
    EXPECT_EQ(stored(id)->get_or("storage_type"), Value("blob"));
}

// The stored path is read as a path: a separator at its end or "." parts
// name the same file.
TEST_F(Attaching, AStoredPathEndingInASeparatorNamesTheSameFile) {
    // Counts from 0, so the two cases use the folders P2 and P3; P1 was already made in SetUp.
    int n = 0;
    for (const char* plik : {"PROTOKOLY/p.docx/", "PROTOKOLY/./p.docx/."}) {
        SCOPED_TRACE(plik);
        // Each case in a project of its own: the first one's p.pdf would take the name.
        m_projekt = add_project_with_folder("P" + std::to_string(++n + 1));
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("protokol")},
                                                         {"plik_path", Value(plik)},
                                                         {"storage_type", Value("blob")}});
        const std::string result = podlacz_plik_dokumentu_z_dysku(Value(id), user_file("skan.pdf"));
        EXPECT_EQ(result, (m_folder / "PROTOKOLY" / "p.pdf").string());
        // The path is stored back in its plain form, without the separator at the end or the "."
        // parts.
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value("PROTOKOLY/p.pdf"));
        EXPECT_EQ(stored(id)->get_or("rozszerzenie"), Value(".pdf"));
    }
}

// With neither a path nor a name in the row, the file name comes from the source and the folder
// from the document type.
TEST_F(Attaching, WithoutPathOrNameTheUserFileNamesTheCopy) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("zawiadomienie")}});
    const std::string result =
        podlacz_plik_dokumentu_z_dysku(Value(id), user_file("Pismo 3.docx", "D"));
    EXPECT_EQ(result, (m_folder / "ZAWIADOMIENIA" / "Pismo 3.docx").string());
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("ZAWIADOMIENIA/Pismo 3.docx"));
}

TEST_F(Attaching, AFileWithoutSuffixTakesTheRowExtensionOrBin) {
    // An outside file keeps any plain extension in its name, so the
    // extension worked out shows in the copy's name and in the row.
    const struct {
        // The source file is called "skan" and the row "Skan", so the capital letter in the
        // expected names shows that the row's name is used.
        const char* typ;
        Value rozszerzenie;
        const char* expected_name;
    } cases[] = {{"zewnetrzny", Value(".pdf"), "Skan.pdf"},
                 {"zewnetrzny", Value(), "Skan.bin"},
                 {"zewnetrzny", Value(" PNG "), "Skan.png"},
                 {"okladka", Value(".pdf"), "Skan.pdf"},
                 {"okladka", Value(), "Skan.docx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected_name);
        // The last case has no extension anywhere. ".bin" is kept only in the name of an outside
        // document, so a cover of type okladka ends with ".docx" by way of
        // nazwa_pliku_dokumentu_operatu.
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value(c.typ)},
                                                         {"nazwa", Value("Skan")},
                                                         {"rozszerzenie", c.rozszerzenie}});
        const std::string result = podlacz_plik_dokumentu_z_dysku(Value(id), user_file("skan"));
        EXPECT_EQ(result, (m_folder / "OPERAT" / "wygenerowane" / c.expected_name).string());
        // The row must record the extension the file really got, not the one it was asked for: "
        // PNG " is stored as ".png", and a missing one as ".bin" or ".docx".
        EXPECT_EQ(stored(id)->get_or("rozszerzenie"),
                  Value(stdfs::path(c.expected_name).extension().string()));
        // The first and the fourth case expect the same Skan.pdf, so each copy is cleared away
        // before the next case.
        stdfs::remove(result);
    }
}

// The source is the file the row already names. Copying it onto itself is pointless, but the row
// still has to change from stored content to a file on disk.
TEST_F(Attaching, TheVeryFileOfTheDocumentIsNotRewrittenButTheRowIs) {
    write(m_folder / "OPERAT" / "wygenerowane" / "a.pdf", "%PDF-mine");
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")},
                                 {"plik_path", Value("OPERAT/wygenerowane/a.pdf")},
                                 {"storage_type", Value("blob")},
                                 {"dokument_pdf", Value("kopia")}});
    // A replacement by renaming a new file into place would give a different inode, so equal
    // numbers before and after show that the file was not swapped.
    struct stat before {};
    ASSERT_EQ(::stat((m_folder / "OPERAT" / "wygenerowane" / "a.pdf").c_str(), &before), 0);
    podlacz_plik_dokumentu_z_dysku(Value(id), m_folder / "OPERAT" / "wygenerowane" / "a.pdf");
    struct stat after {};
    ASSERT_EQ(::stat((m_folder / "OPERAT" / "wygenerowane" / "a.pdf").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(stored(id)->get_or("storage_type"), Value("file"));
    // The copy in the database goes even though no bytes were written, since the file now holds
    // the content.
    EXPECT_EQ(stored(id)->get_or("dokument_pdf"), Value());
}

// A protocol set keeps its PDF under pdf_path in the metadata, and that is the file replaced. The
// row's plik_path names something else and must not be used as the target.
TEST_F(Attaching, AProtocolSetGetsItsPdfReplacedAndKeepsItsOtherKeys) {
    // The last argument is 5 microseconds, which the expected text shows as ".000005".
    const kal::clock::ScopedFixedClock at(kal::DateTime{2024, 5, 6, 7, 8, 9, 5});
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "stary");
    const std::int64_t id = add_document(
        m_projekt,
        {{"typ_dokumentu", Value("import_protokol_zestaw")},
         {"nazwa", Value("Zestaw")},
         {"storage_type", Value("file_v2")},
         {"plik_path", Value("PROTOKOLY/inne")},
         {"metadane_json", Value(R"({"folder_id": "łąka", "pdf_path": "PROTOKOLY/zestaw.pdf"})")},
         {"dokument_pdf", Value("stary w bazie")},
         {"dokument_docx", Value("D")}});
    kal::console::ConsoleCapture capture;
    const std::string result = podlacz_plik_dokumentu_z_dysku(Value(id), user_file("nowy.pdf"));
    EXPECT_EQ(result, (m_folder / "PROTOKOLY" / "zestaw.pdf").string());
    EXPECT_EQ(read(m_folder / "PROTOKOLY" / "zestaw.pdf"), "%PDF-uzytkownika");
    EXPECT_EQ(capture.text(),
              "[OPERAT] Podlaczono PDF zestawu z pliku uzytkownika: PROTOKOLY/zestaw.pdf\n");
    const auto row = stored(id);
    Value history;
    EXPECT_EQ(metadata_apart_from_history(id, history),
              kal::json::parse(R"({"folder_id": "łąka", "pdf_path": "PROTOKOLY/zestaw.pdf", )"
                               R"("data_modyfikacji": "2024-05-06T07:08:09.000005"})"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(read(m_folder / history.elements().front().get_or("archiwum").as_str()), "stary");
    // Only the PDF column is cleared for a set. Its DOCX content, plik_path and storage type are
    // not part of the replacement and keep their values.
    EXPECT_EQ(row->get_or("dokument_pdf"), Value());
    EXPECT_EQ(row->get_or("dokument_docx"), Value("D"));
    EXPECT_EQ(row->get_or("plik_path"), Value("PROTOKOLY/inne"));
    EXPECT_EQ(row->get_or("storage_type"), Value("file_v2"));
}

// With no pdf_path, nazwa or plik_path, the source gives the stem and the row gives the missing
// ".pdf". The type has no folder of its own, so the file goes to the general one.
TEST_F(Attaching, AProtocolSetWithoutPathOrName) {
    // Without microseconds the time is written with no fraction, unlike in the test before.
    const kal::clock::ScopedFixedClock at(kal::DateTime{2024, 5, 6, 7, 8, 9});
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"rozszerzenie", Value(".pdf")},
                                 {"metadane_json", Value("{}")}});
    const std::string result =
        podlacz_plik_dokumentu_z_dysku(Value(id), user_file("skan_protokolu"));
    EXPECT_EQ(result, (m_folder / "OPERAT" / "wygenerowane" / "skan_protokolu.pdf").string());
    // Nothing earlier to archive: the entry names no archive copy.
    Value history;
    // The new place is written into the metadata as pdf_path, so the set can find its file again.
    EXPECT_EQ(
        metadata_apart_from_history(id, history),
        kal::json::parse(
            R"({"pdf_path": "OPERAT/wygenerowane/skan_protokolu.pdf", "data_modyfikacji": "2024-05-06T07:08:09"})"));
    // A history entry is made even for a first file; it simply has no archive path.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.elements().front().get_or("archiwum"), Value());
}

// Metadata that is not a JSON object would lose the history that names the
// earlier versions: the attach is refused and nothing changes, for a
// protocol set as for any other document.
TEST_F(Attaching, UnreadableMetadataIsRefused) {
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "stary");
    // Two kinds of bad metadata have different messages: text that does not parse, such as an
    // object cut off in the middle, and valid JSON that is not an object, such as "[]" or "7".
    const struct {
        const char* storage;
        const char* typ;
        const char* text;
        const char* refusal;
    } cases[] = {
        {"file_v2", "import_protokol_zestaw", "{zepsute", "Uszkodzone metadane"},
        {"file_v2", "import_protokol_zestaw", "[]", "Nieprawidlowy format metadanych"},
        {"file", "protokol", R"({"historia_wersji": [{"archiwum": "ARCH)", "Uszkodzone metadane"},
        {"file", "protokol", "7", "Nieprawidlowy format metadanych"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::int64_t id =
            add_document(m_projekt, {{"typ_dokumentu", Value(c.typ)},
                                     {"storage_type", Value(c.storage)},
                                     {"nazwa", Value("Zestaw")},
                                     {"plik_path", Value("PROTOKOLY/zestaw.pdf")},
                                     {"rozszerzenie", Value(".pdf")},
                                     {"metadane_json", Value(c.text)}});
        const std::string ids = std::to_string(id);
        // The message tells the user where the earlier versions lie, in a folder named after the
        // document's id, since the metadata can no longer say.
        expect_refusal<kal::ValueError>(
            Value(id), user_file("skan.pdf"),
            std::string(c.refusal) + " dokumentu ID=" + ids +
                ". Nowej wersji nie zapisano i nic nie zmieniono; wcześniejsze wersje dokumentu "
                "leżą w ARCHIWUM_WERSJI/dok_" +
                ids + "/.");
        EXPECT_EQ(stored(id)->get_or("metadane_json"), Value(c.text));
        // The refusal must come before any work on disk: the old file is unchanged, and neither an
        // archive folder nor the folder for generated files has appeared.
        EXPECT_EQ(read(m_folder / "PROTOKOLY" / "zestaw.pdf"), "stary");
        EXPECT_FALSE(stdfs::exists(m_folder / "ARCHIWUM_WERSJI"));
        EXPECT_FALSE(stdfs::exists(m_folder / "OPERAT"));
    }
}

TEST_F(Attaching, AProtocolSetTakesOnlyAPdf) {
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "stary");
    // The suffix of the user's file decides first, so a .docx is refused even when the row says
    // ".pdf". A file without a suffix takes the row's extension, which must then be a PDF too.
    const struct {
        const char* file;
        const char* rozszerzenie;
    } refused[] = {{"plan.docx", ".pdf"},
                   {"zdjecie.jpg", ".pdf"},
                   {"bez_rozszerzenia", ".docx"},
                   {"bez_rozszerzenia", ""}};
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.file) + " " + c.rozszerzenie);
        const std::int64_t id = add_document(
            m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                        {"storage_type", Value("file_v2")},
                        {"rozszerzenie", Value(c.rozszerzenie)},
                        {"metadane_json", Value(R"({"pdf_path": "PROTOKOLY/zestaw.pdf"})")},
                        {"dokument_pdf", Value("w bazie")}});
        expect_refusal<kal::ValueError>(Value(id), user_file(c.file),
                                        "Zestaw protokolow wymaga pliku PDF.");
        // The content in the database and the metadata text must be exactly as before, not just
        // equal in meaning.
        EXPECT_EQ(stored(id)->get_or("dokument_pdf"), Value("w bazie"));
        EXPECT_EQ(stored(id)->get_or("metadane_json"),
                  Value(R"({"pdf_path": "PROTOKOLY/zestaw.pdf"})"));
        // The refused set leaves; a set naming the same PDF would keep it from being written over.
        remove_row(id);
    }
    // Checked after all the refused cases, so none of them may have touched the file they share.
    EXPECT_EQ(read(m_folder / "PROTOKOLY" / "zestaw.pdf"), "stary");
    // The counterpart that must succeed: the file has no suffix and the row says ".PDF" in
    // capitals, which counts as a PDF.
    const std::int64_t id = add_document(
        m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                    {"storage_type", Value("file_v2")},
                    {"rozszerzenie", Value(".PDF")},
                    {"metadane_json", Value(R"({"pdf_path": "PROTOKOLY/zestaw.pdf"})")}});
    podlacz_plik_dokumentu_z_dysku(Value(id), user_file("bez_rozszerzenia"));
    EXPECT_EQ(read(m_folder / "PROTOKOLY" / "zestaw.pdf"), "%PDF-uzytkownika");
}

// A path kept in the metadata is held to the same rule as plik_path: it may not leave the project
// folder. The target already ends in ".pdf", so the message shows it unchanged.
TEST_F(Attaching, AProtocolSetPdfPathLeadingOutIsRefused) {
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"metadane_json", Value(R"({"pdf_path": "../obcy.pdf"})")}});
    expect_refusal<kal::ValueError>(Value(id), user_file("a.pdf"), outside(id, "../obcy.pdf"));
    EXPECT_FALSE(stdfs::exists(m_root / "obcy.pdf"));
}

// The earlier content of the document goes to the archive before the
// user's bytes take its place, and the history says where it came from; a
// failed commit puts the earlier content back and leaves the row.
TEST_F(Attaching, TheEarlierContentIsArchivedFirstAndAFailedCommitPutsItBack) {
    struct Case {
        std::string what;
        std::string typ;
        std::string storage;
        std::string rel;  // the file the row names now
        std::string meta; // its metadata
        std::string key;  // where the row names its file: plik_path or pdf_path
    };
    // One ordinary document and one protocol set, because they name their file in different places
    // and the restoring has to work for both.
    const std::vector<Case> cases = {
        {"dokument", "sprawozdanie", "file", "OPERAT/wygenerowane/r.pdf", "{}", "plik_path"},
        {"zestaw", "import_protokol_zestaw", "file_v2", "PROTOKOLY/inne",
         R"({"pdf_path": "PROTOKOLY/z.pdf"})", "pdf_path"},
    };
    for (const Case& c : cases) {
        // The set's plik_path names another place, so the file to watch is the one from its
        // metadata.
        const std::string file = c.key == "pdf_path" ? "PROTOKOLY/z.pdf" : c.rel;
        write(m_folder / file, "%PDF-wczesniejszy");
        // The row is inserted before the trigger exists. The trigger blocks updates alone, but the
        // order keeps the set-up clear of it in any case.
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value(c.typ)},
                                                         {"nazwa", Value("R")},
                                                         {"storage_type", Value(c.storage)},
                                                         {"plik_path", Value(c.rel)},
                                                         {"rozszerzenie", Value(".pdf")},
                                                         {"metadane_json", Value(c.meta)}});
        // The row cannot change: the attach fails at its commit.
        {
            // The trigger aborts each UPDATE on the documents table, so the attach gets as far as
            // writing its row and fails there. The block ends the session before the attach opens
            // its own.
            db::DbSession session(engine());
            session.connection().exec("CREATE TRIGGER blokada BEFORE UPDATE ON \"" +
                                      db::OperatDokument::info().table +
                                      "\" BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
        }
        kal::console::ConsoleMute mute;
        EXPECT_THROW(podlacz_plik_dokumentu_z_dysku(Value(id), user_file("nowy.pdf")), kal::Error)
            << c.what;
        // The earlier bytes must be back in place after the failure, or the unchanged row would
        // name a file with the user's content.
        EXPECT_EQ(read(m_folder / file), "%PDF-wczesniejszy") << c.what;
        // The metadata must be the same text as before, so no history entry remains from an attach
        // that did not happen.
        EXPECT_EQ(stored(id)->get_or("metadane_json"), Value(c.meta)) << c.what;
        {
            // The trigger must be gone before the second try, which repeats the same attach and
            // now has to succeed.
            db::DbSession session(engine());
            session.connection().exec("DROP TRIGGER blokada");
        }
        const std::string result = podlacz_plik_dokumentu_z_dysku(Value(id), user_file("nowy.pdf"));
        EXPECT_EQ(result, (m_folder / file).string()) << c.what;
        EXPECT_EQ(read(m_folder / file), "%PDF-uzytkownika") << c.what;
        const Value meta = kal::json::parse(stored(id)->get_or("metadane_json").as_str());
        const Value history = meta.get_or("historia_wersji");
        // One entry, not two: the failed try must not be counted in the history.
        ASSERT_EQ(history.size(), 1u) << c.what;
        const Value& entry = history.elements().back();
        EXPECT_EQ(entry.get_or("zrodlo"), Value("plik_uzytkownika"));
        EXPECT_EQ(entry.get_or("powod"), Value("podłączenie pliku użytkownika"));
        // The target did not move, so the new path equals the earlier one, and the two checksums
        // are what tell the versions apart.
        EXPECT_EQ(entry.get_or("nowy_plik"), Value(file));
        EXPECT_EQ(entry.get_or("nowy_sha256"), Value(kal::hash::sha256_hex("%PDF-uzytkownika")));
        EXPECT_EQ(entry.get_or("poprzedni_sha256"),
                  Value(kal::hash::sha256_hex("%PDF-wczesniejszy")));
        // The archived copy holds the content from before the attach. An archive made after the
        // overwrite would hold the user's bytes and fail here.
        EXPECT_EQ(read(m_folder / entry.get_or("archiwum").as_str()), "%PDF-wczesniejszy")
            << c.what;
    }
}

} // namespace
