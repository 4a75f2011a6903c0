// No write of one document lands on a file that another document's row
// names or that lies at the place already: attaching, materialising, moving
// content into the folder and storing a cover or contents; two rows naming
// one file (attach, delete); the search by name never hands one document's
// file to another.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"
#include "host/input_links/input_links.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace {

using namespace store_fixture;
namespace core = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
namespace archive = kal::host::revision_archive;
namespace links = kal::host::input_links;

class OtherDocuments : public StoreTest {
protected:
    // The base runs first because the project and the user directory are built on what it
    // prepares.
    void SetUp() override {
        StoreTest::SetUp();
        archive::register_standin();
        links::register_standin();
        m_projekt = add_project_with_folder("P");
        m_user = m_root / "uzytkownik";
        stdfs::create_directories(m_user);
    }
    void TearDown() override {
        kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
        kal::plugin::Registry::instance().remove(links::MODULE_NAME);
        StoreTest::TearDown();
    }

    /// A document of `typ` whose file `rel` holds `bytes`.
    std::int64_t file_document(const std::string& typ, const std::string& rel,
                               const std::string& bytes, const std::string& nazwa = "") {
        // The file is written on each call, so tests that let two rows share a path pass the same
        // bytes both times.
        write(m_folder / rel, bytes);
        // An empty name is stored as a null value, not as empty text, and the extension is taken
        // from the path with its dot.
        return add_document(m_projekt,
                            {{"typ_dokumentu", Value(typ)},
                             {"nazwa", nazwa.empty() ? Value() : Value(nazwa)},
                             {"storage_type", Value("file")},
                             {"plik_path", Value(rel)},
                             {"rozszerzenie", Value(stdfs::path(rel).extension().string())}});
    }

    // Puts the file to attach outside the documents' own places, under the test's root, and
    // returns its full path.
    stdfs::path user_file(const std::string& name, const std::string& bytes) {
        write(m_user / name, bytes);
        return m_user / name;
    }

    // Reads through the store, so the row's path and the file must both be right. Missing bytes
    // become "<brak>", which makes a lost file fail as a plain comparison instead of an access to
    // an empty optional.
    std::string read_back(std::int64_t id) {
        kal::console::ConsoleMute mute;
        return core::pobierz_dokument_z_bazy(Value(id)).bytes.value_or("<brak>");
    }

    std::int64_t m_projekt = 0;
    stdfs::path m_user;
};

// --- attaching ----------------------------------------------------------------

TEST_F(OtherDocuments, AttachingNeverWritesOverAnotherFileAtTheTarget) {
    // The generated name of a row without a path, and the fitted name of a
    // row whose path changes extension: another document's file lies there,
    // or a file that no row names.
    struct Case {
        std::string what;
        std::map<std::string, Value> row;
        // Path relative to the project folder that is filled with "cudzy" before the attach.
        std::string taken;
        // Whether a row names the taken file; without one, its mere presence on disk must be
        // enough to protect it.
        bool recorded;
        // A format for snprintf: %d takes the document's ID, which is known only once the row is
        // added.
        std::string expected;
    };
    // Each case attaches a PDF, so the wanted name ends in ".pdf" and is exactly the taken one.
    // For the cover with ID 7, "Okladka.pdf" is occupied and the file goes to "Okladka__dok7.pdf".
    // In the third case the row's "p.docx" turns into "p.pdf", and the fallback stays in the same
    // folder, PROTOKOLY.
    const std::vector<Case> cases = {
        {"bez sciezki, plik innego dokumentu",
         {{"typ_dokumentu", Value("okladka")},
          {"nazwa", Value("Okladka")},
          {"storage_type", Value("blob")}},
         "OPERAT/wygenerowane/Okladka.pdf",
         true,
         "OPERAT/wygenerowane/Okladka__dok%d.pdf"},
        {"bez sciezki, plik bez wiersza",
         {{"typ_dokumentu", Value("okladka")},
          {"nazwa", Value("Spis")},
          {"storage_type", Value("blob")}},
         "OPERAT/wygenerowane/Spis.pdf",
         false,
         "OPERAT/wygenerowane/Spis__dok%d.pdf"},
        {"nowe rozszerzenie",
         {{"typ_dokumentu", Value("protokol")},
          {"storage_type", Value("file")},
          {"plik_path", Value("PROTOKOLY/p.docx")}},
         "PROTOKOLY/p.pdf",
         true,
         "PROTOKOLY/p__dok%d.pdf"},
        {"zestaw protokolow bez pdf_path",
         {{"typ_dokumentu", Value("import_protokol_zestaw")},
          {"nazwa", Value("Zestaw")},
          {"storage_type", Value("file_v2")},
          {"metadane_json", Value("{}")}},
         "OPERAT/wygenerowane/Zestaw.pdf",
         true,
         "OPERAT/wygenerowane/Zestaw__dok%d.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(m_folder / c.taken, "cudzy");
        // 0 marks a case without an owning row, for which the read through the owner is left out
        // below.
        std::int64_t owner = 0;
        if (c.recorded) {
            owner = add_document(m_projekt, {{"typ_dokumentu", c.row.at("typ_dokumentu")},
                                             {"storage_type", Value("file")},
                                             {"plik_path", Value(c.taken)}});
        }
        const std::int64_t id = add_document(m_projekt, c.row);
        kal::console::ConsoleMute mute;
        const std::string result =
            core::podlacz_plik_dokumentu_z_dysku(Value(id), user_file("skan.pdf", "%PDF-nowy"));
        char expected[256];
        std::snprintf(expected, sizeof expected, c.expected.c_str(), static_cast<int>(id));
        // The call returns the full path, while the rows hold paths relative to the project
        // folder.
        EXPECT_EQ(result, (m_folder / expected).string());
        EXPECT_EQ(read(m_folder / c.taken), "cudzy");
        EXPECT_EQ(read(m_folder / expected), "%PDF-nowy");
        // The bytes on disk are not the whole check: the owner's row must still lead to them.
        if (owner != 0) {
            EXPECT_EQ(read_back(owner), "cudzy");
        }
        EXPECT_EQ(read_back(id), "%PDF-nowy");
    }
}

// The new file has the same extension as the old one, so the row's own path would fit. Only the
// second row that names it forces a new name; once the first row has moved to its own file, that
// reason is gone and the next attach may overwrite.
TEST_F(OtherDocuments, AttachingToOneOfTwoRowsSharingAFileLeavesTheOthersContent) {
    const std::int64_t first = file_document("protokol", "PROTOKOLY/wspolny.pdf", "%PDF-wspolny");
    const std::int64_t second = file_document("protokol", "PROTOKOLY/wspolny.pdf", "%PDF-wspolny");
    kal::console::ConsoleMute mute;
    const std::string result =
        core::podlacz_plik_dokumentu_z_dysku(Value(first), user_file("nowy.pdf", "%PDF-nowy"));
    // The suffix carries the ID of the row that gets the new file, not of the row that keeps the
    // shared one.
    const std::string own = "PROTOKOLY/wspolny__dok" + std::to_string(first) + ".pdf";
    EXPECT_EQ(result, (m_folder / own).string());
    EXPECT_EQ(stored(first)->get_or("plik_path"), Value(own));
    EXPECT_EQ(read_back(second), "%PDF-wspolny");
    EXPECT_EQ(read_back(first), "%PDF-nowy");
    // Named by one row only now: the next attach replaces it in place.
    core::podlacz_plik_dokumentu_z_dysku(Value(first), user_file("trzeci.pdf", "%PDF-trzeci"));
    // The path is unchanged, so no second suffixed file was started for the third content.
    EXPECT_EQ(stored(first)->get_or("plik_path"), Value(own));
    EXPECT_EQ(read_back(first), "%PDF-trzeci");

    // A protocol set whose PDF another set names.
    const std::string meta = R"({"pdf_path": "PROTOKOLY/zestaw.pdf"})";
    // Here the shared file is named by "pdf_path" in the metadata and not by "plik_path", so the
    // check for other users of a file has to cover both places.
    write(m_folder / "PROTOKOLY/zestaw.pdf", "%PDF-zestaw");
    const std::int64_t set_a =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"metadane_json", Value(meta)}});
    const std::int64_t set_b =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"metadane_json", Value(meta)}});
    core::podlacz_plik_dokumentu_z_dysku(Value(set_a), user_file("zestaw.pdf", "%PDF-nowy-zestaw"));
    // The old file stays for set_b, and set_a reads its new content, so its own reference must
    // have moved to another file.
    EXPECT_EQ(read(m_folder / "PROTOKOLY/zestaw.pdf"), "%PDF-zestaw");
    EXPECT_EQ(read_back(set_b), "%PDF-zestaw");
    EXPECT_EQ(read_back(set_a), "%PDF-nowy-zestaw");
}

// Source and target are one file here. The occupied target must not count as somebody else's, or
// the document would get a needless "__dok" copy, and copying a file onto itself could destroy it.
TEST_F(OtherDocuments, AttachingTheFileThatLiesAtTheTargetWritesNothing) {
    // A row without a path whose generated place holds the very file the user picks.
    const stdfs::path target = m_folder / "OPERAT/wygenerowane/Okladka.pdf";
    write(target, "%PDF-tam");
    // Taken before the attach; an equal time afterwards shows that the file was not written again,
    // even with the same bytes.
    const auto before = stdfs::last_write_time(target);
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                     {"nazwa", Value("Okladka")},
                                                     {"storage_type", Value("blob")}});
    kal::console::ConsoleMute mute;
    EXPECT_EQ(core::podlacz_plik_dokumentu_z_dysku(Value(id), target), target.string());
    // Although no bytes move, the row still has to receive the relative path, or the document
    // would stay without a file.
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/wygenerowane/Okladka.pdf"));
    EXPECT_EQ(stdfs::last_write_time(target), before);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(target.parent_path())) {
        ++files;
    }
    // One entry in the folder means that neither a suffixed copy nor a temporary file was left
    // behind.
    EXPECT_EQ(files, 1u);
}

// --- materialising and moving content into the folder ------------------------

TEST_F(OtherDocuments, MaterialisedBytesTakeAFreeNameBesideAnotherFile) {
    // The generated name holds another document's file; the old path of the
    // row holds a file, or is named by another row while its file is gone.
    const std::int64_t owner =
        file_document("okladka", "OPERAT/wygenerowane/Okladka.docx", "cudzy");
    // This row names a file that is not created: the path counts as taken because of the row
    // alone.
    const std::int64_t sharing =
        add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                 {"storage_type", Value("file")},
                                 {"plik_path", Value("OPERAT/zgubiony.docx")}});
    // The opposite case: a file on disk that no row names.
    write(m_folder / "OPERAT/lezy.docx", "lezy");
    // The first pass has no preferred path and meets the owner's "Okladka.docx"; the other two
    // prefer a path that is taken by a file or by a row. The files written by earlier passes
    // remain, so each pass also has to avoid those.
    for (const char* preferred : {"", "OPERAT/lezy.docx", "OPERAT/zgubiony.docx"}) {
        SCOPED_TRACE(preferred);
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                         {"nazwa", Value("Okladka")},
                                                         {"storage_type", Value("blob")},
                                                         {"plik_path", Value(preferred)}});
        db::DbSession session(engine());
        const auto row = detail::load_operat_dokument_light(session, Value(id));
        kal::console::ConsoleMute mute;
        const auto written = detail::materializuj_bytes_dokumentu_w_folderze_projektu(
            session, *row, Value("nowy " + std::to_string(id)), Value(".docx"), Value(preferred));
        // Stops the test here if nothing was written, since the next lines dereference the result.
        ASSERT_TRUE(written);
        // The preferred paths lie directly in OPERAT, so this parent folder proves that the
        // refused path was dropped for a generated one.
        EXPECT_EQ(written->parent_path(), m_folder / "OPERAT/wygenerowane");
        EXPECT_EQ(read(*written), "nowy " + std::to_string(id));
    }
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Okladka.docx"), "cudzy");
    EXPECT_EQ(read(m_folder / "OPERAT/lezy.docx"), "lezy");
    // Creating the lost file would silently give the bytes of another document to the row that
    // still names it.
    EXPECT_FALSE(stdfs::exists(m_folder / "OPERAT/zgubiony.docx"));
    EXPECT_EQ(read_back(owner), "cudzy");
    EXPECT_EQ(stored(sharing)->get_or("plik_path"), Value("OPERAT/zgubiony.docx"));
}

// Covers both ways in which content leaves the database: asking for the path of one document, and
// the move of a whole project.
TEST_F(OtherDocuments, MovingContentIntoTheFolderTakesAFreeName) {
    const std::int64_t owner =
        file_document("okladka", "OPERAT/wygenerowane/Okladka.docx", "cudzy");
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                     {"nazwa", Value("Okladka")},
                                                     {"storage_type", Value("blob")},
                                                     {"rozszerzenie", Value(".docx")},
                                                     {"dokument_docx", Value("z bazy")}});
    kal::console::ConsoleMute mute;
    // Asking for the path is enough to write the content to the folder, as the row had no file
    // before.
    const auto path = core::pobierz_sciezke_dokumentu_z_bazy(Value(id));
    ASSERT_TRUE(path);
    // The move numbers its free names " (2)", " (3)" and so on, unlike the attach, which adds the
    // document's ID.
    EXPECT_EQ(*path, (m_folder / "OPERAT/wygenerowane/Okladka (2).docx").string());
    EXPECT_EQ(read(*path), "z bazy");
    EXPECT_EQ(read_back(owner), "cudzy");
    // The same for the move of every document of the project.
    const std::int64_t more = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")},
                                                       {"nazwa", Value("Okladka")},
                                                       {"storage_type", Value("blob")},
                                                       {"rozszerzenie", Value(".docx")},
                                                       {"dokument_docx", Value("trzeci")}});
    // The result counts the documents moved: the owner and the first document already have files,
    // so only the new one is left. "Okladka.docx" and "Okladka (2).docx" are taken, which gives it
    // "(3)".
    EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(m_projekt)), 1);
    EXPECT_EQ(stored(more)->get_or("plik_path"), Value("OPERAT/wygenerowane/Okladka (3).docx"));
    EXPECT_EQ(read_back(owner), "cudzy");
    EXPECT_EQ(read_back(id), "z bazy");
    EXPECT_EQ(read_back(more), "trzeci");
}

TEST_F(OtherDocuments, ACoverOrContentsStoredBesideAnotherFileLeavesIt) {
    // A new row and an overwritten singleton, of the cover and the contents.
    for (const char* typ : {"okladka", "spis"}) {
        // Names the type in a failure, since both passes run the same checks.
        SCOPED_TRACE(typ);
        const std::string name = std::string(typ) == "okladka" ? "Okladka" : "Spis";
        // An outside file of the operat lies at the generated name.
        file_document("zewnetrzny", "OPERAT/wygenerowane/" + name + ".docx", "cudzy " + name);
        kal::console::ConsoleMute mute;
        // The generated name is held by the outside document, so this first save lands in "Okladka
        // (2).docx", or "Spis (2).docx" for the contents.
        const Value first =
            core::zapisz_dokument_operatu(Value(m_projekt), Value(typ), Value(name), "pierwszy");
        const Value second = core::zapisz_dokument_operatu(Value(m_projekt), Value(typ),
                                                           Value(name + " 2"), "drugi");
        // A project has one row for each of these types: the second save reuses the row although
        // its name differs, so both results carry the same ID.
        EXPECT_EQ(first.get_or("dokument_id"), second.get_or("dokument_id"));
        const std::int64_t own = second.get_or("dokument_id").as_int();
        EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane" / (name + ".docx")), "cudzy " + name);
        EXPECT_EQ(read_back(own), "drugi");
        // The second save under the first name again: the first file stays too.
        core::zapisz_dokument_operatu(Value(m_projekt), Value(typ), Value(name), "trzeci");
        // The row has moved on to newer content, yet the file of the first save keeps its bytes.
        // Saving under the old name again must not reuse that file just because it once belonged
        // to this row.
        EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane" / (name + " (2).docx")), "pierwszy");
        EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane" / (name + ".docx")), "cudzy " + name);
        EXPECT_EQ(read_back(own), "trzeci");
    }
}

// --- deleting -----------------------------------------------------------------

TEST_F(OtherDocuments, DeletingOneOfTwoRowsSharingAFileKeepsIt) {
    // Kept relative, as the rows store it; the messages checked below show the full path.
    const std::string rel = "OPERAT/wygenerowane/Szkic polowy.pdf";
    const std::int64_t first = file_document("szkic_polowy", rel, "%PDF-szkic", "Szkic polowy");
    const std::int64_t second = file_document("szkic_polowy", rel, "%PDF-szkic", "Szkic polowy");
    {
        // The exact text is compared, so the message has to name the kept file and the ID of the
        // remaining row, with nothing else printed.
        kal::console::ConsoleCapture capture;
        EXPECT_TRUE(core::usun_dokument(Value(first)));
        EXPECT_EQ(capture.text(), "[OPERAT] Pozostawiono plik " + (m_folder / rel).string() +
                                      ": zapisuja go tez dokumenty ID=" + std::to_string(second) +
                                      "\n");
    }
    // The row goes even though its file stays.
    EXPECT_EQ(stored(first), nullptr);
    EXPECT_EQ(read_back(second), "%PDF-szkic");
    {
        // Nobody else names the file any more, so the same call now removes it and says so.
        kal::console::ConsoleCapture capture;
        EXPECT_TRUE(core::usun_dokument(Value(second)));
        EXPECT_EQ(capture.text(), "[OPERAT] Usunieto plik: " + (m_folder / rel).string() + "\n");
    }
    EXPECT_FALSE(stdfs::exists(m_folder / rel));

    // A protocol set's PDF that a second set names, deleted partly and completely.
    const std::string meta = R"({"pdf_path": "PROTOKOLY/zestaw.pdf", "folder_id": "z1"})";
    // Both sets name this PDF in their metadata and also share the folder ID, so set_b depends on
    // every step of deleting set_a.
    write(m_folder / "PROTOKOLY/zestaw.pdf", "%PDF-zestaw");
    const std::int64_t set_a =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"metadane_json", Value(meta)}});
    const std::int64_t set_b =
        add_document(m_projekt, {{"typ_dokumentu", Value("import_protokol_zestaw")},
                                 {"storage_type", Value("file_v2")},
                                 {"metadane_json", Value(meta)}});
    // The partial delete runs first and the complete one then meets the same set; both must report
    // success and leave the shared PDF alone.
    for (const bool completely : {false, true}) {
        SCOPED_TRACE(completely);
        kal::console::ConsoleCapture capture;
        EXPECT_TRUE(core::usun_dokument(Value(set_a), completely));
        if (!completely) {
            // rfind with position 0 tests for a prefix: the message about the kept file must come
            // first, while further lines may follow it. The complete delete is checked by the file
            // alone.
            EXPECT_EQ(capture.text().rfind(
                          "[OPERAT] Pozostawiono plik " +
                              (m_folder / "PROTOKOLY/zestaw.pdf").string() +
                              ": zapisuja go tez dokumenty ID=" + std::to_string(set_b) + "\n",
                          0),
                      0u)
                << capture.text();
        }
        EXPECT_EQ(read(m_folder / "PROTOKOLY/zestaw.pdf"), "%PDF-zestaw");
    }
    EXPECT_EQ(read_back(set_b), "%PDF-zestaw");
}

// --- the search by name -------------------------------------------------------

TEST_F(OtherDocuments, SketchesStoredWithoutAFolderEachKeepTheirOwnFile) {
    // Three field sketches stored while the project had no folder (content in
    // the database), then moved into the folder.
    const std::int64_t projekt = add_project(Value(""));
    // The names begin alike, so a loose match by name could mix them up, and two contain "/",
    // which cannot stay in a file name.
    const std::vector<std::string> names = {
        "Szkic polowy - dzialka 1051/1", "Szkic polowy - dzialka 1052/1", "Szkic polowy - budynek"};
    std::vector<std::int64_t> ids;
    {
        kal::console::ConsoleMute mute;
        for (const std::string& name : names) {
            // The content repeats the name, so a file handed to the wrong document shows which one
            // it belongs to.
            ids.push_back(core::zapisz_dokument_operatu(Value(projekt), Value("szkic_polowy"),
                                                        Value(name), "%PDF-" + name)
                              .get_or("dokument_id")
                              .as_int());
        }
    }
    const stdfs::path folder = m_root / "P_szkice";
    stdfs::create_directories(folder);
    {
        db::DbSession session(engine());
        // The folder is given to the project directly in its row, after the sketches were stored.
        // The commit is needed for the store's next call to see it.
        session.query<db::Projekt>()
            .filter(db::col("id") == Value(projekt))
            .update({{"folder_path", Value(folder.string())}});
        session.commit();
    }
    {
        kal::console::ConsoleMute mute;
        // All three sketches still had their content in the database, so all three are moved.
        EXPECT_EQ(core::materializuj_dokumenty_projektu(Value(projekt)), 3);
    }
    // A set drops duplicates, so three entries at the end prove that no two rows ended on one
    // file.
    std::set<std::string> paths;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        paths.insert(stored(ids[i])->get_or("plik_path").as_str());
        EXPECT_EQ(read_back(ids[i]), "%PDF-" + names[i]) << names[i];
    }
    EXPECT_EQ(paths.size(), 3u);
    kal::console::ConsoleMute mute;
    // Deleting one sketch must remove its own file only; the other two are read back to show that
    // theirs were not matched by name.
    EXPECT_TRUE(core::usun_dokument(Value(ids[2])));
    EXPECT_EQ(read_back(ids[0]), "%PDF-" + names[0]);
    EXPECT_EQ(read_back(ids[1]), "%PDF-" + names[1]);
    EXPECT_EQ(read_back(ids[2]), "<brak>");
}

// Goes through the search in three states: only a file that another row names, one free file, then
// two free files. Only the middle one may give a result.
TEST_F(OtherDocuments, TheSearchSkipsFilesOtherRowsNameAndTakesTheOneNobodyNames) {
    // Several sketches of one type: a row whose file is lost finds by name
    // neither another row's file nor, with two free ones, a file at all.
    const std::int64_t named = file_document(
        "szkic_polowy", "OPERAT/wygenerowane/Szkic polowy 1.pdf", "%PDF-1", "Szkic polowy 1");
    // Its path points to a file that does not exist, which sends the search on to the names.
    const std::int64_t lost =
        add_document(m_projekt, {{"typ_dokumentu", Value("szkic_polowy")},
                                 {"nazwa", Value("Szkic polowy 2")},
                                 {"storage_type", Value("file")},
                                 {"rozszerzenie", Value(".pdf")},
                                 {"plik_path", Value("OPERAT/zgubiony.pdf")}});
    // Opens a new session and loads the row again on each call, so a search sees the path as last
    // stored and not a copy from an earlier step.
    auto locate = [&](bool repair) {
        db::DbSession session(engine());
        auto row = detail::load_operat_dokument_light(session, Value(lost));
        kal::console::ConsoleMute mute;
        return detail::find_existing_project_document_path(session, *row, repair);
    };
    // The file of "Szkic polowy 1" has the same type and a similar name, but its row names it, so
    // it is no candidate. With nothing found, the lost path stays in the row even though repair is
    // on.
    EXPECT_EQ(locate(true), std::nullopt);
    EXPECT_EQ(stored(lost)->get_or("plik_path"), Value("OPERAT/zgubiony.pdf"));
    // A file no row names is found and written into the row.
    write(m_folder / "OPERAT/wygenerowane/Szkic polowy 2.pdf", "%PDF-2");
    // With repair on, the hit is also written to the row, as the next check shows, so later reads
    // go straight to the file.
    EXPECT_EQ(locate(true), m_folder / "OPERAT/wygenerowane/Szkic polowy 2.pdf");
    EXPECT_EQ(stored(lost)->get_or("plik_path"), Value("OPERAT/wygenerowane/Szkic polowy 2.pdf"));
    EXPECT_EQ(read_back(named), "%PDF-1");
    EXPECT_EQ(read_back(lost), "%PDF-2");
    // Two files nobody names: ambiguous, nothing found.
    {
        // The repair above gave the row a valid path; the lost one is put back so that the next
        // search has to go by name again.
        db::DbSession session(engine());
        session.query<db::OperatDokument>()
            .filter(db::col("id") == Value(lost))
            .update({{"plik_path", Value("OPERAT/zgubiony.pdf")}});
        session.commit();
    }
    write(m_folder / "OPERAT/wygenerowane/Szkic polowy 2 kopia.pdf", "%PDF-2k");
    // "Szkic polowy 2.pdf" still fits the row's name exactly, but the copy beside it fits as well.
    // The search gives up instead of preferring the closer name, because a wrong guess would be
    // stored in the row.
    EXPECT_EQ(locate(true), std::nullopt);
}

} // namespace
