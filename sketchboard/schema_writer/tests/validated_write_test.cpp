// The refusal of modified objects, the schema check of a written file and
// the validated write.

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

class validated_write : public DriverTest {};

/// A written export: one member copied from the source (lines 3 to 5) and
/// one member the program built (lines 6 to 8).
constexpr const char* kWritten = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" gml:id="EXPORT-1">
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="SRC-1"><ges:zrodlo></ges:zrodlo></ges:GES_Rzedna>
  </gml:featureMember>
  <gml:featureMember>
    <ges:GES_Rzedna gml:id="OWN-1"><ges:zrodlo>X</ges:zrodlo></ges:GES_Rzedna>
  </gml:featureMember>
</gml:FeatureCollection>
)";

kal::xml::Document small_document() {
    return swd::new_export_document("EXPORT-1", std::nullopt, SRS);
}

TEST_F(validated_write, modified_objects_of_versioned_registers_are_refused_by_the_first) {
    auto bdot = record("OT_Budowle", "modified", "OT-1");
    auto bdot_without_id = record("OT_Budowle", "modified");
    bdot_without_id->lokalny_id = "LOK-7";
    auto egib = record("EGB_Budynek", "modified", "EGB-1");
    auto first = record("GES_Rzedna", "modified", "GES-1");
    auto second = record("GES_Rzedna", "modified", "GES-2");
    auto fresh = record("GES_Rzedna", "new", "GES-3");

    EXPECT_NO_THROW(swd::reject_modified_full_objects({egib, fresh}));
    struct Case {
        std::vector<swd::GMLObjectPtr> objects;
        const char* identifier;
    };
    const Case cases[] = {
        {{egib, bdot}, "OT-1"}, {{bdot_without_id}, "LOK-7"}, {{first, second}, "GES-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_THROW(
            {
                try {
                    swd::reject_modified_full_objects(c.objects);
                } catch (const kal::ValueError& error) {
                    EXPECT_EQ(std::string(error.what()),
                              std::string("Eksport pelny nie moze zapisac zmienionego obiektu pod "
                                          "starym wersjaId: ") +
                                  c.identifier + ". Uzyj eksportu Aktualizacja / wersjonowany.");
                    throw;
                }
            },
            kal::ValueError);
    }
}

TEST_F(validated_write, registers_without_a_schema_check_never_reach_the_service) {
    const auto calls = fake_schema_check([](const std::string&) { return kal::ValueList{"x"}; });
    const auto file = write("egib.gml", kWritten);
    swd::validate_exported_models(file, {rf::GMLNamespace::EGIB, rf::GMLNamespace::PRPOG});
    EXPECT_TRUE(calls->empty());
    EXPECT_TRUE(sw::pop_program_xsd_warnings().empty());

    // The service is looked up before the registers are examined.
    kal::plugin::Registry::instance().remove(sg::MODULE_NAME);
    EXPECT_THROW(swd::validate_exported_models(file, {rf::GMLNamespace::EGIB}), kal::ImportError);
    sg::register_standin()->validate_xsd = nullptr;
    EXPECT_THROW(swd::validate_exported_models(file, {rf::GMLNamespace::EGIB}), kal::ImportError);
}

TEST_F(validated_write, own_errors_stop_or_warn_and_source_errors_become_defects) {
    const auto file = write("ges.gml", kWritten);
    swd::export_state().export_source_verbatim_ids = {"SRC-1"};
    const kal::Value source_error("[Linia 4] zrodlo puste");
    kal::ValueList seven;
    for (int i = 1; i <= 7; ++i) {
        seven.push_back(kal::Value("[Linia 7] blad " + std::to_string(i)));
    }

    // Seven own errors in warning mode: all counted, five shown.
    fake_schema_check([&](const std::string&) { return seven; });
    swd::validate_exported_models(file, {rf::GMLNamespace::GESUT}, false);
    auto warnings = sw::pop_program_xsd_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(
        warnings[0],
        "GESUT: wynik niezgodny z XSD w 7 miejscach obiektow nowych lub edytowanych ([Linia 7] "
        "blad 1; [Linia 7] blad 2; [Linia 7] blad 3; [Linia 7] blad 4; [Linia 7] blad 5). "
        "Eksport nie zostal przerwany - przed oddaniem do PODGiK popraw te obiekty i sprawdz "
        "plik walidatorem.");
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());

    // Own and source errors in blocking mode: only the refusal.
    fake_schema_check([&](const std::string&) {
        return kal::ValueList{source_error, kal::Value("[Linia 7] wlasny")};
    });
    EXPECT_THROW(
        {
            try {
                swd::validate_exported_models(file, {rf::GMLNamespace::GESUT});
            } catch (const kal::ValueError& error) {
                EXPECT_STREQ(error.what(), "GESUT: wynik niezgodny z XSD: [Linia 7] wlasny");
                throw;
            }
        },
        kal::ValueError);
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());

    // The same in warning mode: one text in each list.
    swd::validate_exported_models(file, {rf::GMLNamespace::GESUT}, false);
    EXPECT_EQ(sw::pop_program_xsd_warnings().size(), 1u);
    EXPECT_EQ(sw::pop_source_defect_warnings().size(), 1u);

    // Only source errors never stop; the defect quotes the first.
    fake_schema_check([&](const std::string&) {
        return kal::ValueList{source_error, kal::Value("[Linia 5] drugi")};
    });
    swd::validate_exported_models(file, {rf::GMLNamespace::GESUT});
    EXPECT_EQ(
        sw::pop_source_defect_warnings(),
        std::vector<std::string>{
            "GESUT: 2 bledow XSD w obiektach, ktorych nie edytowano - sa juz w pliku z zasobu "
            "(np. [Linia 4] zrodlo puste). Wyeksportowano je bez zmian - zglos je do PODGiK."});

    // An entry that is not a text counts in its text form, without a line: own.
    fake_schema_check([&](const std::string&) { return kal::ValueList{kal::Value(42)}; });
    EXPECT_THROW(swd::validate_exported_models(file, {rf::GMLNamespace::BDOT500}), kal::ValueError);
    swd::validate_exported_models(file, {rf::GMLNamespace::BDOT500}, false);
    EXPECT_NE(
        sw::pop_program_xsd_warnings().at(0).find("BDOT500: wynik niezgodny z XSD w 1 "
                                                  "miejscach obiektow nowych lub edytowanych (42)"),
        std::string::npos);
}

TEST_F(validated_write, a_failing_check_leaves_the_target_as_it_was_and_no_part_file) {
    const auto target = write("out/wynik.gml", "stara tresc");
    const auto calls = fake_schema_check(
        [](const std::string&) { return kal::ValueList{kal::Value("[Linia 2] zly")}; });
    EXPECT_THROW(
        swd::write_validated_full_tree(small_document(), target, {rf::GMLNamespace::GESUT}),
        kal::ValueError);
    EXPECT_EQ(read_text(target), "stara tresc");
    EXPECT_EQ(listing("out"), std::vector<std::string>{"wynik.gml"});
    // The check saw the temporary file beside the target, not the target.
    ASSERT_EQ(calls->size(), 1u);
    const auto checked = std::filesystem::path(calls->front().path);
    EXPECT_EQ(checked.parent_path(), std::filesystem::path(target).parent_path());
    EXPECT_EQ(checked.filename().string().rfind(".gml-export-", 0), 0u);
    EXPECT_EQ(checked.extension(), ".part");
}

TEST_F(validated_write, a_published_file_gets_ordinary_permissions_or_those_it_replaced) {
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    const auto fresh = path("nowy.gml");
    swd::write_validated_full_tree(small_document(), fresh, {rf::GMLNamespace::GESUT});
    EXPECT_NE(read_text(fresh).find("EXPORT-1"), std::string::npos);
    EXPECT_EQ(file_mode(fresh), ordinary_mode());

    const auto kept = write("istniejacy.gml", "stary");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    swd::write_validated_full_tree(small_document(), kept, {rf::GMLNamespace::EGIB});
    EXPECT_NE(read_text(kept).find("EXPORT-1"), std::string::npos);
    EXPECT_EQ(file_mode(kept), 0640u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"istniejacy.gml", "nowy.gml"}));
}

TEST_F(validated_write, a_missing_target_folder_fails_before_anything_is_written) {
    const auto target = path("brak/wynik.gml");
    EXPECT_THROW(swd::write_validated_full_tree(small_document(), target, {rf::GMLNamespace::EGIB}),
                 kal::OsError);
    EXPECT_TRUE(listing().empty());
}

TEST_F(validated_write, a_target_that_cannot_be_replaced_is_named_with_a_polish_reason) {
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    write("out/wynik.gml/stary", "w miejscu pliku docelowego jest folder");
    const auto target = path("out/wynik.gml");
    std::string message;
    try {
        swd::write_validated_full_tree(small_document(), target, {rf::GMLNamespace::EGIB});
    } catch (const kal::OsError& error) {
        message = error.what();
    }
    // The target, not the temporary file that no longer exists, and no
    // English text of the library.
    EXPECT_EQ(message, "Nie można zapisać pliku " + target + ": w tym miejscu jest folder");
    EXPECT_EQ(listing("out"), std::vector<std::string>{"wynik.gml"});
}

// The export's file is put in place by the one replacement path: the
// earlier file under its hidden name until the folder is synced, then gone;
// an earlier file an interrupted run left under that name is named in a
// warning and kept, and this run's goes under the next free name.
TEST_F(validated_write, an_earlier_file_left_by_an_interrupted_replacement_is_named_and_kept) {
    fake_schema_check([](const std::string&) { return kal::ValueList{}; });
    const auto target = write("out/wynik.gml", "stara tresc");
    const auto left = write("out/.wynik.gml.kalviron-poprzedni", "wczesniejsza tresc");
    std::string lines;
    {
        const kal::console::ConsoleCapture capture;
        swd::write_validated_full_tree(small_document(), target, {rf::GMLNamespace::EGIB});
        lines = capture.text();
    }
    EXPECT_NE(read_text(target).find("EXPORT-1"), std::string::npos);
    EXPECT_EQ(read_text(left), "wczesniejsza tresc");
    EXPECT_EQ(listing("out"),
              (std::vector<std::string>{".wynik.gml.kalviron-poprzedni", "wynik.gml"}));
    EXPECT_NE(lines.find("Plik " + left + " to wcześniejsza treść pliku " + target),
              std::string::npos)
        << lines;
}

TEST_F(validated_write, a_temporary_file_that_cannot_be_deleted_is_what_the_caller_hears) {
    // The check fails, and by then something that cannot simply be deleted
    // stands under the temporary name.
    std::string temporary;
    m_gate->validate_xsd = [&](const std::string& checked, const std::string&,
                               const std::optional<std::string>&) {
        temporary = checked;
        std::filesystem::remove(checked);
        std::filesystem::create_directories(std::filesystem::path(checked) / "zawartosc");
        sg::XsdResult result;
        result.errors = {kal::Value("[Linia 2] zly")};
        result.valid = false;
        return result;
    };
    std::string message;
    EXPECT_THROW(
        {
            try {
                swd::write_validated_full_tree(small_document(), path("wynik.gml"),
                                               {rf::GMLNamespace::GESUT});
            } catch (const kal::OsError& error) {
                message = error.what();
                throw;
            }
        },
        kal::OsError);
    EXPECT_EQ(message,
              "Nie mozna usunac pliku tymczasowego " + temporary + ": w tym miejscu jest folder");
    EXPECT_TRUE(std::filesystem::exists(temporary));
    EXPECT_FALSE(std::filesystem::exists(path("wynik.gml")));
}

TEST_F(validated_write, the_real_schema_check_maps_errors_to_the_written_lines) {
    // A GESUT file whose one member is the program's own: blocking refuses it
    // with the line of the bad element in the written bytes.
    const auto file = write("own.gml", kWritten);
    EXPECT_THROW(
        {
            try {
                swd::validate_exported_models(file, {rf::GMLNamespace::GESUT});
            } catch (const kal::ValueError& error) {
                EXPECT_EQ(
                    std::string(error.what()).rfind("GESUT: wynik niezgodny z XSD: [Linia 4] ", 0),
                    0u)
                    << error.what();
                throw;
            }
        },
        kal::ValueError);
}

} // namespace
