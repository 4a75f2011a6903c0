// Locating a document's existing file, temporary copies and their restore,
// the path entry point and the move of a project's content into its
// folder, and reading a document back with its progress reports.

#include <chrono>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes allocated now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "common/core/console.hpp"
#include "common/sys/env.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace detail = kal::dossier_core::detail;
namespace core = kal::dossier_core;

/// The bytes the program holds allocated now.
std::size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer puts its own allocator in place of the C library's, so the library's figures
    // would not show these allocations.
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are often mapped directly and counted apart from the heap, so both figures are
    // needed to see strings of several megabytes.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Gives each test a project with a folder and a private temporary folder. The helpers open a
// session of their own for each call, so they read what is stored at that moment.
class Catalogue : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_projekt = add_project_with_folder("P");
        m_tmp = m_root / "tmp";
        stdfs::create_directories(m_tmp);
        // Temporary copies are looked for where TMPDIR points, so the tests neither see nor touch
        // files in the machine's real temporary folder.
        m_env.set("TMPDIR", m_tmp.string());
    }

    // Loads the light form of the row and searches for its file. With `repair` on, the search may
    // also write what it found back to the row; it is off unless a test asks for it.
    std::optional<stdfs::path> locate(std::int64_t id, bool repair = false) {
        db::DbSession session(engine());
        auto row = detail::load_operat_dokument_light(session, Value(id));
        return detail::find_existing_project_document_path(session, *row, repair);
    }

    // The extension argument is tried ahead of those the row suggests; none leaves the choice to
    // the row.
    std::optional<stdfs::path> temp_copy(std::int64_t id, const Value& rozszerzenie = Value()) {
        db::DbSession session(engine());
        auto row = detail::load_operat_dokument_light(session, Value(id));
        return detail::znajdz_kopie_tymczasowa_dokumentu(*row, rozszerzenie);
    }

    stdfs::path generated() const { return m_folder / "OPERAT" / "wygenerowane"; }

    std::int64_t m_projekt = 0;
    stdfs::path m_tmp;
    kal::env::ScopedEnv m_env;
};

// --- locating --------------------------------------------------------------

TEST_F(Catalogue, AnotherDocumentsFileIsPassedOverForTheSavedPath) {
    // The recorded path exists, but the file bears the name of a parcel list while the row is a
    // building one, so it counts as another document's file.
    write(generated() / "Wykaz zmian dzialka.docx", "inny");
    write(m_root / "zapis" / "moj.docx", "zapisany");
    const std::int64_t id = add_document(
        m_projekt, {{"typ_dokumentu", Value("wzde_budynek")},
                    {"storage_type", Value("file")},
                    {"plik_path", Value("OPERAT/wygenerowane/Wykaz zmian dzialka.docx")},
                    {"metadane_json", Value(kal::json::dumps(kal::json::parse(
                                          R"({"ostatni_zapis_na_dysku": ")" +
                                          (m_root / "zapis" / "moj.docx").string() + R"("})")))}});
    kal::console::ConsoleCapture capture;
    // The search goes on past the foreign file to the path kept in the metadata, even though that
    // one lies outside the project folder.
    EXPECT_EQ(locate(id), m_root / "zapis" / "moj.docx");
    // The whole captured text is compared, so the notice must appear exactly once and nothing else
    // may be printed.
    EXPECT_EQ(capture.text(),
              "[OPERAT] Ignoruje plik innego dokumentu dla dok " + std::to_string(id) + ": " +
                  (m_folder / "OPERAT/wygenerowane/Wykaz zmian dzialka.docx").string() + "\n");
}

TEST_F(Catalogue, OnlyTheFirstSavedPathCounts) {
    const std::string saved = (m_root / "zapis.pdf").string();
    write(saved, "z");
    // The first saved path that is not empty decides. "/nie/ma.pdf" ends the search although the
    // second path exists, while an empty text is skipped. The path of the original file counts for
    // the external document and the operat PDF, but not for the cover.
    const struct {
        const char* typ;
        const char* storage;
        std::string meta;
        std::optional<stdfs::path> expected;
    } cases[] = {
        {"okladka", "file", R"({"ostatni_zapis_na_dysku": ")" + saved + R"("})",
         stdfs::path(saved)},
        {"okladka", "file",
         R"({"ostatni_zapis_na_dysku": "/nie/ma.pdf", "saved_file_path": ")" + saved + R"("})",
         std::nullopt},
        {"okladka", "file",
         R"({"ostatni_zapis_na_dysku": "", "saved_file_path": ")" + saved + R"("})",
         stdfs::path(saved)},
        {"zewnetrzny", "blob", R"({"oryginalny_plik": ")" + saved + R"("})", stdfs::path(saved)},
        {"operat_pdf", "blob", R"({"original_file": ")" + saved + R"("})", stdfs::path(saved)},
        {"okladka", "blob", R"({"oryginalny_plik": ")" + saved + R"("})", std::nullopt},
        // A protocol set's own paths, in their order, then the saved one.
        {"import_protokol_zestaw", "file_v2", R"({"file_path": "b.pdf", "pdf_path": "a.pdf"})",
         std::nullopt},
    };
    // `a.pdf` is not there yet, so the protocol set has to get past its `pdf_path` and find the
    // file through `file_path`.
    write(m_folder / "b.pdf", "b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta);
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value(c.typ)},
                                                         {"storage_type", Value(c.storage)},
                                                         {"plik_path", Value("brak.pdf")},
                                                         {"metadane_json", Value(c.meta)}});
        // The expected path of the protocol set depends on the project folder, so it is put in
        // here in place of the table's empty value.
        const auto expected =
            std::string(c.typ) == "import_protokol_zestaw" ? m_folder / "b.pdf" : c.expected;
        EXPECT_EQ(locate(id), expected);
        // The recorded path leads nowhere in all these rows, and a search without repair must
        // leave it so.
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value("brak.pdf"));
    }
    write(m_folder / "a.pdf", "a");
    const std::int64_t set = add_document(
        m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                    {"storage_type", Value("file_v2")},
                    {"metadane_json", Value(R"({"file_path": "b.pdf", "pdf_path": "a.pdf"})")}});
    // With both files present `pdf_path` wins, although `file_path` comes first in the JSON text.
    EXPECT_EQ(locate(set), m_folder / "a.pdf");
}

TEST_F(Catalogue, WithoutAProjectFolderOnlyTheOperatPdfHasSavedExports) {
    // An empty folder path means that the project has no folder to search.
    const std::int64_t homeless = add_project(Value(""));
    const std::string saved = (m_root / "eksport.pdf").string();
    write(saved, "e");
    // The first path is missing and the second exists. Inside a project with a folder a missing
    // first path would end the search; here it is passed over.
    const std::string meta =
        R"({"saved_file_path": "/nie/ma.pdf", "oryginalny_plik": ")" + saved + R"("})";
    const std::int64_t operat = add_document(homeless, {{"typ_dokumentu", Value("operat_pdf")},
                                                        {"storage_type", Value("blob")},
                                                        {"metadane_json", Value(meta)}});
    const std::int64_t other = add_document(homeless, {{"typ_dokumentu", Value("zewnetrzny")},
                                                       {"storage_type", Value("file")},
                                                       {"metadane_json", Value(meta)}});
    EXPECT_EQ(locate(operat), stdfs::path(saved));
    // Same metadata, other type: without a project folder the external document gets no path from
    // it.
    EXPECT_EQ(locate(other), std::nullopt);
}

TEST_F(Catalogue, FoundByNameRepairsTheRowOnlyWhenAsked) {
    // The upper-case extension must be matched too, and the path returned keeps the spelling found
    // on disk.
    write(generated() / "Mapa porownania.PDF", "m");
    // The row has no path, and its metadata is broken JSON, which must not stop the search by
    // name.
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("mapa_porownania")},
                                                     {"nazwa", Value("Mapa porownania")},
                                                     {"storage_type", Value("blob")},
                                                     {"metadane_json", Value("{zepsute")}});
    EXPECT_EQ(locate(id, false), generated() / "Mapa porownania.PDF");
    // The file was found, but without repair the row still says that its content is in the
    // database.
    EXPECT_EQ(stored(id)->get_or("storage_type"), Value("blob"));
    EXPECT_EQ(locate(id, true), generated() / "Mapa porownania.PDF");
    const auto row = stored(id);
    // Repair records the path relative to the project folder, marks the row as kept in a file and
    // takes the extension from the file in lower case.
    EXPECT_EQ(row->get_or("plik_path"), Value("OPERAT/wygenerowane/Mapa porownania.PDF"));
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".pdf"));
    // The row's own extension, normalised, is kept.
    const std::int64_t own = add_document(m_projekt, {{"typ_dokumentu", Value("szkic_egib")},
                                                      {"rozszerzenie", Value(" PDF ")},
                                                      {"storage_type", Value("file_v2")},
                                                      {"metadane_json", Value("[1,")}});
    // The row has no name of its own, so this file can be found just by the name that goes with
    // the type.
    write(m_folder / "OPERAT" / "Szkic aktualizacji EGiB.pdf", "s");
    EXPECT_EQ(locate(own, true), m_folder / "OPERAT" / "Szkic aktualizacji EGiB.pdf");
    // " PDF " is trimmed, lowered and given its dot.
    EXPECT_EQ(stored(own)->get_or("rozszerzenie"), Value(".pdf"));
    EXPECT_EQ(stored(own)->get_or("plik_path"), Value("OPERAT/Szkic aktualizacji EGiB.pdf"));
    // Other types are never searched by name.
    const std::int64_t operat =
        add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")},
                                 {"nazwa", Value("Szkic aktualizacji EGiB")}});
    // The name matches an existing file exactly, yet even with repair on the search by name does
    // not run for this type.
    EXPECT_EQ(locate(operat, true), std::nullopt);
}

// --- temporary copies ------------------------------------------------------

TEST_F(Catalogue, TemporaryCopyOrderAndWhatCounts) {
    // The row suggests extensions in two places: ".docx" through its path and ".pdf" through its
    // name. Its own extension is empty and so offers none.
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                     {"rozszerzenie", Value("")},
                                                     {"plik_path", Value("OPERAT/x.docx")},
                                                     {"nazwa", Value("Okladka.pdf")}});
    const std::string base = "brenvola_operat_" + std::to_string(id);
    EXPECT_EQ(temp_copy(id), std::nullopt);
    // Another id that only begins with this one, and an empty copy.
    write(m_tmp / ("brenvola_operat_" + std::to_string(id) + "1.pdf"), "inny");
    // The name is exactly right, but a copy of zero bytes does not count.
    write(m_tmp / (base + ".pdf"), "");
    EXPECT_EQ(temp_copy(id), std::nullopt);
    // An extension that nothing in the row suggests is accepted when no better copy is there.
    write(m_tmp / (base + ".tmp"), "t");
    EXPECT_EQ(temp_copy(id), m_tmp / (base + ".tmp"));
    // Among copies of other extensions the newest counts, wherever it is listed.
    write(m_tmp / (base + ".bak"), "b");
    const auto tmp_time = stdfs::last_write_time(m_tmp / (base + ".tmp"));
    // The times are set ten seconds apart by hand, so the result does not depend on how finely the
    // file system records them.
    stdfs::last_write_time(m_tmp / (base + ".bak"), tmp_time + std::chrono::seconds(10));
    EXPECT_EQ(temp_copy(id), m_tmp / (base + ".bak"));
    stdfs::last_write_time(m_tmp / (base + ".bak"), tmp_time - std::chrono::seconds(10));
    EXPECT_EQ(temp_copy(id), m_tmp / (base + ".tmp"));
    // An exact name with a known extension wins over a newer copy.
    write(m_tmp / (base + ".pdf"), "p");
    // Written after the PDF, and still passed over: ".pdf" is suggested by the row's name, while
    // nothing in the row suggests ".xlsx".
    write(m_tmp / (base + ".xlsx"), "newer");
    EXPECT_EQ(temp_copy(id), m_tmp / (base + ".pdf"));
    // The order: the argument, the row's extension, plik_path's, the name's.
    write(m_tmp / (base + ".docx"), "d");
    // As soon as a ".docx" copy exists it wins, because the extension of the path is tried before
    // that of the name.
    EXPECT_EQ(temp_copy(id), m_tmp / (base + ".docx"));
    // The argument is normalised, so "XLSX" finds the ".xlsx" copy ahead of the row's own
    // suggestions.
    EXPECT_EQ(temp_copy(id, Value("XLSX")), m_tmp / (base + ".xlsx"));
    // The row's extension comes before the one of plik_path.
    const std::int64_t sheet = add_document(m_projekt, {{"typ_dokumentu", Value("wykaz_gruntowy")},
                                                        {"rozszerzenie", Value(".XLSX")},
                                                        {"plik_path", Value("OPERAT/x.docx")}});
    const std::string sheet_base = "brenvola_operat_" + std::to_string(sheet);
    write(m_tmp / (sheet_base + ".docx"), "d");
    write(m_tmp / (sheet_base + ".xlsx"), "x");
    // Both copies exist. The row's ".XLSX" is tried before the ".docx" of its path.
    EXPECT_EQ(temp_copy(sheet), m_tmp / (sheet_base + ".xlsx"));
    // Without TMPDIR's folder there is no copy.
    kal::env::ScopedEnv gone;
    // A folder that does not exist must give an empty answer, not a file system error.
    gone.set("TMPDIR", (m_root / "nie_ma").string());
    EXPECT_EQ(temp_copy(id), std::nullopt);
}

TEST_F(Catalogue, TemporaryCopyMustBeTheUsersOwnRegularFile) {
    // The row's extension makes the ".pdf" copy the exact match, so the first link stands at the
    // name that is tried first.
    const std::int64_t id = add_document(
        m_projekt, {{"typ_dokumentu", Value("okladka")}, {"rozszerzenie", Value(".pdf")}});
    const std::string base = "brenvola_operat_" + std::to_string(id);
    write(m_root / "cel.pdf", "cel");
    // The link leads to a real file with content, so it can be refused just for being a link.
    stdfs::create_symlink(m_root / "cel.pdf", m_tmp / (base + ".pdf"));
    EXPECT_EQ(temp_copy(id), std::nullopt);
    // The same holds for the search among other extensions, which has to refuse links as well.
    stdfs::create_symlink(m_root / "cel.pdf", m_tmp / (base + ".old"));
    EXPECT_EQ(temp_copy(id), std::nullopt);
    // The link has to go first: writing through it would change `cel.pdf` and leave the link in
    // place.
    stdfs::remove(m_tmp / (base + ".pdf"));
    write(m_tmp / (base + ".pdf"), "obcy");
    // Giving a file to another user takes root rights, so this part is skipped for an ordinary
    // user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((m_tmp / (base + ".pdf")).c_str(), 65534, 65534), 0);
        EXPECT_EQ(temp_copy(id), std::nullopt);
        // The file goes back to root, the user running the test, so the check that follows finds
        // an acceptable copy in both cases.
        ASSERT_EQ(::chown((m_tmp / (base + ".pdf")).c_str(), 0, 0), 0);
    }
    EXPECT_EQ(temp_copy(id), m_tmp / (base + ".pdf"));
    stdfs::remove(m_tmp / (base + ".pdf"));
    // A directory may bear the exact name of a copy, but it is no regular file.
    stdfs::create_directories(m_tmp / (base + ".pdf"));
    EXPECT_EQ(temp_copy(id), std::nullopt);
}

TEST_F(Catalogue, RestoringFromATemporaryCopy) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")}});
    // Only the id is set, so the copy has to be found without any hint about its extension.
    db::OperatDokument row;
    row.set("id", Value(id));
    write(m_tmp / ("brenvola_operat_" + std::to_string(id) + ".docx"), "KOPIA");
    std::vector<std::string> steps;
    // Keeps the step and its percentage and ignores the message, which is enough to see which
    // steps were reported and how often.
    const detail::DocumentProgress progress = [&](const std::string& step, const std::string&,
                                                  int percent) {
        steps.push_back(step + " " + std::to_string(percent));
    };
    // The folder "nowy" does not exist, so restoring has to create it before it can write the
    // file.
    const stdfs::path target = m_folder / "OPERAT" / "nowy" / "Okladka.docx";
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(detail::przywroc_brakujacy_plik_z_kopii_tymczasowej(row, target, progress, m_folder),
              target);
    EXPECT_EQ(read(target), "KOPIA");
    EXPECT_EQ(steps, std::vector<std::string>{"temp_restore 88"});
    EXPECT_EQ(capture.text(),
              "[ODCZYT] Przywrocono brakujacy plik dokumentu " + std::to_string(id) +
                  " z kopii tymczasowej: " +
                  (m_tmp / ("brenvola_operat_" + std::to_string(id) + ".docx")).string() + "\n");
    // A file already there: nothing read or written.
    write(target, "WLASNY");
    // The copy is still in the temporary folder, so what holds the restore back is the file at the
    // target. A document already in place must not be replaced by an older copy.
    EXPECT_EQ(detail::przywroc_brakujacy_plik_z_kopii_tymczasowej(row, target, progress, m_folder),
              std::nullopt);
    EXPECT_EQ(read(target), "WLASNY");
    // Without a target path there is nowhere to restore to, and the answer is empty.
    EXPECT_EQ(
        detail::przywroc_brakujacy_plik_z_kopii_tymczasowej(row, std::nullopt, progress, m_folder),
        std::nullopt);
    // Outside the project folder nothing is written.
    const stdfs::path outside = m_root / "poza" / "Okladka.docx";
    kal::console::ConsoleCapture refused;
    EXPECT_EQ(detail::przywroc_brakujacy_plik_z_kopii_tymczasowej(row, outside, progress, m_folder),
              std::nullopt);
    // The check looks at the parent folder, so even an empty directory left behind by the refused
    // call would fail the test.
    EXPECT_FALSE(stdfs::exists(outside.parent_path()));
    // A search for the text at position 0 gives 0 just when the output begins with it; the rest of
    // the line is left open.
    EXPECT_EQ(
        refused.text().rfind("[ODCZYT] Nie udalo sie przywrocic pliku z kopii tymczasowej ", 0),
        0u);
    // The count is still one, so the three calls that restored nothing reported no progress.
    EXPECT_EQ(steps.size(), 1u);
}

// --- path and moving content -----------------------------------------------

TEST_F(Catalogue, PathEntryPointMovesContentOnlyWithRepair) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                     {"storage_type", Value("blob")},
                                                     {"dokument_docx", Value("DOCX")}});
    // With either of the two flags switched off the content stays in the row, no path is returned,
    // and the project folder stays empty.
    EXPECT_EQ(core::pobierz_sciezke_dokumentu_z_bazy(Value(id), false, true), std::nullopt);
    EXPECT_TRUE(stdfs::is_empty(m_folder));
    EXPECT_EQ(core::pobierz_sciezke_dokumentu_z_bazy(Value(id), true, false), std::nullopt);
    // The row has no name, so the file is called after the id: for id 3 it would be
    // "dokument_3.docx".
    const std::string rel = "OPERAT/wygenerowane/dokument_" + std::to_string(id) + ".docx";
    EXPECT_EQ(core::pobierz_sciezke_dokumentu_z_bazy(Value(id)), (m_folder / rel).string());
    EXPECT_EQ(read(m_folder / rel), "DOCX");
    const auto row = stored(id);
    EXPECT_EQ(row->get_or("plik_path"), Value(rel));
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".docx"));
    // The move copies the content into a file; the column keeps its bytes.
    EXPECT_EQ(row->get_or("dokument_docx"), Value("DOCX"));
    EXPECT_EQ(core::pobierz_sciezke_dokumentu_z_bazy(Value(9999)), std::nullopt);
}

TEST_F(Catalogue, MaterialisingAProject) {
    // The bytes on disk differ from those in the column below, so overwriting a file that exists
    // would show.
    write(generated() / "istnieje.docx", "jest");
    const std::int64_t present =
        add_document(m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/wygenerowane/istnieje.docx")},
                                 {"dokument_docx", Value("STARE")}});
    // The recorded file is gone but the column still has the content, so this is the one row that
    // can be moved.
    const std::int64_t lost =
        add_document(m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                 {"nazwa", Value("Sprawozdanie")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/wygenerowane/zgubiony.docx")},
                                 {"dokument_docx", Value("TRESC")}});
    // The set has content and no file, yet rows stored as "file_v2" are left out of the move.
    const std::int64_t set =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"dokument_pdf", Value("PDF")}});
    // With neither a file nor content there is nothing to write, and the row must not be marked as
    // kept in a file.
    const std::int64_t empty = add_document(
        m_projekt, {{"typ_dokumentu", Value("okladka")}, {"storage_type", Value("blob")}});
    // The answer counts the files written in this run, here the lost document alone.
    EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(m_projekt)), 1);
    EXPECT_EQ(read(generated() / "istnieje.docx"), "jest");
    EXPECT_EQ(stored(present)->get_or("plik_path"), Value("OPERAT/wygenerowane/istnieje.docx"));
    // The new file takes its name from the document, not from the old path "zgubiony.docx", and
    // the row is pointed to it.
    EXPECT_EQ(stored(lost)->get_or("plik_path"), Value("OPERAT/wygenerowane/Sprawozdanie.docx"));
    EXPECT_EQ(read(generated() / "Sprawozdanie.docx"), "TRESC");
    EXPECT_EQ(stored(set)->get_or("storage_type"), Value("file_v2"));
    EXPECT_EQ(stored(empty)->get_or("storage_type"), Value("blob"));
    // A second run finds the files and moves nothing.
    EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(m_projekt)), 0);
    // An unknown project gives 0 and no error.
    EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(12345)), 0);
}

TEST_F(Catalogue, MaterialisingNeverHandsTheFileItWroteToAnotherRow) {
    stdfs::create_directories(generated());
    // The first row's file is written by the call; the second row, whose file
    // is lost and which has no content, would find it by name, but it is the
    // first row's: the second row keeps its lost path.
    const std::int64_t first = add_document(m_projekt, {{"typ_dokumentu", Value("szkic_polowy")},
                                                        {"nazwa", Value("Szkic polowy")},
                                                        {"storage_type", Value("blob")},
                                                        {"dokument_pdf", Value("SZKIC")}});
    const std::int64_t second =
        add_document(m_projekt, {{"typ_dokumentu", Value("szkic_polowy")},
                                 {"nazwa", Value("Szkic polowy")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/zgubiony.pdf")}});
    // The second row has no content to write, so the count is one even though both rows belong to
    // the project.
    EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(m_projekt)), 1);
    EXPECT_EQ(stored(first)->get_or("plik_path"), Value("OPERAT/wygenerowane/Szkic polowy.pdf"));
    EXPECT_EQ(stored(second)->get_or("plik_path"), Value("OPERAT/zgubiony.pdf"));
}

TEST_F(Catalogue, MaterialisingHoldsOneRowsContentAtATime) {
    // Twelve rows of 2 MB each: the rows already moved must not stay in
    // memory while the next ones are handled.
    constexpr std::size_t kSize = 2 * 1024 * 1024;
    // Each row is filled with its own letter, so the contents are separate strings of equal
    // length.
    for (int i = 0; i < 12; ++i) {
        add_document(m_projekt,
                     {{"typ_dokumentu", Value("okladka")},
                      {"nazwa", Value("Okladka " + std::to_string(i))},
                      {"storage_type", Value("blob")},
                      {"dokument_docx", Value(std::string(kSize, static_cast<char>('a' + i)))}});
    }
    std::vector<std::size_t> held;
    // The original function is kept and called from the wrapper, so files are still written and
    // the rows are handled as usual.
    const auto save = m_storage->save_document;
    // Memory is measured at the moment of saving, when the content of the current row is surely
    // loaded. The wrapper holds references to local variables, so it must not be called after the
    // test body has ended.
    m_storage->save_document = [&](const stdfs::path& folder, const std::string& filename,
                                   const std::string& content, const std::string& subfolder,
                                   bool overwrite) {
        held.push_back(allocated_bytes());
        return save(folder, filename, content, subfolder, overwrite);
    };
    EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(m_projekt)), 12);
    // An assertion that stops the test is needed here, because taking the first and the last
    // element of an empty vector is undefined.
    ASSERT_EQ(held.size(), 12u);
    // Holding every row would add 2 MB per row: 22 MB by the last one.
    EXPECT_LT(static_cast<double>(held.back()) - static_cast<double>(held.front()), 6.0 * kSize)
        << "first " << held.front() << ", last " << held.back();
}

// The type is compared without regard to case, and a missing type is simply not preferred.
// "szkic_graniczny" shows that the whole name is matched and not just its "szkic_" beginning.
TEST(PreferredProjectFile, Types) {
    const struct {
        Value typ;
        bool preferred;
    } cases[] = {{Value("operat_pdf"), true},      {Value("MAPA_POROWNANIA"), true},
                 {Value("szkic_polowy"), true},    {Value("szkic_egib"), true},
                 {Value("mapa_wynikowa"), false},  {Value(), false},
                 {Value("szkic_graniczny"), false}};
    for (const auto& c : cases) {
        db::OperatDokument row;
        row.set("typ_dokumentu", c.typ);
        EXPECT_EQ(detail::prefer_project_file_for_document(row), c.preferred)
            << kal::py::py_repr(c.typ);
    }
}

// --- reading back ----------------------------------------------------------

class Reading : public Catalogue {
protected:
    // The steps are cleared for each call but the messages are not, so after a second call the low
    // indexes of `m_messages` still belong to the first.
    core::DocumentContent fetch(std::int64_t id) {
        m_steps.clear();
        return core::pobierz_dokument_z_bazy(
            Value(id), [&](const std::string& step, const std::string& message, int percent) {
                m_steps.push_back(step + " " + std::to_string(percent));
                m_messages.push_back(message);
            });
    }
    std::vector<std::string> m_steps;
    std::vector<std::string> m_messages;
};

TEST_F(Reading, RecordedFile) {
    write(generated() / "Okladka.docx", "OKLADKA");
    // The extension is stored as "DOCX", without a dot, and has to come back as ".docx".
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                 {"nazwa", Value("Okladka")},
                                 {"rozszerzenie", Value("DOCX")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/wygenerowane/Okladka.docx")}});
    kal::console::ConsoleCapture capture;
    const auto content = fetch(id);
    EXPECT_EQ(content.bytes, "OKLADKA");
    EXPECT_EQ(content.extension, ".docx");
    EXPECT_EQ(content.typ, Value("okladka"));
    // The whole sequence is compared. It goes from the file check straight to the end, so no
    // content column was asked.
    EXPECT_EQ(m_steps, (std::vector<std::string>{"metadata 15", "metadata_done 25", "file_check 35",
                                                 "file_done 90"}));
    // The second message belongs to "metadata_done" and shows the document's name.
    EXPECT_EQ(m_messages[1], "Sprawdzono dokument: Okladka");
    EXPECT_EQ(capture.text(), "[ODCZYT] Wczytano z pliku: OPERAT/wygenerowane/Okladka.docx\n");
}

TEST_F(Reading, MissingFileFromATemporaryCopyOrFromTheContentColumn) {
    // The recorded file is missing, and even its folder does not exist yet. The column has content
    // of its own, so the bytes returned tell which source was used.
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                 {"rozszerzenie", Value(".docx")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/stare/Sprawozdanie.docx")},
                                 {"dokument_docx", Value("Z BAZY")}});
    write(m_tmp / ("brenvola_operat_" + std::to_string(id) + ".docx"), "Z KOPII");
    auto content = fetch(id);
    // The temporary copy is tried before the content column, so its bytes win.
    EXPECT_EQ(content.bytes, "Z KOPII");
    EXPECT_EQ(m_steps, (std::vector<std::string>{"metadata 15", "metadata_done 25", "file_check 35",
                                                 "temp_restore 88", "temp_restore_done 90"}));
    // A document without a name is shown by its id.
    EXPECT_EQ(m_messages[1], "Sprawdzono dokument: " + std::to_string(id));
    // The bytes are not just returned: the missing file is back at its recorded path.
    EXPECT_EQ(read(m_folder / "OPERAT/stare/Sprawozdanie.docx"), "Z KOPII");

    // No copy: the column's bytes go back to the old place.
    stdfs::remove(m_folder / "OPERAT/stare/Sprawozdanie.docx");
    stdfs::remove(m_tmp / ("brenvola_operat_" + std::to_string(id) + ".docx"));
    kal::console::ConsoleCapture capture;
    content = fetch(id);
    EXPECT_EQ(content.bytes, "Z BAZY");
    EXPECT_EQ(content.extension, ".docx");
    // Just one "blob_size" step appears: the row's ".docx" extension is enough to pick the column
    // that has the content.
    EXPECT_EQ(m_steps,
              (std::vector<std::string>{"metadata 15", "metadata_done 25", "file_check 35",
                                        "blob_size 40", "blob_download 55", "blob_downloaded 75",
                                        "materialize 82", "materialized_done 95"}));
    // The file returns to the old folder, so the recorded path stays valid and does not have to
    // change.
    EXPECT_EQ(read(m_folder / "OPERAT/stare/Sprawozdanie.docx"), "Z BAZY");
    EXPECT_NE(capture.text().find("[STORAGE] Przywrocono: OPERAT/stare/Sprawozdanie.docx\n"),
              std::string::npos);
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/stare/Sprawozdanie.docx"));
}

// A recorded path that leads out of the project folder is refused by the
// reading entry points, the path named; the file there is neither read nor
// handed out.
TEST_F(Reading, APathLeadingOutOfTheFolderIsRefusedByReadAndPathAndPassedOverByMaterialize) {
    write(m_root / "poza" / "tajny.pdf", "POZA");
    stdfs::create_directories(generated());
    // The link lies inside the project folder and leads out of it, so the path has to be judged by
    // where it ends and not by how it is written.
    stdfs::create_symlink(m_root / "poza" / "tajny.pdf", generated() / "link.pdf");
    // `named` is the path expected in the message. It is the recorded text, not the resolved
    // target, so that the user can recognise it.
    struct Case {
        std::string storage;
        std::string plik_path;
        std::string meta;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"file", "../poza/tajny.pdf", "{}", "../poza/tajny.pdf"},
        {"file", (m_root / "poza" / "tajny.pdf").string(), "{}",
         (m_root / "poza" / "tajny.pdf").string()},
        {"file", "OPERAT/wygenerowane/link.pdf", "{}", "OPERAT/wygenerowane/link.pdf"},
        {"file_v2", "", R"({"pdf_path": "../poza/tajny.pdf"})", "../poza/tajny.pdf"},
    };
    for (const Case& c : cases) {
        const std::int64_t id =
            add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                     {"storage_type", Value(c.storage)},
                                     {"plik_path", Value(c.plik_path)},
                                     {"metadane_json", Value(c.meta)}});
        const std::string message = "Ścieżka pliku dokumentu " + std::to_string(id) +
                                    " prowadzi poza folder projektu: " + c.named;
        // Output printed while the two refused calls run is of no interest here; the lines of the
        // move are captured separately below.
        kal::console::ConsoleMute mute;
        // Runs one entry point and compares the whole message. A call that returns normally is a
        // failure too, and an error of another type is not caught here.
        const auto expect_refused = [&](const std::function<void()>& call, const char* what) {
            try {
                call();
                ADD_FAILURE() << what << " " << c.named << ": no error";
            } catch (const kal::ValueError& refused) {
                EXPECT_EQ(std::string(refused.what()), message) << what;
            }
        };
        expect_refused([&] { kal::dossier_core::pobierz_dokument_z_bazy(Value(id)); }, "read");
        expect_refused([&] { kal::dossier_core::pobierz_sciezke_dokumentu_z_bazy(Value(id)); },
                       "path");
        // The move of a project's content passes such a row over, naming it
        // (a protocol set's PDF path is nothing it looks at).
        {
            // Moving a whole project must not stop at one bad row, so the same message is printed
            // here instead of thrown, and the count stays 0.
            kal::console::ConsoleCapture capture;
            EXPECT_EQ(kal::dossier_core::materializuj_dokumenty_projektu(Value(m_projekt)), 0);
            EXPECT_EQ(capture.text(),
                      c.storage == "file" ? "[OPERAT] Pominieto dokument: " + message + "\n" : "")
                << c.named;
        }
        // The row is removed before the next case, because the move goes through the whole project
        // and would otherwise print the earlier rows again.
        db::DbSession session(engine());
        session.query<db::OperatDokument>().filter(db::col("id") == Value(id)).delete_();
        session.commit();
    }
    // The file outside still has its bytes after all the cases.
    EXPECT_EQ(read(m_root / "poza" / "tajny.pdf"), "POZA");
}

TEST_F(Reading, AnotherDocumentsFileIsNeitherReadNorOverwritten) {
    // The recorded path of the cover leads to this file, whose name belongs to a field sketch.
    write(generated() / "Szkic polowy.pdf", "SZKIC");
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                 {"nazwa", Value("Okladka")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/wygenerowane/Szkic polowy.pdf")},
                                 {"dokument_docx", Value("OKLADKA")}});
    kal::console::ConsoleCapture capture;
    const auto content = fetch(id);
    EXPECT_EQ(content.bytes, "OKLADKA");
    // The content from the column must not be written to the recorded path, as it would destroy
    // the sketch.
    EXPECT_EQ(read(generated() / "Szkic polowy.pdf"), "SZKIC");
    // The notice has to come first in the output; what is printed after it is not checked.
    EXPECT_EQ(capture.text().rfind("[ODCZYT] Ignoruje plik innego dokumentu " +
                                       (generated() / "Szkic polowy.pdf").string() +
                                       " dla dok ID=" + std::to_string(id) + "\n",
                                   0),
              0u)
        << capture.text();
    // The cover gets a file under its own name, and the row no longer points to the sketch.
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/wygenerowane/Okladka.docx"));
}

TEST_F(Reading, ProtocolSetPdf) {
    write(m_folder / "PROTOKOLY" / "zestaw.pdf", "%PDF");
    // The row says ".docx" on purpose: the content comes from the PDF named in the metadata, so
    // ".pdf" has to be reported.
    const std::int64_t id = add_document(
        m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                    {"rozszerzenie", Value(".docx")},
                    {"storage_type", Value("file_v2")},
                    {"metadane_json", Value(R"({"pdf_path": "PROTOKOLY/zestaw.pdf"})")}});
    auto content = fetch(id);
    EXPECT_EQ(content.bytes, "%PDF");
    EXPECT_EQ(content.extension, ".pdf");
    EXPECT_EQ(content.typ, Value("import_protokol_zestaw"));
    EXPECT_EQ(m_steps, (std::vector<std::string>{"metadata 15", "metadata_done 25",
                                                 "file_v2_check 35", "file_v2_done 90"}));
    // In all these cases the path in the metadata is of no use, and the content column has to step
    // in. A `pdf_path` of 0 counts as not given, while 5 is a value of the wrong type and is
    // reported as a reading error, like metadata that is a list or broken JSON.
    const struct {
        const char* meta;
        const char* line;
    } cases[] = {
        {R"({"inne": 1})", "[ODCZYT] Brak pdf_path w metadanych file_v2 dla dok ID="},
        {R"({"pdf_path": 0})", "[ODCZYT] Brak pdf_path w metadanych file_v2 dla dok ID="},
        {R"({"pdf_path": 5})", "[ODCZYT] Blad odczytu file_v2 dla dok ID="},
        {"[1, 2]", "[ODCZYT] Blad odczytu file_v2 dla dok ID="},
        {"{zepsute", "[ODCZYT] Blad odczytu file_v2 dla dok ID="},
        {R"({"pdf_path": "PROTOKOLY/brak.pdf"})", "[ODCZYT] Plik PDF file_v2 nie istnieje: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta);
        const std::int64_t other =
            add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                     {"storage_type", Value("file_v2")},
                                     {"metadane_json", Value(c.meta)},
                                     {"dokument_pdf", Value("%PDF-baza")}});
        kal::console::ConsoleCapture capture;
        content = fetch(other);
        // The line ends with an id or a path that differs from run to run, so just its beginning
        // is compared.
        EXPECT_EQ(capture.text().rfind(c.line, 0), 0u) << capture.text();
        EXPECT_EQ(content.bytes, "%PDF-baza");
    }
}

TEST_F(Reading, ContentColumnsStraightAfterTheRow) {
    // The row has no extension, so nothing tells in advance which content column is filled.
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("zawiadomienie")},
                                                     {"storage_type", Value("blob")},
                                                     {"dokument_docx", Value("ZAW")}});
    auto content = fetch(id);
    EXPECT_EQ(content.bytes, "ZAW");
    // The PDF column is asked first (empty), then the Word one.
    EXPECT_EQ(m_steps,
              (std::vector<std::string>{"metadata 15", "metadata_done 25", "blob_size 40",
                                        "blob_size 40", "blob_download 55", "blob_downloaded 75",
                                        "materialize 82", "materialized_done 95"}));
    // This type has a folder of its own under the project, and without a name the file is called
    // after the id.
    EXPECT_TRUE(
        stdfs::exists(m_folder / "ZAWIADOMIENIA" / ("dokument_" + std::to_string(id) + ".docx")));
    // A document without a folder keeps its bytes in the row: "blob_ready".
    const std::int64_t homeless =
        add_document(add_project(Value()), {{"typ_dokumentu", Value("")},
                                            {"storage_type", Value("blob")},
                                            {"dokument_zewnetrzny", Value("ZEW")}});
    // With no folder the bytes cannot be moved to a file. The empty type and the missing extension
    // are filled in as "zewnetrzny" and ".bin", so the caller still gets complete values.
    content = fetch(homeless);
    EXPECT_EQ(content.bytes, "ZEW");
    EXPECT_EQ(content.extension, ".bin");
    EXPECT_EQ(content.typ, Value("zewnetrzny"));
    EXPECT_EQ(m_steps.back(), "blob_ready 90");
    // Nothing anywhere: three empty values.
    const std::int64_t nothing = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")}});
    content = fetch(nothing);
    EXPECT_FALSE(content.bytes || content.extension);
    EXPECT_TRUE(content.typ.is_none());
    // An unknown id gives the same empty answer, but it ends right after the first step because no
    // row was found.
    content = fetch(424242);
    EXPECT_FALSE(content.bytes);
    EXPECT_EQ(m_steps, std::vector<std::string>{"metadata 15"});
}

TEST_F(Reading, PreferredTypesAreSearchedBeforeTheColumns) {
    // The row records no path and says that its content is in the database; the file can be found
    // just by its name.
    write(m_folder / "OPERAT" / "Mapa porownania.pdf", "MAPA");
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("mapa_porownania")},
                                                     {"nazwa", Value("Mapa porownania")},
                                                     {"storage_type", Value("blob")},
                                                     {"dokument_pdf", Value("Z BAZY")}});
    const auto content = fetch(id);
    // The file on disk wins over the column for this type, so a map that was changed outside the
    // program is the one that is read.
    EXPECT_EQ(content.bytes, "MAPA");
    EXPECT_EQ(content.extension, ".pdf");
    EXPECT_EQ(m_steps, (std::vector<std::string>{"metadata 15", "metadata_done 25",
                                                 "project_file_check 35", "project_file_done 90"}));
    // Reading also repairs the row: the path found is recorded, relative to the project folder.
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/Mapa porownania.pdf"));
}

} // namespace
