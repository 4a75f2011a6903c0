// Importing outside files: the copy and its name, the row, the category and
// the order steps, and the rollback of a failed import.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace core = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
using kal::DateTime;

// Only an E is caught: an exception of another type leaves this function and fails the test by
// itself. A call that does not throw gives "(no error)", so the comparison in the test then fails
// with a readable text rather than an empty one.
template <class E, class F> std::string message_of(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    return "(no error)";
}

// Looks at one level only. Names with a leading dot are included, so a left-over temporary shows
// up here. The order in which directory_iterator gives entries is unspecified, hence the sort
// before names are compared with a fixed list.
std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test starts with a project that has a folder on disk and with a separate folder for source
// files. Keeping the sources outside the project folder means that whatever turns up under it was
// put there by the import or by the test itself.
class Importing : public StoreTest {
protected:
    void SetUp() override {
        // m_root and the project helper belong to the base fixture, so its set-up has to run
        // before they are used.
        StoreTest::SetUp();
        m_projekt = add_project_with_folder("P1");
        m_user = m_root / "uzytkownik";
        stdfs::create_directories(m_user);
    }

    stdfs::path user_file(const std::string& name, const std::string& bytes = "%PDF-zewnetrzny") {
        write(m_user / name, bytes);
        return m_user / name;
    }

    // Counts the rows of every project, as the query has no filter, and does it in a session of
    // its own. The rollback tests compare this number before and after a failed import.
    std::int64_t count_rows() {
        db::DbSession session(engine());
        return session.query<db::OperatDokument>().count();
    }

    // Builds the path without creating the folder. In most tests the import has to make it, and
    // the OPERAT folder above it, on first use.
    stdfs::path imported() const { return m_folder / "OPERAT" / "importowane"; }

    std::int64_t m_projekt = 0;
    stdfs::path m_user;
};

TEST_F(Importing, CopiesWithTimesAndModeAndRecordsTheRow) {
    // Holds the clock still until the end of the test, so the creation time in the row can be
    // compared exactly.
    const kal::clock::ScopedFixedClock at(DateTime(2025, 1, 14, 9, 30, 5));
    // The length is given because the text has a zero byte in it: without the 12, the string would
    // end after "%PDF-", at 5 bytes. The zero and the 0xff byte show that the content is copied as
    // bytes and not as text.
    const stdfs::path source = user_file("raport.pdf", std::string("%PDF-\0\xff dane", 12));
    ::chmod(source.c_str(), 0640);
    // A whole number of seconds, so a file system with coarse times does not round it. The epoch
    // of this clock is up to the library; what counts is that the copy ends up with the same value
    // as the source.
    const auto mtime = stdfs::file_time_type(std::chrono::seconds(1600000000));
    stdfs::last_write_time(source, mtime);

    kal::console::ConsoleCapture capture;
    const core::ExternalImportResult result =
        core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source);
    EXPECT_EQ(result.nazwa, "raport.pdf");
    EXPECT_EQ(result.plik_path, Value("OPERAT/importowane/raport.pdf"));
    EXPECT_EQ(result.storage_type, "file");
    EXPECT_EQ(result.rozszerzenie, ".pdf");
    EXPECT_EQ(result.rozmiar_bytes, 12);
    // No category and no anchor document were passed, so both optional steps are skipped and their
    // results stay null.
    EXPECT_TRUE(result.kategoria_operatu.is_none());
    EXPECT_TRUE(result.pozycja_w_kolejnosci.is_none());
    EXPECT_EQ(capture.text(), "[IMPORT] Zaimportowano plik: raport.pdf (ID=" +
                                  std::to_string(result.dokument_id) + ")\n");

    const stdfs::path copy = imported() / "raport.pdf";
    EXPECT_EQ(read(copy), read(source));
    EXPECT_EQ(stdfs::last_write_time(copy), mtime);
    // The mask drops bits outside the ordinary permissions. What remains must be the 0640 given to
    // the source, not a mode that follows from the umask.
    EXPECT_EQ(stdfs::status(copy).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
    // Nothing else in the folder: the temporary file went onto the copy.
    EXPECT_EQ(names_in(imported()), std::vector<std::string>{"raport.pdf"});

    // The row is read back from the store, so these checks cover what was saved and not just what
    // the call returned.
    const auto row = stored(result.dokument_id);
    EXPECT_EQ(row->get_or("projekt_id"), Value(m_projekt));
    EXPECT_EQ(row->get_or("typ_dokumentu"), Value("zewnetrzny"));
    EXPECT_EQ(row->get_or("nazwa"), Value("raport.pdf"));
    EXPECT_EQ(row->get_or("data_utworzenia"), Value(DateTime(2025, 1, 14, 9, 30, 5)));
    EXPECT_EQ(row->get_or("plik_path"), Value("OPERAT/importowane/raport.pdf"));
    EXPECT_EQ(row->get_or("storage_type"), Value("file"));
    EXPECT_EQ(row->get_or("rozszerzenie"), Value(".pdf"));
    // The content column stays null when the copy lies in the project folder; the bytes are held
    // in one place only.
    EXPECT_TRUE(row->get_or("dokument_zewnetrzny").is_none());
    EXPECT_TRUE(row->get_or("kategoria_operatu").is_none());
    EXPECT_EQ(row->get_or("metadane_json"),
              Value("{\"oryginalny_plik\": \"" + source.string() + "\", \"rozmiar_bytes\": 12}"));
    // The import copies and does not move: the user's own file stays where it was.
    EXPECT_TRUE(stdfs::exists(source));
}

TEST_F(Importing, ATemporaryAKilledImportLeftGoesAndNothingElseDoes) {
    const stdfs::path source = user_file("raport.pdf");
    stdfs::create_directories(imported());
    // A killed import's temporary, and files that only look like one.
    write(imported() / ".kalviron_import_0123456789ab", "%PDF-przerwany");
    // Eleven characters follow the last underscore here, against twelve in the temporary's name;
    // the next file has twelve but lacks the leading dot. Both must survive, so the clean-up has
    // to match the whole name pattern and not just its beginning.
    write(imported() / ".kalviron_import_0123456789a", "krotsza nazwa");
    write(imported() / "kalviron_import_0123456789ab", "bez kropki");

    const core::ExternalImportResult result =
        core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source);
    // The new copy gets the plain name: what the killed import left does not count as a taken
    // "raport.pdf".
    EXPECT_EQ(result.plik_path, Value("OPERAT/importowane/raport.pdf"));
    EXPECT_EQ(names_in(imported()),
              (std::vector<std::string>{".kalviron_import_0123456789a",
                                        "kalviron_import_0123456789ab", "raport.pdf"}));
}

// With the clock fixed, the four imports fall in the same second. The first takes the plain name,
// the second adds the time, and from the third on a counter follows the time, starting at 2.
TEST_F(Importing, TakenNamesGetTheTimeThenACounter) {
    const kal::clock::ScopedFixedClock at(DateTime(2025, 1, 14, 9, 30, 5));
    const stdfs::path source = user_file("raport.pdf");
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(
            core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source).plik_path.as_str());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"OPERAT/importowane/raport.pdf",
                                               "OPERAT/importowane/raport_20250114_093005.pdf",
                                               "OPERAT/importowane/raport_20250114_093005_2.pdf",
                                               "OPERAT/importowane/raport_20250114_093005_3.pdf"}));
    for (const std::string& path : paths) {
        EXPECT_EQ(read(m_folder / path), "%PDF-zewnetrzny");
    }
}

TEST_F(Importing, ATakenNameTooLongForTheTimeFailsInsteadOfSearchingOn) {
    // 250 bytes: free as it is, but with the time added the name passes the
    // file system's limit, so no candidate can ever be checked.
    const kal::clock::ScopedFixedClock at(DateTime(2025, 1, 14, 9, 30, 5));
    // 246 letters and ".pdf" make 250 bytes. The added "_20250114_093005" is 16 more, so the
    // second import would need a name of 266 bytes, above the usual limit of 255.
    const std::string name = std::string(246, 'n') + ".pdf";
    const stdfs::path source = user_file(name);
    // The first import must succeed: it shows that the length alone is no obstacle, and it makes
    // the name taken for the second one.
    const auto first = core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source);
    EXPECT_EQ(first.plik_path, Value("OPERAT/importowane/" + name));
    const std::int64_t rows = count_rows();
    const std::string message = message_of<kal::OsError>(
        [&] { core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source); });
    // rfind with position 0 can match only at the very start, so this checks how the message
    // begins. Its ending is left open, and the whole message is printed if the check fails.
    EXPECT_EQ(
        message.rfind("Nie mozna sprawdzic, czy wolna jest nazwa kopii importowanego pliku: " +
                          (imported() / (std::string(246, 'n') + "_20250114_093005.pdf")).string() +
                          " (nazwa pliku jest za dluga)",
                      0),
        0u)
        << message;
    // The failed second import leaves neither a row nor a file; the first import's copy is still
    // the only entry.
    EXPECT_EQ(count_rows(), rows);
    EXPECT_EQ(names_in(imported()), std::vector<std::string>{name});
}

// Calls the naming function directly, without a database or a project, so it needs a folder of its
// own instead of the fixture's.
TEST(ImportTargetName, CleanedSplitAndNeverOntoSomethingThere) {
    const stdfs::path folder =
        stdfs::path(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") /
        "catalogue_import_target_name";
    // Clears what a run that stopped early may have left. A file from then would make a name count
    // as taken that the table below expects to be free.
    stdfs::remove_all(folder);
    stdfs::create_directories(folder);
    const kal::clock::ScopedFixedClock at(DateTime(2025, 12, 31, 23, 59, 58));
    // "free" is the name expected while the folder has no such entry, "taken" the one expected
    // once "free" exists there.
    struct Case {
        const char* name;
        const char* free;
        const char* taken;
    };
    // Forbidden characters become underscores one for one, outer spaces go, and a blank name
    // becomes "plik". The time goes before the last extension only: "x.tar.gz" gives
    // "x.tar_20251231_235958.gz". Leading dots start no extension, so ".profile" and "..a" get the
    // time at the end, while the final dot of "a." counts as an extension and stays last.
    const std::vector<Case> cases = {
        {"a*b?.PDF", "a_b_.PDF", "a_b__20251231_235958.PDF"},
        {"k:l|m\"n<o>p\\q.txt", "k_l_m_n_o_p_q.txt", "k_l_m_n_o_p_q_20251231_235958.txt"},
        {"  ", "plik", "plik_20251231_235958"},
        {" x.tar.gz ", "x.tar.gz", "x.tar_20251231_235958.gz"},
        {".profile", ".profile", ".profile_20251231_235958"},
        {"..a", "..a", "..a_20251231_235958"},
        {"a.", "a.", "a_20251231_235958."},
        {"bez", "bez", "bez_20251231_235958"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::unikalna_sciezka_importu(folder, c.name), folder / c.free);
        // The function only picks a path and creates nothing, so the test has to write the file to
        // make the second call find the name taken.
        write(folder / c.free, "x");
        EXPECT_EQ(detail::unikalna_sciezka_importu(folder, c.name), folder / c.taken);
    }
    // A dangling link counts as taken; a folder as well.
    stdfs::create_symlink(folder / "nie_ma", folder / "link.pdf");
    // A check that follows links would report this one as missing, because its target does not
    // exist. The link itself has to be looked at, or the copy would land on a name already in use.
    EXPECT_EQ(detail::unikalna_sciezka_importu(folder, "link.pdf"),
              folder / "link_20251231_235958.pdf");
    stdfs::create_directories(folder / "dir.pdf");
    EXPECT_EQ(detail::unikalna_sciezka_importu(folder, "dir.pdf"),
              folder / "dir_20251231_235958.pdf");
    stdfs::remove_all(folder);
}

// Three values come from one file name by different rules. The shown name is the given one
// trimmed, or the original file name when that is null or blank. The copy's name has forbidden
// characters replaced but keeps its case. The extension is the last one only, in lower case:
// "mapa.tar.GZ" gives ".gz".
TEST_F(Importing, NamesAndExtensions) {
    struct Case {
        const char* file;
        Value nazwa;
        const char* nazwa_shown;
        const char* copied;
        const char* rozszerzenie;
    };
    const std::vector<Case> cases = {
        {"a*b?.PDF", Value(), "a*b?.PDF", "a_b_.PDF", ".pdf"},
        {"szkic.DWG", Value("   "), "szkic.DWG", "szkic.DWG", ".dwg"},
        {"opis", Value(" Opis mapy "), "Opis mapy", "opis", ""},
        {".ukryty", Value(""), ".ukryty", ".ukryty", ""},
        {"mapa.tar.GZ", Value("Mapa"), "Mapa", "mapa.tar.GZ", ".gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const core::ExternalImportResult result =
            core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), user_file(c.file), c.nazwa);
        EXPECT_EQ(result.nazwa, c.nazwa_shown);
        EXPECT_EQ(result.plik_path, Value(std::string("OPERAT/importowane/") + c.copied));
        EXPECT_EQ(result.rozszerzenie, c.rozszerzenie);
        // A file without an extension is stored with an empty text, not with null, as "opis" and
        // ".ukryty" show.
        EXPECT_EQ(stored(result.dokument_id)->get_or("rozszerzenie"), Value(c.rozszerzenie));
        EXPECT_TRUE(stdfs::is_regular_file(imported() / c.copied));
    }
}

TEST_F(Importing, WithoutAUsableFolderTheBytesGoIntoTheRow) {
    // The project has a folder path on record, but nothing exists at that path.
    const std::int64_t homeless = add_project(Value((m_root / "nie_ma").string()));
    const stdfs::path source = user_file("skan.pdf", "%PDF-w-bazie");
    const core::ExternalImportResult result =
        core::importuj_plik_zewnetrzny_do_operatu(Value(homeless), source);
    EXPECT_TRUE(result.plik_path.is_none());
    EXPECT_EQ(result.storage_type, "blob");
    const auto row = stored(result.dokument_id);
    EXPECT_TRUE(row->get_or("plik_path").is_none());
    EXPECT_EQ(row->get_or("storage_type"), Value("blob"));
    // With no path to point to, the row has to carry the content itself, and its storage type
    // changes from "file" to "blob" to tell readers where to look.
    EXPECT_EQ(row->get_or("dokument_zewnetrzny"), Value("%PDF-w-bazie"));
    // A missing project folder is not created on the way; only folders below an existing one are.
    EXPECT_FALSE(stdfs::exists(m_root / "nie_ma"));
}

TEST_F(Importing, MetadataMergedOverTheTwoKeysTheResultKeepsTheRealSize) {
    Value metadane = Value::map();
    // This key clashes on purpose with one that the import writes itself. The caller's 1 replaces
    // the real 5 in the stored metadata, while the result still reports the 5 bytes of the file.
    metadane.set("rozmiar_bytes", Value(1));
    metadane.set("opis", Value("źródło"));
    const stdfs::path source = user_file("a.pdf", "12345");
    const auto result = core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source, Value(),
                                                                  Value(), Value(""), metadane);
    EXPECT_EQ(result.rozmiar_bytes, 5);
    EXPECT_EQ(stored(result.dokument_id)->get_or("metadane_json"),
              Value("{\"oryginalny_plik\": \"" + source.string() +
                    "\", \"rozmiar_bytes\": 1, \"opis\": \"źródło\"}"));
    // Metadata that is no map is left out.
    const auto plain = core::importuj_plik_zewnetrzny_do_operatu(
        Value(m_projekt), source, Value(), Value(), Value(""), Value::list({Value(1)}));
    // keys() is compared as a list, so the order of the two keys is checked along with the absence
    // of others.
    EXPECT_EQ(kal::json::parse(stored(plain.dokument_id)->get_or("metadane_json").as_str()).keys(),
              (std::vector<std::string>{"oryginalny_plik", "rozmiar_bytes"}));
}

TEST_F(Importing, CategoryAndPlaceInTheSavedOrder) {
    const std::int64_t a =
        add_document(m_projekt, {{"typ_dokumentu", Value("okladka")}, {"nazwa", Value("A")}});
    const std::int64_t b =
        add_document(m_projekt, {{"typ_dokumentu", Value("spis")}, {"nazwa", Value("B")}});
    // This row plays the last assembled PDF, whose metadata holds the saved order. It starts with
    // the detailed list alone; the plain list of ids checked further down is written by the
    // import.
    const std::int64_t h = add_document(
        m_projekt,
        {{"typ_dokumentu", Value("operat_pdf")},
         {"metadane_json", Value("{\"kolejnosc_operatu\": [{\"dokument_id\": " + std::to_string(a) +
                                 ", \"kolejnosc\": 0}, {\"dokument_id\": " + std::to_string(b) +
                                 ", \"kolejnosc\": 1}]}")}});
    // The last argument is the anchor: the new document goes right behind document a, and so
    // before b.
    const auto result = core::importuj_plik_zewnetrzny_do_operatu(
        Value(m_projekt), user_file("mapa.pdf"), Value("Mapa"), Value(20),
        Value(" Mapy dodatkowe "), Value(), Value(a));
    EXPECT_EQ(result.kategoria_operatu, Value(20));
    // Positions are counted from 1: the document sits at index 1 of the saved lists, which is
    // place 2.
    EXPECT_EQ(result.pozycja_w_kolejnosci, Value(2));
    const auto row = stored(result.dokument_id);
    EXPECT_EQ(row->get_or("kategoria_operatu"), Value(20));
    EXPECT_EQ(kal::json::parse(row->get_or("metadane_json").as_str())["nazwa_kategorii_operatu"],
              Value("Mapy dodatkowe"));
    const Value order = kal::json::parse(stored(h)->get_or("metadane_json").as_str());
    EXPECT_EQ(order["kolejnosc_dokumentow"],
              Value::list({Value(a), Value(result.dokument_id), Value(b)}));
    EXPECT_EQ(order["kolejnosc_operatu"].at(1)["nazwa_dokumentu"], Value("Mapa"));
    EXPECT_EQ(order["kolejnosc_operatu"].at(1)["nazwa_inne"], Value("Mapy dodatkowe"));
    EXPECT_EQ(order["kolejnosc_operatu"].at(1)["kategoria"], Value(20));
}

TEST_F(Importing, AFailedCategoryOrOrderStepTakesTheRowAndTheCopyAway) {
    // The anchor is a real document of the project, so the errors below come from the saved order
    // and not from a missing row.
    const std::int64_t a = add_document(m_projekt, {{"typ_dokumentu", Value("okladka")}});
    const std::int64_t rows_before = count_rows();
    const stdfs::path source = user_file("raport.pdf");
    // No saved order at all, then an order that lacks the anchor.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source, Value(),
                                                            Value(), Value(""), Value(), Value(a));
              }),
              "Dokumentu ID=" + std::to_string(a) +
                  " nie ma w zapisanej kolejnosci ostatniego operatu PDF.");
    EXPECT_EQ(count_rows(), rows_before);
    // is_empty throws when the folder does not exist, so this also shows that the import had got
    // as far as creating it. The rollback takes the copy away and leaves the folder.
    EXPECT_TRUE(stdfs::is_empty(imported()));
    add_document(m_projekt, {{"typ_dokumentu", Value("operat_pdf")},
                             {"metadane_json", Value("{\"kolejnosc_dokumentow\": [1000, 1001]}")}});
    // The row added above raises the count, so the later checks need a new starting number.
    const std::int64_t with_holder = count_rows();
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source, Value(),
                                                            Value(), Value(""), Value(), Value(a));
              }),
              "Dokumentu ID=" + std::to_string(a) +
                  " nie ma w zapisanej kolejnosci ostatniego operatu PDF.");
    EXPECT_EQ(count_rows(), with_holder);
    EXPECT_TRUE(stdfs::is_empty(imported()));

    // A number that is no category, a text that is no number, and category 20 with a blank name.
    // Category 20 takes its name from the caller, so it cannot do without one.
    for (const auto& [kategoria, nazwa_inne, message] :
         std::vector<std::tuple<Value, Value, std::string>>{
             {Value(2), Value(""), "Nieprawidlowy numer kategorii operatu."},
             {Value("x"), Value(""), "Nieprawidlowy numer kategorii operatu."},
             {Value(20), Value(" "), "Wpisz wlasna nazwe kategorii dokumentow."}}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(message_of<kal::ValueError>([&] {
                      core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source, Value(),
                                                                kategoria, nazwa_inne);
                  }),
                  message);
        EXPECT_EQ(count_rows(), with_holder);
        EXPECT_TRUE(stdfs::is_empty(imported()));
    }
    // A row kept in the database goes too.
    const std::int64_t homeless = add_project(Value());
    // This project has no folder, so the content goes into the row and there is no copy to delete;
    // the rollback has to work from the row alone.
    EXPECT_EQ(message_of<kal::ValueError>([&] {
                  core::importuj_plik_zewnetrzny_do_operatu(Value(homeless), source, Value(),
                                                            Value(0));
              }),
              "Nieprawidlowy numer kategorii operatu.");
    EXPECT_EQ(count_rows(), with_holder);
    // After all the failures the source still has its bytes: a rollback deletes the copy, not the
    // user's file.
    EXPECT_EQ(read(source), "%PDF-zewnetrzny");
}

TEST_F(Importing, MissingSourceProjectOrUnsafeFolderFailBeforeAnyRow) {
    EXPECT_EQ(message_of<kal::FileNotFoundError>([&] {
                  core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), m_user / "brak.pdf");
              }),
              "Nie znaleziono pliku do importu: " + (m_user / "brak.pdf").string());
    // A folder (or a device, a pipe) is there, but is no file to copy.
    EXPECT_EQ(message_of<kal::ValueError>(
                  [&] { core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), m_user); }),
              m_user.string() + " nie jest zwykłym plikiem");
    // From here on the source is a proper file, so the errors that follow can only come from the
    // project or its folder.
    const stdfs::path source = user_file("a.pdf");
    EXPECT_EQ(message_of<kal::ProjectDocumentStorageError>([&] {
                  core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt + 100), source);
              }),
              "Nie znaleziono projektu w bazie " + engine()->database_path() + ".");

    // An import folder that leads out of the project folder takes nothing.
    const stdfs::path outside = m_root / "poza";
    stdfs::create_directories(outside);
    stdfs::create_directories(m_folder / "OPERAT");
    // The path still reads as if it lay inside the project, but resolves to a folder outside it.
    // The import has to judge the resolved path; comparing the text of the paths would let this
    // through.
    stdfs::create_directory_symlink(outside, m_folder / "OPERAT" / "importowane");
    EXPECT_EQ(message_of<kal::ValueError>(
                  [&] { core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source); }),
              "Nie mozna ustalic bezpiecznej sciezki docelowej w folderze projektu.");
    EXPECT_TRUE(stdfs::is_empty(outside));
    // No document was added in this test, so zero covers all the refused imports above at once.
    EXPECT_EQ(count_rows(), 0);
}

TEST_F(Importing, AFileInThePlaceOfTheImportFolderFailsInPolishBeforeAnyRow) {
    write(m_folder / "OPERAT", "plik, nie folder");
    const stdfs::path source = user_file("a.pdf");
    const std::string message = message_of<kal::OsError>(
        [&] { core::importuj_plik_zewnetrzny_do_operatu(Value(m_projekt), source); });
    // The message names both the folder that was wanted and the path that stands in its way, here
    // its parent. The existing file is neither replaced nor changed.
    EXPECT_EQ(message, "Nie można utworzyć folderu " + imported().string() + ": " +
                           (m_folder / "OPERAT").string() + " jest plikiem, a nie folderem");
    EXPECT_EQ(count_rows(), 0);
    EXPECT_EQ(read(m_folder / "OPERAT"), "plik, nie folder");
}

// Both arguments are optional, since an import may fail with only one of the two things made. An
// error raised in here would hide the one that caused the rollback, so problems are logged
// instead.
TEST_F(Importing, RollbackRemovesWhatItIsGivenAndNeverFails) {
    const std::int64_t id = add_document(m_projekt, {{"typ_dokumentu", Value("zewnetrzny")}});
    const stdfs::path copy = m_folder / "OPERAT" / "importowane" / "x.pdf";
    write(copy, "x");
    kal::console::ConsoleCapture capture;
    detail::wycofaj_import_zewnetrzny(Value(id), copy);
    EXPECT_EQ(count_rows(), 0);
    EXPECT_FALSE(stdfs::exists(copy));
    // Already gone: no error and no line.
    detail::wycofaj_import_zewnetrzny(Value(id), copy);
    detail::wycofaj_import_zewnetrzny(Value(), std::nullopt);
    EXPECT_EQ(capture.text(), "");
    // A file that cannot be removed is logged; the rollback goes on.
    stdfs::create_directories(copy.parent_path() / "pelny" / "w_srodku");
    // A folder with something in it cannot be deleted by a plain remove. That makes the removal
    // fail for any user, whereas a permission bit would not stop root.
    detail::wycofaj_import_zewnetrzny(Value(), copy.parent_path() / "pelny");
    EXPECT_EQ(capture.text().rfind("[IMPORT] Nie udalo sie usunac pliku " +
                                       (copy.parent_path() / "pelny").string() + ": ",
                                   0),
              0u)
        << capture.text();
}

} // namespace
