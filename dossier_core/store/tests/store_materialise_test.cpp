// Materialising content in the project folder, saved copies of the operat
// PDF and the record of a document's inputs.

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace detail = kal::dossier_core::detail;

// These checks need real folders and links on disk, because the answer depends on where a path
// leads and not on how it is spelled.
class Containment : public StoreTest {};

TEST_F(Containment, OnlyPathsInsideTheProjectFolderPass) {
    const stdfs::path folder = m_root / "P1";
    stdfs::create_directories(folder / "a");
    // Shares the beginning "P1" with the project folder. A comparison of plain text prefixes would
    // take "../P1x/a.pdf" for a path inside.
    stdfs::create_directories(m_root / "P1x");
    stdfs::create_directories(m_root / "poza");
    // Two links that look alike from inside the folder: "wyjscie" leads out of it, "wewnatrz"
    // leads to its own subfolder "a".
    stdfs::create_symlink(m_root / "poza", folder / "wyjscie");
    stdfs::create_symlink(folder / "a", folder / "wewnatrz");
    // Neither of the next two links has an existing target. The second one is relative, so it
    // counts from the folder that holds the link.
    stdfs::create_symlink(m_root / "poza" / "nie_ma.pdf", folder / "martwy.pdf");
    stdfs::create_symlink("a/nowy.pdf", folder / "martwy_wewnatrz.pdf");
    // An accepted path comes back resolved, with links and ".." worked out; an empty result means
    // refused. "wewnatrz/../../poza/x.pdf" goes to P1/a, up to P1, up to the root and into "poza",
    // so it is outside. Absolute paths are refused even when they point into the folder.
    const struct {
        Value rel;
        std::optional<stdfs::path> expected;
    } cases[] = {
        {Value("a/../b.pdf"), folder / "b.pdf"},
        {Value("a/./c/d.pdf"), folder / "a" / "c" / "d.pdf"},
        {Value("."), folder},
        {Value("wewnatrz/x.pdf"), folder / "a" / "x.pdf"},
        {Value("../x"), std::nullopt},
        {Value("a/../../x"), std::nullopt},
        {Value("/etc/passwd"), std::nullopt},
        {Value((folder / "b.pdf").string()), std::nullopt},
        {Value("wyjscie/x.pdf"), std::nullopt},
        {Value("wewnatrz/../../poza/x.pdf"), std::nullopt},
        // A missing folder climbed out of by "..", then a link leading out.
        {Value("brak/../wyjscie/x.pdf"), std::nullopt},
        {Value("brak/../wewnatrz/x.pdf"), folder / "a" / "x.pdf"},
        // A link whose target does not exist yet is followed all the same.
        {Value("martwy.pdf"), std::nullopt},
        {Value("martwy_wewnatrz.pdf"), folder / "a" / "nowy.pdf"},
        {Value("../P1x/a.pdf"), std::nullopt},
        {Value(""), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const auto& c : cases) {
        // The JSON form labels a failing case and also works for the absent value, which has no
        // text of its own.
        SCOPED_TRACE(kal::json::dumps(c.rel));
        EXPECT_EQ(detail::safe_project_child_path(folder, c.rel), c.expected);
    }
    // Without a project folder, or with an empty one, there is nothing to be inside of, so a
    // harmless relative name is refused as well.
    EXPECT_EQ(detail::safe_project_child_path(std::nullopt, Value("a.pdf")), std::nullopt);
    EXPECT_EQ(detail::safe_project_child_path(stdfs::path(), Value("a.pdf")), std::nullopt);
    // A folder reached through a link: the resolved place inside it.
    stdfs::create_symlink(folder, m_root / "chmura");
    // The result is spelled with the real folder, not with the link, so it cannot be compared as
    // text with the folder that was passed in.
    EXPECT_EQ(detail::safe_project_child_path(m_root / "chmura", Value("a/x.pdf")),
              folder / "a" / "x.pdf");
}

TEST_F(Containment, TargetOfAnExistingDocument) {
    const stdfs::path folder = m_root / "P1";
    stdfs::create_directories(folder);
    // The document is built in memory and not added to a session: the target is worked out from
    // its plik_path and the arguments alone.
    db::OperatDokument dokument;
    dokument.set("plik_path", Value("/abs/plik.pdf"));
    // An absolute stored path does not count as a place in the project, so the target is put
    // together from the given subfolder and file name.
    EXPECT_EQ(detail::existing_document_target_path(dokument, folder, Value("a.pdf"),
                                                    Value("OPERAT/wygenerowane")),
              folder / "OPERAT" / "wygenerowane" / "a.pdf");
    // With the stored path unusable and no file name given, there is no target to fall back on.
    EXPECT_EQ(detail::existing_document_target_path(dokument, folder), std::nullopt);
    EXPECT_EQ(
        detail::existing_document_target_path(dokument, std::nullopt, Value("a.pdf"), Value("X")),
        std::nullopt);
    dokument.set("plik_path", Value("PROTOKOLY/p.docx"));
    // A relative stored path inside the folder wins over the given name and subfolder, so an
    // existing document keeps its place.
    EXPECT_EQ(detail::existing_document_target_path(dokument, folder, Value("a.pdf"), Value("X")),
              folder / "PROTOKOLY" / "p.docx");
}

// The tests here write through the materialise helper and then compare three things: the file on
// disk, the row and the printed lines.
class Materialising : public StoreTest {
protected:
    // The base setup has to run first, because the project is added to the store it prepares.
    void SetUp() override {
        StoreTest::SetUp();
        m_projekt = add_project_with_folder("P1");
    }

    // Opens a new session for each call and works on the light row, so the content comes from the
    // argument and not from the row. Absent bytes become an absent value, while an empty string
    // stays an empty string; the tests use both. The id must belong to an existing row, as the
    // loaded pointer is used directly.
    std::optional<stdfs::path> materialise(std::int64_t id, const std::optional<std::string>& bytes,
                                           const Value& rozszerzenie,
                                           const Value& preferred = Value()) {
        db::DbSession session(engine());
        auto light = detail::load_operat_dokument_light(session, Value(id));
        return detail::materializuj_bytes_dokumentu_w_folderze_projektu(
            session, *light, bytes ? Value(*bytes) : Value(), rozszerzenie, preferred);
    }

    std::int64_t m_projekt = 0;
};

// The row and the argument both say .docx while the old path ends in .pdf, which shows which of
// them decides the stored extension.
TEST_F(Materialising, OldPathWithAMissingSubfolderIsRestored) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")},
                                                     {"nazwa", Value("Operat")},
                                                     {"storage_type", Value("blob")},
                                                     {"rozszerzenie", Value(".docx")},
                                                     {"dokument_pdf", Value("PDF-1")}});
    kal::console::ConsoleCapture capture;
    const auto written =
        materialise(id, std::string("PDF-1"), Value(".docx"), Value("OPERAT/wygenerowane/op.pdf"));
    const stdfs::path expected = m_folder / "OPERAT" / "wygenerowane" / "op.pdf";
    EXPECT_EQ(written, expected);
    EXPECT_EQ(read(expected), "PDF-1");
    // Two lines for one restore: first the storage step, then the summary for the document. Both
    // give the path relative to the project folder.
    EXPECT_EQ(
        capture.text(),
        "[STORAGE] Przywrocono: OPERAT/wygenerowane/op.pdf\n"
        "[OPERAT] Przeniesiono dokument z bazy do folderu projektu: OPERAT/wygenerowane/op.pdf\n");
    const auto row = stored(id);
    EXPECT_EQ(row->get_or("plik_path"), Value("OPERAT/wygenerowane/op.pdf"));
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    // The written file's suffix decides the extension; the content stays.
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".pdf"));
    // Moving to a file row does not empty the column, so the content can still be read from the
    // database afterwards.
    EXPECT_EQ(row->get_or("dokument_pdf"), Value("PDF-1"));
    // Nothing else in the folder: the temporary file went with the rename.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(expected.parent_path()),
                            stdfs::directory_iterator()),
              1);
}

TEST_F(Materialising, AnUnsafeOldPathGoesThroughTheStorageService) {
    stdfs::create_directories(m_root / "poza");
    stdfs::create_symlink(m_root / "poza", m_folder / "wyjscie");
    // Three ways out of the folder: climbing with "..", an absolute path and a link. Each is
    // refused as a target, yet the content is still saved under a name from the storage service.
    for (const char* preferred : {"../ucieczka.pdf", "/tmp/abs.pdf", "wyjscie/x.pdf"}) {
        SCOPED_TRACE(preferred);
        // The empty name makes the service build one from the id, "dokument_" and the number. A
        // new row in each round keeps those names apart.
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("szkic_polowy")},
                                                         {"nazwa", Value("")},
                                                         {"storage_type", Value("blob")}});
        const auto written = materialise(id, std::string("SZKIC"), Value(".pdf"), Value(preferred));
        const std::string rel = "OPERAT/wygenerowane/dokument_" + std::to_string(id) + ".pdf";
        EXPECT_EQ(written, m_folder / rel);
        EXPECT_EQ(read(m_folder / rel), "SZKIC");
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value(rel));
    }
    // Checked after all rounds: nothing was written through the link, and nothing landed where
    // "../ucieczka.pdf" would have led.
    EXPECT_TRUE(stdfs::is_empty(m_root / "poza"));
    EXPECT_FALSE(stdfs::exists(m_root / "ucieczka.pdf"));
}

TEST_F(Materialising, AFileInThePlaceOfTheFolderIsNamedInPolish) {
    // A plain file holds the name that the target needs as a folder.
    write(m_root / "OPERAT", "plik, nie folder");
    const stdfs::path target = m_root / "OPERAT" / "wygenerowane" / "a.pdf";
    try {
        detail::write_document_file(target, "%PDF");
        // Without this line the test would pass silently if the write threw nothing.
        ADD_FAILURE() << "no error";
    } catch (const kal::OsError& error) {
        // The message names two places: the folder that was wanted, OPERAT/wygenerowane, and the
        // ancestor that is in the way, OPERAT.
        EXPECT_EQ(std::string(error.what()),
                  "Nie można utworzyć folderu " + target.parent_path().string() + ": " +
                      (m_root / "OPERAT").string() + " jest plikiem, a nie folderem");
    }
    EXPECT_EQ(read(m_root / "OPERAT"), "plik, nie folder");
}

TEST_F(Materialising, NothingHappensWithoutContentOrFolder) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")}});
    kal::console::ConsoleCapture capture;
    // Empty bytes are treated like absent ones, even with a usable old path. Writing them would
    // leave an empty file and a row that claims to have one.
    EXPECT_EQ(materialise(id, std::string(), Value(".docx"), Value("a.docx")), std::nullopt);
    EXPECT_EQ(materialise(id, std::nullopt, Value(".docx")), std::nullopt);
    // This project has no folder path, so there is no place to write to although the content is
    // there.
    const std::int64_t homeless =
        add_document(add_project(Value()), {{"typ_dokumentu", Value("okladka")}});
    EXPECT_EQ(materialise(homeless, std::string("x"), Value(".docx")), std::nullopt);
    EXPECT_EQ(capture.text(), "");
    // Not even a subfolder may be left behind, so the check for content has to come before folders
    // are created.
    EXPECT_TRUE(stdfs::is_empty(m_folder));
    EXPECT_EQ(stored(id)->get_or("storage_type"), Value());
}

TEST_F(Materialising, AFileWithoutSuffixTakesTheNormalisedExtension) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")}});
    // "DOCX" is stored as ".docx", in lower case and with the dot. The file name itself gets no
    // suffix added: it stays PLIK.
    EXPECT_EQ(materialise(id, std::string("D"), Value("DOCX"), Value("OPERAT/PLIK")),
              m_folder / "OPERAT" / "PLIK");
    EXPECT_EQ(stored(id)->get_or("rozszerzenie"), Value(".docx"));
}

TEST_F(Materialising, AFailedOldPathWriteFallsBackAndAFailedServiceLeavesTheRow) {
    // A plain file where the old path needs a folder: the write there fails.
    write(m_folder / "plik", "x");
    // "plik/zajete.pdf" lies inside the project, so it passes the containment check and fails only
    // when it is written. That makes this a different fallback from the one for refused paths.
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")},
                                                     {"nazwa", Value("Operat")},
                                                     {"plik_path", Value("stary.pdf")},
                                                     {"storage_type", Value("blob")}});
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(materialise(id, std::string("P"), Value(".pdf"), Value("plik/zajete.pdf")),
              m_folder / "OPERAT" / "wygenerowane" / "Operat.pdf");
    // rfind with position 0 tests just the start of the text. The cause that follows is left open.
    EXPECT_EQ(
        capture.text().rfind("[OPERAT] Nie udalo sie przywrocic dokumentu pod stara sciezka: ", 0),
        0u)
        << capture.text();
    // From here on the storage service of this test throws. No old path is given in the next call,
    // so nothing else can produce the file.
    m_storage->save_document = [](const stdfs::path&, const std::string&, const std::string&,
                                  const std::string&, bool) -> std::string {
        throw kal::OsError("brak miejsca na dysku");
    };
    const std::int64_t other = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                        {"plik_path", Value("stary.docx")},
                                                        {"storage_type", Value("blob")}});
    // A new capture, so that the text holds the one line from the failing call and not the earlier
    // fallback message.
    kal::console::ConsoleCapture second;
    EXPECT_EQ(materialise(other, std::string("D"), Value(".docx")), std::nullopt);
    // One sentence: the document, the file it was to be moved to, the cause.
    const std::string line = second.text();
    // The row has no name, so just the folder and the suffix of the intended file are pinned, not
    // the name between them.
    EXPECT_TRUE(line.starts_with("[OPERAT] Nie udało się przenieść treści dokumentu " +
                                 std::to_string(other) + " z bazy do pliku " +
                                 (m_folder / "OPERAT").string() + "/"))
        << line;
    EXPECT_TRUE(line.ends_with(".docx: brak miejsca na dysku\n")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // The row must go on pointing to its old place with type "blob". Changing it before the file
    // exists would make it refer to a file that was not written.
    EXPECT_EQ(stored(other)->get_or("plik_path"), Value("stary.docx"));
    EXPECT_EQ(stored(other)->get_or("storage_type"), Value("blob"));
}

// For a set of type import_protokol_zestaw with storage "file_v2", a restored PDF is an extra
// file: plik_path, storage_type and rozszerzenie stay, and the new path goes into the metadata.
TEST_F(Materialising, AProtocolSetWithBrokenMetadataKeepsItsRowAndGetsItsPdf) {
    // The clock is fixed because the time is written twice, into the metadata text and into the
    // data_modyfikacji column.
    const kal::clock::ScopedFixedClock at(kal::DateTime{2024, 5, 6, 7, 8, 9, 0, 120});
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"nazwa", Value("Zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"plik_path", Value("PROTOKOLY/zestaw")},
                                 {"rozszerzenie", Value(".docx")},
                                 {"metadane_json", Value("{nie json")}});
    kal::console::ConsoleCapture capture;
    const auto written = materialise(id, std::string("%PDF-zestaw"), Value(".pdf"));
    EXPECT_EQ(written, m_folder / "OPERAT" / "wygenerowane" / "Zestaw.pdf");
    const auto row = stored(id);
    // Metadata that cannot be parsed is replaced by a new object with just these two keys. With
    // zero microseconds the time is written without a fraction.
    EXPECT_EQ(
        row->get_or("metadane_json"),
        Value(
            R"({"pdf_path": "OPERAT/wygenerowane/Zestaw.pdf", "data_modyfikacji": "2024-05-06T07:08:09"})"));
    EXPECT_EQ(row->get_or("data_modyfikacji"), Value(kal::DateTime{2024, 5, 6, 7, 8, 9}));
    EXPECT_EQ(row->get_or("plik_path"), Value("PROTOKOLY/zestaw"));
    EXPECT_EQ(row->get_or("storage_type"), Value("file_v2"));
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".docx"));
    // The row was added without PDF content, so the bytes come from the call: they are stored in
    // the column as well as in the file.
    EXPECT_EQ(row->get_or("dokument_pdf"), Value("%PDF-zestaw"));
    EXPECT_EQ(capture.text(), "[OPERAT] Przywrocono PDF zestawu z bazy do folderu projektu: "
                              "OPERAT/wygenerowane/Zestaw.pdf\n");
}

TEST_F(Materialising, AProtocolSetKeepsOtherKeysAndTheFractionOfItsTime) {
    // 123 microseconds must appear as six digits, ".000123". Without the leading zeros the text
    // would mean a different time.
    const kal::clock::ScopedFixedClock at(kal::DateTime{2024, 5, 6, 7, 8, 9, 123});
    const std::int64_t id = add_document(
        m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                    {"nazwa", Value("Zestaw")},
                    {"storage_type", Value("file_v2")},
                    {"metadane_json", Value(R"({"folder_id": "ąę", "pdf_path": "x"})")}});
    materialise(id, std::string("%PDF"), Value(".pdf"), Value("PROTOKOLY/z.pdf"));
    EXPECT_EQ(
        stored(id)->get_or("metadane_json"),
        Value(
            R"({"folder_id": "ąę", "pdf_path": "PROTOKOLY/z.pdf", "data_modyfikacji": "2024-05-06T07:08:09.000123"})"));
}

// Both conditions are needed for the special treatment of a set. The first row has "file_v2" but
// another type, the second is a set but gets a .docx; both turn into ordinary file rows.
TEST_F(Materialising, OtherRowsAndNonPdfSetsBecomeFileRows) {
    const std::int64_t other_type = add_document(m_projekt, {{"typ_dokumentu", Value("protokol")},
                                                             {"nazwa", Value("P")},
                                                             {"storage_type", Value("file_v2")}});
    materialise(other_type, std::string("D"), Value(".docx"));
    EXPECT_EQ(stored(other_type)->get_or("storage_type"), Value("file"));
    EXPECT_EQ(stored(other_type)->get_or("plik_path"), Value("PROTOKOLY/P.docx"));
    // The name already ends in .docx. The metadata stays as it was, because the PDF path is
    // recorded just for a restored PDF.
    const std::int64_t set_docx =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"nazwa", Value("Z.docx")},
                                 {"storage_type", Value("file_v2")},
                                 {"metadane_json", Value("{\"a\": 1}")}});
    materialise(set_docx, std::string("D"), Value(".docx"));
    EXPECT_EQ(stored(set_docx)->get_or("storage_type"), Value("file"));
    EXPECT_EQ(stored(set_docx)->get_or("metadane_json"), Value("{\"a\": 1}"));
}

// A link at the old path is resolved before writing, and the resolved place decides. Inside the
// project it is written and recorded; outside, the path is refused and the storage service picks
// the file.
TEST_F(Materialising, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    write(m_root / "cel_spoza.pdf", "NIE RUSZAC");
    stdfs::create_directories(m_folder / "OPERAT");
    // A link inside the folder whose missing target lies outside is followed
    // and refused: its target is not created, the storage service names the file.
    stdfs::create_symlink(m_root / "nowy_spoza.pdf", m_folder / "OPERAT" / "a.pdf");
    // The same row serves all three calls, so each check of plik_path has to follow its own call
    // directly.
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")}});
    materialise(id, std::string("NOWE"), Value(".pdf"), Value("OPERAT/a.pdf"));
    EXPECT_TRUE(stdfs::is_symlink(m_folder / "OPERAT" / "a.pdf"));
    EXPECT_FALSE(stdfs::exists(m_root / "nowy_spoza.pdf"));
    EXPECT_NE(stored(id)->get_or("plik_path"), Value("OPERAT/a.pdf"));
    // A link to a place inside whose target is missing: the target is written.
    stdfs::create_symlink("c.pdf", m_folder / "OPERAT" / "d.pdf");
    // "d.pdf" leads to "c.pdf" beside it. The row records c.pdf, the place that was really
    // written, and not the name that was asked for.
    materialise(id, std::string("NOWE"), Value(".pdf"), Value("OPERAT/d.pdf"));
    EXPECT_EQ(read(m_folder / "OPERAT" / "c.pdf"), "NOWE");
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/c.pdf"));
    // A link to a file outside is refused: the file outside keeps its bytes.
    stdfs::create_symlink(m_root / "cel_spoza.pdf", m_folder / "OPERAT" / "b.pdf");
    // Unlike the first link, this one has an existing target, so writing through it would replace
    // the bytes of a file outside the project.
    materialise(id, std::string("NOWE"), Value(".pdf"), Value("OPERAT/b.pdf"));
    EXPECT_EQ(read(m_root / "cel_spoza.pdf"), "NIE RUSZAC");
}

// The copies are files whose absolute paths are kept in the metadata, inside or outside the
// project folder.
class SavedCopies : public StoreTest {};

/// Makes a folder refuse new entries also for a user whose rights ignore
/// its permission bits (the immutable flag); undone on destruction.
class ImmutableFolder {
public:
    // A failed open or a refused ioctl throws nothing: m_set then stays false and the folder is as
    // it was. The user of the class has to test whether the lock took hold.
    explicit ImmutableFolder(const stdfs::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        int flags = 0;
        // The present flags are read first and one bit is added, since setting the flags replaces
        // the whole set.
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // Setting this flag needs a special privilege and a file system that supports it, so
            // the result is kept instead of assumed.
            m_set = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // Clears the flag before closing, as the ioctl needs the open descriptor. While the flag is
    // set, neither the folder nor the entries in it can be deleted, not even by root.
    ~ImmutableFolder() {
        int flags = 0;
        // The flags are read again so that just this one bit is taken away and other changes made
        // meanwhile are kept.
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Neither copied nor moved: a second object would hold the same descriptor, unlock the folder
    // early and close the descriptor twice.
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    ImmutableFolder(ImmutableFolder&&) = delete;
    ImmutableFolder& operator=(ImmutableFolder&&) = delete;

private:
    // Negative when the folder could not be opened; the destructor then skips the close.
    int m_fd;
    // True just when this object set the flag, so the destructor does not clear a flag it failed
    // to set.
    bool m_set = false;
};

TEST_F(SavedCopies, OnlyExistingAbsolutePdfPathsAreListed) {
    write(m_root / "eksport.PDF", "x");
    // One entry for each rule: an absolute existing path with the suffix in capitals passes; a
    // relative path, a missing file and a number are left out without an error.
    Value meta = Value::map();
    meta.set("saved_file_path", Value((m_root / "eksport.PDF").string()));
    meta.set("oryginalny_plik", Value("wzgledny.pdf"));
    meta.set("original_file", Value((m_root / "nie_ma.pdf").string()));
    meta.set("ostatni_zapis_na_dysku", Value(5));
    EXPECT_EQ(detail::metadata_export_paths(meta),
              std::vector<stdfs::path>{m_root / "eksport.PDF"});
    meta.set("ostatni_zapis_na_dysku", Value((m_root / "eksport.PDF").string()));
    // The same file under two keys is listed twice: paths are collected key by key and duplicates
    // are not removed here.
    EXPECT_EQ(detail::metadata_export_paths(meta).size(), 2u);
    write(m_root / "eksport.docx", "x");
    meta = Value::map();
    meta.set("saved_file_path", Value((m_root / "eksport.docx").string()));
    // The file exists and its path is absolute, so the suffix alone rules it out.
    EXPECT_TRUE(detail::metadata_export_paths(meta).empty());
}

TEST_F(SavedCopies, CopiesInsideAndOutsideAreRewrittenLinksAndFoldersAreLeft) {
    const stdfs::path folder = m_root / "P1";
    write(folder / "OPERAT" / "operat.pdf", "stary");
    write(folder / "kopie" / "wewnatrz.pdf", "stary");
    write(m_root / "pulpit" / "zewnatrz.pdf", "stary");
    write(m_root / "cel.pdf", "cel linku");
    // The link leads to an existing PDF, and the folder below has a PDF name. Both pass a check
    // for existence and suffix, so the writer itself has to look at the kind of entry.
    stdfs::create_symlink(m_root / "cel.pdf", m_root / "pulpit" / "link.pdf");
    stdfs::create_directories(m_root / "pulpit" / "folder.pdf");
    Value meta = Value::map();
    meta.set("ostatni_zapis_na_dysku", Value((folder / "kopie" / "wewnatrz.pdf").string()));
    meta.set("saved_file_path", Value((m_root / "pulpit" / "zewnatrz.pdf").string()));
    meta.set("oryginalny_plik", Value((m_root / "pulpit" / "link.pdf").string()));
    meta.set("original_file", Value((m_root / "pulpit" / "folder.pdf").string()));
    kal::console::ConsoleCapture capture;
    // The result counts the files that were written, so the two refused entries are missing from
    // it. The primary path is not among the metadata here and is therefore not touched.
    EXPECT_EQ(
        detail::overwrite_saved_operat_pdf_exports(meta, "nowy", folder / "OPERAT" / "operat.pdf"),
        2);
    EXPECT_EQ(read(folder / "kopie" / "wewnatrz.pdf"), "nowy");
    EXPECT_EQ(read(m_root / "pulpit" / "zewnatrz.pdf"), "nowy");
    // The target keeps its bytes and the link stays a link: the copy was neither written through
    // the link nor put in its place.
    EXPECT_EQ(read(m_root / "cel.pdf"), "cel linku");
    EXPECT_TRUE(stdfs::is_symlink(m_root / "pulpit" / "link.pdf"));
    const std::string link = (m_root / "pulpit" / "link.pdf").string();
    const std::string dir = (m_root / "pulpit" / "folder.pdf").string();
    // A refused entry prints its line and the loop goes on. The lines follow the order in which
    // the keys were set above.
    EXPECT_EQ(capture.text(), "[ZAPIS] Zaktualizowano zapisany eksport operatu PDF: " +
                                  (folder / "kopie" / "wewnatrz.pdf").string() + "\n" +
                                  "[ZAPIS] Zaktualizowano zapisany eksport operatu PDF: " +
                                  (m_root / "pulpit" / "zewnatrz.pdf").string() + "\n" +
                                  "[ZAPIS] Nie udalo sie zaktualizowac eksportu operatu PDF " +
                                  link + ": to nie jest zwykly plik\n" +
                                  "[ZAPIS] Nie udalo sie zaktualizowac eksportu operatu PDF " +
                                  dir + ": to nie jest zwykly plik\n");
}

// Both entries mean the primary file, one through "kopie/..", the other through a linked folder. A
// comparison of the path texts would miss both and write the file a second time.
TEST_F(SavedCopies, ThePrimaryFileUnderAnotherSpellingIsSkipped) {
    const stdfs::path folder = m_root / "P1";
    write(folder / "OPERAT" / "operat.pdf", "stary");
    stdfs::create_symlink(folder / "OPERAT", m_root / "skrot");
    Value meta = Value::map();
    meta.set("ostatni_zapis_na_dysku",
             Value((folder / "kopie" / ".." / "OPERAT" / "operat.pdf").string()));
    meta.set("saved_file_path", Value((m_root / "skrot" / "operat.pdf").string()));
    // The system can follow "kopie/.." just when "kopie" exists, so the folder has to be there
    // before the call.
    stdfs::create_directories(folder / "kopie");
    EXPECT_EQ(
        detail::overwrite_saved_operat_pdf_exports(meta, "nowy", folder / "OPERAT" / "operat.pdf"),
        0);
    // The old text shows that the primary file is left to the caller: this function skips it and
    // does not bring it up to date.
    EXPECT_EQ(read(folder / "OPERAT" / "operat.pdf"), "stary");
    // Without a primary path the copy is written.
    meta.erase("saved_file_path");
    // One entry is left and there is nothing to compare it with, so the same file now counts as a
    // copy and is written.
    EXPECT_EQ(detail::overwrite_saved_operat_pdf_exports(meta, "nowy"), 1);
    EXPECT_EQ(read(folder / "OPERAT" / "operat.pdf"), "nowy");
}

TEST_F(SavedCopies, ACopyInAReadOnlyFolderFailsAndTheOthersAreWritten) {
    write(m_root / "zablokowany" / "a.pdf", "stary");
    write(m_root / "wolny" / "b.pdf", "stary");
    // Takes the write permission from the folder, not from the file in it. That stops an ordinary
    // user, while root ignores these bits and needs the flag set next.
    stdfs::permissions(m_root / "zablokowany", stdfs::perms::owner_read | stdfs::perms::owner_exec);
    // Lives until the end of the test body, so the folder is unlocked again before the fixture's
    // teardown runs.
    const ImmutableFolder locked(m_root / "zablokowany");
    std::error_code probe_error;
    {
        // Creating a file is the real test of the lock. If it works, neither the permissions nor
        // the flag took hold, and the test is skipped instead of failing for a reason outside the
        // code.
        std::ofstream probe(m_root / "zablokowany" / "probe");
        if (probe) {
            probe.close();
            // The overload with an error code does not throw, so a probe that cannot be removed
            // does not turn the skip into a failure.
            stdfs::remove(m_root / "zablokowany" / "probe", probe_error);
            GTEST_SKIP() << "the folder cannot be made read-only here";
        }
    }
    Value meta = Value::map();
    meta.set("ostatni_zapis_na_dysku", Value((m_root / "zablokowany" / "a.pdf").string()));
    meta.set("saved_file_path", Value((m_root / "wolny" / "b.pdf").string()));
    kal::console::ConsoleCapture capture;
    // The locked copy comes first, so a count of 1 shows that its failure did not end the loop.
    EXPECT_EQ(detail::overwrite_saved_operat_pdf_exports(meta, "nowy"), 1);
    // Both locks still allow writing into an existing file of the folder. The old text therefore
    // shows that a copy is replaced through a new entry in its folder, not overwritten in place.
    EXPECT_EQ(read(m_root / "zablokowany" / "a.pdf"), "stary");
    EXPECT_EQ(read(m_root / "wolny" / "b.pdf"), "nowy");
    // Just the start is compared, as the cause after the colon comes from the system and can
    // differ.
    EXPECT_EQ(capture.text().rfind("[ZAPIS] Nie udalo sie zaktualizowac eksportu operatu PDF " +
                                       (m_root / "zablokowany" / "a.pdf").string() + ": ",
                                   0),
              0u)
        << capture.text();
}

// Recording the inputs is a side step of generating a document: its errors are printed and must
// not reach the caller.
class SourceSnapshot : public StoreTest {};

TEST_F(SourceSnapshot, FailuresArePrintedAndSwallowed) {
    kal::console::ConsoleCapture capture;
    // With the module gone from the registry, the lookup itself fails. The message has the form of
    // a Python import error.
    kal::plugin::Registry::instance().remove(kal::host::input_fingerprints::MODULE_NAME);
    detail::snapshot_generated_document_sources(Value(1), Value(2), Value("okladka"));
    EXPECT_EQ(capture.text(), "[OPERAT 2.0] Source snapshot skipped: ImportError: No module named "
                              "'operat.input_fingerprints'\n");
    auto api = kal::host::input_fingerprints::register_standin();
    kal::console::ConsoleCapture second;
    // The project id is converted before the module is called. "x1" is no number, so this fails in
    // the conversion although the module is registered again.
    detail::snapshot_generated_document_sources(Value("x1"), Value(2), Value("okladka"));
    EXPECT_EQ(second.text(), "[OPERAT 2.0] Source snapshot skipped: ValueError: invalid literal "
                             "for int() with base 10: 'x1'\n");
    std::tuple<std::int64_t, std::int64_t, std::string> seen;
    api->snapshot_document_sources = [&](std::int64_t p, std::int64_t d, const std::string& t,
                                         const std::shared_ptr<db::Engine>& engine_used) {
        // The arguments are stored before the throw, so they can be compared even though the call
        // ends in an error.
        seen = {p, d, t};
        EXPECT_EQ(engine_used, engine());
        throw kal::RuntimeError("baza zajeta");
    };
    kal::console::ConsoleCapture third;
    detail::snapshot_generated_document_sources(Value(" 7 "), Value(8), Value());
    // " 7 " arrives as the number 7 and the absent type as an empty string, so the module gets
    // plain values.
    EXPECT_EQ(seen, std::make_tuple(std::int64_t{7}, std::int64_t{8}, std::string()));
    EXPECT_EQ(third.text(), "[OPERAT 2.0] Source snapshot skipped: RuntimeError: baza zajeta\n");
}

TEST_F(SourceSnapshot, TheStandInRecordsTheDigestsOfTheProjectInputs) {
    write(m_root / "stan_nowy.gml", "abc");
    db::DbSession seed(engine());
    auto projekt = std::make_shared<db::Projekt>();
    projekt->set("gml_stan_nowy_path", Value((m_root / "stan_nowy.gml").string()));
    // This file does not exist. The project names two inputs, and just one of them can be read.
    projekt->set("gml_przed_podzialem_path", Value((m_root / "nie_ma.gml").string()));
    seed.add(projekt);
    seed.commit();
    kal::console::ConsoleCapture capture;
    detail::snapshot_generated_document_sources(Value(*projekt->id()), Value(41), Value("okladka"));
    // Repeated on purpose: recording the same document again must not add a second row for the
    // same column.
    detail::snapshot_generated_document_sources(Value(*projekt->id()), Value(41), Value("okladka"));
    EXPECT_EQ(capture.text(), "");
    auto statement = seed.connection().prepare(
        "SELECT \"dokument_id\", \"kolumna\", \"sha256\" FROM \"operat_odciski_zrodel\"");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.column_int(0), 41);
    EXPECT_EQ(statement.column_bytes(1), "gml_stan_nowy_path");
    // The well-known SHA-256 of the three bytes "abc", so the digest covers the file's content and
    // not its path.
    EXPECT_EQ(statement.column_bytes(2),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The end of the rows proves two things at once: the missing file left no row, and the second
    // call did not duplicate the first one's.
    EXPECT_FALSE(statement.step());
}

} // namespace
