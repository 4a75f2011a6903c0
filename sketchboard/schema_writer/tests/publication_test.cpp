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

class publication : public DriverTest {};

TEST_F(publication, the_guard_names_each_protected_file_a_target_would_replace_once) {
    const auto source = write("zrodlo.gml", "zasob");
    const auto link = path("dowiazanie.gml");
    ASSERT_EQ(::link(source.c_str(), link.c_str()), 0);
    const auto relative = std::filesystem::relative(source).string();

    struct Case {
        const char* note;
        std::vector<std::string> targets;
        std::vector<std::string> protected_paths;
        std::vector<std::string> conflicts;
    };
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
    EXPECT_THROW(
        {
            try {
                sw::ensure_gml_targets_do_not_overwrite_sources({link, source}, {source, link});
            } catch (const kal::ValueError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Eksport zapisalby wynik w miejscu zrodlowego pliku GML: " + source +
                              "; " + link +
                              ". Zmien nazwe bazowa albo folder eksportu. Plik zrodlowy nie zostal "
                              "zmieniony.");
                throw;
            }
        },
        kal::ValueError);
    EXPECT_NO_THROW(sw::ensure_gml_targets_do_not_overwrite_sources({path("inny.gml")}, {source}));
}

TEST_F(publication, existing_targets_are_backed_up_under_their_pair_number) {
    std::filesystem::create_directories(m_dir / "kopie");
    const auto pending_a = write("a.part", "nowy A");
    const auto pending_b = write("b.part", "nowy B");
    const auto pending_c = write("c.part", "nowy C");
    write("B.gml", "stary B");
    write("C.gml", "stary C");
    swd::publish_gml_set(
        {{pending_a, path("A.gml")}, {pending_b, path("B.gml")}, {pending_c, path("C.gml")}},
        path("kopie"));
    EXPECT_EQ(read_text(path("A.gml")), "nowy A");
    EXPECT_EQ(read_text(path("B.gml")), "nowy B");
    EXPECT_EQ(read_text(path("C.gml")), "nowy C");
    EXPECT_EQ(listing("kopie"), (std::vector<std::string>{"previous-1.gml", "previous-2.gml"}));
    EXPECT_EQ(read_text(path("kopie/previous-1.gml")), "stary B");
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.gml", "B.gml", "C.gml", "kopie"}));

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
    for (const Case c :
         {Case{"the first target is new", false}, Case{"the first target existed", true}}) {
        SCOPED_TRACE(c.note);
        if (c.first_existed) {
            write("A.gml", "stary A");
        }
        const auto pending_a = write("a.part", "nowy A");
        const auto pending_c = write("c.part", "nowy C");
        // The second pending file is missing: its rename fails.
        EXPECT_THROW(swd::publish_gml_set({{pending_a, path("A.gml")},
                                           {path("b.part"), path("B.gml")},
                                           {pending_c, path("C.gml")}},
                                          path("kopie")),
                     kal::OsError);
        EXPECT_EQ(std::filesystem::exists(path("A.gml")), c.first_existed);
        if (c.first_existed) {
            EXPECT_EQ(read_text(path("A.gml")), "stary A");
        }
        EXPECT_EQ(read_text(path("B.gml")), "stary B");
        EXPECT_EQ(read_text(path("C.gml")), "stary C");
        EXPECT_EQ(read_text(pending_c), "nowy C");
    }
}

/// The message of the failure `call` raises, "" when it raises none.
template <class Call> std::string failure_of(const Call& call) {
    try {
        call();
    } catch (const kal::OsError& error) {
        return error.what();
    }
    return "";
}

TEST_F(publication, a_failed_move_names_its_target_and_the_reason_in_polish) {
    std::filesystem::create_directories(m_dir / "kopie");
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
         "Nie mozna zastapic pliku " + path("B.gml") + ": nie ma nowej tresci pliku do zapisania"},
        {"a folder stands where the file should be", pending, path("zajety.gml"),
         "Nie mozna zastapic pliku " + path("zajety.gml") + ": w tym miejscu jest folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string message = failure_of([&] {
            swd::publish_gml_set({{c.pending, c.target}}, path("kopie"));
        });
        EXPECT_EQ(message, c.message);
        // Neither the hidden pending name nor the library's English.
        EXPECT_EQ(message.find(".part"), std::string::npos);
    }
    EXPECT_EQ(read_text(pending), "nowy");
}

TEST_F(publication, a_failed_roll_back_and_a_failed_backup_name_the_target) {
    std::filesystem::create_directories(m_dir / "kopie");
    write("A.gml", "stary A");
    const auto pending_a = write("a.part", "nowy A");
    // The backup of the first target disappears before the second move fails.
    swd::driver_hooks().before_publish_move = [&](std::size_t pair) {
        if (pair == 1) {
            std::filesystem::remove(path("kopie/previous-0.gml"));
        }
    };
    EXPECT_EQ(failure_of([&] {
                  swd::publish_gml_set(
                      {{pending_a, path("A.gml")}, {path("b.part"), path("B.gml")}}, path("kopie"));
              }),
              "Nie mozna przywrocic pliku " + path("A.gml") + " z kopii zapasowej " +
                  path("kopie/previous-0.gml") +
                  " po nieudanej publikacji: nie ma takiego pliku ani folderu");
    EXPECT_EQ(read_text(path("A.gml")), "nowy A");
    swd::driver_hooks() = swd::DriverHooks{};

    // Without its backup folder the publication stops before any target changes.
    const auto pending_c = write("c.part", "nowy C");
    EXPECT_EQ(failure_of([&] {
                  swd::publish_gml_set({{pending_c, path("A.gml")}}, path("brak"));
              }),
              "Nie mozna zapisac kopii zapasowej pliku " + path("A.gml") +
                  "; zaden plik nie zostal zastapiony (Nie znaleziono pliku: " +
                  path("brak/previous-0.gml") + ")");
    EXPECT_EQ(read_text(path("A.gml")), "nowy A");
    EXPECT_EQ(read_text(pending_c), "nowy C");
}

TEST_F(publication, a_protected_target_stops_the_publication_before_any_copy) {
    std::filesystem::create_directories(m_dir / "kopie");
    const auto source = write("zrodlo.gml", "zasob");
    const auto pending = write("a.part", "nowy");
    EXPECT_THROW(swd::publish_gml_set({{pending, source}}, path("kopie"), {source}),
                 kal::ValueError);
    EXPECT_EQ(read_text(source), "zasob");
    EXPECT_TRUE(listing("kopie").empty());
    EXPECT_TRUE(std::filesystem::exists(pending));
}

} // namespace
