/*
 * Tests the file helpers of kal::fs on the real file system: whole-file reads and writes,
 * temporaries, replacements that can be undone, name limits and path checks. Nearly every test
 * makes its own scratch TempDir and holds the object to the end, since its destructor removes the
 * folder with its content. A temporary is made beside its target, written, and then committed,
 * used as a replacement or dropped; the tests look at the folder after each of these. Failures
 * mostly go through expect_error, which checks the exception's type and its exact Polish text.
 */
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"

namespace kal::fs {
namespace {

namespace stdfs = std::filesystem;

// The call runs twice, once for the type and once for the message, so it has to fail the same way
// both times and must not change what the second run meets. StrEq compares the whole text, so a
// path in the message must be spelled exactly as the test builds it.
template <class E, class F> void expect_error(const F& call, const std::string& message) {
    EXPECT_THROW(call(), E);
    EXPECT_THAT(call, testing::ThrowsMessage<E>(testing::StrEq(message)));
}

// Each test works in its own private folder, removed afterwards.
TempDir make_scratch() {
    // The name x only stands for a sibling: the new folder goes into its parent, the system's
    // temporary folder, under a name of its own.
    return make_temp_dir_beside(stdfs::temp_directory_path() / "x", "kal-fs-");
}

// The mask 07777 keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops
// the file type: a regular file's 0100640 becomes 0640. stat follows a symlink, so for a link this
// gives the bits of its target.
unsigned mode_of(const Path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(fs, read_and_write_keep_every_byte) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path file = dir / "dane.bin";
    // The length is given because the text holds a NUL, at which a plain C string would end. The 8
    // bytes are a three-byte UTF-8 mark, NUL, CR, LF and two bytes that are not valid UTF-8, so
    // any text conversion on the way would show.
    const std::string bytes("\xef\xbb\xbf\0\r\n\xa5\xb9", 8);
    write_file_bytes(file, bytes);
    EXPECT_EQ(read_file_bytes(file), bytes);
    // A shorter write must leave no tail of the earlier 8 bytes, and an empty one leaves a file
    // that still reads without an error.
    write_file_bytes(file, "x");
    EXPECT_EQ(read_file_bytes(file), "x");
    write_file_bytes(file, "");
    EXPECT_EQ(read_file_bytes(file), "");
}

TEST(fs, read_and_write_errors_are_the_project_kinds) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path missing = dir / "brak.gml";
    expect_error<FileNotFoundError>([&] { read_file_bytes(missing); },
                                    "Nie znaleziono pliku: " + missing.string());
    // Here the folder is missing as well. Writing does not create it, and the message names the
    // whole file path.
    const Path nowhere = dir / "brak" / "plik.gml";
    expect_error<FileNotFoundError>([&] { write_file_bytes(nowhere, "x"); },
                                    "Nie znaleziono pliku: " + nowhere.string());
    // A folder is no file to read, and not a missing one either.
    EXPECT_THROW(read_file_bytes(dir), OsError);
    // EXPECT_THROW also accepts a class derived from the one it names, so the line above alone
    // would not rule out the missing-file kind.
    EXPECT_THAT([&] { read_file_bytes(dir); }, testing::Not(testing::Throws<FileNotFoundError>()));
    // ...and its message gives the reason in Polish, not the library's English.
    EXPECT_THAT([&] { read_file_bytes(dir); },
                testing::ThrowsMessage<OsError>(testing::EndsWith(": w tym miejscu jest folder")));
}

TEST(fs, operating_system_errors_are_named_in_polish) {
    // The reason phrases are spelled without Polish diacritics while the sentences built around
    // them have them, so expected messages in this suite mix both spellings.
    EXPECT_EQ(os_error_reason(ENOSPC), "brak miejsca na dysku");
    EXPECT_EQ(os_error_reason(EISDIR), "w tym miejscu jest folder");
    EXPECT_EQ(os_error_reason(EXDEV), "pliki leza na roznych dyskach");
    // An error without a phrase of its own is named by its number.
    EXPECT_EQ(os_error_reason(ENOTSOCK),
              "blad systemu plikow (kod " + std::to_string(ENOTSOCK) + ")");
}

TEST(fs, unreadable_file_raises_permission_error) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const Path file = dir / "tajne.txt";
    write_file_bytes(file, "x");
    // The bits are taken away only after the write, which needs them to open the file. The scratch
    // folder can still be removed, since deleting a file needs rights on its folder and not on the
    // file.
    stdfs::permissions(file, stdfs::perms::none);
    expect_error<PermissionError>([&] { read_file_bytes(file); },
                                  "Brak uprawnień do pliku: " + file.string());
}

TEST(fs, same_file_by_inode_and_by_spelling) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    // The folder sub has to exist, because the system walks through it to resolve sub/.. when the
    // path names an existing file.
    stdfs::create_directories(dir / "sub");
    const Path a = dir / "a.gml";
    write_file_bytes(a, "x");
    write_file_bytes(dir / "copy.gml", "x");
    stdfs::create_hard_link(a, dir / "link.gml");
    stdfs::create_symlink(a, dir / "sym.gml");

    struct Case {
        Path first;
        Path second;
        bool same;
    };
    // The copy holds the same bytes and still counts as another file, so content plays no part.
    // When just one of the two exists the answer is false, not an error.
    const Case cases[] = {
        {a, dir / "link.gml", true},
        {a, dir / "sym.gml", true},
        {dir / "." / "a.gml", dir / "sub" / ".." / "a.gml", true},
        {a, dir / "copy.gml", false},
        // Missing files are compared by their normalised spelling.
        {dir / "." / "brak.gml", dir / "sub" / ".." / "brak.gml", true},
        {dir / "brak.gml", dir / "inny.gml", false},
        {a, dir / "brak.gml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.string() + " vs " + c.second.string());
        EXPECT_EQ(same_file(c.first, c.second), c.same);
    }
}

TEST(fs, windows_path_key_uses_backslashes_and_lower_case) {
    // Lower-casing reaches past ASCII: the Ł becomes ł, while ó and ź are lower case already.
    // Backslashes that are there stay as they are, as the next case shows.
    EXPECT_EQ(windows_path_key("C:/Dane/Łódź/OPERAT.GML"), "c:\\dane\\łódź\\operat.gml");
    EXPECT_EQ(windows_path_key("a\\B"), "a\\b");
    EXPECT_EQ(windows_path_key(""), "");
}

TEST(fs, mtime_ns_reads_nanoseconds) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path file = dir / "a.txt";
    write_file_bytes(file, "x");
    // The first entry is the access time and the second the modification time. They differ so that
    // a mix-up shows: 1,700,000,123 seconds times 10^9 plus 456,789,012 gives the expected number.
    const struct timespec times[2] = {{1'700'000'000, 5}, {1'700'000'123, 456'789'012}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(mtime_ns(file), 1'700'000'123'456'789'012);
    EXPECT_THROW(mtime_ns(dir / "brak"), FileNotFoundError);
}

TEST(fs, temp_file_is_new_hidden_private_and_removed_unless_committed) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path target = dir / "operat.gml";
    write_file_bytes(target, "stary");
    std::set<Path> names;
    // The path is kept outside the block because its TempFile is gone by the time the file's
    // absence is checked.
    Path first_path;
    {
        TempFile first = make_temp_file_beside(target, "operat-", ".tmp");
        first_path = first.path();
        EXPECT_EQ(first.path().parent_path(), dir);
        const std::string name = first.path().filename().string();
        EXPECT_THAT(name, testing::StartsWith(".operat-"));
        EXPECT_THAT(name, testing::EndsWith(".tmp"));
        EXPECT_TRUE(stdfs::is_regular_file(first.path()));
        EXPECT_EQ(stdfs::file_size(first.path()), 0u);
        // It has the bits of the file it would replace.
        EXPECT_EQ(mode_of(first.path()), mode_of(target));
        for (int i = 0; i < 20; ++i) {
            // Each temporary ends with this statement, so its file is removed before the next one
            // is made. Twenty different names show that a freed name is not simply handed out
            // again.
            names.insert(make_temp_file_beside(target, ".x", "").path());
        }
        EXPECT_EQ(names.size(), 20u);
        EXPECT_EQ(read_file_bytes(target), "stary");
    }
    EXPECT_FALSE(stdfs::exists(first_path));
    for (const Path& name : names) {
        EXPECT_FALSE(stdfs::exists(name));
    }

    TempFile next = make_temp_file_beside(target, "operat-");
    next.write("nowy ");
    next.write("plik");
    // Copied before the commit, which gives up the temporary name; the copy is what the last check
    // looks for.
    const Path next_path = next.path();
    next.commit(target);
    EXPECT_EQ(read_file_bytes(target), "nowy plik");
    EXPECT_FALSE(stdfs::exists(next_path));
}

// Restores the process's umask when the test ends.
class UmaskScope {
public:
    // umask returns the mask it replaces, which is the only way the earlier one is learnt here.
    // The mask belongs to the whole process, so files made by another thread in the meantime would
    // get it too.
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    // A copy would restore the mask a second time, possibly over one set in between, so copying is
    // ruled out.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

// A file written beside a target gets what a new file gets from the umask,
// or, when it replaces a regular file, that file's own bits.
TEST(fs, temp_file_has_the_mode_of_a_new_file_or_of_the_file_it_replaces) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    // 027 takes writing from the group and everything from others, so a new file gets 0666 & ~027
    // = 0640. The scope is declared after scratch and therefore ends first: the mask is back
    // before the folder is removed.
    const UmaskScope scope(027);
    {
        TempFile fresh = make_temp_file_beside(dir / "nowy.pdf", "t");
        EXPECT_EQ(mode_of(fresh.path()), 0640u);
        fresh.commit(dir / "nowy.pdf");
        EXPECT_EQ(mode_of(dir / "nowy.pdf"), 0640u);
    }
    const Path own = dir / "operat.pdf";
    write_file_bytes(own, "stary");
    // 0604 cannot come from this umask, which strips all rights of others. If the mask were
    // applied on top of the copied bits, the result would be 0600, so the check below tells the
    // two apart.
    ASSERT_EQ(::chmod(own.c_str(), 0604), 0);
    {
        TempFile rewrite = make_temp_file_beside(own, "t");
        rewrite.write("nowy");
        rewrite.commit(own);
    }
    EXPECT_EQ(read_file_bytes(own), "nowy");
    EXPECT_EQ(mode_of(own), 0604u);
    // In a folder, as a new file, also when `like` names no regular file.
    const Path missing = dir / "brak";
    // The unnamed temporary lives until the full expression ends, so its file is still there when
    // mode_of asks for it.
    EXPECT_EQ(mode_of(make_temp_file_in(dir, "t").path()), 0640u);
    EXPECT_EQ(mode_of(make_temp_file_in(dir, "t", "", &missing).path()), 0640u);
    EXPECT_EQ(mode_of(make_temp_file_in(dir, "t", "", &own).path()), 0604u);
}

// commit_new puts the file only at a free name and leaves a taken one alone.
TEST(fs, commit_new_takes_only_a_free_name) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    write_file_bytes(dir / "zajety.pdf", "cudzy");
    // This link dangles: its name is taken although its target does not exist. A check that
    // follows links would call the name free, and writing through it would create brak.pdf, which
    // is looked for below.
    stdfs::create_symlink(dir / "brak.pdf", dir / "link.pdf");
    TempFile file = make_temp_file_in(dir, "t");
    file.write("moj");
    const Path temporary = file.path();
    // A taken name is answered with false, not an exception, and the temporary stays usable: the
    // same object is turned down twice and then succeeds at a free name.
    EXPECT_FALSE(file.commit_new(dir / "zajety.pdf"));
    EXPECT_FALSE(file.commit_new(dir / "link.pdf"));
    EXPECT_EQ(read_file_bytes(dir / "zajety.pdf"), "cudzy");
    EXPECT_FALSE(stdfs::exists(dir / "brak.pdf"));
    EXPECT_TRUE(stdfs::exists(temporary));
    EXPECT_TRUE(file.commit_new(dir / "wolny.pdf"));
    EXPECT_EQ(read_file_bytes(dir / "wolny.pdf"), "moj");
    EXPECT_FALSE(stdfs::exists(temporary));
    // A missing folder is a failure and not a taken name, so it throws where the calls above
    // return false.
    EXPECT_THROW(make_temp_file_in(dir, "u").commit_new(dir / "brak" / "x.pdf"), FileNotFoundError);
}

// A hidden file or folder that cannot be made names the folder it was to
// go into, never its own hidden name, which is not there.
TEST(fs, a_temporary_that_cannot_be_made_names_its_folder) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    write_file_bytes(dir / "plik", "x");
    expect_error<FileNotFoundError>([&] { make_temp_file_beside(dir / "brak" / "a.pdf", "t"); },
                                    "Nie znaleziono folderu: " + (dir / "brak").string());
    // The folder named here exists but is a regular file. That makes it an OsError with a reason,
    // unlike the missing folder above, and the hidden name stays out of the message in both cases.
    expect_error<OsError>([&] { make_temp_file_in(dir / "plik", "t"); },
                          "Nie można utworzyć pliku w folderze " + (dir / "plik").string() +
                              ": czesc sciezki nie jest folderem");
    expect_error<OsError>([&] { make_temp_dir_beside(dir / "plik" / "a", "t"); },
                          "Nie można utworzyć folderu w folderze " + (dir / "plik").string() +
                              ": czesc sciezki nie jest folderem");
}

// A file where a folder should be is named as such; other failures by
// their Polish reason.
TEST(fs, make_folders_names_a_file_in_the_way) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    make_folders(dir / "a" / "b");
    EXPECT_TRUE(stdfs::is_directory(dir / "a" / "b"));
    // Folders that are already there are accepted, so the call can be repeated.
    make_folders(dir / "a" / "b");
    write_file_bytes(dir / "OPERAT", "plik");
    // The message holds two paths: the folder asked for and the file found in the way, here one
    // level above it. In the second case both are the same path.
    expect_error<OsError>([&] { make_folders(dir / "OPERAT" / "wygenerowane"); },
                          "Nie można utworzyć folderu " +
                              (dir / "OPERAT" / "wygenerowane").string() + ": " +
                              (dir / "OPERAT").string() + " jest plikiem, a nie folderem");
    expect_error<OsError>([&] { make_folders(dir / "OPERAT"); },
                          "Nie można utworzyć folderu " + (dir / "OPERAT").string() + ": " +
                              (dir / "OPERAT").string() + " jest plikiem, a nie folderem");
}

// A full disk is said to be full, not a device error.
TEST(fs, copy_onto_a_full_disk_says_the_disk_is_full) {
    // On Linux this device can be opened, but writing to it fails with ENOSPC, so the error arises
    // while the data is copied. Systems without it skip the test.
    if (!stdfs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    write_file_bytes(dir / "a.pdf", std::string(200'000, 'x'));
    expect_error<OsError>([&] { copy_with_metadata(dir / "a.pdf", "/dev/full"); },
                          "Nie można zapisać pliku /dev/full: brak miejsca na dysku");
}

TEST(fs, temp_file_moved_out_of_keeps_its_file_in_the_new_owner) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    TempFile first = make_temp_file_beside(dir / "a", "p");
    const Path path = first.path();
    // The move hands over the file itself and its path stays the same: what second writes is read
    // back through the path taken from first.
    TempFile second = std::move(first);
    second.write("x");
    // close ends the writing but does not remove the file, which is read by its path afterwards.
    second.close();
    EXPECT_EQ(read_file_bytes(path), "x");
}

TEST(fs, temp_dir_is_private_and_removed_with_its_content) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    Path removed;
    Path kept;
    {
        TempDir temp = make_temp_dir_beside(dir / "wynik", "pending-");
        removed = temp.path();
        EXPECT_THAT(temp.path().filename().string(), testing::StartsWith(".pending-"));
        // 0700 leaves the group and others without any access, where a usual umask would let them
        // list a new folder.
        EXPECT_EQ(mode_of(temp.path()), 0700u);
        write_file_bytes(temp.path() / "a.gml", "x");
        // Same sibling and same prefix as before, while temp is still alive, so the two folders
        // must get different names.
        TempDir other = make_temp_dir_beside(dir / "wynik", "pending-");
        kept = other.path();
        // keep gives up the removal, so this folder outlives the block while the other goes with
        // the file in it. The scratch folder takes the kept one away at the end.
        other.keep();
    }
    EXPECT_FALSE(stdfs::exists(removed));
    EXPECT_TRUE(stdfs::is_directory(kept));
}

TEST(fs, atomic_replace_overwrites_the_target) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path from = dir / "nowy";
    const Path to = dir / "stary";
    write_file_bytes(from, "nowa");
    write_file_bytes(to, "stara");
    atomic_replace(from, to);
    EXPECT_EQ(read_file_bytes(to), "nowa");
    EXPECT_FALSE(stdfs::exists(from));
    // The source went away with the first move, so repeating it fails, and the message names the
    // source rather than the target.
    expect_error<FileNotFoundError>([&] { atomic_replace(from, to); },
                                    "Nie znaleziono pliku: " + from.string());
}

// A set is used because a directory listing comes in no fixed order. Hidden names are listed too,
// so a forgotten temporary or set-aside file makes the comparison fail.
std::set<std::string> names_in(const Path& folder) {
    std::set<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The temporary comes back written but not committed, and the caller owns it: dropping the result
// removes the file.
TempFile temp_with(const Path& target, const std::string& bytes) {
    TempFile file = make_temp_file_beside(target, "kal-test-");
    file.write(bytes);
    return file;
}

TEST(fs, a_replacement_keeps_the_earlier_file_until_settled_and_puts_it_back) {
    const TempDir scratch = make_scratch();
    const Path target = scratch.path() / "r.docx";
    // The earlier file is set aside in the same folder under a hidden name made of a dot, the
    // target's name and a fixed ending.
    const Path kept = scratch.path() / ".r.docx.kalviron-poprzedni";
    write_file_bytes(target, "wcześniejszy");
    {
        // Not settled (a failed folder sync, a failure of another file of
        // the set): the earlier file goes back under its name.
        Replacement replaced = temp_with(target, "nowy").replace(target);
        EXPECT_EQ(read_file_bytes(target), "nowy");
        EXPECT_EQ(read_file_bytes(kept), "wcześniejszy");
    }
    EXPECT_EQ(read_file_bytes(target), "wcześniejszy");
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"r.docx"});
    // commit leaves nothing to settle: the new content stays and the listing shows no set-aside
    // file.
    temp_with(target, "nowy").commit(target);
    EXPECT_EQ(read_file_bytes(target), "nowy");
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"r.docx"});
    // Where there was no file, a replacement put back removes the new one.
    const Path fresh = scratch.path() / "nowy.docx";
    // put_back undoes the replacement by an explicit call instead of waiting for the destructor.
    temp_with(fresh, "nowy").replace(fresh).put_back();
    EXPECT_FALSE(stdfs::exists(fresh));
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"r.docx"});
}

TEST(fs, an_earlier_file_left_by_an_interrupted_replacement_is_never_removed) {
    const TempDir scratch = make_scratch();
    const Path target = scratch.path() / "r.docx";
    const Path left = scratch.path() / ".r.docx.kalviron-poprzedni";
    write_file_bytes(target, "nowy po przerwaniu");
    write_file_bytes(left, "wcześniejszy");
    {
        // The plain set-aside name is taken by the file left earlier, so this run adds -1. Using
        // the plain name would overwrite the content that the interrupted run had saved.
        Replacement replaced = temp_with(target, "kolejny").replace(target);
        // This run's earlier file goes under the next free name.
        EXPECT_EQ(read_file_bytes(scratch.path() / ".r.docx.kalviron-poprzedni-1"),
                  "nowy po przerwaniu");
        // Settling accepts the new file and removes what this run set aside, the -1 file. The
        // older one under the plain name is not this run's and stays.
        replaced.settle();
    }
    EXPECT_EQ(read_file_bytes(target), "kolejny");
    EXPECT_EQ(read_file_bytes(left), "wcześniejszy");
    EXPECT_EQ(names_in(scratch.path()),
              (std::set<std::string>{"r.docx", ".r.docx.kalviron-poprzedni"}));
}

TEST(fs, make_folders_makes_every_missing_level) {
    const TempDir scratch = make_scratch();
    const Path deep = scratch.path() / "OPERAT" / "wygenerowane" / "dok_1";
    // None of the three levels exists yet, so a single call has to make them from the top down.
    make_folders(deep);
    EXPECT_TRUE(stdfs::is_directory(deep));
    make_folders(deep);
    EXPECT_TRUE(stdfs::is_directory(deep));
}

TEST(fs, fitted_file_name_keeps_a_name_up_to_the_limit_and_cuts_a_longer_one_whole) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    // The limit is asked of the folder and counts bytes, not letters. The lengths below are
    // derived from it, so the test holds on file systems with different limits.
    const std::size_t limit = name_limit(dir);
    // The sizes are unsigned, so with a tiny limit differences such as limit - 5 would wrap round
    // to huge numbers. The assertion stops the test before that.
    ASSERT_GE(limit, 64u);
    // A missing folder answers for the nearest existing one above it.
    EXPECT_EQ(name_limit(dir / "a" / "b"), limit);
    const std::string at_limit = std::string(limit - 5, 'a') + ".docx";
    EXPECT_EQ(fitted_file_name(dir, at_limit), at_limit);
    // "ż" takes two bytes: one byte over the limit cuts before a whole letter.
    std::string letters;
    // The 5 is the length of .docx. With a limit of 255 the loop stops at 250 bytes, 125 letters,
    // and one x brings the whole to 256. With 254 it stops at 248, and two x bring it to 255.
    // Either way the name is one byte too long.
    while (letters.size() + 2 <= limit - 5) {
        letters += "\xc5\xbc";
    }
    const std::string over = letters + std::string(limit - 5 - letters.size() + 1, 'x') + ".docx";
    ASSERT_EQ(over.size(), limit + 1);
    const std::string fitted = fitted_file_name(dir, over);
    EXPECT_LE(fitted.size(), limit);
    EXPECT_EQ(fitted.substr(fitted.size() - 5), ".docx");
    // A cut name ends in a ~, ten more bytes and .docx, 16 bytes together. With a limit of 255
    // that leaves 239 for the beginning, and since ż takes two, at most 238 of them can be kept.
    EXPECT_EQ(fitted.substr(fitted.size() - 16, 1), "~");
    const std::string kept = fitted.substr(0, fitted.size() - 16);
    EXPECT_EQ(kept.size() % 2, 0u); // whole two-byte letters only
    EXPECT_EQ(over.compare(0, kept.size(), kept), 0);
    // Two names sharing their beginning stay apart, and each can be written.
    const std::string other = letters + std::string(limit - 5 - letters.size() + 1, 'y') + ".docx";
    // The names differ only in the filler just before .docx, which the cut drops. What keeps them
    // apart must therefore be the ten bytes after the ~, which have to depend on the part cut
    // away.
    EXPECT_NE(fitted_file_name(dir, other), fitted);
    write_file_bytes(dir / fitted, "a");
    write_file_bytes(dir / fitted_file_name(dir, other), "b");
    // A long extension is no extension: it is cut with the rest.
    const std::string no_extension = std::string(limit, 'n') + ".rozszerzeniedlugie";
    // These bytes are all ASCII, so no letter can be split and the result fills the limit exactly,
    // where the name made of ż may fall short of it.
    EXPECT_EQ(fitted_file_name(dir, no_extension).size(), limit);
}

// A staged temporary is named after its target, so that what a killed run
// left is known as that target's; the name falls back to a plain hidden one
// from the first target whose own name would not fit the folder.
TEST(fs, a_staged_temporary_is_named_after_its_target_while_that_name_fits) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path target = dir / "r.docx";
    // A staged name is a dot, the target's name, .kalviron-, twelve digits like 0123456789ab and
    // .part. These names miss that pattern in one place each, apart from the target itself, and
    // the files are really written so that the search has to pass over them.
    const std::set<std::string> others = {
        ".r.docx.kalviron-0123456789a.part",   // one digit short
        ".r.docx.kalviron-0123456789abc.part", // one digit over
        ".r.docx.kalviron-0123456789ab.tmp",
        ".s.docx.kalviron-0123456789ab.part", // another target's
        ".kalviron-0123456789ab.part",         "r.docx",
    };
    for (const std::string& name : others) {
        write_file_bytes(dir / name, "x");
    }
    const Path left = dir / ".r.docx.kalviron-0123456789ab.part";
    write_file_bytes(left, "x");
    // The file was written by the test and no TempFile owns it, so the search goes by the name
    // alone.
    EXPECT_EQ(staged_temp_files(target), std::vector<Path>{left});
    TempFile made = make_staged_temp_file(target);
    const std::string name = made.path().filename().string();
    EXPECT_EQ(made.path().parent_path(), dir);
    EXPECT_TRUE(name.starts_with(".r.docx.kalviron-") && name.ends_with(".part")) << name;
    const std::vector<Path> both = staged_temp_files(target);
    // Compared as sets, because the order in which the two are found is not part of the check.
    EXPECT_EQ(std::set<Path>(both.begin(), both.end()), (std::set<Path>{left, made.path()}));

    const std::size_t limit = name_limit(dir);
    struct Case {
        std::size_t length;
        bool named_after;
    };
    // The staged name adds 28 bytes to the target's: 1 for the dot, 10 for .kalviron-, 12 digits
    // and 5 for .part. With a limit of 255 a target of 227 bytes just fits, while one of 228 would
    // need 256 and gets the plain name.
    for (const Case& c : {Case{limit - 28, true}, Case{limit - 27, false}}) {
        const Path long_target = dir / std::string(c.length, 'd');
        TempFile temp = make_staged_temp_file(long_target);
        const std::string temp_name = temp.path().filename().string();
        EXPECT_LE(temp_name.size(), limit);
        EXPECT_EQ(temp_name.starts_with("." + long_target.filename().string() + ".kalviron-"),
                  c.named_after)
            << c.length;
        // A temporary under the plain name cannot be traced to its target, so the search gives an
        // empty list although the file exists.
        EXPECT_EQ(staged_temp_files(long_target),
                  c.named_after ? std::vector<Path>{temp.path()} : std::vector<Path>{})
            << c.length;
    }
    // A missing folder gives an empty list and no error.
    EXPECT_EQ(staged_temp_files(dir / "brak" / "r.docx"), std::vector<Path>{});
}

TEST(fs, copy_with_metadata_keeps_mode_and_times) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path from = dir / "a.dxf";
    const Path to = dir / "b.dxf";
    write_file_bytes(from, "0\nSECTION\n");
    // The target starts out longer than the source, so a copy that did not shorten it would leave
    // a tail.
    write_file_bytes(to, "old content that is longer");
    stdfs::permissions(from, stdfs::perms::owner_read | stdfs::perms::owner_write |
                                 stdfs::perms::group_read);
    const struct timespec times[2] = {{1'600'000'000, 1}, {1'600'000'500, 250}};
    // The times are set after the write, which would itself renew them. Afterwards the copy must
    // show 1,600,000,500 seconds and 250 nanoseconds instead of the moment of copying.
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
    copy_with_metadata(from, to);
    EXPECT_EQ(read_file_bytes(to), "0\nSECTION\n");
    EXPECT_EQ(mode_of(to), 0640u);
    EXPECT_EQ(mtime_ns(to), 1'600'000'500'000'000'250);
    EXPECT_THROW(copy_with_metadata(dir / "brak", to), FileNotFoundError);
}

TEST(fs, safe_child_path_follows_every_link_of_the_joined_path) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path root = dir / "P1";
    stdfs::create_directories(root / "OPERAT");
    // P1x begins with the same letters as P1, so comparing paths as plain text would take
    // ../P1x/a.pdf for a path inside the root.
    stdfs::create_directories(dir / "P1x");
    stdfs::create_directories(dir / "poza");
    stdfs::create_directory_symlink(dir / "poza", root / "wyjscie");
    stdfs::create_directory_symlink(root / "OPERAT", root / "wejscie");
    stdfs::create_symlink(dir / "poza" / "nowy.pdf", root / "wiszacy_poza");
    stdfs::create_symlink(root / "OPERAT" / "nowy.pdf", root / "wiszacy_w_srodku");
    // The two links point at each other, so following them never reaches a file. The check has to
    // give up with nullopt instead of going round or throwing.
    stdfs::create_symlink(root / "petla_b", root / "petla_a");
    stdfs::create_symlink(root / "petla_a", root / "petla_b");
    struct Case {
        std::string rel;
        std::optional<Path> expected;
    };
    // The root itself is allowed through a dot, but an empty text is refused, and so is an
    // absolute path. Steps up are fine as long as the result stays inside: a/../b.pdf gives b.pdf
    // even though a does not exist.
    const Case cases[] = {
        {"OPERAT/a.pdf", root / "OPERAT" / "a.pdf"},
        {"a/../b.pdf", root / "b.pdf"},
        {".", root},
        {"../x", std::nullopt},
        {"../P1x/a.pdf", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
        {"wyjscie/x.pdf", std::nullopt},
        // A missing folder, then "..", then a link: the link is still followed.
        {"brak/../wyjscie/x.pdf", std::nullopt},
        {"brak/../wejscie/x.pdf", root / "OPERAT" / "x.pdf"},
        // A link whose target does not exist yet is followed all the same.
        {"wiszacy_poza", std::nullopt},
        {"wiszacy_w_srodku", root / "OPERAT" / "nowy.pdf"},
        {"petla_a/x.pdf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const auto got = safe_child_path(root, c.rel);
        // This has to be an ASSERT: if a path came back where none is expected, the line below
        // would dereference an empty optional.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // The expected path is resolved too, since the temporary folder may itself lie behind
            // a link and the result has its links followed.
            EXPECT_EQ(*got, resolved_path(*c.expected));
        }
    }
}

TEST(fs, is_within_compares_resolved_components) {
    const TempDir scratch = make_scratch();
    const Path& dir = scratch.path();
    const Path root = dir / "projekt";
    stdfs::create_directories(root / "dokumenty");
    stdfs::create_directories(dir / "projekt2");
    // This link leads from inside the root to the folder above it, so ucieczka/a.docx really means
    // a.docx beside the root.
    stdfs::create_directory_symlink(dir, root / "ucieczka");
    struct Case {
        Path child;
        bool within;
    };
    // The root counts as within itself, also when reached through dokumenty/.., and a path that
    // does not exist yet still gets an answer. projekt2 shares the beginning of the name but is a
    // sibling.
    const Case cases[] = {
        {root / "dokumenty" / "a.docx", true},
        {root / "nowy" / "b.docx", true},
        {root, true},
        {root / "dokumenty" / "..", true},
        {root / ".." / "projekt2" / "a.docx", false},
        {dir / "projekt2", false},
        {root / "ucieczka" / "a.docx", false},
        {dir, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child.string());
        EXPECT_EQ(is_within(c.child, root), c.within);
    }
}

TEST(fs, module_dir_prefers_the_registered_folder) {
    // This test links libkal_common_sys.so: its deliverable's folder is that
    // library's folder, a deliverable with no library loaded falls back to the
    // executable's folder, and nothing points into the source tree.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(module_dir("common.sys") / "libkal_common_sys.so"));
    EXPECT_EQ(module_dir("dossier_core"), executable_dir());
    // On Linux this link points at the running program's file, which gives the folder
    // independently of the code under test.
    EXPECT_EQ(executable_dir(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    set_module_dir("dossier_core", "/opt/kalviron/dossier_core");
    EXPECT_EQ(module_dir("dossier_core"), Path("/opt/kalviron/dossier_core"));
    // The registration outlives this test's variables, so it is taken back by hand. The check
    // after it shows that the fallback to the executable's folder returns.
    clear_module_dir("dossier_core");
    EXPECT_EQ(module_dir("dossier_core"), executable_dir());
}

} // namespace
} // namespace kal::fs
