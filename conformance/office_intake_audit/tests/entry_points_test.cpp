/*
 * Runs the public entry points of the audit on files written to a temporary directory. The fixture
 * registers the schema service before each test and removes it afterwards, because the entry
 * points look it up when called and throw without it. The tests follow one question through single
 * files and sets of files: how a base file, its absence or its failure changes the severity,
 * number and order of the findings.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "conformance/office_intake_audit/office_intake_audit.hpp"
#include "conformance/office_intake_audit/tests/gml.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace intake = kal::conformance::office_intake_audit;
using intake_test::collection;
using intake_test::feature;

namespace {

// The number 000 triggers the contour finding, while the start date carries a time other than
// midnight so that no date finding joins it.
const std::string CONTOUR_BODY =
    "<g:idUzytku>000</g:idUzytku><g:startObiekt>2024-03-05T10:00:00</g:startObiekt>";
// Suffix expected on a finding that was lowered from error to warning because no base file was
// there to tell old defects from new ones.
const std::string SOFT = " | bez pliku bazowego - moze dotyczyc danych z osrodka";

class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        kal::host::schema_gate::register_standin();
        // Each test gets a directory named after itself, so tests do not see each other's files.
        // Clearing it first removes what an interrupted run may have left.
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("intake_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    // The registry is a shared instance that outlives the fixture, so the entry must be taken out
    // again. One test has already removed it by then, so this also relies on a second removal
    // being harmless.
    void TearDown() override {
        kal::plugin::Registry::instance().remove(kal::host::schema_gate::MODULE_NAME);
        std::filesystem::remove_all(m_dir);
    }

    std::string write(const std::string& name, const std::string& text) {
        const auto path = (m_dir / name).string();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the path is handed to the audit.
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path m_dir;
};

} // namespace

TEST_F(EntryPoints, without_a_base_every_error_becomes_a_warning) {
    const auto path =
        write("123-EGiB.gml", collection(feature("EGB_KonturUzytkuGruntowego", "K1", "k1",
                                                 "PL.PZGiK.1.EGiB", CONTOUR_BODY) +
                                         feature("EGB_OsobaFizyczna", "O1", "o1", "PL.PZGiK.1.EGiB",
                                                 "<g:nazwisko>Nowak </g:nazwisko>")));
    // Only the first finding carries the suffix, because it would otherwise be an error. The text
    // finding is a warning by itself and stays unchanged. The file name fits the pattern and adds
    // nothing.
    EXPECT_EQ(
        intake::run_office_intake_audit(path),
        (std::vector<std::string>{"[UWAGA] [GOTOWOSC PODGIK] id_konturu_zastepczy | idUzytku = 000 "
                                  "| gml:id=\"K1\" | [Linia 2]" +
                                      SOFT,
                                  "[UWAGA] [GOTOWOSC PODGIK] tekst_spacje | nazwisko = "
                                  "\xE2\x80\x9ENowak \xE2\x80\x9D | gml:id=\"O1\" | [Linia 3]"}));
}

TEST_F(EntryPoints, a_base_file_keeps_errors_and_unchanged_versions_unchecked) {
    const auto result = collection(
        feature("EGB_KonturUzytkuGruntowego", "K1", "k1", "PL.PZGiK.1.EGiB", CONTOUR_BODY, "v1") +
        feature("EGB_KonturUzytkuGruntowego", "K2", "k2", "PL.PZGiK.1.EGiB", CONTOUR_BODY, "v2"));
    const auto path = write("wynik.gml", result);
    // K1 has the same identity and version here as in the result, so its 000 is not reported
    // although the base copy has no body. K2 is missing from the base and therefore counts as
    // changed.
    const auto base = intake_test::parse(
        collection(feature("EGB_KonturUzytkuGruntowego", "K1", "k1", "PL.PZGiK.1.EGiB", "", "v1")));
    const auto lines = intake::run_office_intake_audit(path, {base.root(), std::nullopt});
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[UWAGA] [GOTOWOSC PODGIK] nazwa_pliku | wynik.gml (wzor: "
                                        "<identyfikator zgloszenia>-<EGiB|GESUT|BDOT500>.gml)",
                                        "[BLAD] [GOTOWOSC PODGIK] id_konturu_zastepczy | idUzytku "
                                        "= 000 | gml:id=\"K2\" | [Linia 3]"}));

    // A root passed in is not parsed again: the path only names the file.
    const auto parsed = intake_test::parse(result);
    // The named file does not exist, so success shows that the given root was used. The new name
    // fits the pattern, which leaves just the finding for K2.
    EXPECT_EQ(intake::run_office_intake_audit((m_dir / "absent-EGiB.gml").string(),
                                              {base.root(), parsed.root()})
                  .size(),
              1u);
}

TEST_F(EntryPoints, only_the_file_name_is_checked_in_a_file_without_register_features) {
    // The class has no register prefix, so features() drops it and the leading blank in the
    // surname goes unreported. The one line concerns plik.gml, which lacks a register suffix.
    const auto path = write("plik.gml", collection(feature("PrezentacjaGraficzna", "P", "p", "",
                                                           "<g:nazwisko> x</g:nazwisko>")));
    EXPECT_EQ(intake::run_office_intake_audit(path).size(), 1u);
}

TEST_F(EntryPoints, a_set_of_files_reports_failures_and_the_base_age_on_the_first_file) {
    const auto clean =
        write("1-EGiB.gml", collection(feature("EGB_Budynek", "B", "b", "PL.PZGiK.1.EGiB")));
    const auto broken = write("2-EGiB.gml", "<unclosed>");
    const auto dirty = write("3-EGiB.gml", collection(feature("EGB_Budynek", "C", "c", "")));
    const auto base =
        write("baza.gml", collection(feature("EGB_Budynek", "X", "x", "PL.PZGiK.1.EGiB")));
    // The file clock's epoch is not fixed by the standard, so the time is converted to the system
    // clock before it is counted in seconds.
    const auto modified = std::chrono::duration<double>(std::chrono::file_clock::to_sys(
                                                            std::filesystem::last_write_time(base))
                                                            .time_since_epoch())
                              .count();
    // The third option sets the current time to 20 * 86400 seconds after the base was written,
    // which makes the age exactly 20 days whatever the real clock says. The broken path is passed
    // twice to show that it is reported once.
    const auto result = intake::run_office_intake_audit_for_files(
        {clean, broken, dirty, broken}, {base, std::nullopt, modified + 20 * 86400.0});
    // The file that failed comes first, then the one with findings. The clean file leads the input
    // but comes last, listed only because the age of the base is attached to the first input file.
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].first, broken);
    ASSERT_EQ(result[0].second.size(), 1u);
    EXPECT_TRUE(result[0].second[0].starts_with(
        "[UWAGA] [WALIDATOR KALVIRON] Kontrole gotowosci PODGiK nie wykonaly sie: "));
    EXPECT_EQ(result[1].first, dirty);
    // The base was readable, so the finding stays an error without the suffix.
    EXPECT_EQ(
        result[1].second,
        (std::vector<std::string>{
            "[BLAD] [GOTOWOSC PODGIK] przestrzen_nazw_format | EGB_Budynek bez przestrzeni nazw | "
            "gml:id=\"C\" | [Linia 2]"}));
    EXPECT_EQ(result[2].first, clean);
    EXPECT_EQ(
        result[2].second,
        (std::vector<std::string>{
            "[UWAGA] [GOTOWOSC PODGIK] wiek_pliku_bazowego | plik bazowy baza.gml ma 20 dni (wg "
            "daty pliku na dysku)"}));

    // With no input files there is none to carry the age finding, so the result is empty despite
    // the old base.
    EXPECT_TRUE(
        intake::run_office_intake_audit_for_files({}, {base, std::nullopt, modified + 20 * 86400.0})
            .empty());
}

TEST_F(EntryPoints, an_unusable_base_file_is_named_instead_of_silently_softening_the_findings) {
    const auto dirty = write("3-EGiB.gml", collection(feature("EGB_Budynek", "C", "c", "")));
    const auto broken_base = write("baza.gml", "<unclosed>");
    // Three ways a base can be unusable: the path does not exist, it is a directory, or its
    // content does not parse. The last reason is compared only up to the colon, as the parser's
    // own message follows.
    const struct {
        std::string base;
        std::string reason;
    } cases[] = {
        {(m_dir / "brak.gml").string(), "plik nie istnieje"},
        {m_dir.string(), "to nie jest zwykly plik"},
        {broken_base, "nie mozna go odczytac: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const auto result = intake::run_office_intake_audit_for_files(
            {dirty}, {c.base, std::nullopt, std::nullopt});
        ASSERT_EQ(result.size(), 1u);
        const auto& lines = result[0].second;
        // One line names the failed base as an error, the other is the file's own finding, which
        // is softened just as if no base had been given.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].starts_with("[BLAD] [WALIDATOR KALVIRON] Plik bazowy " + c.base +
                                         " nie zostal uzyty (" + c.reason))
            << lines[0];
        EXPECT_TRUE(
            lines[0].ends_with(") - kontrole gotowosci PODGiK wykonano bez pliku bazowego"));
        EXPECT_EQ(
            lines[1],
            "[UWAGA] [GOTOWOSC PODGIK] przestrzen_nazw_format | EGB_Budynek bez przestrzeni nazw | "
            "gml:id=\"C\" | [Linia 2]" +
                SOFT);
    }
    // Without a named base there is nothing to report.
    const auto plain = intake::run_office_intake_audit_for_files({dirty});
    ASSERT_EQ(plain.size(), 1u);
    // The single line is the namespace finding; the error about the base file does not appear.
    EXPECT_EQ(plain[0].second.size(), 1u);
}

TEST_F(EntryPoints, the_schema_service_is_bound_at_every_call) {
    // Undoes the registration from SetUp. The file has a valid name and well-formed content, so
    // the missing service is the only thing left to fail.
    kal::plugin::Registry::instance().remove(kal::host::schema_gate::MODULE_NAME);
    const auto path = write("1-EGiB.gml", collection(""));
    EXPECT_THROW(intake::run_office_intake_audit(path), kal::ImportError);
    // For a set of files the error must reach the caller. It is not turned into a per-file line
    // the way an unreadable file is.
    EXPECT_THAT([&] { intake::run_office_intake_audit_for_files({path}); },
                ::testing::ThrowsMessage<kal::ImportError>(
                    ::testing::HasSubstr("conformance.schema_gate")));
}
