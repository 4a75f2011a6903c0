#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/publication_set.hpp"
#include "common/sys/tests/second_holder.hpp"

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
        // Named as the export of all registers names them ("EGiB.gml").
        const std::string pending = (set->path() / std::string(name).substr(5)).string();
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

/// Works in `folder` for the scope (a restore run from another folder).
class InFolder {
public:
    explicit InFolder(const Path& folder) : m_previous(stdfs::current_path()) {
        stdfs::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { stdfs::current_path(m_previous); }

private:
    Path m_previous;
};

/// The hidden folders in `folder`.
std::vector<std::string> hidden_folders(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        if (entry.is_directory() && entry.path().filename().string().front() == '.') {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The process stopped after each step of the renames: the next publication
// finds its folder free, puts back the earlier set (the replaced targets
// from their backups, the new one removed), removes the folder and says so.
// Once every target is renamed the publication has succeeded: the next one
// only removes its folder, the new set stays, and nothing is reported.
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
        const bool finished = renamed == 3;

        // A reading command only reports it.
        const auto interrupted = files_under(folder);
        const std::vector<std::string> notes = interrupted_publication_notes(folder);
        ASSERT_EQ(notes.size(), finished ? 0u : 1u) << renamed;
        if (!finished) {
            EXPECT_EQ(notes[0].rfind("W folderze " + folder.string() +
                                         " jest przerwane publikowanie zestawu z "
                                         "2026-03-14 09:05:07 (.gml-export-set-",
                                     0),
                      0u)
                << notes[0];
        }
        EXPECT_EQ(files_under(folder), interrupted) << renamed;

        EXPECT_EQ(
            restore_interrupted_publications(folder),
            finished
                ? std::vector<std::string>{}
                : std::vector<std::string>{"przerwane publikowanie zestawu z 2026-03-14 09:05:07: "
                                           "przywrócono poprzednie pliki (" +
                                           folder.string() + ")"})
            << renamed;
        if (finished) {
            EXPECT_EQ(files_under(folder), (std::map<std::string, std::string>{
                                               {"demo-EGiB.gml", "nowy demo-EGiB.gml"},
                                               {"demo-BDOT500.gml", "nowy demo-BDOT500.gml"},
                                               {"demo-GESUT.gml", "nowy demo-GESUT.gml"},
                                               {"inny.gml", "nie z zestawu"}}));
        } else {
            EXPECT_EQ(files_under(folder), before) << "after " << renamed << " renames";
        }
        EXPECT_TRUE(hidden_folders(folder).empty()) << renamed;
        EXPECT_TRUE(restore_interrupted_publications(folder).empty());
    }
}

// The same through the one replacement path: the earlier targets kept
// under their hidden names beside them (second names of the files), the
// list naming those.  Stopped before its list, among its renames or after
// them, the next publication leaves the earlier set, or the finished new
// one, and no hidden name: a second name of an untouched target goes, and a
// kept file the finished list names.
TEST(publication_set, an_interrupted_publication_of_kept_files_leaves_no_hidden_name) {
    const clock::ScopedFixedClock fixed(DateTime(2026, 3, 14, 9, 5, 7));
    struct Case {
        bool recorded;
        std::size_t renamed;
    };
    for (const Case c :
         {Case{false, 0}, Case{true, 0}, Case{true, 1}, Case{true, 2}, Case{true, 3}}) {
        SCOPED_TRACE(std::to_string(c.recorded) + " " + std::to_string(c.renamed));
        const TempDir scratch = make_scratch();
        const Path& folder = scratch.path();
        write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
        write_file_bytes(folder / "demo-BDOT500.gml", "stary BDOT500");
        // An earlier file an interrupted --out left: not the same file as its target.
        write_file_bytes(folder / "inny.gml", "nowy inny");
        write_file_bytes(folder / ".inny.gml.kalviron-poprzedni", "stary inny");
        const auto before = files_under(folder);
        {
            std::optional<PublicationFolder> set =
                make_publication_folder(folder / "x", ".gml-export-set-");
            std::vector<PublishedFile> files;
            for (const char* name : {"demo-EGiB.gml", "demo-BDOT500.gml", "demo-GESUT.gml"}) {
                const std::string pending = (set->path() / std::string(name).substr(5)).string();
                write_file_bytes(pending, std::string("nowy ") + name);
                std::string kept;
                if (stdfs::exists(folder / name)) {
                    kept = (folder / ("." + std::string(name) + ".kalviron-poprzedni")).string();
                    ASSERT_EQ(::link((folder / name).c_str(), kept.c_str()), 0);
                }
                files.push_back({(folder / name).string(), pending, kept});
            }
            if (c.recorded) {
                record_publication(set->path(), files);
            }
            for (std::size_t i = 0; i < c.renamed; ++i) {
                ASSERT_EQ(::rename(files[i].pending.c_str(), files[i].target.c_str()), 0);
            }
            set->keep();
        }
        const std::vector<std::string> said = restore_interrupted_publications(folder);
        EXPECT_EQ(said.size(), c.recorded && c.renamed < 3 ? 1U : 0U);
        if (c.renamed == 3) {
            EXPECT_EQ(files_under(folder), (std::map<std::string, std::string>{
                                               {"demo-EGiB.gml", "nowy demo-EGiB.gml"},
                                               {"demo-BDOT500.gml", "nowy demo-BDOT500.gml"},
                                               {"demo-GESUT.gml", "nowy demo-GESUT.gml"},
                                               {"inny.gml", "nowy inny"},
                                               {".inny.gml.kalviron-poprzedni", "stary inny"}}));
        } else {
            EXPECT_EQ(files_under(folder), before);
        }
        EXPECT_TRUE(hidden_folders(folder).empty());
    }
}

// The list names its files inside the folder of the set folder: a restore
// run from another folder, through another spelling of the same folder,
// puts back the set there and touches no file of the same name in the
// folder it runs from.  A list of the earlier form, which held the paths as
// the exporting process spelled them, is taken by the file names.
TEST(publication_set, a_restore_from_another_folder_puts_back_the_set_where_it_lies) {
    const clock::ScopedFixedClock fixed(DateTime(2026, 3, 14, 9, 5, 7));
    for (const bool earlier_form : {false, true}) {
        SCOPED_TRACE(earlier_form ? "a list of the earlier form" : "a list of names");
        const TempDir scratch = make_scratch();
        stdfs::create_directories(scratch.path() / "proj" / "out");
        stdfs::create_directories(scratch.path() / "out");
        // Another job's set, in the folder the restore runs from.
        write_file_bytes(scratch.path() / "out" / "demo-BDOT500.gml", "inny zestaw");
        write_file_bytes(scratch.path() / "out" / "demo-EGiB.gml", "inny EGiB");
        write_file_bytes(scratch.path() / "proj" / "out" / "demo-EGiB.gml", "stary EGiB");
        const auto before = files_under(scratch.path());
        {
            const InFolder in_project(scratch.path() / "proj");
            interrupted_publication("out", 2);
        }
        if (earlier_form) {
            // The same list as the earlier form wrote it: each path as given.
            const Path set_folder = scratch.path() / "proj" / "out" /
                                    hidden_folders(scratch.path() / "proj" / "out").at(0);
            const std::string set = "out/" + set_folder.filename().string();
            write_file_bytes(set_folder / "lista",
                             "kalviron-publikacja\nczas\t2026-03-14 09:05:07\n"
                             "plik\tout/demo-EGiB.gml\t" +
                                 set + "/demo-EGiB.gml\t" + set +
                                 "/previous-0.gml\n"
                                 "plik\tout/demo-BDOT500.gml\t" +
                                 set +
                                 "/demo-BDOT500.gml\t\n"
                                 "plik\tout/demo-GESUT.gml\t" +
                                 set + "/demo-GESUT.gml\t\n");
        }
        const InFolder in_scratch(scratch.path());
        EXPECT_EQ(restore_interrupted_publications("proj/./out/"),
                  std::vector<std::string>{"przerwane publikowanie zestawu z 2026-03-14 "
                                           "09:05:07: przywrócono poprzednie pliki (proj/./out/)"});
        EXPECT_EQ(files_under(scratch.path()), before);
        EXPECT_TRUE(hidden_folders(scratch.path() / "proj" / "out").empty());
    }
}

// A list naming a file outside the folders of the publication, or a damaged
// line, stops the restore before it changes anything.
TEST(publication_set, a_list_naming_a_file_elsewhere_stops_the_restore_touching_nothing) {
    struct Case {
        const char* note;
        std::string line;
    };
    const Case cases[] = {
        {"a parent folder", "plik\t../demo-EGiB.gml\tEGiB.part\t\t1:2"},
        {"an absolute path", "plik\t/tmp/demo-EGiB.gml\tEGiB.part\t\t1:2"},
        {"a backup that leads out", "plik\tdemo-EGiB.gml\tEGiB.part\tx/../../kopia.gml\t1:2"},
        {"no pending file", "plik\tdemo-EGiB.gml\t\t\t1:2"},
        {"a damaged identity", "plik\tdemo-EGiB.gml\tEGiB.part\t\t12"},
        {"a field too many", "plik\tdemo-EGiB.gml\tEGiB.part\t\t1:2\tx"},
        {"the earlier form without a file name", "plik\tout/..\tEGiB.part\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const TempDir scratch = make_scratch();
        const Path folder = scratch.path() / "out";
        stdfs::create_directories(folder / ".gml-export-set-abc");
        write_file_bytes(scratch.path() / "demo-EGiB.gml", "obok");
        write_file_bytes(folder / "EGiB.part", "nowy");
        write_file_bytes(folder / ".gml-export-set-abc" / "blokada", "");
        write_file_bytes(folder / ".gml-export-set-abc" / "lista",
                         "kalviron-publikacja\nczas\t2026-03-14 09:05:07\n" + c.line + "\n");
        const auto before = files_under(scratch.path());
        try {
            restore_interrupted_publications(folder);
            ADD_FAILURE() << "the restore went on";
        } catch (const OsError& error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind("Lista publikacji " +
                                     (folder / ".gml-export-set-abc/lista").string() +
                                     " podaje plik \"",
                                 0),
                      0u)
                << error.what();
            EXPECT_NE(std::string(error.what())
                          .find("przerwanego publikowania nie przywrócono i nie zmieniono żadnego "
                                "pliku"),
                      std::string::npos);
        }
        EXPECT_EQ(files_under(scratch.path()), before);
    }
}

// A restore that stopped part way (a backup already back in place, a new
// target already removed) is finished by the next one without undoing what
// it did; a replaced target whose backup is gone stops the restore before
// anything changes.
TEST(publication_set, a_restore_that_stopped_is_finished_by_the_next_one) {
    const clock::ScopedFixedClock fixed(DateTime(2026, 3, 14, 9, 5, 7));
    const TempDir scratch = make_scratch();
    const Path& folder = scratch.path();
    write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
    write_file_bytes(folder / "demo-BDOT500.gml", "stary BDOT500");
    const auto before = files_under(folder);
    interrupted_publication(folder, 3);
    const Path set_folder = folder / hidden_folders(folder).at(0);
    // Rewritten to a list of a publication stopped at its last rename:
    // the third target gets a pending file that was never renamed.
    write_file_bytes(set_folder / "demo-GESUT.gml", "nowy demo-GESUT.gml");
    ASSERT_EQ(::rename((set_folder / "demo-GESUT.gml").c_str(), (set_folder / "GESUT.gml").c_str()),
              0);
    stdfs::remove(folder / "demo-GESUT.gml");
    std::string list = read_file_bytes(set_folder / "lista");
    const std::size_t gesut = list.find("plik\tdemo-GESUT.gml");
    ASSERT_NE(gesut, std::string::npos) << list;
    struct stat info {};
    ASSERT_EQ(::stat((set_folder / "GESUT.gml").c_str(), &info), 0);
    list = list.substr(0, gesut) + "plik\tdemo-GESUT.gml\t" + set_folder.filename().string() +
           "/GESUT.gml\t\t" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) +
           "\n";
    write_file_bytes(set_folder / "lista", list);

    // The backup of the first target went away: nothing is touched.
    ASSERT_EQ(::rename((set_folder / "previous-0.gml").c_str(), (folder / "kopia").c_str()), 0);
    const auto held = files_under(folder);
    EXPECT_THROW(restore_interrupted_publications(folder), OsError);
    EXPECT_EQ(files_under(folder), held);
    ASSERT_EQ(::rename((folder / "kopia").c_str(), (set_folder / "previous-0.gml").c_str()), 0);

    // The stopped restore: the second backup is back, the pending file gone.
    ASSERT_EQ(
        ::rename((set_folder / "previous-1.gml").c_str(), (folder / "demo-BDOT500.gml").c_str()),
        0);
    stdfs::remove(set_folder / "GESUT.gml");
    EXPECT_EQ(restore_interrupted_publications(folder).size(), 1u);
    EXPECT_EQ(files_under(folder), before);
    EXPECT_TRUE(hidden_folders(folder).empty());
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
        write_file_bytes(running.path() / "EGiB.gml", "nowy EGiB");
        record_publication(running.path(), {{(folder / "demo-EGiB.gml").string(),
                                             (running.path() / "EGiB.gml").string(), ""}});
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

// The set folders a killed export leaves (made, not yet locked; locked, not
// yet listed; its clean-up stopped after a finished publication) go with
// the next restore when they hold only the publication's own files; one
// holding anything else is named and left, and so are hidden folders of
// other names.
TEST(publication_set, set_folders_left_behind_go_when_they_hold_only_their_own_files) {
    struct Case {
        const char* note;
        std::string folder;
        std::vector<std::string> files;
        bool removed;
    };
    const Case cases[] = {
        {"made, no lock file yet", ".gml-export-set-a1", {}, true},
        {"the differential export's, its lock file not yet named",
         ".gml-export-backup-b2",
         {".blokada-0a1b2c3d"},
         true},
        {"every file of a publication, no list",
         ".gml-export-set-c3",
         {"blokada", ".lista", "previous-0.gml", "previous-12.gml", "EGiB.gml", "BDOT500.gml",
          "GESUT.gml", "PRPOG.gml", ".gml-export-3f2a.part"},
         true},
        {"a file of the user's", ".gml-export-set-d4", {"blokada", "notatka.txt"}, false},
        {"a backup name without a number", ".gml-export-set-e5", {"previous-.gml"}, false},
        {"a hidden folder of another program", ".inny", {"previous-0.gml"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const TempDir scratch = make_scratch();
        const Path& folder = scratch.path();
        write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
        stdfs::create_directories(folder / c.folder);
        for (const std::string& name : c.files) {
            write_file_bytes(folder / c.folder / name, "x");
        }
        const auto before = files_under(folder);
        const std::vector<std::string> said = restore_interrupted_publications(folder);
        EXPECT_EQ(stdfs::exists(folder / c.folder), !c.removed);
        if (c.removed) {
            EXPECT_TRUE(said.empty());
        } else {
            EXPECT_EQ(files_under(folder), before);
        }
        if (!c.removed && c.folder.rfind(".gml-export-", 0) == 0) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].rfind("folder " + (folder / c.folder).string() +
                                        " pozostawionego publikowania zestawu nie został "
                                        "usunięty: zawiera pliki, których publikowanie nie "
                                        "tworzy (",
                                    0),
                      0u)
                << said[0];
        } else if (!c.removed) {
            EXPECT_TRUE(said.empty());
        }
    }

    // A finished publication whose clean-up stopped: the new set stays.
    const TempDir scratch = make_scratch();
    const Path& folder = scratch.path();
    write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
    interrupted_publication(folder, 3);
    std::optional<PublicationFolder> other =
        make_publication_folder(folder / "x", ".gml-export-set-");
    EXPECT_TRUE(restore_interrupted_publications(folder).empty());
    EXPECT_EQ(hidden_folders(folder), (std::vector<std::string>{other->path().filename()}));
    EXPECT_EQ(read_file_bytes(folder / "demo-EGiB.gml"), "nowy demo-EGiB.gml");
    other.reset();
    EXPECT_TRUE(hidden_folders(folder).empty());
}

// A set folder whose roll-back failed keeps its list: the object leaves it
// for the next publication, which puts the earlier set back.
TEST(publication_set, a_folder_with_its_list_outlives_its_object) {
    const TempDir scratch = make_scratch();
    const Path& folder = scratch.path();
    write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
    Path kept;
    {
        const PublicationFolder set = make_publication_folder(folder / "x", ".gml-export-set-");
        kept = set.path();
        write_file_bytes(set.path() / "EGiB.gml", "nowy EGiB");
        copy_with_metadata(folder / "demo-EGiB.gml", set.path() / "previous-0.gml");
        write_file_bytes(set.path() / "GESUT.gml", "nowy GESUT");
        record_publication(
            set.path(),
            {{(folder / "demo-EGiB.gml").string(), (set.path() / "EGiB.gml").string(),
              (set.path() / "previous-0.gml").string()},
             {(folder / "demo-GESUT.gml").string(), (set.path() / "GESUT.gml").string(), ""}});
        ASSERT_EQ(::rename((set.path() / "EGiB.gml").c_str(), (folder / "demo-EGiB.gml").c_str()),
                  0);
    }
    EXPECT_TRUE(stdfs::exists(kept / "lista"));
    EXPECT_EQ(restore_interrupted_publications(folder).size(), 1u);
    EXPECT_EQ(files_under(folder),
              (std::map<std::string, std::string>{{"demo-EGiB.gml", "stary EGiB"}}));
    EXPECT_FALSE(stdfs::exists(kept));

    // Its own removal: gone whole, or left and named with what it holds.
    PublicationFolder removed = make_publication_folder(folder / "x", ".gml-export-set-");
    write_file_bytes(removed.path() / "previous-0.gml", "x");
    EXPECT_EQ(removed.remove(), "");
    EXPECT_FALSE(stdfs::exists(removed.path()));
    PublicationFolder left = make_publication_folder(folder / "x", ".gml-export-set-");
    write_file_bytes(left.path() / "obcy.txt", "x");
    EXPECT_EQ(left.remove(), "zawiera pliki, których publikowanie nie tworzy (obcy.txt)");
    EXPECT_TRUE(stdfs::exists(left.path() / "blokada"));
    stdfs::remove(left.path() / "obcy.txt");
}

// One export into a folder at a time: a second lock of the folder waits
// until the first is let go, saying what it waits for: another export (its
// locked set folder tells it) or the writer of a project database in the
// folder (its catalogue save), named when the database is open.
TEST(publication_set, a_second_lock_of_an_export_folder_waits_for_the_first_and_names_it) {
    const TempDir scratch = make_scratch();
    const std::string folder = scratch.path().string();
    const std::string wait = "; ten czeka, aż tamten skończy";
    struct Case {
        const char* note;
        bool an_export;
        bool database_open;
        std::string said;
    };
    const Case cases[] = {
        {"another export", true, false,
         "Do folderu " + folder + " zapisuje teraz inny eksport" + wait},
        {"another export beside an open database", true, true,
         "Do folderu " + folder + " zapisuje teraz inny eksport" + wait},
        {"the catalogue save of an open database", false, true,
         "Folder " + folder +
             " jest zablokowany przez zapis bazy projektu p.sqlite (na przykład zapis dokumentu "
             "do katalogu), nie przez eksport; ten eksport czeka, aż tamten skończy"},
        {"a database writer before its log exists", false, false,
         "Folder " + folder +
             " jest zablokowany przez zapis bazy projektu leżącej w tym folderze (na przykład "
             "zapis dokumentu do katalogu), nie przez eksport; ten eksport czeka, aż tamten "
             "skończy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        if (c.database_open) {
            write_file_bytes(scratch.path() / "p.sqlite", "baza");
            write_file_bytes(scratch.path() / "p.sqlite-wal", "");
        }
        // Another process: an export holds its folder and its set folder; a
        // database writer only the folder (the writer gate's lock).  It lets
        // them go once this process waits for the folder.
        struct Held {
            std::optional<FolderLock> lock;
            std::optional<PublicationFolder> set;
        };
        testing::SecondHolder other(scratch.path(), [&] {
            auto held = std::make_unique<Held>();
            held->lock.emplace(c.an_export ? lock_export_folder(scratch.path(), nullptr)
                                           : lock_folder(scratch.path(), 0));
            if (c.an_export) {
                held->set.emplace(
                    make_publication_folder(scratch.path() / "x", ".gml-export-set-"));
            }
            return held;
        });
        bool waited = false;
        std::string said;
        {
            const FolderLock lock =
                lock_export_folder(scratch.path(), [&](const std::string& sentence) {
                    waited = true;
                    said = sentence;
                });
            EXPECT_TRUE(lock.held());
        }
        EXPECT_TRUE(waited);
        EXPECT_TRUE(other.ended_well());
        EXPECT_EQ(said, c.said);
        stdfs::remove(scratch.path() / "p.sqlite");
        stdfs::remove(scratch.path() / "p.sqlite-wal");
    }

    try {
        lock_export_folder(scratch.path() / "brak", nullptr);
        ADD_FAILURE() << "a missing folder was locked";
    } catch (const OsError& error) {
        EXPECT_EQ(std::string(error.what()), "Nie można zablokować folderu eksportu " +
                                                 (scratch.path() / "brak").string() +
                                                 ": nie ma takiego pliku ani folderu");
    }
}

// Paths with a tab, a line break and "%" come back from the list as written.
TEST(publication_set, the_list_keeps_every_path_as_written) {
    const clock::ScopedFixedClock fixed(DateTime(2026, 1, 2, 3, 4, 5));
    const TempDir scratch = make_scratch();
    const Path folder = scratch.path() / "a\tb\nc%41";
    stdfs::create_directories(folder);
    write_file_bytes(folder / "demo-EGiB.gml", "stary EGiB");
    const auto before = files_under(folder);
    interrupted_publication(folder, 2);
    EXPECT_EQ(restore_interrupted_publications(folder).size(), 1u);
    EXPECT_EQ(files_under(folder), before);
}

} // namespace
} // namespace kal::fs
