/*
 * Checks the workbooks that dc::detail::land_change_workbooks makes from land-change groups, and
 * the package check that decides whether a written workbook is whole. The layout tests build
 * groups by hand, run the writer and read the first sheet back from the returned bytes, as cell
 * texts and as merged ranges. The scratch tests point TMPDIR at a path of their own before the
 * call, so what the writer leaves, removes or cannot make there can be looked at afterwards. The
 * last tests damage the bytes of a good workbook and compare them with that workbook's own cells,
 * reading the outcome from the error message.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/change_lists/detail/internal.hpp"
#include "dossier_core/tests/host_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

/// TMPDIR pointed at a folder of the test's own for its lifetime.
class ScopedTmpdir {
public:
    // The variable belongs to the whole process, so two of these objects may overlap only when
    // nested: the inner one has to end first for the outer one to restore the right value.
    explicit ScopedTmpdir(const std::filesystem::path& path) : m_path(path) {
        // getenv points into the environment, which setenv may change, so the text is copied into
        // m_old before the variable is set.
        const char* old = std::getenv("TMPDIR");
        m_old = old != nullptr ? old : "";
        // An unset variable and one set to an empty text both leave m_old empty. This flag tells
        // them apart, so the destructor unsets the first and puts the empty text back for the
        // second.
        m_had = old != nullptr;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    // Runs also when an ASSERT leaves the test early or an exception unwinds it, so later tests in
    // the same process see the former TMPDIR.
    ~ScopedTmpdir() {
        if (m_had) {
            ::setenv("TMPDIR", m_old.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // A copy would restore the variable a second time, perhaps after another scope has set it, so
    // copying is ruled out.
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::filesystem::path m_path;
    std::string m_old;
    bool m_had = false;
};

// The second group repeats the parcels of the first but leaves its label empty, which is what the
// test of labels relies on. The two sides use different keys: id_pelny and ku for old parcels,
// id_full and klasouzytki for new ones.
std::vector<dc::detail::LandChangeGroup> two_groups() {
    std::vector<dc::detail::LandChangeGroup> grupy(2);
    grupy[0].label = "dzialka 10";
    grupy[0].stare = {
        Value::map({{"nr", "10"}, {"id_pelny", "a.b.10"}, {"pow", "0.1"}, {"ku", Value::list()}})};
    grupy[0].nastepcy = {Value::map(
        {{"nr", "10/1"}, {"id_full", "a.b.10/1"}, {"pow", "0.1"}, {"klasouzytki", Value::list()}})};
    grupy[1].stare = grupy[0].stare;
    grupy[1].nastepcy = grupy[0].nastepcy;
    return grupy;
}

class land_change_workbook : public host_fixture::LoadedHosts {};

inline constexpr const char* SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

/// The texts of the first sheet of a workbook by cell reference ("C6"), read
/// from the package as a spreadsheet program reads it: shared strings, inline
/// strings and plain values.
std::map<std::string, std::string> sheet_cells(const std::string& bytes) {
    const kal::zip::Archive package = kal::zip::Archive::from_bytes(bytes, "wykaz.xlsx");
    // A cell names a shared string by its position in the table, so this list has to keep the
    // table's order.
    std::vector<std::string> shared;
    // A package without shared strings may lack this part. The list then stays empty, and a cell
    // that still refers to it makes at() throw further down.
    if (package.contains("xl/sharedStrings.xml")) {
        const kal::xml::Document strings =
            kal::xml::parse(package.read("xl/sharedStrings.xml"), {});
        // One entry is stored for each child of the root, even when its text is empty: leaving one
        // out would shift the index of those after it.
        for (const kal::xml::Element& si : strings.root().element_children()) {
            std::string text;
            // Formatted text is split into several runs, each with its own t element, so the
            // pieces are joined in document order.
            si.walk([&text](const kal::xml::Element& node) {
                if (node.is(SHEET_NS, "t")) {
                    text += node.text_or_empty();
                }
                return true;
            });
            shared.push_back(text);
        }
    }
    std::map<std::string, std::string> cells;
    const kal::xml::Document sheet = kal::xml::parse(package.read("xl/worksheets/sheet1.xml"), {});
    sheet.root().walk([&](const kal::xml::Element& node) {
        if (!node.is(SHEET_NS, "c")) {
            return true;
        }
        // A cell without a type is a plain number, and its v text is then taken as written.
        const std::string type = node.get("t").value_or("");
        std::string text;
        for (const kal::xml::Element& child : node.element_children()) {
            if (child.is(SHEET_NS, "v")) {
                // For type "s" the v text is a zero-based index: with the table {"A", "B"} a v of
                // 1 gives "B". An index past the end throws instead of yielding a wrong text.
                text = type == "s" ? shared.at(std::stoul(child.text_or_empty()))
                                   : child.text_or_empty();
            } else if (child.is(SHEET_NS, "is")) {
                text = child.full_text();
            }
        }
        // A cell that is present but holds no text enters the map with "", while one the sheet
        // lacks has no entry at all. Callers have to choose whether the two count as the same.
        cells[node.get("r").value_or("")] = text;
        return true;
    });
    return cells;
}

// A parcel without land-use rows still takes one row of its side: the next
// parcel and the totals row come below it, read back from the sheet's cells.
TEST_F(land_change_workbook, a_parcel_without_land_use_rows_takes_one_row) {
    // Parcel 10 has no land-use rows and parcel 11 has one, so the old side needs 1 + 1 = 2 rows
    // and the new side 1. Data starts at row 6, which puts the old parcels in rows 6 and 7 and the
    // totals in row 8.
    std::vector<dc::detail::LandChangeGroup> grupy(1);
    grupy[0].stare = {
        Value::map({{"nr", "10"}, {"id_pelny", "a.b.10"}, {"pow", "0.1"}, {"ku", Value::list()}}),
        Value::map({{"nr", "11"},
                    {"id_pelny", "a.b.11"},
                    {"pow", "0.2"},
                    {"ku", Value::list({Value::map({{"ofu", "R"}, {"area", "0.2"}})})}})};
    grupy[0].nastepcy = {Value::map(
        {{"nr", "10/1"}, {"id_full", "a.b.10/1"}, {"pow", "0.3"}, {"klasouzytki", Value::list()}})};
    kal::console::ConsoleMute mute;
    const auto wyniki = dc::detail::land_change_workbooks(grupy);
    ASSERT_EQ(wyniki.size(), 1U);
    const std::map<std::string, std::string> cells = sheet_cells(wyniki[0].second);
    const auto at = [&cells](const std::string& ref) {
        // An absent cell reads as "(brak)", so an expectation of "" below passes only when the
        // sheet really holds the cell and leaves it blank.
        const auto found = cells.find(ref);
        return found == cells.end() ? std::string("(brak)") : found->second;
    };
    EXPECT_EQ(at("C6"), "10\na.b.10");
    EXPECT_EQ(at("E6"), "");
    EXPECT_EQ(at("C7"), "11\na.b.11");
    EXPECT_EQ(at("E7"), "R");
    EXPECT_EQ(at("G6"), "10/1\na.b.10/1");
    EXPECT_EQ(at("G7"), "");
    EXPECT_EQ(at("E8"), "Razem");
    EXPECT_EQ(at("I8"), "Razem");
}

/// The merged ranges of the first sheet ("A6:A9"), in the sheet's order.
std::vector<std::string> sheet_merges(const std::string& bytes) {
    const kal::zip::Archive package = kal::zip::Archive::from_bytes(bytes, "wykaz.xlsx");
    std::vector<std::string> merges;
    const kal::xml::Document sheet = kal::xml::parse(package.read("xl/worksheets/sheet1.xml"), {});
    sheet.root().walk([&](const kal::xml::Element& node) {
        // Merged ranges are listed apart from the cells they cover, so sheet_cells cannot show
        // them and they need a walk of their own.
        if (node.is(SHEET_NS, "mergeCell")) {
            merges.push_back(node.get("ref").value_or(""));
        }
        return true;
    });
    return merges;
}

// The general group of two old parcels: one land register number and register
// unit over all data rows while the parcels share them; parcels of different
// registers each beside their own rows (the last down to the last data row),
// never under the first parcel's number.  A parcel without a value of its own
// (a group made by hand) shares the group's.
TEST_F(land_change_workbook, old_parcels_of_different_registers_keep_their_own_numbers) {
    // Gives `count` equal land-use rows; only their number matters here, since it sets how many
    // sheet rows a parcel takes.
    const auto ku = [](int count) {
        Value rows = Value::list();
        for (int i = 0; i < count; ++i) {
            rows.push_back(Value::map({{"ofu", "R"}, {"area", "0.1"}}));
        }
        return rows;
    };
    // A null second_kw leaves the second parcel without either value. `cells` names only the
    // references that should hold text, and `merges` has to be written in sorted order, as the
    // found ranges are sorted before the comparison.
    struct Case {
        const char* second_kw;
        const char* second_jrg;
        std::map<std::string, std::string> cells;
        std::vector<std::string> merges;
    };
    // Parcel 10 has two land-use rows and fills rows 6 and 7. Parcel 11 has one, but the new
    // side's 2 + 2 rows carry the data down to row 9, so its own range becomes 8 to 9. Columns A
    // and B split independently: in the second case only A does.
    const std::vector<Case> cases = {
        {"KW/1", "G1", {{"A6", "KW/1"}, {"B6", "G1"}}, {"A6:A9", "B6:B9"}},
        {"KW/2", "G1", {{"A6", "KW/1"}, {"A8", "KW/2"}, {"B6", "G1"}}, {"A6:A7", "A8:A9", "B6:B9"}},
        {"KW/1", "G2", {{"A6", "KW/1"}, {"B6", "G1"}, {"B8", "G2"}}, {"A6:A9", "B6:B7", "B8:B9"}},
        {nullptr, nullptr, {{"A6", "KW/1"}, {"B6", "G1"}}, {"A6:A9", "B6:B9"}},
    };
    for (const Case& c : cases) {
        std::vector<dc::detail::LandChangeGroup> grupy(1);
        grupy[0].nr_kw = Value("KW/1");
        grupy[0].jrg = Value("G1");
        grupy[0].stare = {
            Value::map({{"nr", "10"},
                        {"id_pelny", "a.b.10"},
                        {"pow", "0.2"},
                        {"ku", ku(2)},
                        {"nr_kw", "KW/1"},
                        {"jrg", "G1"}}),
            Value::map({{"nr", "11"}, {"id_pelny", "a.b.11"}, {"pow", "0.1"}, {"ku", ku(1)}})};
        if (c.second_kw != nullptr) {
            grupy[0].stare[1].set("nr_kw", c.second_kw);
            grupy[0].stare[1].set("jrg", c.second_jrg);
        }
        grupy[0].nastepcy = {
            Value::map(
                {{"nr", "10"}, {"id_full", "a.b.10"}, {"pow", "0.2"}, {"klasouzytki", ku(2)}}),
            Value::map(
                {{"nr", "11"}, {"id_full", "a.b.11"}, {"pow", "0.2"}, {"klasouzytki", ku(2)}})};
        kal::console::ConsoleMute mute;
        const auto wyniki = dc::detail::land_change_workbooks(grupy);
        ASSERT_EQ(wyniki.size(), 1U);
        const std::map<std::string, std::string> cells = sheet_cells(wyniki[0].second);
        // All eight references are looked at, with absent and blank cells both read as "", so a
        // number repeated inside a merged range would show up as a difference.
        for (const char* ref : {"A6", "A7", "A8", "A9", "B6", "B7", "B8", "B9"}) {
            const auto expected = c.cells.find(ref);
            const auto found = cells.find(ref);
            EXPECT_EQ(found == cells.end() ? std::string() : found->second,
                      expected == c.cells.end() ? std::string() : expected->second)
                << (c.second_kw != nullptr ? c.second_kw : "-") << " " << ref;
        }
        std::vector<std::string> data_merges;
        for (const std::string& ref : sheet_merges(wyniki[0].second)) {
            // Keeps the merges of columns A and B from the first data row down and drops the
            // heading's. stoi stops at the colon: "A6:A9" gives "6:A9" and then 6.
            if (ref.size() > 1 && (ref[0] == 'A' || ref[0] == 'B') &&
                std::stoi(ref.substr(1)) >= 6) {
                data_merges.push_back(ref);
            }
        }
        std::sort(data_merges.begin(), data_merges.end());
        EXPECT_EQ(data_merges, c.merges) << (c.second_kw != nullptr ? c.second_kw : "-");
    }
}

TEST_F(land_change_workbook, gives_one_labelled_workbook_per_group_and_leaves_no_file_behind) {
    // The path is taken before TMPDIR is changed, because temp_directory_path reads that variable.
    const auto base = std::filesystem::temp_directory_path() / "kal_land_change_workbook_test";
    // A run that stopped at an ASSERT skips the clean-up at the end, and its leftovers would spoil
    // the check for an empty folder.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    {
        ScopedTmpdir tmpdir(base);
        kal::console::ConsoleCapture capture;
        const auto wyniki = dc::detail::land_change_workbooks(two_groups());
        ASSERT_EQ(wyniki.size(), 2U);
        EXPECT_EQ(wyniki[0].first, "dzialka 10");
        EXPECT_EQ(wyniki[1].first, "");
        for (const auto& [label, bytes] : wyniki) {
            EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << label;
        }
        // The reported size has to be the byte count of the very string returned for the first
        // group.
        EXPECT_NE(capture.text().find("[WYKAZ v5] Dokument 'dzialka 10': " +
                                      std::to_string(wyniki[0].second.size()) + " bajtow"),
                  std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(base));
    std::filesystem::remove_all(base);
}

TEST_F(land_change_workbook, removes_the_scratch_left_by_a_killed_run_and_keeps_one_in_use) {
    const auto base = std::filesystem::temp_directory_path() / "kal_land_change_workbook_scratch";
    std::filesystem::remove_all(base);
    // A killed run's folder (its lock free), one another call holds, and a
    // folder of another name: only the first goes.
    const auto abandoned = base / ".kal_wykaz_0123456789ab";
    const auto held = base / ".kal_wykaz_ba9876543210";
    const auto other = base / ".kal_inny_0123456789ab";
    // Each folder gets a file, so the removal has to cope with a folder that is not empty, and the
    // survivors can be checked for their content too.
    for (const auto& folder : {abandoned, held, other}) {
        std::filesystem::create_directories(folder);
        kal::fs::write_file_bytes(folder / "tmp.Ab12Cd34Ef", "<?xml");
    }
    {
        // The lock object lives to the end of the block, so the folder counts as in use for the
        // whole call.
        const kal::fs::FolderLock lock = kal::fs::lock_folder(held, 0);
        ScopedTmpdir tmpdir(base);
        kal::console::ConsoleMute mute;
        EXPECT_EQ(dc::detail::land_change_workbooks(two_groups()).size(), 2U);
    }
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(held / "tmp.Ab12Cd34Ef"));
    EXPECT_TRUE(std::filesystem::exists(other / "tmp.Ab12Cd34Ef"));
    // Listing the whole base folder also shows that the call's own scratch folder is gone. The
    // names are sorted because a directory is read in no fixed order.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".kal_inny_0123456789ab", ".kal_wykaz_ba9876543210"}));
    std::filesystem::remove_all(base);
}

TEST_F(land_change_workbook, a_temporary_folder_that_cannot_be_made_ends_the_call) {
    const auto missing =
        std::filesystem::temp_directory_path() / "kal_land_change_workbook_brak" / "nie_ma";
    // Removing the parent leaves two levels of the path absent, so nothing can be created directly
    // inside TMPDIR.
    std::filesystem::remove_all(missing.parent_path());
    ScopedTmpdir tmpdir(missing);
    kal::console::ConsoleCapture quiet;
    EXPECT_THROW(dc::detail::land_change_workbooks(two_groups()), kal::OsError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A part of a workbook that lost a block in libxlsxwriter's scratch file
// goes unseen by the library; the writer checks the finished package.

/// The bytes of the first workbook the writer gives for two_groups().
std::string written_workbook() {
    kal::console::ConsoleCapture quiet;
    return dc::detail::land_change_workbooks(two_groups()).at(0).second;
}

/// The package `bytes` with every part but `left_out` as `change` leaves it.
template <typename Change>
std::string repacked(const std::string& bytes, const std::string& left_out, Change change) {
    // The archive is built anew instead of patched, so it stays a readable ZIP and only the check
    // of parts and cells can notice the change. An empty `left_out` matches no part and drops
    // nothing.
    const kal::zip::Archive source = kal::zip::Archive::from_bytes(bytes);
    kal::zip::Archive out;
    for (const std::string& part : source.names()) {
        if (part != left_out) {
            out.put(part, change(part, source.read(part)));
        }
    }
    return out.save();
}

/// The check's message for `bytes` against the cells of `good`; "" when it passes.
std::string failure_of(const std::string& bytes, const std::string& good) {
    // Only OsError is turned into text; an exception of another type leaves the function and fails
    // the test.
    try {
        dc::detail::check_workbook_package(
            bytes, dc::detail::workbook_cells(kal::zip::Archive::from_bytes(good)));
    } catch (const kal::OsError& error) {
        return error.what();
    }
    return "";
}

TEST_F(land_change_workbook, a_written_workbook_has_exactly_its_parts_and_cells) {
    const std::string bytes = written_workbook();
    const kal::zip::Archive package = kal::zip::Archive::from_bytes(bytes);
    std::vector<std::string> names = package.names();
    std::vector<std::string> parts = dc::detail::workbook_package_parts();
    // Both lists are sorted because the order inside the package is not under test. Comparing
    // whole vectors catches a lacking part, an additional one and a duplicate.
    std::sort(names.begin(), names.end());
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(names, parts);
    const auto cells = dc::detail::workbook_cells(package);
    EXPECT_EQ(cells.at("C6"), "10\na.b.10");
    EXPECT_EQ(cells.at("G6"), "10/1\na.b.10/1");
    // The untouched workbook has to pass against its own cells; without this a check that failed
    // on everything would satisfy the tests of damaged packages.
    EXPECT_EQ(failure_of(bytes, bytes), "");
}

TEST_F(land_change_workbook, every_block_a_part_loses_and_every_part_missing_is_a_failed_write) {
    // stdio writes a scratch file a buffer of 4096 bytes at a time: a write
    // error loses one such block (a part smaller than that, whole).
    constexpr std::size_t kBlock = 4096;
    const std::string bytes = written_workbook();
    for (const std::string& part : dc::detail::workbook_package_parts()) {
        SCOPED_TRACE(part);
        const std::size_t size = kal::zip::Archive::from_bytes(bytes).read(part).size();
        // A part of 5000 bytes gives two rounds, block 0 with bytes 0 to 4095 and block 1 with the
        // other 904; one of exactly 4096 bytes gives a single round.
        for (std::size_t block = 0; block * kBlock < size; ++block) {
            SCOPED_TRACE(block);
            const std::string lost = failure_of(
                repacked(bytes, "",
                         [&](const std::string& name, std::string text) {
                             // The loop condition keeps the start inside the part, and erase
                             // shortens the last block to what is left. Other parts pass through
                             // unchanged.
                             return name == part ? text.erase(block * kBlock, kBlock) : text;
                         }),
                bytes);
            EXPECT_NE(lost.find("Nie zapisano skoroszytu wykazu zmian gruntowych"),
                      std::string::npos)
                << lost;
            EXPECT_NE(lost.find("libxlsxwriter"), std::string::npos) << lost;
        }
        const std::string missing = failure_of(
            repacked(bytes, part, [](const std::string&, const std::string& text) { return text; }),
            bytes);
        EXPECT_NE(missing.find("brak części „" + part + "”"), std::string::npos) << missing;
    }
}

TEST_F(land_change_workbook, a_changed_cell_an_unknown_part_or_a_cut_package_is_a_failed_write) {
    const std::string bytes = written_workbook();
    const std::string changed =
        failure_of(repacked(bytes, "",
                            [](const std::string& name, std::string text) {
                                // The replacement has the same length, so the part stays
                                // well-formed XML and just the text of a cell differs.
                                const std::size_t at = text.find("10/1");
                                return name == "xl/sharedStrings.xml" && at != std::string::npos
                                           ? text.replace(at, 4, "10/2")
                                           : text;
                            }),
                   bytes);
    EXPECT_NE(changed.find("komórki arkusza"), std::string::npos) << changed;
    kal::zip::Archive extra = kal::zip::Archive::from_bytes(bytes);
    extra.put("xl/worksheets/sheet2.xml", "<worksheet/>");
    EXPECT_NE(
        failure_of(extra.save(), bytes).find("nieoczekiwaną część „xl/worksheets/sheet2.xml”"),
        std::string::npos);
    // The ZIP directory ends the file, so one byte cut from the end is enough to make the archive
    // unreadable.
    EXPECT_NE(failure_of(bytes.substr(0, bytes.size() - 1), bytes)
                  .find("nie jest poprawnym archiwum ZIP"),
              std::string::npos);
}

} // namespace
