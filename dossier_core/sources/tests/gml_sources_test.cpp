/*
 * Tests how a GML source file is fingerprinted, how its digest is stamped into a parcel list and
 * read back, when a project is handled as a division, and what the point queries load. The digest
 * ties the first parts together: the fingerprint takes it from the file, stamping writes it into
 * the records under `_operat_source_sha256`, and the reader of a stored list returns it only when
 * the records agree. The file tests use real files in a folder of their own; the last test runs on
 * a seeded database and inspects the SQL. No test depends on another having run.
 */
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace stdfs = std::filesystem;
using kal::Value;

/// SHA-256 of no bytes.
constexpr const char* EMPTY_SHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
/// SHA-256 of the three bytes "abc".
constexpr const char* ABC_SHA256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Returns the message of the ValueError that `call` throws, so a test can compare the exact text.
// When nothing is thrown the marker text comes back, which equals no expected message, so a
// missing throw fails the comparison. Other exception types pass through and fail the test.
template <class Call> std::string value_error_of(const Call& call) {
    try {
        call();
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    return "(no ValueError)";
}

// Gives each test an empty folder and removes it afterwards. The aliases Fingerprint and Stamping
// below reuse it under two suite names without a second class.
class Folder : public ::testing::Test {
protected:
    stdfs::path folder;

    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test runs going on at the same time apart, the test name keeps
        // tests of one run apart. The folder is still removed first, because a run that broke off
        // may have left files under a process id that has since come round again.
        folder = stdfs::temp_directory_path() /
                 ("kal_gml_sources_" + std::to_string(::getpid()) + "_" + test->name());
        stdfs::remove_all(folder);
        stdfs::create_directories(folder);
    }
    void TearDown() override { stdfs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& bytes) const {
        const stdfs::path path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement: the
        // bytes are on file before the path is returned. An existing file of that name is
        // truncated and written over, not replaced, so it keeps its inode.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// The answer expected for anything that names no file: all five keys are present, with zeros and
// an empty digest, and only the path varies.
Value empty_fingerprint(const std::string& path) {
    return Value::map(
        {{"path", path}, {"exists", false}, {"size", 0}, {"mtime_ns", 0}, {"sha256", ""}});
}

using Fingerprint = Folder;

TEST_F(Fingerprint, NoFileGivesTheEmptyFingerprintWithTheGivenPathInNormalForm) {
    // None, an empty text, blanks alone and false all count as no path, so even the path of the
    // result is empty.
    for (const Value& none : {Value(), Value(""), Value("  \t "), Value(false)}) {
        EXPECT_EQ(dd::odcisk_pliku_gml(none), empty_fingerprint("")) << kal::json::dumps(none);
    }
    const std::string missing = (folder / "brak.gml").string();
    // Blanks around the path are stripped, and a missing file still reports the path it was asked
    // for.
    EXPECT_EQ(dd::odcisk_pliku_gml(Value(" " + missing + " ")), empty_fingerprint(missing));
    // A folder is no file; its path is normalised, not resolved.
    stdfs::create_directories(folder / "sub");
    stdfs::create_directory_symlink(folder / "sub", folder / "link_to_sub");
    // Only the spelling is tidied: the doubled slash, the "." step and the closing slash go, while
    // the link's own name stays instead of becoming "sub".
    const std::string spelled = folder.string() + "//link_to_sub/./";
    EXPECT_EQ(dd::odcisk_pliku_gml(Value(spelled)),
              empty_fingerprint(folder.string() + "/link_to_sub"));
    // The ".." is taken back by text alone, since no folder "a" has to exist: "a/../b//c/" becomes
    // "b//c/" and then "b/c". A relative path stays relative.
    EXPECT_EQ(dd::odcisk_pliku_gml(Value("a/../b//c/")), empty_fingerprint("b/c"));
}

TEST_F(Fingerprint, AFileThroughALinkGivesItsResolvedPathSizeTimeAndDigest) {
    const std::string target = write("dane.gml", "abc");
    stdfs::create_symlink(target, folder / "dane_link.gml");
    const Value print = dd::odcisk_pliku_gml(Value((folder / "dane_link.gml").string()));
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // Whole seconds times 1,000,000,000 plus the nanoseconds, in 64-bit integers. A double could
    // not hold a present-day value exactly, as it lies far above 2^53, so the comparison has to
    // stay in integers.
    const std::int64_t mtime_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    EXPECT_EQ(print, Value::map({{"path", stdfs::canonical(target).string()},
                                 {"exists", true},
                                 {"size", 3},
                                 {"mtime_ns", mtime_ns},
                                 {"sha256", ABC_SHA256}}));
    // Comparing the keys as a vector pins their order too, whatever the comparison of maps makes
    // of it.
    EXPECT_EQ(print.keys(),
              (std::vector<std::string>{"path", "exists", "size", "mtime_ns", "sha256"}));
    // A link whose target is gone names no file.
    stdfs::create_symlink(folder / "gone.gml", folder / "dangling.gml");
    EXPECT_FALSE(
        dd::odcisk_pliku_gml(Value((folder / "dangling.gml").string()))["exists"].as_bool());
}

TEST_F(Fingerprint, DigestsOfAnEmptyFileAndAroundTheChunkSizeMatchTheWholeContent) {
    EXPECT_EQ(dd::odcisk_pliku_gml(Value(write("pusty.gml", "")))["sha256"], Value(EMPTY_SHA256));
    EXPECT_EQ(dd::odcisk_pliku_gml(Value(write("pusty.gml", "")))["size"], Value(0));
    // One file of exactly 1,048,576 bytes and one a single byte longer: a reading loop that lost
    // the short last block, or hashed a full buffer in its place, would give another digest for
    // the second.
    for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The term i / 7 keeps the pattern from repeating every 256 bytes, as i * 131 alone
            // would; it repeats after 1792. For i = 7 the sum is 917 + 1 = 918, which leaves the
            // byte 150. Blocks read twice or in the wrong order therefore change the digest.
            bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        }
        const Value print = dd::odcisk_pliku_gml(Value(write("duzy.gml", bytes)));
        EXPECT_EQ(print["sha256"], Value(kal::hash::sha256_hex(bytes))) << size;
        EXPECT_EQ(print["size"], Value(static_cast<std::int64_t>(size)));
    }
}

TEST_F(Fingerprint, WithinARunAFileChangedOrReplacedIsReadAgain) {
    const std::string path = write("dane.gml", "abc");
    struct stat status {};
    // Taken before any change, so that the first file's times can later be put on its replacement.
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Named, so that it lives to the end of the test. Whatever may be reused between the readings
    // while it lives, each change below must still be noticed.
    const dc::FingerprintRun run;
    const Value first = dd::odcisk_pliku_gml(Value(path));
    EXPECT_EQ(first["sha256"], Value(ABC_SHA256));
    // Another name of the same file gives that name's path.
    stdfs::create_hard_link(path, folder / "druga_nazwa.gml");
    // Both names share one inode, size and time, and a hard link has no target to resolve. A
    // result remembered for the file alone would bring back the wrong path here, or for the first
    // name when it is asked for again below.
    const Value other_name = dd::odcisk_pliku_gml(Value((folder / "druga_nazwa.gml").string()));
    EXPECT_EQ(other_name["path"], Value(stdfs::canonical(folder / "druga_nazwa.gml").string()));
    EXPECT_EQ(other_name["sha256"], Value(ABC_SHA256));
    EXPECT_EQ(dd::odcisk_pliku_gml(Value(path)), first);

    // Replaced by another file of the same size and modification time.
    const std::string replacement = write("nowy.gml", "abd");
    // The new file also has three bytes and now gets the old file's times, so size and
    // modification time tell nothing. After the rename the path leads to another inode, and that
    // has to be enough to read the content again.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
    stdfs::rename(replacement, path);
    const Value replaced = dd::odcisk_pliku_gml(Value(path));
    EXPECT_EQ(replaced["sha256"], Value(kal::hash::sha256_hex("abd")));
    EXPECT_EQ(replaced["mtime_ns"], first["mtime_ns"]);

    // Written over in place, with another modification time.
    std::ofstream(path, std::ios::binary) << "abe";
    // The opposite case: the inode and the size of three bytes stay, only the time moves. It is
    // set one second on by hand, so the test does not depend on how finely the file system clock
    // ticks.
    const timespec later[2] = {status.st_atim, {status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(dd::odcisk_pliku_gml(Value(path))["sha256"], Value(kal::hash::sha256_hex("abe")));
    // Gone: no file.
    stdfs::remove(path);
    EXPECT_FALSE(dd::odcisk_pliku_gml(Value(path))["exists"].as_bool());
}

TEST(CachedStamp, ReadingTheStampOfAStoredList) {
    const Value a = Value::map({{"nr", "1"}, {"_operat_source_sha256", ABC_SHA256}});
    const Value a_padded =
        Value::map({{"nr", "2"}, {"_operat_source_sha256", std::string(" ") + ABC_SHA256 + "\n"}});
    const Value other = Value::map({{"nr", "3"}, {"_operat_source_sha256", "0000"}});
    const Value bare = Value::map({{"nr", "4"}});
    const Value blank = Value::map({{"nr", "5"}, {"_operat_source_sha256", "  "}});
    // `list` is what the stored text must parse to, stamp or no stamp; `stamp` is empty when the
    // records do not agree on one digest.
    struct Case {
        const char* note;
        Value data;
        Value list;
        std::string stamp;
    };
    // Turns a list into JSON text, the form in which a project column holds it.
    const auto text = [](const Value& list) { return Value(kal::json::dumps(list)); };
    const std::vector<Case> cases = {
        {"absent", Value(), Value::list(), ""},
        {"empty text", Value(""), Value::list(), ""},
        {"numbers are kept, no stamp", Value("[1, 2]"), Value::list({1, 2}), ""},
        {"every record stamped, blanks around", text(Value::list({a, a_padded})),
         Value::list({a, a_padded}), ABC_SHA256},
        {"elements that are no records are passed over", text(Value::list({a, Value(7)})),
         Value::list({a, Value(7)}), ABC_SHA256},
        // One unstamped record leaves the whole list to the confirmation.
        {"only some records stamped", text(Value::list({a, bare})), Value::list({a, bare}), ""},
        {"a blank stamp is none", text(Value::list({a, blank})), Value::list({a, blank}), ""},
        {"two different stamps", text(Value::list({a, other})), Value::list({a, other}), ""},
    };
    for (const Case& c : cases) {
        const auto [list, stamp] = dd::odcisk_z_cache_gml(c.data);
        EXPECT_EQ(list, c.list) << c.note;
        EXPECT_EQ(stamp, c.stamp) << c.note;
    }
    // "{}" is sound JSON but no list, so it gets a message of its own, apart from that for damaged
    // data.
    EXPECT_EQ(value_error_of([] { dd::odcisk_z_cache_gml(Value("{}")); }),
              "Dane GML zapisane w projekcie nie sa lista dzialek.");
    // Damaged data is text that does not parse, but also a value that is no text at all: a number,
    // or a list already parsed. None and the empty text are different: they read as an empty list.
    for (const Value& broken : {Value("[{"), Value(5), Value::list()}) {
        EXPECT_EQ(value_error_of([&] { dd::odcisk_z_cache_gml(broken); }),
                  "Dane GML zapisane w projekcie sa uszkodzone.");
    }
    // Written out because value_error_of keeps only the message, and here the error that led to
    // the ValueError must still hang on it as its cause.
    try {
        dd::odcisk_z_cache_gml(Value("[{"));
        FAIL();
    } catch (const kal::ValueError& error) {
        EXPECT_NE(error.cause(), nullptr);
    }
}

using Stamping = Folder;

TEST_F(Stamping, CopiesTheRecordsWithTheFilesDigest) {
    const std::string abc = write("abc.gml", "abc");
    const Value old = Value::map({{"nr", "1"}, {"_operat_source_sha256", "stary"}, {"pow", 0.5}});
    const Value items = Value::list({old, Value(3), Value::map({{"nr", "2"}}), Value("x")});
    const Value stamped = dc::oznacz_dane_gml_zrodlem(items, Value(abc));
    // Four items go in and two come out: 3 and "x" are no records and are dropped. The old stamp
    // "stary" is overwritten, the second record gains the key, and the other fields are kept.
    EXPECT_EQ(
        stamped,
        Value::list({Value::map({{"nr", "1"}, {"_operat_source_sha256", ABC_SHA256}, {"pow", 0.5}}),
                     Value::map({{"nr", "2"}, {"_operat_source_sha256", ABC_SHA256}})}));
    // The stamping works on copies, so the caller's record still has its old stamp.
    EXPECT_EQ(items[0], old);
    EXPECT_EQ(dc::oznacz_dane_gml_zrodlem(Value(), Value(abc)), Value::list());
    // The items are an empty list, so nothing would need a stamp, yet a missing file, a folder and
    // an empty path are each refused: the file is checked whatever the list holds.
    for (const Value& path :
         {Value((folder / "brak.gml").string()), Value(folder.string()), Value("")}) {
        EXPECT_EQ(value_error_of([&] { dc::oznacz_dane_gml_zrodlem(Value::list(), path); }),
                  "Plik GML nie istnieje. Wczytaj ponownie plik GML do projektu.");
    }
}

TEST(DivisionProjects, PurposeSourceAndRequestDecideTheDivisionMode) {
    struct Case {
        Value projekt;
        bool division_project;
    };
    // Either purpose field is enough, and neither letter case nor Polish diacritics matter:
    // "PROJEKTEM PODZIAŁU" and "projektem podzialu" both count. The wording does: "do podziału"
    // counts, "podział nieruchomości" does not. None, an empty text and a missing field are no
    // purpose.
    const std::vector<Case> projects = {
        {Value::map({{"zgl_cel2", "WZNOWIENIE ZNAKÓW ORAZ PROJEKTEM PODZIAŁU"}}), true},
        {Value::map({{"zgl_cel", "mapa z projektem podzialu"}}), true},
        {Value::map({{"zgl_cel", "do podziału nieruchomosci"}}), true},
        {Value::map({{"zgl_cel", "podział nieruchomości"}}), false},
        {Value::map({{"zgl_cel", Value()}, {"zgl_cel2", ""}}), false},
        {Value::map({}), false},
    };
    for (const Case& c : projects) {
        EXPECT_EQ(dc::czy_projekt_podzialowy(c.projekt), c.division_project)
            << kal::json::dumps(c.projekt);
    }
    const Value plain = Value::map({{"zgl_cel", "aktualizacja"}});
    // The purpose names no division here; only the stored data from before the division can turn
    // the mode on.
    const Value predivision =
        Value::map({{"zgl_cel", "aktualizacja"}, {"gml_przed_podzialem_data", "[{}]"}});
    const Value divided = projects[0].projekt;
    struct Mode {
        const Value* projekt;
        std::string zrodlo;
        bool request;
        bool division;
    };
    // The source comes first: unless it is "gml", in any letter case, the mode is off even on
    // request. With "gml" one reason is enough: the request, the purpose or the stored data before
    // division. Without a project only the request is left.
    const std::vector<Mode> modes = {
        {&plain, "gml", false, false},      {&plain, "GML", true, true},
        {&predivision, "gml", false, true}, {&divided, "Gml", false, true},
        {&divided, "txt", true, false},     {&predivision, "txt", true, false},
        {nullptr, "gml", true, true},       {nullptr, "gml", false, false},
        {nullptr, "", true, false},
    };
    for (const Mode& m : modes) {
        dc::UstalTrybPodzialuMapowaniaPunktowOptions options;
        options.zrodlo_danych = m.zrodlo;
        options.tryb_podzialu = m.request;
        // The function takes a pointer, so the reference is kept in a local that outlives the
        // call; an empty optional becomes a null pointer, meaning no project.
        const std::optional<dc::RecordRef> ref =
            m.projekt ? std::optional<dc::RecordRef>(*m.projekt) : std::optional<dc::RecordRef>();
        EXPECT_EQ(dc::ustal_tryb_podzialu_mapowania_punktow(ref ? &*ref : nullptr, options),
                  m.division)
            << m.zrodlo << " " << m.request << " "
            << (m.projekt ? kal::json::dumps(*m.projekt) : "None");
    }
}

TEST(DivisionProjects, AGmlLoadClearsTheStoredMappingsAndOnRequestTheDataBeforeDivision) {
    const auto filled = [] {
        auto projekt = std::make_shared<db::Projekt>();
        for (const char* column :
             {"mapowanie_punktow_json", "mapowanie_dzialek_json", "gml_przed_podzialem_path",
              "gml_przed_podzialem_data", "gml_przed_podzialem_punkty", "gml_stan_nowy_data"}) {
            // Each column holds its own name in braces, so a column cleared by mistake, or filled
            // from another, shows in the comparison.
            projekt->set(column, Value(std::string("{") + column + "}"));
        }
        return projekt;
    };
    auto kept = filled();
    dc::uniewaznij_mapowania_wzde_po_wczytaniu_gml(kept.get());
    EXPECT_EQ(kept->get_or("mapowanie_punktow_json"), Value());
    EXPECT_EQ(kept->get_or("mapowanie_dzialek_json"), Value());
    for (const char* column : {"gml_przed_podzialem_path", "gml_przed_podzialem_data",
                               "gml_przed_podzialem_punkty", "gml_stan_nowy_data"}) {
        EXPECT_EQ(kept->get_or(column), Value(std::string("{") + column + "}")) << column;
    }
    auto cleared = filled();
    dc::UniewaznijMapowaniaWzdePoWczytaniuGmlOptions options;
    options.wyczysc_gml_przed_podzialem = true;
    dc::uniewaznij_mapowania_wzde_po_wczytaniu_gml(cleared.get(), options);
    for (const char* column : {"gml_przed_podzialem_path", "gml_przed_podzialem_data",
                               "gml_przed_podzialem_punkty", "mapowanie_punktow_json"}) {
        EXPECT_EQ(cleared->get_or(column), Value()) << column;
    }
    EXPECT_EQ(cleared->get_or("gml_stan_nowy_data"), Value("{gml_stan_nowy_data}"));
    // No project at all is accepted, even when the clearing is asked for.
    EXPECT_NO_THROW(dc::uniewaznij_mapowania_wzde_po_wczytaniu_gml(nullptr, options));
}

TEST(PointRows, TheProjectRowLeavesHeavyColumnsUnloadedAndParcelsStayInTheirProject) {
    project_fixture::SeededDatabase database;
    const std::int64_t first = database.add_project(
        Value::map({{"numer_zgloszenia", "GK.1"},
                    {"gml_stan_nowy_data", "[{\"nr\": \"1\"}]"},
                    {"dzialki", Value::list({Value::map({{"numer_dzialki", "1"}}),
                                             Value::map({{"numer_dzialki", "2"}})})}}));
    const std::int64_t second = database.add_project(
        Value::map({{"numer_zgloszenia", "GK.2"},
                    {"dzialki", Value::list({Value::map({{"numer_dzialki", "9"}})})}}));
    db::DbSession session(database.engine());
    {
        // Records the statements issued while it lives. The count is asserted before the first
        // statement is looked at, so an extra query made just to load the project fails too.
        db::StatementLog log;
        const auto projekt = dd::projekt_punktow(session, Value(first));
        ASSERT_NE(projekt, nullptr);
        ASSERT_EQ(log.statements().size(), 1U);
        EXPECT_EQ(log.statements()[0].find("gml_stan_nowy_data"), std::string::npos)
            << log.statements()[0];
        // A heavy column still gives its value when read.
        EXPECT_EQ(projekt->get_or("gml_stan_nowy_data"), Value("[{\"nr\": \"1\"}]"));
    }
    // The sum is larger than either id, so no such row exists; the answer is a null pointer, not
    // an error.
    EXPECT_EQ(dd::projekt_punktow(session, Value(first + second + 10)), nullptr);
    std::vector<Value> ids;
    for (std::int64_t id = 1; id <= 3; ++id) {
        ids.push_back(Value(id));
    }
    std::vector<std::string> numbers;
    // The ids 1 to 3 reach over the parcels of both projects, but only the two of the first may
    // come back. The result is compared unsorted, so its order counts here.
    for (const auto& dzialka : dd::dzialki_projektu(session, Value(first), ids)) {
        numbers.push_back(dzialka->get_or("numer_dzialki").as_str());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(dd::dzialki_projektu(session, Value(second), {Value(1), Value(2)}).empty());
    // More ids than SQLite binds in one statement (250,000 in this build,
    // 32,766 in its stock one): every parcel asked for is still found.
    std::vector<Value> many;
    // Counting down puts the parcels wanted at the very end: id 1 is number 250,001 in the
    // request, just past the limit, so a query cut off there would lose it.
    for (std::int64_t id = 250001; id >= 1; --id) {
        many.push_back(Value(id));
    }
    numbers.clear();
    for (const auto& dzialka : dd::dzialki_projektu(session, Value(first), many)) {
        numbers.push_back(dzialka->get_or("numer_dzialki").as_str());
    }
    // With this many ids the order of the result is left open, so only the set of numbers is
    // compared.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
}

} // namespace
