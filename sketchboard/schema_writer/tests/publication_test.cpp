// The overwrite guard and the staged publication of a set of files.

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

// Checks two steps that protect files on disk: a guard comparing target paths with protected
// sources, and a publication that moves pending files onto their targets as one set. The tests
// write small files under m_dir, run a call, then compare names and contents with what was there
// before. Pairs are moved in the order given, so a missing pending file in the middle shows what
// happens to targets before and after it. The state between two moves is observed through
// driver_hooks(), which the publication shares with the tests, so a test that sets a hook also
// puts the default back.
class publication : public DriverTest {};

TEST_F(publication, the_guard_names_each_protected_file_a_target_would_replace_once) {
    const auto source = write("zrodlo.gml", "zasob");
    const auto link = path("dowiazanie.gml");
    // The hard link gives one file two unrelated names, so a comparison of path text alone would
    // miss that writing to either name hits the source.
    ASSERT_EQ(::link(source.c_str(), link.c_str()), 0);
    // The path is relative to the working directory of the process and so shares no leading text
    // with the absolute source path.
    const auto relative = std::filesystem::relative(source).string();

    struct Case {
        const char* note;
        std::vector<std::string> targets;
        std::vector<std::string> protected_paths;
        // Conflicts are spelled as in protected_paths, not as in targets: the relative target and
        // the hard link are both reported as source.
        std::vector<std::string> conflicts;
    };
    // Files that exist are matched by identity, and paths that don't exist by normalised text. So
    // x/../b.gml meets b.gml although neither is on disk, while A.gml and a.gml stay apart. The
    // empty protected path in the third row matches nothing, and source appears once there
    // although both targets hit it.
    const Case cases[] = {
        {"relative target, absolute protected path", {relative}, {source}, {source}},
        {"a hard link under another name", {link}, {source}, {source}},
        {"two targets on one source, named once", {source, link}, {"", source}, {source}},
        {"neither exists and the case differs", {path("A.gml")}, {path("a.gml")}, {}},
        {"neither exists, same spelling after normalising",
         {path("x/../b.gml")},
         {path("b.gml")},
         {path("b.gml")}},
        {"nothing protected", {source}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(sw::gml_targets_overwriting_sources(c.targets, c.protected_paths), c.conflicts);
    }
    // The inner handler checks the text and the outer macro checks the type, so one call proves
    // both.
    EXPECT_THROW(
        {
            try {
                // Both names lead to one file and both are protected, so both are listed. They
                // come out in the order of the protected list, source before link, although the
                // targets run the other way.
                sw::ensure_gml_targets_do_not_overwrite_sources({link, source}, {source, link});
            } catch (const kal::ValueError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Eksport zapisalby wynik w miejscu zrodlowego pliku GML: " + source +
                              "; " + link +
                              ". Zmien nazwe bazowa albo folder eksportu. Plik zrodlowy nie zostal "
                              "zmieniony.");
                // Without the rethrow EXPECT_THROW would see no exception and fail.
                throw;
            }
        },
        kal::ValueError);
    // The protected file exists and the target does not, which is the ordinary export under a
    // fresh name.
    EXPECT_NO_THROW(sw::ensure_gml_targets_do_not_overwrite_sources({path("inny.gml")}, {source}));
}

// Through the one replacement path: while the set is published each earlier
// target lies under its hidden name beside it, named by the set's list; once
// every target is replaced nothing of them is left.
TEST_F(publication, existing_targets_are_kept_under_their_hidden_names_until_the_set_stands) {
    std::filesystem::create_directories(m_dir / "kopie");
    const auto pending_a = write("a.part", "nowy A");
    const auto pending_b = write("b.part", "nowy B");
    const auto pending_c = write("c.part", "nowy C");
    // B and C have earlier contents and A has none, so the set mixes replaced targets with a new
    // one.
    write("B.gml", "stary B");
    write("C.gml", "stary C");
    std::vector<std::string> seen;
    std::string list;
    // The hook receives the zero-based index of the pair about to be moved. At 2, A and B already
    // stand in place and C is still pending.
    swd::driver_hooks().before_publish_move = [&](std::size_t pair) {
        if (pair == 2) {
            seen = listing();
            list = read_text(path("kopie/lista"));
        }
    };
    swd::publish_gml_set(
        {{pending_a, path("A.gml")}, {pending_b, path("B.gml")}, {pending_c, path("C.gml")}},
        path("kopie"));
    // The lambda holds references to locals of this test, so it must not stay installed after they
    // are gone.
    swd::driver_hooks() = swd::DriverHooks{};
    // a.part and b.part are gone because their moves used them up, while c.part still waits. C.gml
    // is present together with its hidden name: keeping the earlier file does not take the target
    // away before its replacement arrives.
    EXPECT_EQ(seen,
              (std::vector<std::string>{".B.gml.kalviron-poprzedni", ".C.gml.kalviron-poprzedni",
                                        "A.gml", "B.gml", "C.gml", "c.part", "kopie"}));
    // A row holds the target, pending and kept names, separated by tabs and without their folder.
    // A.gml had no earlier file, so its third field is empty and two tabs follow a.part.
    EXPECT_NE(list.find("\tC.gml\tc.part\t.C.gml.kalviron-poprzedni\t"), std::string::npos) << list;
    EXPECT_NE(list.find("\tA.gml\ta.part\t\t"), std::string::npos) << list;
    EXPECT_EQ(read_text(path("A.gml")), "nowy A");
    EXPECT_EQ(read_text(path("B.gml")), "nowy B");
    EXPECT_EQ(read_text(path("C.gml")), "nowy C");
    // The list is removed from the set folder once the set stands, but the folder itself remains.
    EXPECT_TRUE(listing("kopie").empty());
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.gml", "B.gml", "C.gml", "kopie"}));

    // An empty set is accepted and does nothing that fails.
    EXPECT_NO_THROW(swd::publish_gml_set({}, path("kopie")));
}

TEST_F(publication, a_failed_move_puts_back_what_was_already_replaced) {
    std::filesystem::create_directories(m_dir / "kopie");
    write("B.gml", "stary B");
    write("C.gml", "stary C");
    struct Case {
        const char* note;
        bool first_existed;
    };
    // The order of the cases matters. The first needs A.gml to be absent and ends by proving it is
    // absent again, and only then does the second create it.
    for (const Case c :
         {Case{"the first target is new", false}, Case{"the first target existed", true}}) {
        SCOPED_TRACE(c.note);
        if (c.first_existed) {
            write("A.gml", "stary A");
        }
        // Both pending files are written anew in each round, because the first pair is moved
        // before the second one fails.
        const auto pending_a = write("a.part", "nowy A");
        const auto pending_c = write("c.part", "nowy C");
        // The second pending file is missing: its rename fails.
        EXPECT_THROW(swd::publish_gml_set({{pending_a, path("A.gml")},
                                           {path("b.part"), path("B.gml")},
                                           {pending_c, path("C.gml")}},
                                          path("kopie")),
                     kal::OsError);
        // Rolling back a new target means removing it, and rolling back a replaced one means
        // restoring its earlier text. In the first round A.gml must vanish, in the second it must
        // read "stary A" again.
        EXPECT_EQ(std::filesystem::exists(path("A.gml")), c.first_existed);
        if (c.first_existed) {
            EXPECT_EQ(read_text(path("A.gml")), "stary A");
        }
        EXPECT_EQ(read_text(path("B.gml")), "stary B");
        EXPECT_EQ(read_text(path("C.gml")), "stary C");
        // The third pair was never reached, so its pending file is still there with its content.
        EXPECT_EQ(read_text(pending_c), "nowy C");
        // No kept earlier file is left beside the targets put back.
        for (const std::string& name : listing()) {
            EXPECT_EQ(name.find("kalviron-poprzedni"), std::string::npos) << name;
        }
    }
}

/// The message of the failure `call` raises, "" when it raises none.
template <class Call> std::string failure_of(const Call& call) {
    try {
        // Only kal::OsError is turned into text. Another exception type leaves this function and
        // fails the calling test.
        call();
    } catch (const kal::OsError& error) {
        return error.what();
    }
    return "";
}

TEST_F(publication, a_failed_move_names_its_target_and_the_reason_in_polish) {
    std::filesystem::create_directories(m_dir / "kopie");
    // Writing a file inside zajety.gml makes that name a folder, which a plain file cannot
    // replace.
    write("zajety.gml/plik", "w miejscu pliku docelowego jest folder");
    const auto pending = write("a.part", "nowy");
    struct Case {
        const char* note;
        std::string pending;
        std::string target;
        std::string message;
    };
    const Case cases[] = {
        {"the new content is gone", path("brak.part"), path("B.gml"),
         "Nie można zapisać pliku " + path("B.gml") + ": nie ma nowej treści pliku do zapisania"},
        {"a folder stands where the file should be", pending, path("zajety.gml"),
         "Nie można zapisać pliku " + path("zajety.gml") + ": w tym miejscu jest folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // If the publication raised nothing, the message would be empty and the comparison below
        // would fail, so no separate check for a throw is needed.
        const std::string message = failure_of([&] {
            swd::publish_gml_set({{c.pending, c.target}}, path("kopie"));
        });
        EXPECT_EQ(message, c.message);
        // Neither the hidden pending name nor the library's English.
        EXPECT_EQ(message.find(".part"), std::string::npos);
    }
    // The move onto the folder failed without using up the pending file, so the new content is not
    // lost.
    EXPECT_EQ(read_text(pending), "nowy");
}

TEST_F(publication, a_failed_roll_back_and_a_failed_list_name_the_target) {
    std::filesystem::create_directories(m_dir / "kopie");
    write("A.gml", "stary A");
    const auto pending_a = write("a.part", "nowy A");
    // The kept earlier file of the first target disappears before the second move fails.
    swd::driver_hooks().before_publish_move = [&](std::size_t pair) {
        // Index 1 comes after A.gml was replaced and before b.part, which does not exist, is
        // moved. The second move then fails, and the roll back finds nothing to restore A.gml
        // from.
        if (pair == 1) {
            std::filesystem::remove(path(".A.gml.kalviron-poprzedni"));
        }
    };
    // The failed restore is what gets reported, with both the target and the kept name, rather
    // than the failed move of b.part that led to it.
    EXPECT_EQ(failure_of([&] {
                  swd::publish_gml_set(
                      {{pending_a, path("A.gml")}, {path("b.part"), path("B.gml")}}, path("kopie"));
              }),
              "Nie można przywrócić pliku " + path("A.gml") + " z jego poprzedniej treści " +
                  path(".A.gml.kalviron-poprzedni") + ": nie ma takiego pliku ani folderu");
    // With its earlier content gone, A.gml keeps the new text instead of being removed.
    EXPECT_EQ(read_text(path("A.gml")), "nowy A");
    swd::driver_hooks() = swd::DriverHooks{};

    // Without its set folder the publication stops before any target
    // changes, and lets the kept name go again.
    const auto pending_c = write("c.part", "nowy C");
    const std::string failure = failure_of([&] {
        swd::publish_gml_set({{pending_c, path("A.gml")}}, path("brak"));
    });
    // Calling rfind with position 0 tests for a prefix, which leaves the reason at the end of the
    // message open.
    EXPECT_EQ(failure.rfind("Nie można zapisać na dysku zawartości folderu " + path("brak"), 0), 0U)
        << failure;
    // This text is left from the first half of the test. Had c.part been published, A.gml would
    // read "nowy C".
    EXPECT_EQ(read_text(path("A.gml")), "nowy A");
    EXPECT_EQ(read_text(pending_c), "nowy C");
    EXPECT_FALSE(std::filesystem::exists(path(".A.gml.kalviron-poprzedni")));
}

// A failure to write a pending file names its target: never the hidden
// pending name, nor the hidden set folder it lies in (the folder of the
// targets instead); a folder the user knows is left as it is.
TEST_F(publication, a_pending_file_failure_names_the_target_never_a_hidden_name) {
    struct Case {
        const char* note;
        std::string message;
        std::string pending;
        std::string named;
    };
    const std::string target = path("wynik-EGiB.gml");
    const std::string set_folder = path(".gml-export-set-1a2b");
    // The rows are text only; none of these files is created. In the second row the full pending
    // path becomes the target, and the folder named alone becomes m_dir. Replacing the folder
    // first would break up the pending path and leave m_dir/EGiB.gml in the message instead of the
    // target. In the last row dane is not a hidden name, so the message comes back unchanged.
    const Case cases[] = {
        {"a pending file beside the target",
         "Nie można zapisać pliku " + path(".wynik-EGiB.gml.9f.part") + ": brak miejsca na dysku",
         path(".wynik-EGiB.gml.9f.part"),
         "Nie można zapisać pliku " + target + ": brak miejsca na dysku"},
        {"a pending file in a hidden set folder",
         "Nie można zapisać pliku " + set_folder +
             "/EGiB.gml: brak miejsca na dysku; "
             "Nie można utworzyć pliku w folderze " +
             set_folder + ": brak miejsca na dysku",
         set_folder + "/EGiB.gml",
         "Nie można zapisać pliku " + target +
             ": brak miejsca na dysku; Nie można utworzyć "
             "pliku w folderze " +
             m_dir.string() + ": brak miejsca na dysku"},
        {"a folder of the user's", "Nie można utworzyć pliku w folderze " + path("dane"),
         path("dane/EGiB.gml"), "Nie można utworzyć pliku w folderze " + path("dane")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(swd::message_naming_target(c.message, c.pending, target), c.named);
    }
}

TEST_F(publication, a_protected_target_stops_the_publication_before_any_copy) {
    std::filesystem::create_directories(m_dir / "kopie");
    const auto source = write("zrodlo.gml", "zasob");
    const auto pending = write("a.part", "nowy");
    // The last argument lists the protected paths. The type is ValueError, as from the guard, and
    // not the OsError of a failed move.
    EXPECT_THROW(swd::publish_gml_set({{pending, source}}, path("kopie"), {source}),
                 kal::ValueError);
    EXPECT_EQ(read_text(source), "zasob");
    // The set folder stays empty, so the refusal came before a list was left there.
    EXPECT_TRUE(listing("kopie").empty());
    EXPECT_TRUE(std::filesystem::exists(pending));
}

} // namespace
