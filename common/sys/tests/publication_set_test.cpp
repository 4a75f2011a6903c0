#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/publication_set.hpp"

namespace kal::fs {
namespace {

namespace stdfs = std::filesystem;

TempDir make_scratch() {
    return make_temp_dir_beside(stdfs::temp_directory_path() / "x", "kal-publication-");
}

/// Every file under `folder` (hidden ones too) with its content.
std::map<std::string, std::string> files_under(const Path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[stdfs::relative(entry.path(), folder).string()] = read_file_bytes(entry.path());
        }
    }
    return files;
}

/// A publication of three files into `folder` as the export makes it: two
/// targets that exist (backed up) and a new one; `renamed` of them are
/// renamed before the process "stops" (its folder kept, its lock released).
void interrupted_publication(const Path& folder, std::size_t renamed, bool recorded = true) {
    std::optional<PublicationFolder> set =
        make_publication_folder(folder / "x", ".gml-export-set-");
    std::vector<PublishedFile> files;
    for (const char* name : {"demo-EGiB.gml", "demo-BDOT500.gml", "demo-GESUT.gml"}) {
        const std::string pending = (set->path() / name).string();
        write_file_bytes(pending, std::string("nowy ") + name);
        std::string backup;
        if (stdfs::exists(folder / name)) {
            backup = (set->path() / ("previous-" + std::to_string(files.size()) + ".gml")).string();
            stdfs::copy_file(folder / name, backup);
        }
        files.push_back({(folder / name).string(), pending, backup});
    }
    if (recorded) {
        record_publication(set->path(), files);
    }
    for (std::size_t i = 0; i < renamed; ++i) {
        ASSERT_EQ(::rename(files[i].pending.c_str(), files[i].target.c_str()), 0);
    }
    set->keep();
    set.reset();
}

// The process stopped after each step of the renames: the next publication
// finds its folder free, puts back the earlier set (the replaced targets
// from their backups, the new one removed), removes the folder and says so.
TEST(publication_set, an_interrupted_publication_is_put_back_after_every_step) {
    const clock::ScopedFixedClock fixed(DateTime(2026, 3, 14, 9, 5, 7));
    for (std::size_t renamed = 0; renamed <= 3; ++renamed) {
        const TempDir scratch = make_scratch();
        const Path& folder = scratch.path();
        write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
        write_file_bytes(folder / "demo-BDOT500.gml", "stary BDOT500");
        write_file_bytes(folder / "inny.gml", "nie z zestawu");
        const auto before = files_under(folder);
        interrupted_publication(folder, renamed);

        // A reading command only reports it.
        const auto interrupted = files_under(folder);
        const std::vector<std::string> notes = interrupted_publication_notes(folder);
        ASSERT_EQ(notes.size(), 1u) << renamed;
        EXPECT_EQ(notes[0].rfind("W folderze " + folder.string() +
                                     " jest przerwane publikowanie zestawu z "
                                     "2026-03-14 09:05:07 (.gml-export-set-",
                                 0),
                  0u)
            << notes[0];
        EXPECT_EQ(files_under(folder), interrupted) << renamed;

        EXPECT_EQ(restore_interrupted_publications(folder),
                  std::vector<std::string>{
                      "przerwane publikowanie zestawu z 2026-03-14 09:05:07: przywrócono "
                      "poprzednie pliki (" +
                      folder.string() + ")"})
            << renamed;
        EXPECT_EQ(files_under(folder), before) << "after " << renamed << " renames";
        EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()), 3)
            << renamed;
        EXPECT_TRUE(restore_interrupted_publications(folder).empty());
    }
}

// A folder whose process still runs is left alone by the restore and not
// reported; one whose process stopped before its first rename is only
// removed; a publication that ended leaves no list behind.
TEST(publication_set, a_running_or_unstarted_publication_is_not_put_back) {
    const TempDir scratch = make_scratch();
    const Path& folder = scratch.path();
    write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
    {
        const PublicationFolder running = make_publication_folder(folder / "x", ".gml-export-set-");
        record_publication(running.path(), {{(folder / "demo-EGiB.gml").string(), "", ""}});
        const auto held = files_under(folder);
        EXPECT_TRUE(interrupted_publications(folder).empty());
        EXPECT_TRUE(interrupted_publication_notes(folder).empty());
        EXPECT_TRUE(restore_interrupted_publications(folder).empty());
        EXPECT_EQ(files_under(folder), held);
        end_publication(running.path());
        EXPECT_FALSE(stdfs::exists(running.path() / "lista"));
    }
    EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()), 1);

    interrupted_publication(folder, 0, /*recorded=*/false);
    // Stopped between making its lock file and naming it.
    stdfs::create_directories(folder / ".gml-export-set-przerwany");
    write_file_bytes(folder / ".gml-export-set-przerwany" / ".blokada-0a1b2c3d", "");
    const std::vector<InterruptedPublication> found = interrupted_publications(folder);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].started, "");
    EXPECT_EQ(found[1].started, "");
    EXPECT_TRUE(interrupted_publication_notes(folder).empty());
    EXPECT_TRUE(restore_interrupted_publications(folder).empty());
    EXPECT_EQ(files_under(folder),
              (std::map<std::string, std::string>{{"demo-EGiB.gml", "stary EGiB"}}));
    EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()), 1);
}

// Paths with a tab, a line break and "%" come back from the list as written.
TEST(publication_set, the_list_keeps_every_path_as_written) {
    const clock::ScopedFixedClock fixed(DateTime(2026, 1, 2, 3, 4, 5));
    const TempDir scratch = make_scratch();
    const Path folder = scratch.path() / "a\tb\nc%41";
    stdfs::create_directories(folder);
    write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
    const auto before = files_under(folder);
    interrupted_publication(folder, 3);
    EXPECT_EQ(restore_interrupted_publications(folder).size(), 1u);
    EXPECT_EQ(files_under(folder), before);
}

} // namespace
} // namespace kal::fs
