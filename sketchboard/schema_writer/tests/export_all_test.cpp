// The export of all registers: staging, publication of the set, roll-back.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

// Replaces the schema check with one that returns an empty list, so the tests exercise staging,
// moving and roll-back without depending on validation of the minimal objects they export.
class export_all : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    }
};

// Builds an object whose stored XML is one empty element. The element declares its own prefixes,
// so the fragment is well formed by itself. The identifier goes both into the object and into
// gml:id, which lets a test search the written file for it. Nothing is escaped here: the arguments
// must be free of XML special characters.
GMLObjectPtr raw_of(rf::GMLNamespace ns, const std::string& type, const std::string& prefix,
                    const std::string& uri, const std::string& gml_id) {
    return raw(ns, type, gml_id,
               "<" + prefix + ":" + type + " xmlns:" + prefix + "=\"" + uri +
                   "\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" gml:id=\"" + gml_id + "\"/>");
}

GMLObjectPtr egib(const std::string& id) {
    return raw_of(rf::GMLNamespace::EGIB, "EGB_JednostkaRejestrowaGruntow", "egb",
                  "ewidencjaGruntowIBudynkow:1.0", id);
}
GMLObjectPtr gesut(const std::string& id) {
    return raw_of(rf::GMLNamespace::GESUT, "GES_Rzedna", "ges",
                  "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0", id);
}
GMLObjectPtr bdot(const std::string& id) {
    return raw_of(rf::GMLNamespace::BDOT500, "OT_Budowle", "ot",
                  "bazaDanychObiektowTopograficznych500:1.0", id);
}

TEST_F(export_all, each_register_present_gets_its_file_in_register_order) {
    const auto out = path("wynik");
    // GESUT comes first in the input while EGiB comes first in the result, so the order follows
    // the registers and not the objects. Three objects give two files, because G-1 and G-2 share
    // one.
    const auto result = sw::export_all_gml({gesut("G-1"), egib("E-1"), gesut("G-2")}, out, "praca");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], std::make_pair(out + "/praca-EGiB.gml", true));
    EXPECT_EQ(result[1], std::make_pair(out + "/praca-GESUT.gml", true));
    EXPECT_NE(read_text(out + "/praca-GESUT.gml").find("G-2"), std::string::npos);
    // No staging folder, pending file or backup is left.
    EXPECT_EQ(listing("wynik"), (std::vector<std::string>{"praca-EGiB.gml", "praca-GESUT.gml"}));
    // The published file has passed through a staging folder; its permissions must still be those
    // of a file created in the ordinary way.
    EXPECT_EQ(file_mode(out + "/praca-EGiB.gml"), ordinary_mode());
}

TEST_F(export_all, nothing_to_export_still_makes_the_folder_and_leaves_no_staging) {
    struct Case {
        const char* note;
        std::vector<GMLObjectPtr> objects;
        // An absent list and an empty list are different requests: the empty one selects no
        // register, so E-1 is left out although it is there to export.
        std::optional<std::vector<rf::GMLNamespace>> namespaces;
    };
    const Case cases[] = {
        {"no objects", {}, std::nullopt},
        {"an empty register list", {egib("E-1")}, std::vector<rf::GMLNamespace>{}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Both cases use the same folder. Without the removal, the second would find the folder
        // made by the first and the is_directory check would prove nothing.
        std::filesystem::remove_all(m_dir / "pusty");
        sw::ExportAllOptions options;
        options.namespaces = c.namespaces;
        EXPECT_TRUE(sw::export_all_gml(c.objects, path("pusty"), "x", options).empty());
        EXPECT_TRUE(std::filesystem::is_directory(path("pusty")));
        EXPECT_TRUE(listing("pusty").empty());
    }
}

TEST_F(export_all, a_differential_request_is_refused_before_anything_happens) {
    sw::ExportAllOptions options;
    options.differential = true;
    // The inner catch checks the text and the outer macro checks the type. The rethrow is needed,
    // since a swallowed exception would make EXPECT_THROW report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                sw::export_all_gml({}, path("nic"), "x", options);
            } catch (const kal::RuntimeError& error) {
                EXPECT_STREQ(error.what(), "Niewersjonowany eksport roznicowy jest wylaczony. Uzyj "
                                           "eksportu Aktualizacja / wersjonowany w KALVIRON-CAD.");
                throw;
            }
        },
        kal::RuntimeError);
    // The missing folder shows the order of steps: the option is examined before the output folder
    // is created.
    EXPECT_FALSE(std::filesystem::exists(path("nic")));
}

TEST_F(export_all, a_protected_target_stops_the_run_before_the_folder_is_made) {
    sw::ExportAllOptions options;
    // The protected path is the name the export composes itself from folder, base name and
    // register: "nowy", "praca" and EGiB give nowy/praca-EGiB.gml.
    options.protected_paths = {path("nowy/praca-EGiB.gml")};
    EXPECT_THROW(sw::export_all_gml({egib("E-1")}, path("nowy"), "praca", options),
                 kal::ValueError);
    EXPECT_FALSE(std::filesystem::exists(path("nowy")));
}

TEST_F(export_all, a_folder_that_cannot_be_made_is_named_with_a_polish_reason) {
    const auto file = write("plik.txt", "zawartosc");
    // A plain file stands in the way at three depths: as the folder itself, as its parent and as
    // its grandparent. In each case the message gives the requested folder first and then the same
    // blocking file.
    for (const std::string& folder : {file, file + "/wynik", file + "/wynik/glebiej"}) {
        // The placeholder text makes the comparison below fail if the export does not throw.
        std::string message = "(no error)";
        try {
            sw::export_all_gml({egib("E-1")}, folder, "praca");
        } catch (const kal::OsError& error) {
            message = error.what();
        }
        // The file in the folder's place is named, in Polish.
        EXPECT_EQ(message, "Nie można utworzyć folderu " + folder + ": " + file +
                               " jest plikiem, a nie folderem");
    }
    EXPECT_EQ(read_text(file), "zawartosc");
    EXPECT_EQ(listing(""), std::vector<std::string>{"plik.txt"});
}

TEST_F(export_all, a_register_that_cannot_be_prepared_changes_no_target) {
    const auto egib_target = write("wynik/praca-EGiB.gml", "stary EGiB");
    // The GESUT input is a single record marked as deleted. The error has to name GESUT, although
    // EGiB has an object that can be exported.
    auto deleted = record("GES_Rzedna", "deleted", "G-D");
    EXPECT_THROW(
        {
            try {
                sw::export_all_gml({egib("E-1"), deleted}, path("wynik"), "praca");
            } catch (const kal::ValueError& error) {
                EXPECT_STREQ(error.what(), "Nie udalo sie przygotowac eksportu GESUT.");
                throw;
            }
        },
        kal::ValueError);
    // The old text proves that the ready EGiB file was not moved into place before GESUT had been
    // prepared as well.
    EXPECT_EQ(read_text(egib_target), "stary EGiB");
    EXPECT_EQ(listing("wynik"), std::vector<std::string>{"praca-EGiB.gml"});

    // A refusal of a later register: the EGiB file was ready in the staging
    // folder, and still no target moved.
    EXPECT_THROW(sw::export_all_gml({egib("E-1"), record("OT_Budowle", "modified", "OT-1")},
                                    path("wynik"), "praca"),
                 kal::ValueError);
    EXPECT_EQ(read_text(egib_target), "stary EGiB");
    EXPECT_EQ(listing("wynik"), std::vector<std::string>{"praca-EGiB.gml"});
}

TEST_F(export_all, a_failure_after_the_first_target_was_replaced_restores_every_target) {
    const auto egib_target = write("wynik/praca-EGiB.gml", "stary EGiB");
    const auto gesut_target = write("wynik/praca-GESUT.gml", "stary GESUT");
    // The hook receives the number of the pair about to be moved and throws at 2, when at least
    // one earlier pair has already been moved. Roll-back therefore has real changes to undo.
    swd::driver_hooks().before_publish_move = [](std::size_t pair) {
        if (pair == 2) {
            throw kal::OsError("Plik jest zablokowany przez inny program");
        }
    };
    // Two registers have an old file and BDOT500 has none, so the roll-back must handle both kinds
    // of target: putting back old content and leaving no new file behind.
    EXPECT_THROW(
        sw::export_all_gml({egib("E-1"), bdot("B-1"), gesut("G-1")}, path("wynik"), "praca"),
        kal::OsError);
    EXPECT_EQ(read_text(egib_target), "stary EGiB");
    EXPECT_EQ(read_text(gesut_target), "stary GESUT");
    // The new BDOT500 file had no target before: it is gone again, and so is the staging folder.
    EXPECT_EQ(listing("wynik"), (std::vector<std::string>{"praca-EGiB.gml", "praca-GESUT.gml"}));
}

TEST_F(export_all, an_existing_target_is_replaced_and_keeps_its_permissions) {
    const auto target = write("wynik/praca-GESUT.gml", "stary");
    // With a common umask such as 022 or 077 a new file gets 0644 or 0600, so 0604 can be told
    // from a default. A failed chmod would make the final check meaningless, hence the ASSERT.
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    sw::export_all_gml({gesut("G-1")}, path("wynik"), "praca");
    EXPECT_NE(read_text(target).find("G-1"), std::string::npos);
    EXPECT_EQ(file_mode(target), 0604u);
}

TEST_F(export_all, a_staging_folder_that_cannot_be_removed_is_a_warning_not_a_failure) {
    std::string staging;
    // The hook notes the folder's name and then throws instead of deleting it, which gives the
    // test both the failure and the path expected in the warning.
    swd::driver_hooks().remove_staging_folder = [&staging](const std::string& folder) {
        staging = folder;
        throw kal::PermissionError("Brak uprawnien do usuniecia folderu");
    };
    // The capture has to exist before the export runs, otherwise the warning would be printed
    // before anyone collects it.
    kal::console::ConsoleCapture console;
    const auto result = sw::export_all_gml({egib("E-1")}, path("wynik"), "praca");
    // The result still lists the file, because the set has been published by the time the removal
    // of the staging folder fails.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(read_text(path("wynik/praca-EGiB.gml")).find("E-1"), std::string::npos);
    // rfind with position 0 tests for a prefix: a result of 0 means that the folder name begins
    // with this text.
    EXPECT_EQ(std::filesystem::path(staging).filename().string().rfind(".gml-export-set-", 0), 0u);
    EXPECT_NE(console.text().find("[EXPORT GML] Ostrzeżenie: nie udało się usunąć folderu "
                                  "tymczasowego " +
                                  staging + " (Brak uprawnien do usuniecia folderu)"),
              std::string::npos)
        << console.text();
    // The hook deleted nothing, so the test clears the folder itself.
    std::filesystem::remove_all(staging);
}

} // namespace
