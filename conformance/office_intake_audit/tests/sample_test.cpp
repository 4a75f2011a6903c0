/*
 * One utility register sample is run through three audits, and their output is pinned down to the
 * exact text. The intake audit takes the path and reads the file itself, while the linkage and
 * lineage audits share one tree parsed by the schema gate. Because whole lines are compared, with
 * their ids, line numbers and order, a change to the wording, the sorting or the sample file shows
 * up here.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/linkage_audit/linkage_audit.hpp"
#include "conformance/office_intake_audit/office_intake_audit.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace intake = kal::conformance::office_intake_audit;

// The real utility register file: the audits report what a reading of the
// file confirms and nothing else.
TEST(sample, the_gesut_register_file_shows_its_real_defects) {
    // The plugin registry is reached through instance(), so it outlives this test; the entry made
    // here is taken out again by the last statement to keep it from reaching later tests.
    kal::host::schema_gate::register_standin();
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml";

    const auto intake_result = intake::run_office_intake_audit_for_files({path});
    // One path in gives one result pair, whose second member holds the report lines for that file.
    ASSERT_EQ(intake_result.size(), 1u);
    // The whole vector is compared, so an extra, missing or reordered line fails as surely as a
    // changed one.
    EXPECT_EQ(
        intake_result[0].second,
        (std::vector<std::string>{
            // The centre's placeholder namespace: wrong letter case and a zero database number.
            "[UWAGA] [GOTOWOSC PODGIK] przestrzen_nazw_format | przestrzenNazw = "
            "PL.PZGIK.0000.GESUT (oczekiwano "
            "PL.PZGiK.<numer bazy>.<EGiB|GESUT|BDOT500>) | "
            "gml:id=\"PL.PZGIK.0000.GESUT_45734447-5086-3552-1832-"
            "043618858216_2022-05-04T11-03-09\" | [Linia 9] | bez pliku bazowego - moze dotyczyc "
            "danych z osrodka",
            // A power-cable elevation of two decimals.
            "[UWAGA] [GOTOWOSC PODGIK] precyzja_rzednej_kabla | rzedna = 151.13 (przewod "
            "elektroenergetyczny) | "
            "gml:id=\"PL.PZGIK.0000.GESUT_43467634-8587-5707-1242-240573164345_2022-05-04T11-03-"
            "06\" | [Linia 5888]",
            // Pointed at only by its graphic presentation.
            "[UWAGA] [GOTOWOSC PODGIK] rzedna_bez_przewodu | zadny przewod ani urzadzenie nie "
            "wskazuje tej rzednej | "
            "gml:id=\"PL.PZGIK.0000.GESUT_11044276-8701-2404-1276-457122885568_2022-05-10T11-49-"
            "34\" | [Linia 8101]"}));

    const auto root = kal::host::schema_gate::parse_gml(path);
    // An empty result means that the relations in this file give no finding, although the intake
    // audit above does warn about an elevation no pipe or device points at.
    EXPECT_TRUE(kal::conformance::linkage_audit::validate_relation_integrity(root).empty());

    // 85 versions whose wersjaId is not their start of version, and one object
    // changed on the file's last working day without its previous version.
    const auto history = kal::conformance::lineage_audit::validate_lifecycle_history(root);
    ASSERT_EQ(history.size(), 86u);
    // The bound i + 1 stops before the last entry, which is the summary about the missing base
    // file and has a different form. Indexes 0 to 84 are therefore the 85 wersjaId findings.
    for (std::size_t i = 0; i + 1 < history.size(); ++i) {
        SCOPED_TRACE(history[i]);
        EXPECT_TRUE(history[i].starts_with("[BLAD] [HISTORIA KALVIRON] ["));
        EXPECT_NE(history[i].find(" | wersjaId jest rozna od startWersjaObiekt ("),
                  std::string::npos);
    }
    EXPECT_EQ(history.front(), "[BLAD] [HISTORIA KALVIRON] [WYNIK EKSPORTU] "
                               "GES_InneUrzadzeniaTowarzyszace | wersjaId jest rozna od "
                               "startWersjaObiekt (2022-05-04T11:03:09 != 2022-05-02T08:41:59) | "
                               "gml:id=\"PL.PZGIK.0000.GESUT_45734447-"
                               "5086-3552-1832-043618858216_2022-05-04T11-03-09\" | "
                               "lokalnyId=\"45734447-5086-3552-1832-043618858216\" | "
                               "[Linia 9]");
    // A historical version carries its own role.
    EXPECT_NE(std::find(history.begin(), history.end(),
                        "[BLAD] [HISTORIA KALVIRON] [WERSJA HISTORYCZNA] GES_PrzewodWodociagowy | "
                        "wersjaId jest rozna od "
                        "startWersjaObiekt (2022-05-04T11:03:09 != 2022-05-02T10:33:50) | "
                        "gml:id=\"PL.PZGIK.0000.GESUT_48145060-"
                        "7833-5788-5284-685252770330_2022-05-04T11-03-09\" | "
                        "lokalnyId=\"48145060-7833-5788-5284-685252770330\" | "
                        "[Linia 1207]"),
              history.end());
    // The closing entry speaks for the file as a whole: it is a UWAGA carrying a count of 1, with
    // no gml:id or line, because without a base file the history cannot be confirmed.
    EXPECT_EQ(history.back(), "[UWAGA] [HISTORIA KALVIRON] [WYNIK EKSPORTU] Bez pliku bazowego: 1 "
                              "obiektow w kolejnej wersji bez "
                              "zamknietej poprzedniej wersji w pliku - eksport bez archiwum "
                              "obiektow zmodyfikowanych (styl ZurovIDE) "
                              "albo obiekty wspierajace; historie potwierdzi dopiero plik bazowy.");
    // Removal comes after the last use of the schema gate in this test.
    kal::plugin::Registry::instance().remove(kal::host::schema_gate::MODULE_NAME);
}
