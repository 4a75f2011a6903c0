/*
 * Runs the archive, the atomic write and the restore on real files in a temporary folder, and
 * checks the slot keys without any files. The fixture gives each test its own root with a project
 * folder P1 inside, so that files beside P1 can play the part of paths outside the project. Tests
 * that compare archive names hold the clock still, because the time is part of the name. The
 * restore tests first archive a file, then change the disk, and pass the record of the first step
 * to przywroc().
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace kal::host::revision_archive {
namespace {

namespace stdfs = std::filesystem;

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The root carries the name of the running test, so tests of this fixture do not meet in one
// folder.
class RevisionArchive : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const stdfs::path base = tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path();
        m_root =
            base / ("revision_archive_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since TearDown() would not have
        // run then.
        stdfs::remove_all(m_root);
        m_folder = m_root / "P1";
        stdfs::create_directories(m_folder / "OPERAT");
    }
    void TearDown() override { stdfs::remove_all(m_root); }

    void write(const stdfs::path& path, const std::string& bytes) {
        stdfs::create_directories(path.parent_path());
        fs::write_file_bytes(path, bytes);
    }

    // Parent of the project folder; files placed directly here lie outside the project.
    stdfs::path m_root;
    // The project folder handed to the archive calls.
    stdfs::path m_folder;
};

TEST(RevisionArchiveSlots, KeyIsTypeAndTrimmedLowerCaseName) {
    const auto key = [](const char* typ, const Value& nazwa) {
        return klucz_slotu(Value(typ), nazwa, Value::map());
    };
    EXPECT_EQ(key("sprawozdanie", Value("  Sprawozdanie Techniczne ")),
              key("sprawozdanie", Value("sprawozdanie techniczne")));
    // Lower case has to work beyond ASCII, or Polish names would fall into different slots by
    // their case.
    EXPECT_EQ(key("szkic", Value("ŁÓDŹ")), key("szkic", Value("łódź")));
    EXPECT_NE(key("szkic", Value("Plan")), key("mapa", Value("Plan")));
    // Only the ends are trimmed; a space inside the name still tells two documents apart.
    EXPECT_NE(key("szkic", Value("Plan 1")), key("szkic", Value("Plan1")));
    // The metadata never enters the key.
    Value meta = Value::map();
    meta.set("kategoria", Value(3));
    EXPECT_EQ(klucz_slotu(Value("szkic"), Value("Plan"), meta), key("szkic", Value("Plan")));
    // Covers null, empty text, bare whitespace and a value that is not text; none of them has a
    // slot.
    for (const Value& empty : {Value(), Value(""), Value(" \t\n"), Value(5)}) {
        EXPECT_EQ(key("szkic", empty), std::nullopt)
            << "nazwa " << (empty.is_str() ? empty.as_str() : "?");
    }
}

TEST_F(RevisionArchive, ArchivesARegularFileWithItsDigestAndNothingForAMissingOne) {
    const stdfs::path file = m_folder / "OPERAT" / "Szkic.docx";
    write(file, "abc");
    // With the clock fixed at 2026-03-04 05:06:07 the stamp in the file name is 20260304T050607.
    const clock::ScopedFixedClock at(DateTime(2026, 3, 4, 5, 6, 7));
    const Value record = archiwizuj_plik(m_folder, file, {Value(57), "powod", "ktos"});
    ASSERT_TRUE(record.is_map());
    // The middle part, ba7816bf8f01, is the first 12 digits of kAbcDigest.
    EXPECT_EQ(record.get_or("archiwum"), Value(std::string(ARCHIVE_FOLDER) +
                                               "/dok_57/20260304T050607_ba7816bf8f01_Szkic.docx"));
    EXPECT_EQ(record.get_or("poprzedni_sha256"), Value(kAbcDigest));
    EXPECT_EQ(record.get_or("zrodlo"), Value(file.string()));
    EXPECT_EQ(record.get_or("powod"), Value("powod"));
    EXPECT_EQ(record.get_or("wykonal"), Value("ktos"));
    EXPECT_EQ(fs::read_file_bytes(m_folder / record.get_or("archiwum").as_str()), "abc");
    // Archiving copies; the source keeps its place and its bytes.
    EXPECT_EQ(fs::read_file_bytes(file), "abc");

    EXPECT_TRUE(
        archiwizuj_plik(m_folder, m_folder / "OPERAT" / "brak.pdf", {Value(57), "", ""}).is_none());
    // A folder exists but is no regular file, so it gives null just as the missing path does.
    EXPECT_TRUE(archiwizuj_plik(m_folder, m_folder / "OPERAT", {Value(57), "", ""}).is_none());
}

TEST_F(RevisionArchive, BytesGetTheirExtensionOnceAndNothingWithoutContent) {
    const clock::ScopedFixedClock at(DateTime(2026, 3, 4, 5, 6, 7));
    // Three rules meet in one name: the null id leads to "bez_id", the slash becomes "_", and the
    // extension is added in the caller's own spelling, ".PDF".
    const Value with =
        archiwizuj_bytes(m_folder, std::string("abc"), "Raport/1", ".PDF", {Value(), "", ""});
    EXPECT_EQ(with.get_or("archiwum"), Value(std::string(ARCHIVE_FOLDER) +
                                             "/bez_id/20260304T050607_ba7816bf8f01_Raport_1.PDF"));
    EXPECT_TRUE(with.get_or("zrodlo").is_none());
    // The name already ends in ".pdf", so no second extension follows.
    const Value again =
        archiwizuj_bytes(m_folder, std::string("abc"), "raport.pdf", ".pdf", {Value(3), "", ""});
    EXPECT_EQ(again.get_or("archiwum"), Value(std::string(ARCHIVE_FOLDER) +
                                              "/dok_3/20260304T050607_ba7816bf8f01_raport.pdf"));
    EXPECT_TRUE(
        archiwizuj_bytes(m_folder, std::nullopt, "x", ".pdf", {Value(3), "", ""}).is_none());
    EXPECT_TRUE(
        archiwizuj_bytes(m_folder, std::string(), "x", ".pdf", {Value(3), "", ""}).is_none());
}

TEST_F(RevisionArchive, AnArchiveFolderLeadingOutOfTheProjectIsRefused) {
    stdfs::create_directories(m_root / "obcy");
    // The link itself lies inside the project while its target does not, so a check of the path's
    // text alone would let the copy through.
    stdfs::create_directory_symlink(m_root / "obcy", m_folder / ARCHIVE_FOLDER);
    write(m_folder / "a.docx", "abc");
    EXPECT_THROW(archiwizuj_plik(m_folder, m_folder / "a.docx", {Value(1), "", ""}), ValueError);
    // The refusal must come before the write, so no subfolder or temporary file may appear in the
    // foreign folder.
    EXPECT_TRUE(stdfs::is_empty(m_root / "obcy"));
}

TEST_F(RevisionArchive, AtomicWriteCreatesFoldersAndReplacesALinkNotItsTarget) {
    // The folder "nowy" does not exist yet; the write has to create it.
    const stdfs::path target = m_folder / "OPERAT" / "nowy" / "Szkic.pdf";
    EXPECT_EQ(zapisz_atomowo(target, "abc"), kAbcDigest);
    EXPECT_EQ(fs::read_file_bytes(target), "abc");
    write(m_root / "obcy.pdf", "obcy");
    const stdfs::path link = m_folder / "OPERAT" / "link.pdf";
    stdfs::create_symlink(m_root / "obcy.pdf", link);
    // A rename replaces the directory entry, so the link gives way to a regular file and the file
    // it pointed to keeps its bytes. Opening the link for writing would have changed that file
    // instead.
    zapisz_atomowo(link, "abc");
    EXPECT_EQ(fs::read_file_bytes(m_root / "obcy.pdf"), "obcy");
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(link)));
    // After a commit the target must be the only entry, as the temporary file was made in this
    // same folder.
    for (const auto& entry : stdfs::directory_iterator(m_folder / "OPERAT" / "nowy")) {
        EXPECT_EQ(entry.path().filename(), "Szkic.pdf") << "a temporary file was left behind";
    }
}

TEST_F(RevisionArchive, AFolderThatCannotBeMadeIsAnOsErrorInPolishNamingIt) {
    // A file where a folder of the path belongs.
    write(m_folder / "OPERAT" / "wygenerowane", "plik");
    const stdfs::path target = m_folder / "OPERAT" / "wygenerowane" / "Szkic.pdf";
    try {
        zapisz_atomowo(target, "abc");
        ADD_FAILURE() << "no error";
    } catch (const OsError& failure) {
        const std::string text = failure.what();
        EXPECT_EQ(text, "Nie można utworzyć folderu " + target.parent_path().string() + ": " +
                            target.parent_path().string() + " jest plikiem, a nie folderem");
    }
    write(m_folder / "a.docx", "abc");
    // The archive folder meets the same obstacle: a file holds its name, so the copy cannot be
    // written and the call fails instead of returning null.
    write(m_folder / ARCHIVE_FOLDER, "plik");
    EXPECT_THROW(archiwizuj_plik(m_folder, m_folder / "a.docx", {Value(1), "", ""}), OsError);
    // The file in the way must survive the failed attempt.
    EXPECT_EQ(fs::read_file_bytes(m_folder / "OPERAT" / "wygenerowane"), "plik");
}

TEST_F(RevisionArchive, RestoreTakesBackWhatTheRecordAllows) {
    const stdfs::path previous = m_folder / "OPERAT" / "Szkic.docx";
    const stdfs::path target = m_folder / "OPERAT" / "Szkic.pdf";

    // The target was the archived file itself: its earlier bytes come back.
    write(previous, "stary");
    const Value same = archiwizuj_plik(m_folder, previous, {Value(1), "", ""});
    write(previous, "nowy");
    // The source in the record equals the target, so the archived "stary" overwrites "nowy" and
    // the flag plays no part.
    przywroc(previous, same, true);
    EXPECT_EQ(fs::read_file_bytes(previous), "stary");

    // Another target that held no file: it goes, and the removed previous file comes back.
    write(target, "nowy");
    stdfs::remove(previous);
    // The record names Szkic.docx while the target is Szkic.pdf, so one call does two things: it
    // writes the missing source back and then removes the new file.
    przywroc(target, same, false);
    EXPECT_FALSE(stdfs::exists(target));
    EXPECT_EQ(fs::read_file_bytes(previous), "stary");

    // No record: a target that held a file before stays; one that did not goes.
    write(target, "nowy");
    przywroc(target, Value(), true);
    EXPECT_EQ(fs::read_file_bytes(target), "nowy");
    przywroc(target, Value(), false);
    EXPECT_FALSE(stdfs::exists(target));
}

TEST_F(RevisionArchive, RestoreWritesNothingOutsideTheRecordsProjectFolder) {
    const stdfs::path outside = m_root / "eksport.pdf";
    write(outside, "stary");
    // A file outside the project may be archived, and its copy lies inside; the limit applies to
    // writing back.
    const Value record = archiwizuj_plik(m_folder, outside, {Value(1), "", ""});
    ASSERT_TRUE(record.is_map());
    stdfs::remove(outside);
    // Takes the branch for a source other than the target: the source is missing, but it lies
    // outside the project and so is not recreated.
    przywroc(m_folder / "OPERAT" / "x.pdf", record, true);
    EXPECT_FALSE(stdfs::exists(outside));
    write(outside, "nowy");
    // Takes the other branch, where target and source are one path; being outside the project, it
    // keeps its newer bytes.
    przywroc(outside, record, true);
    EXPECT_EQ(fs::read_file_bytes(outside), "nowy");
}

} // namespace
} // namespace kal::host::revision_archive
