// Saving generated documents: new versions of a slot, rows without
// versions, replacement by id, and the version archive's restore.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/tests/store_fixture.hpp"
#include "host/input_links/input_links.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace {

using namespace store_fixture;
using kal::dossier_core::zapisz_dokument_operatu;
using kal::dossier_core::zapisz_dokument_w_bazie;
using kal::dossier_core::zastap_dokument_operatu_po_id;
namespace archive = kal::host::revision_archive;
namespace links = kal::host::input_links;

// Every field after the year is a single digit, so the expected texts also check zero padding: an
// archive copy's name carries this moment as 20260506T070809, a history entry as
// 2026-05-06T07:08:09.
const kal::DateTime kNow(2026, 5, 6, 7, 8, 9);

// Returns the keys in the order the map lists them. The tests compare the result with a vector, so
// a reordered key fails them just as a renamed one does.
std::vector<std::string> keys(const Value& map) { return map.keys(); }

// Each test starts with one project that has a folder, a newly registered archive module and a
// newly registered links module. A test provokes a failure or watches a call by assigning a lambda
// to one operation of `m_archive` or `m_links`; the save under test then runs that lambda in place
// of the usual operation.
class Saving : public StoreTest {
protected:
    // `add_project_with_folder` also points the base fixture's `m_folder` at the new project's
    // folder. The helpers below resolve relative paths against it, so a test that adds a second
    // project has to keep the first path itself if it still needs it.
    void SetUp() override {
        StoreTest::SetUp();
        m_archive = archive::register_standin();
        m_links = links::register_standin();
        m_projekt = add_project_with_folder("P1");
    }
    // The registry is process-wide, so a module left in it would reach the next test with this
    // test's lambdas still inside, and those refer to locals that are gone. Some tests have
    // already removed a module by this point; removing an absent name has to stay harmless.
    void TearDown() override {
        kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
        kal::plugin::Registry::instance().remove(links::MODULE_NAME);
        StoreTest::TearDown();
    }

    /// A stored document whose file `rel` holds `bytes`.
    std::int64_t add_file_document(const std::string& typ, const std::string& nazwa,
                                   const std::string& rel, const std::string& bytes,
                                   const Value& metadane = Value("{}")) {
        // `rel` is relative to the project folder, and the same text goes into the row's
        // `plik_path`. With "OPERAT/wygenerowane/S.docx" the file lands under `m_folder`, the row
        // stores that relative path, and its extension becomes ".docx" through the production
        // normaliser.
        write(m_folder / rel, bytes);
        // The row is inserted directly, not through a save, so it has no version history, no
        // `data_modyfikacji` and no category unless a test adds them. Tests rely on those empty
        // columns to tell whether a save touched the row.
        return add_document(
            m_projekt,
            {{"typ_dokumentu", Value(typ)},
             {"nazwa", Value(nazwa)},
             {"plik_path", Value(rel)},
             {"storage_type", Value("file")},
             {"rozszerzenie", Value(kal::dossier_core::detail::normalize_document_extension(
                                  Value(stdfs::path(rel).extension().string())))},
             {"metadane_json", metadane}});
    }

    /// The files under the archive folder of the project, with their bytes.
    std::map<std::string, std::string> archived() {
        // Keys are paths relative to the project folder with forward slashes, for example
        // "ARCHIWUM_WERSJI/dok_1/...", the same form in which history entries name their copies.
        // The two can therefore be compared as plain text.
        std::map<std::string, std::string> out;
        const stdfs::path folder = m_folder / archive::ARCHIVE_FOLDER;
        std::error_code error;
        // The `error_code` overloads matter here. While nothing has been archived the folder does
        // not exist; the constructor then sets `error`, the loop body never runs and the map comes
        // back empty. The throwing overloads would break the tests that expect an empty archive.
        for (auto it = stdfs::recursive_directory_iterator(folder, error);
             !error && it != stdfs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file()) {
                out[stdfs::relative(it->path(), m_folder).generic_string()] = read(it->path());
            }
        }
        return out;
    }

    // Needs a row whose metadata column holds JSON text. Tests about damaged or null metadata read
    // the column through `stored` instead, since parsing would fail before they could compare
    // anything.
    Value metadata(std::int64_t id) {
        return kal::json::parse(stored(id)->get_or("metadane_json").as_str());
    }

    /// Gives document `id` a version history of the one entry `entry`.
    void set_one_entry_history(std::int64_t id, const Value& entry) {
        // The whole metadata column is replaced, so whatever `add_file_document` stored there is
        // gone and `historia_wersji` is the single key left. Call it after the row is added and
        // before the save that should find the entry.
        Value entries = Value::list();
        entries.push_back(entry);
        Value meta = Value::map();
        meta.set("historia_wersji", entries);
        db::DbSession session(engine());
        session.query<db::OperatDokument>()
            .filter(db::col("id") == Value(id))
            .update({{"metadane_json", Value(kal::json::dumps(meta))}});
        session.commit();
    }

    /// A trigger that makes every change of a document row fail.
    void block_document_updates(bool blocked) {
        // The trigger lives in the database, so it outlasts this session and acts on the save's
        // own statements. Calls must come in pairs: SQLite refuses a second CREATE TRIGGER of the
        // same name, and a trigger left in place would also fail the test's later row changes.
        db::DbSession session(engine());
        const std::string table = db::OperatDokument::info().table;
        session.connection().exec(blocked ? "CREATE TRIGGER blokada BEFORE UPDATE ON \"" + table +
                                                "\" BEGIN SELECT RAISE(ABORT, 'zablokowane'); END"
                                          : std::string("DROP TRIGGER blokada"));
    }

    /// A trigger that makes every new document row fail.
    void block_document_inserts(bool blocked) {
        // This trigger has its own name, so it can be installed together with the update trigger.
        // A test can then make a save fail whether it would insert a row or update one.
        db::DbSession session(engine());
        const std::string table = db::OperatDokument::info().table;
        session.connection().exec(blocked ? "CREATE TRIGGER blokada_nowych BEFORE INSERT ON \"" +
                                                table +
                                                "\" BEGIN SELECT RAISE(ABORT, 'zablokowane'); END"
                                          : std::string("DROP TRIGGER blokada_nowych"));
    }

    /// Every file of the project folder but its marker, with its bytes.
    std::map<std::string, std::string> folder_files() {
        // The archive folder and hidden temporaries are included, so comparing two snapshots
        // reveals a leftover of either kind as well as a changed byte. Unlike `archived`, this
        // uses the throwing iterator and therefore needs the project folder to exist.
        std::map<std::string, std::string> out;
        for (const auto& entry : stdfs::recursive_directory_iterator(m_folder)) {
            if (entry.is_regular_file() && entry.path().filename() != ".kalviron_projekt.json") {
                out[stdfs::relative(entry.path(), m_folder).generic_string()] = read(entry.path());
            }
        }
        return out;
    }

    std::shared_ptr<archive::Api> m_archive;
    std::shared_ptr<links::Api> m_links;
    // Id of the project made in `SetUp`. It keeps naming that project when a test adds others,
    // although `m_folder` moves to the latest one.
    std::int64_t m_projekt = 0;
};

// A first save that does not commit leaves the project folder as it found
// it: the file it created removed, one it overwrote (a singleton's file,
// the file at an operat PDF's place) written back, its archive copy removed.
TEST_F(Saving, AFirstSaveThatDoesNotCommitLeavesTheFolderAsItWas) {
    struct Case {
        std::string typ;
        std::string nazwa;
        std::string existing_rel; // a file there before, "" for none
        bool row;                 // the file belongs to a stored singleton row
    };
    // The cases cover an empty place, a file that no row names, and a file that belongs to a
    // stored row. The third state drives the save towards changing a row, the other two towards
    // adding one, so both database failures get exercised.
    const std::vector<Case> cases = {
        {"sprawozdanie", "Lista N", "", false},
        {"sprawozdanie", "Lista N", "OPERAT/wygenerowane/Lista N.docx", false},
        {"operat_pdf", "Operat", "OPERAT/wygenerowane/Operat.pdf", false},
        {"operat_pdf", "Operat", "OPERAT/wygenerowane/Operat.pdf", true},
        {"okladka", "Okladka", "OPERAT/wygenerowane/Okladka.docx", true},
    };
    for (const Case& c : cases) {
        const std::string what = c.typ + " " + c.existing_rel + (c.row ? " (wiersz)" : "");
        stdfs::remove_all(m_folder / "OPERAT");
        stdfs::remove_all(m_folder / archive::ARCHIVE_FOLDER);
        {
            db::DbSession session(engine());
            // The rows of the previous case have to go along with its files. An `operat_pdf` row
            // left behind would be overwritten by the next case with `row` false, which is meant
            // to start without a row.
            session.connection().exec("DELETE FROM \"" + db::OperatDokument::info().table + "\"");
        }
        std::int64_t id = 0;
        if (!c.existing_rel.empty()) {
            if (c.row) {
                id = add_file_document(c.typ, c.nazwa, c.existing_rel, "poprzedni");
            } else {
                write(m_folder / c.existing_rel, "poprzedni");
            }
        }
        // Taken after the existing file is in place and before the save, so it holds exactly the
        // state to come back to. For the first case the map is empty, and the file the save
        // created must be gone again.
        const auto before = folder_files();
        // Both kinds of change are blocked, so the loop needs no knowledge of which statement a
        // given type issues. The failure comes from the database, at a point where the save may
        // already have written files.
        block_document_inserts(true);
        block_document_updates(true);
        kal::console::ConsoleMute mute;
        EXPECT_THROW(
            zapisz_dokument_operatu(Value(m_projekt), Value(c.typ), Value(c.nazwa), "nowe"),
            kal::Error)
            << what;
        block_document_inserts(false);
        block_document_updates(false);
        EXPECT_EQ(folder_files(), before) << what;
        // `id` stays 0 when the case has no stored row, and then there is no path to check. With a
        // row, the failed save must not have moved it to another file.
        if (id != 0) {
            EXPECT_EQ(stored(id)->get_or("plik_path"), Value(c.existing_rel)) << what;
        }
    }
    // The retry then takes the name the failed save had.
    kal::console::ConsoleMute mute;
    // "Lista Z" is saved successfully first, so the output folder exists when "Lista Y" fails. The
    // retry must get exactly "Lista Y.docx"; a file left by the failed attempt would occupy that
    // name and push the retry to a different one.
    stdfs::remove_all(m_folder / "OPERAT");
    zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("Lista Z"), "nowe");
    block_document_inserts(true);
    EXPECT_THROW(
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("Lista Y"), "y"),
        kal::Error);
    block_document_inserts(false);
    const Value again =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("Lista Y"), "y");
    EXPECT_EQ(stored(again.get_or("dokument_id").as_int())->get_or("plik_path"),
              Value("OPERAT/wygenerowane/Lista Y.docx"));
}

// A name of 110 Polish letters: every version's archive copy fits the
// folder's limit, and the row keeps the whole name.
TEST_F(Saving, ALongNameTakesEveryNewVersion) {
    std::string nazwa;
    for (int i = 0; i < 110; ++i) {
        // The two bytes are one letter in UTF-8, so the name has 110 * 2 + 6 = 226 bytes. With
        // ".docx" that is 231 and fits a 255-byte limit, but an archive copy puts a 29-byte prefix
        // of time and digest in front, which makes 260. The copy's name therefore has to be
        // shortened.
        nazwa += "\xc5\xbc";
    }
    nazwa += " lista";
    kal::console::ConsoleMute mute;
    const Value first =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(nazwa), "v1");
    const std::int64_t id = first.get_or("dokument_id").as_int();
    // Each round archives the content of the round before: saving "v2" archives "v1", and so on.
    // After "v4" the archive holds three copies, and the current file holds the fourth content.
    for (const char* bytes : {"v2", "v3", "v4"}) {
        const Value result =
            zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(nazwa), bytes);
        EXPECT_EQ(result.get_or("dokument_id"), Value(id));
        EXPECT_EQ(read(m_folder / result.get_or("plik").as_str()), bytes);
    }
    EXPECT_EQ(stored(id)->get_or("nazwa"), Value(nazwa));
    const auto copies = archived();
    ASSERT_EQ(copies.size(), 3u);
    // The copies are compared by content because their shortened names are hard to predict. A set
    // of three different texts also proves that no copy was written over by a later one whose name
    // was cut to the same length.
    std::set<std::string> contents;
    for (const auto& [rel, bytes] : copies) {
        EXPECT_LE(stdfs::path(rel).filename().string().size(), 255u) << rel;
        EXPECT_EQ(stdfs::path(rel).extension(), ".docx") << rel;
        contents.insert(bytes);
    }
    EXPECT_EQ(contents, (std::set<std::string>{"v1", "v2", "v3"}));
    EXPECT_EQ(metadata(id).get_or("historia_wersji").size(), 3u);
}

// --- a new version of a slot ------------------------------------------------

TEST_F(Saving, ASlotFoundGetsANewVersionInPlaceWithItsHistory) {
    // The stored name "Sprawozdanie" and the saved "  SPRAWOZDANIE " lead to the same slot, so
    // letter case and surrounding spaces do not separate documents. The row nevertheless takes the
    // new name exactly as passed, spaces included.
    const std::int64_t id =
        add_file_document("sprawozdanie", "Sprawozdanie", "OPERAT/wygenerowane/Sprawozdanie.docx",
                          "abc", Value(R"({"wlasny": "zostaje", "kategoria_operatu": 9})"));
    // The fixed clock has to stay alive through the save, because the copy's name, the entry's
    // `data` and the row's `data_modyfikacji` are all expected to show this moment.
    const kal::clock::ScopedFixedClock at(kNow);
    kal::console::ConsoleCapture capture;
    const Value result = zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"),
                                                 Value("  SPRAWOZDANIE "), "nowe", Value::map());
    EXPECT_EQ(keys(result),
              (std::vector<std::string>{"dokument_id", "nowa_wersja", "plik", "archiwum"}));
    EXPECT_EQ(result.get_or("dokument_id"), Value(id));
    EXPECT_EQ(result.get_or("nowa_wersja"), Value(true));
    EXPECT_EQ(result.get_or("plik"), Value("OPERAT/wygenerowane/Sprawozdanie.docx"));
    // The copy's name joins the time, the first 12 hex digits of the SHA-256 of the archived
    // bytes, and the previous file's name. The old content "abc" hashes to ba7816bf8f01cfea...,
    // which gives "20260506T070809_ba7816bf8f01_Sprawozdanie.docx".
    const std::string archived_rel = std::string(archive::ARCHIVE_FOLDER) + "/dok_" +
                                     std::to_string(id) +
                                     "/20260506T070809_ba7816bf8f01_Sprawozdanie.docx";
    EXPECT_EQ(result.get_or("archiwum").get_or("archiwum"), Value(archived_rel));
    EXPECT_EQ(archived(), (std::map<std::string, std::string>{{archived_rel, "abc"}}));
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Sprawozdanie.docx"), "nowe");

    const auto row = stored(id);
    EXPECT_EQ(row->get_or("nazwa"), Value("  SPRAWOZDANIE "));
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".docx"));
    EXPECT_EQ(row->get_or("data_modyfikacji"), Value(kal::DateTime(2026, 5, 6, 7, 8, 9)));
    const Value meta = metadata(id);
    // The caller passed an empty map, so the keys already stored survive and the history is added
    // beside them.
    EXPECT_EQ(meta.get_or("wlasny"), Value("zostaje"));
    const Value history = meta.get_or("historia_wersji");
    ASSERT_TRUE(history.is_list());
    ASSERT_EQ(history.size(), 1U);
    const Value& entry = history[0];
    EXPECT_EQ(keys(entry),
              (std::vector<std::string>{"data", "archiwum", "poprzedni_plik", "poprzedni_sha256",
                                        "nowy_plik", "nowy_sha256", "zrodlo", "powod", "wykonal"}));
    EXPECT_EQ(entry.get_or("data"), Value("2026-05-06T07:08:09"));
    EXPECT_EQ(entry.get_or("archiwum"), Value(archived_rel));
    EXPECT_EQ(entry.get_or("poprzedni_plik"), Value("OPERAT/wygenerowane/Sprawozdanie.docx"));
    // The digests link the file's states: the previous one belongs to "abc", now in the archive,
    // and the new one to "nowe", now in the file. Later saves compare the last entry's
    // `nowy_sha256` with the file to notice a version that was never recorded.
    EXPECT_EQ(entry.get_or("poprzedni_sha256"),
              Value("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(entry.get_or("nowy_plik"), Value("OPERAT/wygenerowane/Sprawozdanie.docx"));
    EXPECT_EQ(entry.get_or("nowy_sha256"), Value(kal::hash::sha256_hex("nowe")));
    EXPECT_EQ(entry.get_or("zrodlo"), Value("generator"));
    EXPECT_EQ(entry.get_or("powod"), Value("ponowne wygenerowanie dokumentu"));
    EXPECT_EQ(entry.get_or("wykonal"), Value("kalviron"));
    EXPECT_NE(
        capture.text().find("[ZAPIS] Nowa wersja dokumentu ID=" + std::to_string(id) +
                            " (OPERAT/wygenerowane/Sprawozdanie.docx); poprzednia w archiwum: " +
                            archived_rel + "\n"),
        std::string::npos)
        << capture.text();
}

TEST_F(Saving, ANewExtensionMovesTheFileAndTakenNamesGiveTheNextFreeOne) {
    // `{id}` in the paths stands for the document's id, which is known only once the row has been
    // inserted.
    struct Case {
        std::vector<std::string> taken;
        std::string expected;
    };
    // The order of attempts is the plain name, then the name with "__dok" and the id, then the
    // same with "_2", "_3" and so on. For a document with id 5 and the first two names taken, the
    // new file becomes "Szkic__dok5_2.pdf".
    const std::vector<Case> cases = {
        {{}, "OPERAT/wygenerowane/Szkic.pdf"},
        {{"OPERAT/wygenerowane/Szkic.pdf"}, "OPERAT/wygenerowane/Szkic__dok{id}.pdf"},
        {{"OPERAT/wygenerowane/Szkic.pdf", "OPERAT/wygenerowane/Szkic__dok{id}.pdf"},
         "OPERAT/wygenerowane/Szkic__dok{id}_2.pdf"},
        {{"OPERAT/wygenerowane/Szkic.pdf", "OPERAT/wygenerowane/Szkic__dok{id}.pdf",
          "OPERAT/wygenerowane/Szkic__dok{id}_2.pdf"},
         "OPERAT/wygenerowane/Szkic__dok{id}_3.pdf"},
    };
    for (const Case& c : cases) {
        // Files are cleared between rounds but rows are not, so later rounds have several rows in
        // the slot "Szkic". The save picks the newest, which is the row this round has just added,
        // and the assertions on `id` depend on that.
        stdfs::remove_all(m_folder / "OPERAT");
        const std::int64_t id =
            add_file_document("szkic_polowy", "Szkic", "OPERAT/wygenerowane/Szkic.docx", "stary");
        const auto with_id = [&](std::string text) {
            // Replaces the first placeholder only, and 4 is the length of "{id}". A path without a
            // placeholder comes back as it was.
            const std::size_t at = text.find("{id}");
            return at == std::string::npos ? text : text.replace(at, 4, std::to_string(id));
        };
        for (const std::string& taken : c.taken) {
            // Each foreign file holds its own name in its text, so a mix-up between two taken
            // files shows as well as an overwrite.
            write(m_folder / with_id(taken), "cudzy " + taken);
        }
        kal::console::ConsoleMute mute;
        const Value result = zapisz_dokument_operatu(Value(m_projekt), Value("szkic_polowy"),
                                                     Value("Szkic"), "%PDF");
        const std::string expected = with_id(c.expected);
        EXPECT_EQ(result.get_or("plik"), Value(expected));
        EXPECT_EQ(read(m_folder / expected), "%PDF");
        for (const std::string& taken : c.taken) {
            EXPECT_EQ(read(m_folder / with_id(taken)), "cudzy " + taken)
                << "a taken file was written over";
        }
        // The previous file was archived, then removed; the entry keeps its path.
        EXPECT_FALSE(stdfs::exists(m_folder / "OPERAT/wygenerowane/Szkic.docx"));
        // The row is new in each round and had no history, so the entry at index 0 is the one this
        // save wrote.
        const Value entry = metadata(id).get_or("historia_wersji")[0];
        EXPECT_EQ(entry.get_or("poprzedni_plik"), Value("OPERAT/wygenerowane/Szkic.docx"));
        EXPECT_EQ(stored(id)->get_or("rozszerzenie"), Value(".pdf"));
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value(expected));
    }
}

TEST_F(Saving, AFreeNameTakenByAnotherSaveMeanwhileGivesTheNextFreeOne) {
    // Another save takes the chosen free name (and the next one) while this
    // one archives the previous file: the version claims the first name still
    // free when it is written, and the other files keep their bytes.
    struct Case {
        std::vector<std::string> taken_meanwhile;
        std::string expected;
    };
    // The plain name is free when the save starts. In the first case one rival file appears during
    // the save, in the second two appear, so the name must move on by one step or by two.
    const std::vector<Case> cases = {
        {{"OPERAT/wygenerowane/Szkic.pdf"}, "OPERAT/wygenerowane/Szkic__dok{id}.pdf"},
        {{"OPERAT/wygenerowane/Szkic.pdf", "OPERAT/wygenerowane/Szkic__dok{id}.pdf"},
         "OPERAT/wygenerowane/Szkic__dok{id}_2.pdf"},
    };
    for (const Case& c : cases) {
        stdfs::remove_all(m_folder / "OPERAT");
        const std::int64_t id =
            add_file_document("szkic_polowy", "Szkic", "OPERAT/wygenerowane/Szkic.docx", "stary");
        const auto with_id = [&](std::string text) {
            const std::size_t at = text.find("{id}");
            return at == std::string::npos ? text : text.replace(at, 4, std::to_string(id));
        };
        m_archive->archiwizuj_plik = [&](const stdfs::path& folder, const stdfs::path& path,
                                         const archive::ArchiveRequest& request) {
            for (const std::string& taken : c.taken_meanwhile) {
                write(m_folder / with_id(taken), "cudzy " + taken);
            }
            return archive::archiwizuj_plik(folder, path, request);
        };
        kal::console::ConsoleMute mute;
        const Value result = zapisz_dokument_operatu(Value(m_projekt), Value("szkic_polowy"),
                                                     Value("Szkic"), "%PDF");
        const std::string expected = with_id(c.expected);
        EXPECT_EQ(result.get_or("plik"), Value(expected));
        EXPECT_EQ(read(m_folder / expected), "%PDF");
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value(expected));
        for (const std::string& taken : c.taken_meanwhile) {
            EXPECT_EQ(read(m_folder / with_id(taken)), "cudzy " + taken)
                << "a taken file was written over";
        }
    }
}

TEST_F(Saving, TheNewerOfTwoRowsOfASlotGetsTheVersionAndOnlyRowsOfTheTypeAndProjectCount) {
    // "Plan" and "plan" form one slot for the incoming "PLAN". The row added later is expected to
    // win, and the older one must keep its file and its row.
    const std::int64_t older =
        add_file_document("szkic_egib", "Plan", "OPERAT/wygenerowane/Plan_1.pdf", "1");
    const std::int64_t newer =
        add_file_document("szkic_egib", "plan", "OPERAT/wygenerowane/Plan_2.pdf", "2");
    const std::int64_t other_type =
        add_file_document("szkic_polowy", "Plan", "OPERAT/wygenerowane/Plan_3.pdf", "3");
    // Adding the second project moves `m_folder` to that project's folder. The first path is kept
    // here and put back before the save, so the assertions read the files of the right project.
    const stdfs::path p1 = m_folder;
    const std::int64_t other = add_project_with_folder("P2");
    const std::int64_t other_project =
        add_document(other, {{"typ_dokumentu", Value("szkic_egib")},
                             {"nazwa", Value("Plan")},
                             {"plik_path", Value("OPERAT/wygenerowane/Plan.pdf")}});
    m_folder = p1;
    kal::console::ConsoleMute mute;
    const Value result =
        zapisz_dokument_operatu(Value(m_projekt), Value("szkic_egib"), Value("PLAN"), "%PDF");
    EXPECT_EQ(result.get_or("dokument_id"), Value(newer));
    EXPECT_EQ(result.get_or("plik"), Value("OPERAT/wygenerowane/Plan_2.pdf"));
    EXPECT_EQ(read(p1 / "OPERAT/wygenerowane/Plan_1.pdf"), "1");
    EXPECT_EQ(read(p1 / "OPERAT/wygenerowane/Plan_3.pdf"), "3");
    // These rows were inserted without a modification date, so a date appearing in one of them
    // would show that the save had touched it.
    for (const std::int64_t untouched : {older, other_type, other_project}) {
        EXPECT_TRUE(stored(untouched)->get_or("data_modyfikacji").is_none()) << untouched;
    }
}

// The slot is still found through damaged metadata, but its new version is
// refused: a rewrite would drop the history that names the earlier ones.
TEST_F(Saving, UnreadableMetadataFindsTheSlotAndRefusesTheNewVersion) {
    // A readable history of two entries. One case cuts this text at nine tenths of its length,
    // which leaves JSON without its closing brackets, much as a truncated column would look.
    const std::string history =
        R"({"kategoria_operatu": 7, "historia_wersji": [{"archiwum": "ARCHIWUM_WERSJI/dok_1/a", )"
        R"("nowy_sha256": "00"}, {"archiwum": "ARCHIWUM_WERSJI/dok_1/b", "nowy_sha256": "11"}]})";
    // Two kinds of damage get two messages: text that does not parse, and text that parses into
    // something other than an object, such as a list or a string. Neither offers a place to which
    // a history entry could be added.
    const struct {
        std::string text;
        std::string refusal;
    } cases[] = {
        {"{nie json", "Uszkodzone metadane"},
        {history.substr(0, history.size() * 9 / 10), "Uszkodzone metadane"},
        {"[1, 2]", "Nieprawidlowy format metadanych"},
        {"\"tekst\"", "Nieprawidlowy format metadanych"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string rel = "OPERAT/wygenerowane/Plan" + std::to_string(++n) + ".pdf";
        // Each round has its own number and therefore its own slot, so a broken row from an
        // earlier round cannot be the one the save finds.
        const std::string name = "Plan" + std::to_string(n);
        const std::int64_t id = add_file_document("szkic_egib", name, rel, "1", Value(c.text));
        const auto files = folder_files();
        kal::console::ConsoleMute mute;
        // Replacement by id reaches the row without a slot lookup, yet it has to refuse with the
        // same message. Neither attempt may change anything, which is why the second can run on
        // the same row and be compared with the same snapshot.
        for (const bool by_id : {false, true}) {
            try {
                if (by_id) {
                    zastap_dokument_operatu_po_id(Value(id), "%PDF");
                } else {
                    zapisz_dokument_operatu(Value(m_projekt), Value("szkic_egib"), Value(name),
                                            "%PDF");
                }
                ADD_FAILURE() << "no error";
            } catch (const kal::ValueError& refused) {
                const std::string ids = std::to_string(id);
                EXPECT_EQ(std::string(refused.what()),
                          c.refusal + " dokumentu ID=" + ids +
                              ". Nowej wersji nie zapisano i nic nie zmieniono; wcześniejsze "
                              "wersje dokumentu leżą w ARCHIWUM_WERSJI/dok_" +
                              ids + "/.");
            }
            // The damaged text must stay byte for byte as it was, since it may still hold readable
            // parts of the history.
            EXPECT_EQ(stored(id)->get_or("metadane_json"), Value(c.text));
            EXPECT_EQ(stored(id)->get_or("plik_path"), Value(rel));
            EXPECT_EQ(folder_files(), files);
        }
    }
}

TEST_F(Saving, NoSlotRowOrNoSlotKeyStoresWithoutVersioning) {
    // The type matches but the name does not, so this row is no candidate for "Nowe". The result
    // of a save without a version has no `plik` key, and its `archiwum` is null.
    add_file_document("sprawozdanie", "Stare", "OPERAT/wygenerowane/Stare.docx", "x");
    kal::console::ConsoleMute mute;
    const Value fresh =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("Nowe"), "tresc");
    EXPECT_EQ(keys(fresh), (std::vector<std::string>{"dokument_id", "nowa_wersja", "archiwum"}));
    EXPECT_EQ(fresh.get_or("nowa_wersja"), Value(false));
    EXPECT_TRUE(fresh.get_or("archiwum").is_none());
    EXPECT_EQ(stored(fresh.get_or("dokument_id").as_int())->get_or("plik_path"),
              Value("OPERAT/wygenerowane/Nowe.docx"));

    // An empty name has no slot: the candidates are never asked for.
    int asked = 0;
    // Counts the calls and passes each one on. The single call expected is the one for the
    // incoming document; once its key turns out to be empty, no stored row needs a key for
    // comparison.
    m_archive->klucz_slotu = [&](const Value& typ, const Value& nazwa, const Value& meta) {
        ++asked;
        return archive::klucz_slotu(typ, nazwa, meta);
    };
    // Records the SQL statements from here on. The test takes a descending order as the mark of
    // the query that fetches a slot's rows newest first, so no statement with "DESC" means that
    // query was never sent.
    db::StatementLog log;
    const Value unnamed =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("  "), "tresc");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(unnamed.get_or("nowa_wersja"), Value(false));
    for (const std::string& statement : log.statements()) {
        EXPECT_EQ(statement.find("DESC"), std::string::npos) << statement;
    }
    EXPECT_EQ(stored(unnamed.get_or("dokument_id").as_int())->get_or("plik_path"),
              Value("OPERAT/wygenerowane/dokument.docx"));
}

TEST_F(Saving, AProjectWithoutAFolderKeepsContentInTheColumnsAndNeverVersions) {
    const std::int64_t projekt = add_project(Value(""));
    // Same type and same name as the save that follows, so with a project folder this row would
    // receive a new version. Here it must stay as it is, and the save must add a second row.
    const std::int64_t id = add_document(projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                                   {"nazwa", Value("Sprawozdanie")},
                                                   {"storage_type", Value("blob")},
                                                   {"dokument_docx", Value("stare")}});
    // Without a folder no lookup is made, so not even a missing archive matters.
    kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
    kal::console::ConsoleMute mute;
    const Value docx = zapisz_dokument_operatu(Value(projekt), Value("sprawozdanie"),
                                               Value("Sprawozdanie"), "docx");
    EXPECT_NE(docx.get_or("dokument_id"), Value(id));
    EXPECT_EQ(docx.get_or("nowa_wersja"), Value(false));
    const auto row = stored(docx.get_or("dokument_id").as_int());
    EXPECT_EQ(row->get_or("storage_type"), Value("blob"));
    EXPECT_EQ(row->get_or("dokument_docx"), Value("docx"));
    EXPECT_TRUE(row->get_or("dokument_pdf").is_none());
    EXPECT_TRUE(row->get_or("plik_path").is_none());
    EXPECT_EQ(row->get_or("metadane_json"), Value("{}"));
    // The row was given no category by the caller, so this value comes from the document type
    // "sprawozdanie".
    EXPECT_EQ(row->get_or("kategoria_operatu"), Value(3));
    // A PDF goes into `dokument_pdf` and a DOCX into `dokument_docx`, and the other column stays
    // null. The extension is stored as well, although there is no file.
    const Value pdf =
        zapisz_dokument_operatu(Value(projekt), Value("mapa_porownania"), Value("Mapa"), "%PDF");
    const auto pdf_row = stored(pdf.get_or("dokument_id").as_int());
    EXPECT_EQ(pdf_row->get_or("dokument_pdf"), Value("%PDF"));
    EXPECT_TRUE(pdf_row->get_or("dokument_docx").is_none());
    EXPECT_EQ(pdf_row->get_or("rozszerzenie"), Value(".pdf"));
    EXPECT_EQ(stored(id)->get_or("dokument_docx"), Value("stare"));
}

TEST_F(Saving, AMissingArchiveFailsBeforeAnythingIsWritten) {
    const std::int64_t id =
        add_file_document("sprawozdanie", "S", "OPERAT/wygenerowane/S.docx", "abc");
    // Both ways of making a version have to fail here, by slot and by id. If the archive were
    // looked up only when it is needed, the new content could already be on disk without a copy of
    // the old one.
    kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
    kal::console::ConsoleMute mute;
    EXPECT_THROW(
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("S"), "nowe"),
        kal::ImportError);
    EXPECT_THROW(zastap_dokument_operatu_po_id(Value(id), "nowe"), kal::ImportError);
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/S.docx"), "abc");
    db::DbSession session(engine());
    EXPECT_EQ(session.query<db::OperatDokument>().count(), 1);
    // An archive lacking one of its operations is missing as well.
    m_archive = archive::register_standin();
    // `przywroc` is needed only when something goes wrong. Checking it up front keeps a save from
    // finding out in the middle of a failure that it cannot put the old file back.
    m_archive->przywroc = nullptr;
    EXPECT_THROW(zastap_dokument_operatu_po_id(Value(id), "nowe"), kal::ImportError);
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/S.docx"), "abc");
    EXPECT_TRUE(archived().empty());
}

TEST_F(Saving, TheIdOfBothEntryPointsIsTheSame) {
    kal::console::ConsoleMute mute;
    // This entry point returns the id itself as an integer, where `zapisz_dokument_operatu`
    // returns a map with the id under `dokument_id`. Both saves hit the same slot, so the second
    // gives a new version of the first row and the same id.
    const Value first =
        zapisz_dokument_w_bazie(Value(m_projekt), Value("szkic_egib"), Value("Plan"), "1");
    const Value second =
        zapisz_dokument_w_bazie(Value(m_projekt), Value("szkic_egib"), Value("Plan"), "2");
    EXPECT_TRUE(first.is_int());
    EXPECT_EQ(first, second);
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Plan.pdf"), "2");
}

// --- what a version takes and leaves --------------------------------------

TEST_F(Saving, ContentOnlyInTheColumnsIsArchivedAsBytesAndTheColumnsEmptied) {
    // The row has neither a file nor a name. The new file then falls back to "dokument.docx",
    // while the archived bytes get a name with the id, for example "dokument_7.docx" for id 7.
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                                     {"nazwa", Value("")},
                                                     {"storage_type", Value("blob")},
                                                     {"dokument_docx", Value("abc")}});
    const kal::clock::ScopedFixedClock at(kNow);
    kal::console::ConsoleMute mute;
    // The id is passed as text here and is accepted the same way as an integer.
    const Value result = zastap_dokument_operatu_po_id(Value(std::to_string(id)), "nowe");
    EXPECT_EQ(result.get_or("plik"), Value("OPERAT/wygenerowane/dokument.docx"));
    EXPECT_EQ(archived(),
              (std::map<std::string, std::string>{
                  {std::string(archive::ARCHIVE_FOLDER) + "/dok_" + std::to_string(id) +
                       "/20260506T070809_ba7816bf8f01_dokument_" + std::to_string(id) + ".docx",
                   "abc"}}));
    const auto row = stored(id);
    // The old bytes are in the archive and the new ones in a file, so the column is cleared. Left
    // filled, it would hold outdated content in a row marked as stored in a file.
    EXPECT_TRUE(row->get_or("dokument_docx").is_none());
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    EXPECT_EQ(row->get_or("nazwa"), Value(""));
    const Value entry = metadata(id).get_or("historia_wersji")[0];
    // There was no earlier file, only bytes, so the entry has no previous path to record.
    // Replacement by id also has its own defaults for `wykonal` and `powod`, different from those
    // of a save by slot.
    EXPECT_TRUE(entry.get_or("poprzedni_plik").is_none());
    EXPECT_EQ(entry.get_or("wykonal"), Value("kalviron_cad"));
    EXPECT_EQ(entry.get_or("powod"), Value("poprawka w KALVIRON-CAD"));
    EXPECT_EQ(entry.get_or("zrodlo"), Value("generator"));
}

TEST_F(Saving, NoPreviousContentArchivesNothing) {
    const std::int64_t id =
        add_document(m_projekt, {{"typ_dokumentu", Value("szkic_egib")}, {"nazwa", Value("Plan")}});
    // Empty content columns are no content: the archive is not even asked.
    int asked = 0;
    // Returns a null record and counts the call. The count has to stay at 0, because archiving an
    // empty column would leave a zero-byte copy and a history entry pointing to it.
    m_archive->archiwizuj_bytes = [&](const stdfs::path&, const std::optional<std::string>&,
                                      const std::string&, const std::string&,
                                      const archive::ArchiveRequest&) {
        ++asked;
        return Value();
    };
    {
        db::DbSession session(engine());
        // `x''` is a blob of zero length, which SQLite keeps apart from NULL. The row thus has a
        // content value that is present but empty, and a check for null alone would take it for a
        // previous version.
        session.connection().exec("INSERT OR REPLACE INTO \"" + db::OperatDokument::info().table +
                                  "_tresc\" (id, dokument_docx, dokument_pdf) VALUES (" +
                                  std::to_string(id) + ", x'', NULL)");
    }
    kal::console::ConsoleCapture capture;
    // The null metadata leaves the stored keys alone, and the last two arguments replace the
    // default `wykonal` and `powod` of the entry.
    const Value result = zastap_dokument_operatu_po_id(Value(id), "%PDF", Value(), "ja", "bo tak");
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(result.get_or("archiwum").is_none());
    const Value entry = metadata(id).get_or("historia_wersji")[0];
    EXPECT_TRUE(entry.get_or("archiwum").is_none());
    EXPECT_TRUE(entry.get_or("poprzedni_sha256").is_none());
    EXPECT_EQ(entry.get_or("wykonal"), Value("ja"));
    EXPECT_NE(capture.text().find("(OPERAT/wygenerowane/Plan.pdf); poprzednia w archiwum: -\n"),
              std::string::npos);
    // The category the type gives is set where the row had none; a stored one stays.
    EXPECT_EQ(stored(id)->get_or("kategoria_operatu"), Value(7));
    // This row already has category 2, although its type would give 7. A new version keeps the
    // stored value; only a row without one is filled in.
    const std::int64_t kept = add_document(m_projekt, {{"typ_dokumentu", Value("szkic_egib")},
                                                       {"nazwa", Value("Inny")},
                                                       {"kategoria_operatu", Value(2)}});
    zastap_dokument_operatu_po_id(Value(kept), "%PDF");
    EXPECT_EQ(stored(kept)->get_or("kategoria_operatu"), Value(2));
}

TEST_F(Saving, APreviousFileTheArchiveDidNotTakeStaysOnDisk) {
    const std::int64_t id =
        add_file_document("szkic_polowy", "Szkic", "OPERAT/wygenerowane/Szkic.docx", "stary");
    // The archive answers with a null record instead of throwing, meaning that it holds no copy.
    // The old DOCX is then the last place with its content, so the save must not delete it after
    // the move to the PDF.
    m_archive->archiwizuj_plik = [](const stdfs::path&, const stdfs::path&,
                                    const archive::ArchiveRequest&) { return Value(); };
    kal::console::ConsoleMute mute;
    zastap_dokument_operatu_po_id(Value(id), "%PDF");
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Szkic.docx"), "stary");
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Szkic.pdf"), "%PDF");
}

// A stored path leading out of the folder ("..", absolute, a link) is no
// previous file: the new version goes inside, and a line says the outside
// file was neither archived nor changed, before the version's own line.
TEST_F(Saving, AStoredPathOutsideTheFolderIsNoPreviousFile) {
    // `m_root` lies above the project folder, so this file stands for something that belongs to
    // someone else. It has to hold the same bytes after each round.
    write(m_root / "poza.docx", "poza");
    stdfs::create_directories(m_folder / "OPERAT" / "wygenerowane");
    stdfs::create_symlink(m_root / "poza.docx", m_folder / "OPERAT" / "wygenerowane" / "link.docx");
    for (const std::string& stored_path :
         {std::string("../poza.docx"), (m_root / "poza.docx").string(),
          std::string("OPERAT/wygenerowane/link.docx")}) {
        SCOPED_TRACE(stored_path);
        // The length of the path serves only to give each round a name of its own: "../poza.docx"
        // has 12 characters and gives "Raport 12", the link's path has 29 and gives "Raport 29".
        // With one shared name, a later round would find its file already there.
        const std::int64_t id = add_document(
            m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                        {"nazwa", Value("Raport " + std::to_string(stored_path.size()))},
                        {"plik_path", Value(stored_path)},
                        {"storage_type", Value("file")}});
        kal::console::ConsoleCapture capture;
        const Value result = zastap_dokument_operatu_po_id(Value(id), "nowe");
        const std::string rel =
            "OPERAT/wygenerowane/Raport " + std::to_string(stored_path.size()) + ".docx";
        EXPECT_EQ(result.get_or("plik"), Value(rel));
        EXPECT_TRUE(result.get_or("archiwum").is_none());
        EXPECT_EQ(read(m_root / "poza.docx"), "poza");
        // The entry still records the path as it was stored, even though that file was left alone
        // and has no archive copy.
        EXPECT_EQ(metadata(id).get_or("historia_wersji")[0].get_or("poprzedni_plik"),
                  Value(stored_path));
        const std::string said = "[ZAPIS] Zapisana ścieżka pliku dokumentu " + stored_path +
                                 " prowadzi poza folder projektu: tego pliku nie zarchiwizowano "
                                 "ani nie zmieniono, nowa wersja trafia do folderu projektu.\n";
        const std::size_t line = capture.text().find(said);
        ASSERT_NE(line, std::string::npos) << capture.text();
        // The warning about the outside file must come first, so that whoever reads the output
        // knows about it before seeing the version reported as saved.
        EXPECT_LT(line, capture.text().find("[ZAPIS] Nowa wersja dokumentu ID="));
    }
    EXPECT_TRUE(archived().empty());
    // A path inside the folder says nothing of the kind.
    const std::int64_t inside =
        add_file_document("sprawozdanie", "Wewnatrz", "OPERAT/wygenerowane/Wewnatrz.docx", "stary");
    kal::console::ConsoleCapture capture;
    zastap_dokument_operatu_po_id(Value(inside), "nowe");
    EXPECT_EQ(capture.text().find("prowadzi poza folder projektu"), std::string::npos);
}

// A name longer than the folder takes: the row keeps it whole, its file
// gets the fitted name, and later versions find that file.
TEST_F(Saving, AFirstSaveOfANameTooLongForTheFolderFitsItsFileName) {
    // The name has 306 bytes and 311 with ".docx", well over a limit of 255. A file name made
    // straight from it could not be created.
    const std::string nazwa = std::string(300, 'a') + " lista";
    kal::console::ConsoleMute mute;
    const Value first =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(nazwa), "v1");
    const std::int64_t id = first.get_or("dokument_id").as_int();
    const std::string rel = stored(id)->get_or("plik_path").as_str();
    EXPECT_EQ(stored(id)->get_or("nazwa"), Value(nazwa));
    EXPECT_EQ(stdfs::path(rel).parent_path(), "OPERAT/wygenerowane");
    // The expected name comes from the same fitting function, applied to the folder that receives
    // the file, since the limit depends on that folder. The second save must not fit the name
    // afresh into another file; it takes the path stored in the row.
    EXPECT_EQ(stdfs::path(rel).filename().string(),
              kal::fs::fitted_file_name(m_folder / "OPERAT/wygenerowane", nazwa + ".docx"));
    EXPECT_LE(stdfs::path(rel).filename().string().size(), 255u);
    EXPECT_EQ(read(m_folder / rel), "v1");
    const Value second =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(nazwa), "v2");
    EXPECT_EQ(second.get_or("dokument_id"), Value(id));
    EXPECT_EQ(second.get_or("plik"), Value(rel));
    EXPECT_EQ(read(m_folder / rel), "v2");
}

TEST_F(Saving, ALinkAtTheNameOfAFirstFileIsTakenAndTheFileGoesBesideIt) {
    struct Case {
        std::string name;
        stdfs::path link_to;
    };
    write(m_root / "poza.docx", "poza");
    write(m_folder / "OPERAT/inne/Cel.docx", "cel");
    // A link leading out of the folder, one whose target is missing, one
    // into another folder of the project: each is something at the name.
    const std::vector<Case> cases = {
        {"Raport", m_root / "poza.docx"},
        {"Zerwany", m_root / "brak.docx"},
        {"Wewnatrz", m_folder / "OPERAT/inne/Cel.docx"},
    };
    for (const Case& c : cases) {
        // The content lies in the column and the row has no path, so the replacement has to choose
        // a name for a first file. That is the moment when the link at the plain name matters.
        const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("sprawozdanie")},
                                                         {"nazwa", Value(c.name)},
                                                         {"storage_type", Value("blob")},
                                                         {"dokument_docx", Value("stare")}});
        const stdfs::path link = m_folder / "OPERAT/wygenerowane" / (c.name + ".docx");
        stdfs::create_directories(link.parent_path());
        // Creating a link does not require its target to exist, which is how the case "Zerwany"
        // gets its dangling link. An existence check that follows links would report that name as
        // free.
        stdfs::create_symlink(c.link_to, link);
        kal::console::ConsoleMute mute;
        const Value result = zastap_dokument_operatu_po_id(Value(id), "nowe");
        const std::string expected =
            "OPERAT/wygenerowane/" + c.name + "__dok" + std::to_string(id) + ".docx";
        EXPECT_EQ(result.get_or("plik"), Value(expected)) << c.name;
        EXPECT_EQ(read(m_folder / expected), "nowe") << c.name;
        // `symlink_status` looks at the link itself, not at its target, so this also holds for the
        // dangling one. The link must still be there and must not have been replaced by a regular
        // file.
        EXPECT_TRUE(stdfs::is_symlink(stdfs::symlink_status(link))) << c.name;
    }
    EXPECT_EQ(read(m_root / "poza.docx"), "poza");
    // Writing through the dangling link would have created its target, so the absence of this file
    // proves the save did not follow it.
    EXPECT_FALSE(stdfs::exists(m_root / "brak.docx"));
    EXPECT_EQ(read(m_folder / "OPERAT/inne/Cel.docx"), "cel");
}

TEST_F(Saving, CallersMetadataReplacesTopLevelKeysAndItsHistoryTakesTheEntry) {
    // The stored history has two entries and "a" has two keys. Both are there to show the merge
    // works on the top level only: a key the caller gives replaces the stored value as a whole.
    const std::int64_t id = add_file_document(
        "sprawozdanie", "S", "OPERAT/wygenerowane/S.docx", "abc",
        Value(
            R"({"a": {"x": 1, "y": 2}, "b": 1, "historia_wersji": [{"stary": 1}, {"stary": 2}]})"));
    Value meta = Value::map();
    meta.set("a", kal::json::parse(R"({"x": 5})"));
    // The caller's list takes the place of the stored one, and the save appends its own entry
    // afterwards. The result has 1 + 1 = 2 entries, not 2 + 1 + 1 = 4.
    meta.set("historia_wersji", kal::json::parse(R"([{"wlasny": true}])"));
    meta.set("ł", Value("żółw"));
    kal::console::ConsoleMute mute;
    zastap_dokument_operatu_po_id(Value(id), "nowe", meta);
    const Value stored_meta = metadata(id);
    EXPECT_EQ(stored_meta.get_or("a"), kal::json::parse(R"({"x": 5})"));
    EXPECT_EQ(stored_meta.get_or("b"), Value(1));
    const Value history = stored_meta.get_or("historia_wersji");
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0], kal::json::parse(R"({"wlasny": true})"));
    EXPECT_EQ(history[1].get_or("zrodlo"), Value("generator"));
    const std::string text = stored(id)->get_or("metadane_json").as_str();
    EXPECT_NE(text.find("żółw"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos) << text;
}

TEST_F(Saving, ReplacementByIdRefusesAnUnknownIdAndAProjectWithoutFolder) {
    kal::console::ConsoleMute mute;
    // An unused number, the same number as text and a text that is no number all end in one and
    // the same error. The message shows the id as it was passed, through `py_str`.
    for (const Value& unknown : {Value(999), Value("999"), Value("abc")}) {
        try {
            zastap_dokument_operatu_po_id(unknown, "x");
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      "Brak dokumentu operatu " + kal::py::py_str(unknown) + ".");
        }
    }
    const std::int64_t projekt = add_project(Value(""));
    const std::int64_t id =
        add_document(projekt, {{"typ_dokumentu", Value("sprawozdanie")}, {"nazwa", Value("S")}});
    try {
        zastap_dokument_operatu_po_id(Value(id), "x");
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Projekt nie ma folderu - podmiana dokumentu wymaga folderu projektu.");
    }
    // The refusal comes before the row is changed: its metadata is still null, with no history
    // started.
    EXPECT_TRUE(stored(id)->get_or("metadane_json").is_none());
}

// --- failures and their restore ---------------------------------------------

TEST_F(Saving, AFailedWriteLeavesThePreviousFileAndTheRow) {
    const std::int64_t id =
        add_file_document("szkic_polowy", "Szkic", "OPERAT/wygenerowane/Szkic.docx", "stary");
    int restored = 0;
    // The failure happens after the previous file has been archived and before the new one exists,
    // so there is a copy to undo but no new file.
    m_archive->zapisz_atomowo = [](const stdfs::path&, const std::string&) -> std::string {
        throw kal::OsError("dysk pelny");
    };
    // Checks what the save hands to the restore, then lets the standard one run. The path is the
    // target of the new version, the record describes the archived copy, and `was_file` is false
    // because nothing lay at the target before.
    m_archive->przywroc = [&](const stdfs::path& path, const Value& record, bool was_file) {
        ++restored;
        EXPECT_EQ(path, m_folder / "OPERAT/wygenerowane/Szkic.pdf");
        EXPECT_TRUE(record.is_map());
        EXPECT_FALSE(was_file);
        archive::przywroc(path, record, was_file);
    };
    kal::console::ConsoleMute mute;
    EXPECT_THROW(
        zapisz_dokument_operatu(Value(m_projekt), Value("szkic_polowy"), Value("Szkic"), "%PDF"),
        kal::OsError);
    // One failed save must restore exactly once. The old DOCX was never the target, so it is still
    // there without having been written back.
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Szkic.docx"), "stary");
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/wygenerowane/Szkic.docx"));
    EXPECT_EQ(stored(id)->get_or("metadane_json"), Value("{}"));
}

TEST_F(Saving, AFailedUpdateRestoresTheFilesAndKeepsTheRow) {
    struct Case {
        std::string name;
        std::string previous;
        std::string target;
    };
    // In place (the archived bytes come back) and moved to a new extension
    // (the new file goes, the removed previous file comes back).
    const std::vector<Case> cases = {
        {"Raport", "OPERAT/wygenerowane/Raport.docx", "OPERAT/wygenerowane/Raport.docx"},
        {"Szkic", "OPERAT/wygenerowane/Szkic.docx", "OPERAT/wygenerowane/Szkic.pdf"},
    };
    for (const Case& c : cases) {
        const std::string typ = c.name == "Szkic" ? "szkic_polowy" : "sprawozdanie";
        const std::int64_t id = add_file_document(typ, c.name, c.previous, "stary");
        // The row is added before updates are blocked, and the block is lifted again before the
        // next round. The save thus fails at its row update, the step where files and row could
        // come apart.
        block_document_updates(true);
        kal::console::ConsoleMute mute;
        EXPECT_THROW(zapisz_dokument_operatu(Value(m_projekt), Value(typ), Value(c.name), "nowe"),
                     kal::Error)
            << c.name;
        block_document_updates(false);
        EXPECT_EQ(read(m_folder / c.previous), "stary") << c.name;
        // In the first case the previous path is the target and must exist, so its absence can be
        // demanded only where the extension changes.
        if (c.previous != c.target) {
            EXPECT_FALSE(stdfs::exists(m_folder / c.target)) << c.name;
        }
        EXPECT_EQ(stored(id)->get_or("plik_path"), Value(c.previous));
        EXPECT_EQ(stored(id)->get_or("metadane_json"), Value("{}"));
    }
}

// A version written over its previous file gets there only after the row
// names it and its entry names the previous file's archive copy; when the
// rename after the commit fails, the row is written back as it was and the
// copy removed.
TEST_F(Saving, AVersionOverItsFileIsRenamedAfterTheCommitAndUndoneWhenThatFails) {
    for (const bool rename_fails : {false, true}) {
        SCOPED_TRACE(rename_fails);
        const std::string name = rename_fails ? "Raport B" : "Raport A";
        const std::string rel = "OPERAT/wygenerowane/" + name + ".docx";
        // The last entry carries the digest of "stary", the file's real content, so the save sees
        // no unrecorded version and adds one entry only. That gives the expected history of 2.
        const std::string meta = R"({"historia_wersji": [{"nowy_sha256": ")" +
                                 kal::hash::sha256_hex("stary") + R"("}]})";
        const std::int64_t id = add_file_document("sprawozdanie", name, rel, "stary", Value(meta));
        m_archive = archive::register_standin();
        // Throws if the save tries to write this version directly. A version that replaces its own
        // file has to go through `przygotuj_zapis`, which leaves the rename for after the commit.
        m_archive->zapisz_atomowo = [](const stdfs::path&, const std::string&) -> std::string {
            throw kal::OsError("nie w miejscu");
        };
        m_archive->przygotuj_zapis = [&](const stdfs::path& path, const std::string& data) {
            // Prepared beside the file while it still holds its bytes.
            EXPECT_EQ(read(path), "stary");
            EXPECT_EQ(stored(id)->get_or("metadane_json"), Value(meta));
            if (!rename_fails) {
                return archive::przygotuj_zapis(path, data);
            }
            // Builds a write that is bound to fail late: the temporary is complete and synced
            // beside the real file, but its target lies in the folder "brak", which does not
            // exist. The commit succeeds and the rename then fails, so the row has to be taken
            // back.
            kal::fs::TempFile temp = kal::fs::make_temp_file_beside(path, "kalviron_");
            temp.write(data);
            temp.sync();
            return std::make_shared<archive::PendingWrite>(
                std::move(temp), m_folder / "brak" / "Raport.docx", kal::hash::sha256_hex(data));
        };
        kal::console::ConsoleMute mute;
        if (rename_fails) {
            EXPECT_THROW(zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"),
                                                 Value(name), "nowe"),
                         kal::OsError);
            EXPECT_EQ(read(m_folder / rel), "stary");
            EXPECT_EQ(stored(id)->get_or("metadane_json"), Value(meta));
            EXPECT_EQ(stored(id)->get_or("plik_path"), Value(rel));
            EXPECT_TRUE(stored(id)->get_or("data_modyfikacji").is_none());
            for (const auto& [copy, bytes] : archived()) {
                // Only this document's archive folder has to be empty of copies; the successful
                // round before it left one of its own under another id.
                EXPECT_EQ(copy.find("/dok_" + std::to_string(id) + "/"), std::string::npos) << copy;
            }
        } else {
            zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(name), "nowe");
            EXPECT_EQ(read(m_folder / rel), "nowe");
            const Value history = metadata(id).get_or("historia_wersji");
            ASSERT_EQ(history.size(), 2U);
            EXPECT_EQ(read(m_folder / history.elements().back().get_or("archiwum").as_str()),
                      "stary");
            EXPECT_EQ(history.elements().back().get_or("nowy_sha256"),
                      Value(kal::hash::sha256_hex("nowe")));
        }
        for (const auto& [file, bytes] : folder_files()) {
            // The temporaries have names that start with a dot. None may remain after either
            // outcome, neither the one that was renamed nor the one whose rename failed.
            EXPECT_NE(stdfs::path(file).filename().string().front(), '.') << file;
        }
        kal::plugin::Registry::instance().remove(archive::MODULE_NAME);
    }
}

// A save that finds the file other than the last entry names (a run killed
// after its file, a commit a power cut took back) names the archive copy
// that holds the content the entry names, before its own entry.
TEST_F(Saving, AVersionLeftUnnamedIsRecordedBeforeTheNewOne) {
    // The history says the file's last content is "druga". Copies carry the first 12 hex digits of
    // their digest in the name, so the cases build those names from this value.
    const std::string druga = kal::hash::sha256_hex("druga");
    const struct {
        std::string step;
        /// What the file holds when the save comes.
        std::string file;
        /// The copies in the document's archive folder: name, bytes.
        std::vector<std::pair<std::string, std::string>> copies;
        /// The copy the found entry names, empty for none.
        std::string named;
    } cases[] = {
        {"kopia nienazwana",
         "trzecia",
         {{"20240101T000000_" + druga.substr(0, 12) + "_R.docx", "druga"}},
         "20240101T000000_" + druga.substr(0, 12) + "_R.docx"},
        {"najnowsza z dwoch",
         "trzecia",
         {{"20240101T000000_" + druga.substr(0, 12) + "_R.docx", "druga"},
          {"20240102T000000_" + druga.substr(0, 12) + "_R.docx", "druga"}},
         "20240102T000000_" + druga.substr(0, 12) + "_R.docx"},
        // The digest of the name is no proof: the content is compared.
        {"inna tresc",
         "trzecia",
         {{"20240101T000000_" + druga.substr(0, 12) + "_R.docx", "obca"}},
         ""},
        {"kopia nazwana", "trzecia", {{"nazwana_" + druga.substr(0, 12) + "_R.docx", "druga"}}, ""},
        {"plik zgodny z wpisem",
         "druga",
         {{"20240101T000000_" + druga.substr(0, 12) + "_R.docx", "druga"}},
         ""},
        {"brak kopii", "trzecia", {}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string name = "Raport " + std::to_string(++n);
        const std::string rel = "OPERAT/wygenerowane/" + name + ".docx";
        const std::int64_t id = add_file_document("sprawozdanie", name, rel, c.file);
        const std::string folder = "ARCHIWUM_WERSJI/dok_" + std::to_string(id) + "/";
        Value first = Value::map();
        // The entry already names the copy that starts with "nazwana_". In the case where just
        // that copy exists there is nothing left to record, although its bytes match.
        first.set("archiwum", Value(folder + "nazwana_" + druga.substr(0, 12) + "_R.docx"));
        first.set("nowy_plik", Value(rel));
        // This digest is what the save compares with the file. With "trzecia" in the file they
        // differ and a search for the copy of "druga" starts; with "druga" in the file they agree
        // and the search is skipped.
        first.set("nowy_sha256", Value(druga));
        set_one_entry_history(id, first);
        for (const auto& [copy, bytes] : c.copies) {
            write(m_folder / (folder + copy), bytes);
        }
        kal::console::ConsoleMute mute;
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(name), "czwarta");
        const Value history = metadata(id).get_or("historia_wersji");
        // The entry set up above and the save's own entry make 2; a found version adds a third
        // between them.
        ASSERT_EQ(history.size(), c.named.empty() ? 2U : 3U);
        const Value own = history.elements().back();
        EXPECT_EQ(own.get_or("poprzedni_sha256"), Value(kal::hash::sha256_hex(c.file)));
        EXPECT_EQ(own.get_or("zrodlo"), Value("generator"));
        if (!c.named.empty()) {
            const Value found = history.elements()[1];
            EXPECT_EQ(found.get_or("zrodlo"), Value("odnaleziony"));
            EXPECT_EQ(found.get_or("archiwum"), Value(folder + c.named));
            EXPECT_EQ(found.get_or("poprzedni_sha256"), Value(druga));
            EXPECT_EQ(found.get_or("poprzedni_plik"), Value(rel));
            EXPECT_EQ(found.get_or("nowy_plik"), Value(rel));
            // The entries form an unbroken chain: the first ends at "druga", the found one leads
            // from "druga" to "trzecia", and the save's own leads from "trzecia" to "czwarta".
            EXPECT_EQ(found.get_or("nowy_sha256"), Value(kal::hash::sha256_hex(c.file)));
        }
    }
}

// A versioned save killed after its commit and before its rename leaves the
// committed version only in a store temporary beside the file.  A save of
// another document into the same folder removes the temporaries no history
// names and keeps that one, naming its document; the next save of that
// document then puts the version in place and archives it.
TEST_F(Saving, ATemporaryHoldingACommittedVersionOutlivesAnotherDocumentsSave) {
    const std::string folder = "OPERAT/wygenerowane/";
    const std::int64_t first =
        add_file_document("sprawozdanie", "Raport A", folder + "Raport A.docx", "druga");
    Value entry = Value::map();
    entry.set("nowy_plik", Value(folder + "Raport A.docx"));
    // The history ends at "trzecia" while the file still holds "druga". This is the state between
    // commit and rename, and the new bytes exist only in the temporary.
    entry.set("nowy_sha256", Value(kal::hash::sha256_hex("trzecia")));
    set_one_entry_history(first, entry);
    // Both temporaries follow the same name pattern, so nothing but their content tells them
    // apart. The digest of "trzecia" appears in a history and that of "niczyja" does not.
    const stdfs::path committed = m_folder / folder / ".kalviron_0123456789ab";
    const stdfs::path debris = m_folder / folder / ".kalviron_ba9876543210";
    write(committed, "trzecia");
    write(debris, "niczyja");
    {
        // The save is for "Raport B" but the kept file belongs to "Raport A". The output has to
        // give the file's path and the id of the document that needs it, since this save cannot
        // finish that version itself.
        kal::console::ConsoleCapture capture;
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("Raport B"), "b");
        EXPECT_NE(capture.text().find(committed.string()), std::string::npos) << capture.text();
        EXPECT_NE(capture.text().find("dokumentu " + std::to_string(first)), std::string::npos)
            << capture.text();
    }
    EXPECT_EQ(read(committed), "trzecia");
    EXPECT_FALSE(stdfs::exists(debris));

    kal::console::ConsoleMute mute;
    zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("Raport A"), "czwarta");
    EXPECT_EQ(read(m_folder / folder / "Raport A.docx"), "czwarta");
    EXPECT_FALSE(stdfs::exists(committed));
    const Value history = metadata(first).get_or("historia_wersji");
    ASSERT_EQ(history.size(), 2U);
    const Value own = history.elements().back();
    // The previous content of the new version is "trzecia", not the "druga" that lay in the file.
    // So the pending version was first put in place and then archived like any other.
    EXPECT_EQ(own.get_or("poprzedni_sha256"), Value(kal::hash::sha256_hex("trzecia")));
    EXPECT_EQ(read(m_folder / own.get_or("archiwum").as_str()), "trzecia");
}

// A copy in the document's archive folder that no entry names (a save
// killed before its commit leaves one): the next version removes it only
// when an entry's copy holds the same bytes, and names every other one in a
// warning, leaving it.  Hidden files are not its business.
TEST_F(Saving, AnArchiveCopyNoEntryNamesIsRemovedOnlyWhenAnEntrysCopyHoldsItsBytes) {
    // The copy the entry names and the one no entry names vary independently, because removal
    // needs proof: another copy, reachable through the history, that really holds the same bytes
    // at this moment.
    const struct {
        std::string step;
        /// What the copy the entry names holds ("" for none there).
        std::string named_bytes;
        /// The copy no entry names: its name and bytes.
        std::string unnamed;
        std::string unnamed_bytes;
        bool removed;
        bool warned;
    } cases[] = {
        {"the same bytes as the named copy", "pierwsza", "20240101T000000_aaaaaaaaaaaa_R.docx",
         "pierwsza", true, false},
        {"bytes no entry holds", "pierwsza", "20240101T000000_bbbbbbbbbbbb_R.docx", "obca", false,
         true},
        // The entry records the digest, but its own copy does not hold it.
        {"the named copy changed", "zmieniona", "20240101T000000_cccccccccccc_R.docx", "pierwsza",
         false, true},
        {"the named copy missing", "", "20240101T000000_dddddddddddd_R.docx", "pierwsza", false,
         true},
        {"a hidden file", "pierwsza", ".kalviron-obcy", "obca", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string name = "Raport " + std::to_string(++n);
        const std::string rel = "OPERAT/wygenerowane/" + name + ".docx";
        const std::int64_t id = add_file_document("sprawozdanie", name, rel, "trzecia");
        const std::string folder = "ARCHIWUM_WERSJI/dok_" + std::to_string(id) + "/";
        Value first = Value::map();
        first.set("archiwum", Value(folder + "nazwana_R.docx"));
        // The recorded digest is that of "pierwsza" in each case, even where the named copy holds
        // "zmieniona" or does not exist. A decision based on this field alone would delete the
        // last copy of that content.
        first.set("poprzedni_sha256", Value(kal::hash::sha256_hex("pierwsza")));
        first.set("nowy_plik", Value(rel));
        // Agrees with the file's content, so the save does not go looking for an unrecorded
        // version. The history then grows from 1 entry to 2 through the save's own entry alone.
        first.set("nowy_sha256", Value(kal::hash::sha256_hex("trzecia")));
        set_one_entry_history(id, first);
        if (!c.named_bytes.empty()) {
            write(m_folder / (folder + "nazwana_R.docx"), c.named_bytes);
        }
        const stdfs::path unnamed = m_folder / (folder + c.unnamed);
        write(unnamed, c.unnamed_bytes);
        std::string said;
        {
            kal::console::ConsoleCapture capture;
            zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value(name),
                                    "czwarta");
            said = capture.text();
        }
        EXPECT_EQ(metadata(id).get_or("historia_wersji").size(), 2U);
        EXPECT_EQ(stdfs::exists(unnamed), !c.removed);
        // A copy that stays must also keep its bytes, not just its name.
        if (!c.removed) {
            EXPECT_EQ(read(unnamed), c.unnamed_bytes);
        }
        const std::string warning = "[ZAPIS] Kopii " + folder + c.unnamed +
                                    " w archiwum wersji dokumentu ID=" + std::to_string(id) +
                                    " nie nazywa żaden wpis historii";
        // `removed` and `warned` are checked separately because the hidden file expects neither:
        // it is left in place and not mentioned.
        EXPECT_EQ(said.find(warning) != std::string::npos, c.warned) << said;
        EXPECT_EQ(said.find("[ZAPIS] Usunięto kopię " + folder + c.unnamed) != std::string::npos,
                  c.removed)
            << said;
        if (!c.named_bytes.empty()) {
            EXPECT_EQ(read(m_folder / (folder + "nazwana_R.docx")), c.named_bytes);
        }
    }
}

// A failure after each step of a new version whose file moves (a DOCX
// followed by a PDF): the row always names a file that holds its content.
TEST_F(Saving, AFailureAfterEachStepOfANewVersionLeavesTheRowWithItsFile) {
    struct Case {
        std::string step;
        bool throws;
        /// Whether the row names the new file afterwards.
        bool row_names_new;
        std::string row_bytes;
        bool previous_kept;
    };
    // The first three steps fail before the row changes, so it goes on naming the DOCX. The last
    // two come after the commit, so the row names the PDF, whether or not the DOCX could be
    // deleted.
    const std::vector<Case> cases = {
        {"archiwum", true, false, "stary", true},
        {"zapis", true, false, "stary", true},
        // A crash after the write: nothing put back, the row not updated.
        {"zapis, awaria przed zatwierdzeniem", true, false, "stary", true},
        {"usuniecie poprzedniego", false, true, "%PDF-nowy", true},
        {"bez awarii", false, true, "%PDF-nowy", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ++n;
        const std::string previous = "OPERAT/wygenerowane/Szkic" + std::to_string(n) + ".docx";
        const std::string target = "OPERAT/wygenerowane/Szkic" + std::to_string(n) + ".pdf";
        const std::int64_t id =
            add_file_document("szkic_polowy", "Szkic " + c.step, previous, "stary");
        m_archive = archive::register_standin();
        const auto remover = kal::dossier_core::detail::remove_replaced_version_file;
        std::string row_path_at_removal;
        kal::dossier_core::detail::remove_replaced_version_file = [&](const stdfs::path& path) {
            // Reads the row at the very moment the old file is about to go. If the file were
            // removed before the commit, the DOCX path would be captured here and the check
            // further down would fail.
            row_path_at_removal = stored(id)->get_or("plik_path").as_str();
            if (c.step == "usuniecie poprzedniego") {
                throw kal::OsError("urzadzenie zajete");
            }
            stdfs::remove(path);
        };
        if (c.step == "archiwum") {
            m_archive->archiwizuj_plik = [](const stdfs::path&, const stdfs::path&,
                                            const archive::ArchiveRequest&) -> Value {
                throw kal::OsError("archiwum niedostepne");
            };
        } else if (c.step == "zapis") {
            m_archive->zapisz_atomowo = [](const stdfs::path&, const std::string&) -> std::string {
                throw kal::OsError("dysk pelny");
            };
        } else if (c.step == "zapis, awaria przed zatwierdzeniem") {
            // With the restore doing nothing and the row update blocked, the new PDF stays on disk
            // and the row stays old, as if the process had died in between. The row is still
            // sound, because the DOCX it names has not been removed.
            m_archive->przywroc = [](const stdfs::path&, const Value&, bool) {};
            block_document_updates(true);
        }
        kal::console::ConsoleCapture capture;
        bool thrown = false;
        try {
            zapisz_dokument_operatu(Value(m_projekt), Value("szkic_polowy"),
                                    Value("Szkic " + c.step), "%PDF-nowy");
        } catch (const kal::Error&) {
            thrown = true;
        }
        if (c.step == "zapis, awaria przed zatwierdzeniem") {
            block_document_updates(false);
        }
        kal::dossier_core::detail::remove_replaced_version_file = remover;
        EXPECT_EQ(thrown, c.throws);
        const std::string row_path = stored(id)->get_or("plik_path").as_str();
        EXPECT_EQ(row_path, c.row_names_new ? target : previous);
        EXPECT_EQ(read(m_folder / row_path), c.row_bytes);
        EXPECT_EQ(stdfs::exists(m_folder / previous), c.previous_kept);
        // In the cases that throw, the removal is never reached and the captured path stays empty,
        // so there is nothing to compare.
        if (!c.throws) {
            // The previous file goes only once the row names the new one.
            EXPECT_EQ(row_path_at_removal, target);
        }
        // A failed removal does not fail the save. The version is committed and the old content
        // archived, so the leftover file costs only space; one line names it and the normal
        // success line follows.
        if (c.step == "usuniecie poprzedniego") {
            EXPECT_NE(
                capture.text().find("[ZAPIS] Nie usunieto poprzedniego pliku " +
                                    (m_folder / previous).string() +
                                    " (jego tresc jest w archiwum wersji): urzadzenie zajete\n"),
                std::string::npos)
                << capture.text();
            EXPECT_NE(capture.text().find("[ZAPIS] Nowa wersja dokumentu ID="), std::string::npos);
        }
    }
}

TEST_F(Saving, ANewVersionOfAFileAnotherRowNamesGoesBesideIt) {
    const std::string shared = "OPERAT/wygenerowane/Sprawozdanie.docx";
    // Two rows of different types name one file. Writing the new version in place would change the
    // content of "Kopia", and moving away with a deletion would leave that row without its file.
    const std::int64_t id = add_file_document("sprawozdanie", "Sprawozdanie", shared, "wspolny");
    const std::int64_t other = add_file_document("zewnetrzny", "Kopia", shared, "wspolny");
    kal::console::ConsoleMute mute;
    const Value result = zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"),
                                                 Value("Sprawozdanie"), "nowe");
    EXPECT_EQ(result.get_or("dokument_id"), Value(id));
    const std::string own = "OPERAT/wygenerowane/Sprawozdanie__dok" + std::to_string(id) + ".docx";
    EXPECT_EQ(result.get_or("plik"), Value(own));
    EXPECT_EQ(read(m_folder / own), "nowe");
    // The other row's file is neither written over nor removed.
    EXPECT_EQ(read(m_folder / shared), "wspolny");
    EXPECT_EQ(stored(other)->get_or("plik_path"), Value(shared));
}

// --- the assembled operat PDF and its saved copies -------------------------

TEST_F(Saving, ANewVersionOfTheOperatPdfArchivesAndRewritesItsSavedCopies) {
    // The copies lie outside the project folder, where the user's export went. The second has an
    // upper-case extension, so a saved copy is recognised without regard to letter case.
    const stdfs::path copy = m_root / "eksport" / "operat.pdf";
    const stdfs::path second = m_root / "eksport" / "kopia.PDF";
    write(copy, "stary");
    write(second, "stary2");
    Value meta = Value::map();
    meta.set("ostatni_zapis_na_dysku", Value(copy.string()));
    meta.set("saved_file_path", Value(second.string()));
    // This key names the document's own main file by its absolute path. It has to be recognised as
    // such, or the same file would be archived a second time as if it were a copy.
    meta.set("oryginalny_plik", Value((m_folder / "OPERAT/wygenerowane/Operat.pdf").string()));
    const std::int64_t id =
        add_file_document("operat_pdf", "Operat", "OPERAT/wygenerowane/Operat.pdf", "stary0",
                          Value(kal::dossier_core::detail::dump_metadata(meta)));
    kal::console::ConsoleMute mute;
    const Value result = zapisz_dokument_operatu(Value(m_projekt), Value("operat_pdf"),
                                                 Value("Operat"), "%PDF-nowy");
    EXPECT_EQ(result.get_or("dokument_id"), Value(id));
    EXPECT_EQ(read(copy), "%PDF-nowy");
    EXPECT_EQ(read(second), "%PDF-nowy");
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Operat.pdf"), "%PDF-nowy");
    // The main file once (as the previous content), each saved copy once; the
    // copy that is the main file is not archived twice.
    std::multiset<std::string> contents;
    for (const auto& [path, bytes] : archived()) {
        contents.insert(bytes);
    }
    // A multiset keeps duplicates, so a file archived twice would add an element and fail the
    // comparison. A set would hide it.
    EXPECT_EQ(contents, (std::multiset<std::string>{"stary", "stary0", "stary2"}));
}

TEST_F(Saving, OverwritingAnOperatPdfWithoutASlotRewritesItsCopiesInPlace) {
    const stdfs::path copy = m_root / "eksport" / "operat.pdf";
    write(copy, "stary");
    Value meta = Value::map();
    meta.set("ostatni_zapis_na_dysku", Value(copy.string()));
    const std::int64_t id =
        add_file_document("operat_pdf", "Operat stary", "OPERAT/wygenerowane/Operat stary.pdf",
                          "stary0", Value(kal::dossier_core::detail::dump_metadata(meta)));
    // A second name of the same file sees the earlier bytes: the new ones were
    // written beside the file and renamed onto it, not into the file itself.
    stdfs::create_hard_link(m_folder / "OPERAT/wygenerowane/Operat stary.pdf",
                            m_root / "drugie_dowiazanie.pdf");
    kal::console::ConsoleCapture capture;
    const Value result = zapisz_dokument_operatu(Value(m_projekt), Value("operat_pdf"),
                                                 Value("Operat nowy"), "%PDF-nowy");
    EXPECT_EQ(read(m_root / "drugie_dowiazanie.pdf"), "stary0");
    EXPECT_EQ(result.get_or("dokument_id"), Value(id));
    EXPECT_EQ(result.get_or("nowa_wersja"), Value(false));
    EXPECT_EQ(read(copy), "%PDF-nowy");
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Operat stary.pdf"), "%PDF-nowy");
    EXPECT_EQ(stored(id)->get_or("plik_path"), Value("OPERAT/wygenerowane/Operat stary.pdf"));
    EXPECT_EQ(stored(id)->get_or("nazwa"), Value("Operat nowy"));
    EXPECT_NE(
        capture.text().find("[ZAPIS] Nadpisuję istniejący dokument: Operat stary -> Operat nowy\n"),
        std::string::npos);
    // An overwrite reports itself with the line that shows both names; the line with the id
    // belongs to a newly added row and must not appear as well.
    EXPECT_EQ(capture.text().find("[ZAPIS] Zapisano dokument ID="), std::string::npos);
}

TEST_F(Saving, ANewOperatPdfRowArchivesTheFileAtItsPlaceFirst) {
    write(m_folder / "OPERAT/wygenerowane/Operat.pdf", "bez rekordu");
    std::vector<std::string> powody;
    // Collects the reason given with each request and passes the call on, so the archive really
    // receives the copy. The file has no row, and the reason is the one trace of why it was
    // archived.
    m_archive->archiwizuj_plik = [&](const stdfs::path& folder, const stdfs::path& path,
                                     const archive::ArchiveRequest& request) {
        powody.push_back(request.powod);
        return archive::archiwizuj_plik(folder, path, request);
    };
    kal::console::ConsoleCapture capture;
    const Value result =
        zapisz_dokument_operatu(Value(m_projekt), Value("operat_pdf"), Value("Operat"), "%PDF");
    EXPECT_EQ(powody, (std::vector<std::string>{"nadpisanie pliku operatu PDF bez rekordu"}));
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Operat.pdf"), "%PDF");
    // What lay there before the write is what the archive holds.
    ASSERT_EQ(archived().size(), 1U);
    EXPECT_EQ(archived().begin()->second, "bez rekordu");
    const std::string id = kal::py::py_str(result.get_or("dokument_id"));
    EXPECT_NE(capture.text().find("[ZAPIS] Tworzę nowy dokument: Operat (typ: operat_pdf)\n"),
              std::string::npos);
    EXPECT_NE(capture.text().find("[ZAPIS] Zapisano dokument ID=" + id + "\n"), std::string::npos);

    // In another project with nothing at the place the archive is asked all the same.
    const std::int64_t other = add_project_with_folder("P2");
    zapisz_dokument_operatu(Value(other), Value("operat_pdf"), Value("Operat"), "%PDF2");
    // The archive was called a second time although no file lay there, and it took nothing. The
    // save leaves the check for existence to the archive. `m_folder` now means the second project,
    // so the last two checks look there.
    EXPECT_EQ(powody.size(), 2U);
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Operat.pdf"), "%PDF2");
    EXPECT_TRUE(archived().empty());
}

// --- singletons --------------------------------------------------------------

TEST_F(Saving, ACoverSavedTwiceKeepsItsIdAndCreationDate) {
    kal::console::ConsoleMute mute;
    Value first_meta = Value::map();
    first_meta.set("zostaje", Value(1));
    Value first;
    {
        // The two saves run at different fixed times. That is what lets the test tell a kept
        // creation date from one rewritten by the second save.
        const kal::clock::ScopedFixedClock at(kal::DateTime(2026, 1, 1, 10, 0, 0));
        first = zapisz_dokument_operatu(Value(m_projekt), Value("okladka"), Value("Okładka"),
                                        "pierwsza", first_meta);
    }
    const std::int64_t id = first.get_or("dokument_id").as_int();
    const std::string before = stored(id)->get_or("metadane_json").as_str();
    {
        // Another name: another slot, so the cover row is overwritten without a version.
        const kal::clock::ScopedFixedClock at(kNow);
        const Value second = zapisz_dokument_operatu(
            Value(m_projekt), Value("okladka"), Value("Okładka projektu"), "druga", Value::map());
        EXPECT_EQ(second.get_or("dokument_id"), Value(id));
        EXPECT_EQ(second.get_or("nowa_wersja"), Value(false));
    }
    const auto row = stored(id);
    EXPECT_EQ(row->get_or("nazwa"), Value("Okładka projektu"));
    EXPECT_EQ(row->get_or("data_utworzenia"), Value(kal::DateTime(2026, 1, 1, 10, 0, 0)));
    EXPECT_EQ(row->get_or("data_modyfikacji"), Value(kNow));
    // The stored text is compared, not the parsed value: an empty map from the caller must leave
    // the column exactly as it was, without a history.
    EXPECT_EQ(row->get_or("metadane_json"), Value(before));
    EXPECT_EQ(row->get_or("kategoria_operatu"), Value(1));
    EXPECT_EQ(row->get_or("plik_path"), Value("OPERAT/wygenerowane/Okładka projektu.docx"));
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Okładka projektu.docx"), "druga");
    // The earlier file is not the target: save_document leaves it as it is.
    EXPECT_EQ(read(m_folder / "OPERAT/wygenerowane/Okładka.docx"), "pierwsza");

    // A map with keys merges into the stored metadata.
    Value more = Value::map();
    more.set("nowy", Value(2));
    zapisz_dokument_operatu(Value(m_projekt), Value("okladka"), Value("Okładka 3"), "trzecia",
                            more);
    const Value meta = metadata(id);
    EXPECT_EQ(meta.get_or("zostaje"), Value(1));
    EXPECT_EQ(meta.get_or("nowy"), Value(2));
    // A type that differs only in letter case is no singleton.
    const Value other =
        zapisz_dokument_operatu(Value(m_projekt), Value("Okladka"), Value("Okładka 3"), "x");
    EXPECT_NE(other.get_or("dokument_id"), Value(id));
}

TEST_F(Saving, ACoverOverwrittenInTheColumnsKeepsItsOldPath) {
    const std::int64_t projekt = add_project(Value(""));
    // The project has no folder, but the row carries a path and the storage type "file", as if the
    // folder had been there once. The overwrite has to go to the columns and still keep that path.
    const std::int64_t id =
        add_document(projekt, {{"typ_dokumentu", Value("okladka")},
                               {"nazwa", Value("Okładka")},
                               {"plik_path", Value("OPERAT/wygenerowane/Okładka.docx")},
                               {"storage_type", Value("file")},
                               {"kategoria_operatu", Value(4)},
                               {"dokument_zewnetrzny", Value("zostaje")}});
    kal::console::ConsoleMute mute;
    const Value result =
        zapisz_dokument_operatu(Value(projekt), Value("okladka"), Value("Inna"), "druga");
    EXPECT_EQ(result.get_or("dokument_id"), Value(id));
    const auto row = stored(id);
    EXPECT_EQ(row->get_or("storage_type"), Value("blob"));
    EXPECT_EQ(row->get_or("plik_path"), Value("OPERAT/wygenerowane/Okładka.docx"));
    EXPECT_EQ(row->get_or("dokument_docx"), Value("druga"));
    EXPECT_TRUE(row->get_or("dokument_pdf").is_none());
    EXPECT_EQ(row->get_or("dokument_zewnetrzny"), Value("zostaje"));
    // The category the type gives (1) replaces the stored one.
    EXPECT_EQ(row->get_or("kategoria_operatu"), Value(1));
}

// --- the sources of a document ---------------------------------------------

TEST_F(Saving, SourcesAreAttachedAndAFailingAttachmentOnlyPrintsALine) {
    write(m_root / "stan_nowy.gml", "abc");
    {
        db::DbSession session(engine());
        auto projekt = session.get<db::Projekt>(m_projekt);
        // The project names this file as one of its inputs. Its content is "abc", so the digest
        // expected under the sources key is the known ba7816bf... value.
        projekt->set("gml_stan_nowy_path", Value((m_root / "stan_nowy.gml").string()));
        session.commit();
    }
    kal::console::ConsoleMute mute;
    const Value with =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("A"), "x");
    const Value sources = metadata(with.get_or("dokument_id").as_int()).get_or(links::SOURCES_KEY);
    ASSERT_TRUE(sources.is_list());
    EXPECT_EQ(sources[0].get_or("sha256"),
              Value("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    // The save has to go through without the sources. The stored metadata must then equal the
    // caller's map exactly, with no empty or half-filled sources key.
    m_links->dolacz = [](const Value&, const Value&, const Value&) -> Value {
        throw kal::ValueError("zepsute");
    };
    Value meta = Value::map();
    meta.set("wlasny", Value(1));
    kal::console::ConsoleCapture capture;
    const Value without =
        zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("B"), "x", meta);
    EXPECT_NE(capture.text().find("[OPERAT] Zrodlo dokumentu pominiete: ValueError: zepsute\n"),
              std::string::npos);
    EXPECT_EQ(metadata(without.get_or("dokument_id").as_int()), meta);
    // An unregistered module is treated like one that throws: the document is stored, and the
    // printed line gives the kind of error, here `ImportError` in place of `ValueError`.
    kal::plugin::Registry::instance().remove(links::MODULE_NAME);
    zapisz_dokument_operatu(Value(m_projekt), Value("sprawozdanie"), Value("C"), "x");
    EXPECT_NE(capture.text().find("[OPERAT] Zrodlo dokumentu pominiete: ImportError: "),
              std::string::npos);
}

TEST_F(Saving, ARefusedFolderStoresNothing) {
    configure(true);
    // Only the name the engine reports changes; the database underneath is still SQLite. Together
    // with the configuration set above, that name makes the save refuse a project without a
    // folder, where the default setup would keep the content in the columns.
    engine()->set_dialect_name("postgresql");
    const std::int64_t projekt = add_project(Value(""));
    kal::console::ConsoleMute mute;
    EXPECT_THROW(zapisz_dokument_operatu(Value(projekt), Value("sprawozdanie"), Value("A"), "x"),
                 kal::ProjectDocumentStorageError);
    // No project has this id, and the refusal is the same error as for a project whose folder is
    // empty.
    EXPECT_THROW(
        zapisz_dokument_operatu(Value(projekt + 50), Value("sprawozdanie"), Value("A"), "x"),
        kal::ProjectDocumentStorageError);
    // The name is set back before the count, so the query runs under the dialect the database
    // really has. A count of 0 shows that neither refusal left a row behind.
    engine()->set_dialect_name("sqlite");
    db::DbSession session(engine());
    EXPECT_EQ(session.query<db::OperatDokument>().count(), 0);
}

} // namespace
