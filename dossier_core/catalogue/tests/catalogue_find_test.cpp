// Finding a document's file by name: folded names, type words, candidate
// folders, the fit and other-document tests, the gestalt score and the
// scored search with its threshold, bonuses and ambiguity.

#include <ctime>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace detail = kal::dossier_core::detail;

db::OperatDokument document(const std::string& typ, const Value& nazwa = Value(),
                            const Value& rozszerzenie = Value()) {
    db::OperatDokument dokument;
    dokument.set("id", Value(7));
    dokument.set("typ_dokumentu", Value(typ));
    dokument.set("nazwa", nazwa);
    dokument.set("rozszerzenie", rozszerzenie);
    return dokument;
}

/// A naive local date-time of a moment given in seconds since the epoch.
kal::DateTime local_time(std::time_t seconds) {
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return kal::DateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                         fields.tm_min, fields.tm_sec);
}

void set_mtime(const stdfs::path& path, std::time_t seconds) {
    const auto now_file = stdfs::file_time_type::clock::now();
    const auto now_system = std::chrono::system_clock::now();
    const auto at = std::chrono::system_clock::from_time_t(seconds);
    stdfs::last_write_time(
        path,
        now_file + std::chrono::duration_cast<stdfs::file_time_type::duration>(at - now_system));
}

TEST(FoldedNames, PolishLettersCaseAccentsAndSeparators) {
    const struct {
        Value value;
        const char* expected;
    } cases[] = {
        {Value("Szkic_polowy – ŁÓDŹ (kopia)"), "szkic polowy lodz kopia"},
        {Value("Zażółć gęślą jaźń"), "zazolc gesla jazn"},
        {Value("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), "zazolc gesla jazn"},
        {Value("Mapa porównania 2024-05-01"), "mapa porownania 2024 05 01"},
        {Value("\xEF\xAC\x81le\xC2\xB2"), "file2"},            // ligature fi, superscript two
        {Value("Caf\x65\xCC\x81 na\xC3\xAFve"), "cafe naive"}, // combining acute, i with diaeresis
        {Value("  __ _  "), ""},
        {Value(""), ""},
        {Value(), ""},
        {Value(42), "42"},
        {Value("Ⅻ rok ½"), "xii rok 1 2"}, // numbers (N) decompose and stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(detail::normalizuj_nazwe_pliku_operatu(c.value), c.expected);
    }
}

TEST(TypeWords, TableLowerCasedButNotTrimmed) {
    EXPECT_EQ(detail::tokeny_typu_dokumentu_operatu(Value("szkic_egib")),
              (std::vector<std::string>{"szkic", "aktualizacji", "egib"}));
    EXPECT_EQ(detail::tokeny_typu_dokumentu_operatu(Value("WZDE_PUNKT")),
              (std::vector<std::string>{"wykaz", "zmian", "punkt"}));
    EXPECT_TRUE(detail::tokeny_typu_dokumentu_operatu(Value(" szkic_egib")).empty());
    EXPECT_TRUE(detail::tokeny_typu_dokumentu_operatu(Value("operat_pdf")).empty());
    EXPECT_TRUE(detail::tokeny_typu_dokumentu_operatu(Value()).empty());
}

TEST(FitAndOtherDocument, Table) {
    const struct {
        const char* typ;
        const char* nazwa;
        const char* file;
        bool fits;
        bool other;
    } cases[] = {
        {"wzde_punkt", "", "Wykaz zmian punktow.pdf", true, false},
        {"wzde_punkt", "", "WZDE punkt 1.pdf", true, false},
        {"wzde_punkt", "", "wykaz zmian dzialka.pdf", false, true},
        {"wzde_dzialka", "", "wzde budynek.pdf", false, true}, // only through the wzde rule
        {"wykaz_gruntowy", "", "wykaz zmian gruntowych dzialka.pdf", true, false},
        {"zewnetrzny", "", "szkic polowy.pdf", true, false},
        {"zawiadomienie", "", "sprawozdanie.docx", true, false},
        {"operat_pdf", "Operat.pdf", "Operat techniczny.pdf", true, false},
        {"operat_pdf", "Operat.pdf", "szkic operat.pdf", false, false},
        {"operat_pdf", "Operat.pdf", "szkic polowy operat.pdf", false, true},
        {"operat_pdf", "Dokumentacja koncowa robót.pdf", "dokumentacja koncowa.pdf", true, false},
        {"operat_pdf", "Dokumentacja koncowa robót.pdf", "dokumentacja.pdf", false, false},
        {"operat_pdf", "Dokumentacja koncowa robót.pdf", "robot koncowa dokumentacja zbior.pdf",
         true, false},
        {"operat_pdf", "Dokumentacja koncowa robót.PDF", "koncowa robot.pdf", true, false},
        // The name's known extension is no name word, in any case.
        {"operat_pdf", "Zbior.PDF", "pdf pdf.pdf", false, false},
        {"operat_pdf", "Zbior.scan", "scan zbior.pdf", true, false},
        {"mapa_porownania", "", "szkic polowy 1.pdf", false, true},
        {"MAPA_POROWNANIA", "", "Mapa porównania.pdf", true, false},
        {"sprawozdanie", "", "okladka.docx", false, true},
        {"szkic_egib", "", "szkic egib.pdf", false, false},
        {"szkic_egib", "", "szkic aktualizacji egib.pdf", true, false},
        // Only the stem counts: the extension's words are not words of the name.
        {"okladka", "", "projekt.okladka", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typ) + " / " + c.file);
        const auto dokument = document(c.typ, Value(c.nazwa));
        EXPECT_EQ(
            detail::plik_pasuje_do_typu_dokumentu_operatu(dokument, stdfs::path("/x") / c.file),
            c.fits);
        EXPECT_EQ(detail::plik_jest_innym_dokumentem_operatu(dokument, stdfs::path("/x") / c.file),
                  c.other);
    }
}

TEST(Gestalt, ScoresAndPopularCharacters) {
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("", ""), 1.0);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("a", ""), 0.0);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("", "a"), 0.0);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("abcd", "bcde"), 0.75);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("ab", std::string("a") + std::string(12, 'c') + "b"),
                     0.25);
    // Code points, not bytes: one "ż" against one "ż".
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("żab", "żbb"), 2.0 * 2 / 6);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("ab", "ba"), 0.5);
    // From 200 characters of the second text on, a character seen more than
    // n/100 + 1 times starts no block; below, it does.
    const std::string first = "b" + std::string(10, 'a');
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio(first, std::string(199, 'a')), 20.0 / 210);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio(first, std::string(200, 'a')), 0.0);
    // Fifty characters four times each: all popular at 200 (limit 3), none at 199.
    std::string b3 = std::string(200, '0');
    for (int i = 0; i < 200; ++i) {
        b3[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 50); // each letter 4 times
    }
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("Z", b3), 0.0); // "A".."x": 'Z' popular
    std::string b199 = b3.substr(0, 199);
    EXPECT_DOUBLE_EQ(detail::gestalt_ratio("Z", b199), 2.0 / 200);
}

class NameSearch : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_folder = m_root / "P";
        stdfs::create_directories(m_folder / "OPERAT" / "wygenerowane");
    }
    stdfs::path generated() const { return m_folder / "OPERAT" / "wygenerowane"; }
    std::optional<stdfs::path> search(const db::Row& dokument) {
        return detail::znajdz_plik_dokumentu_operatu(dokument, m_folder);
    }
};

TEST_F(NameSearch, CandidateFoldersExistInTableOrder) {
    EXPECT_EQ(detail::foldery_kandydatow_dokumentu_operatu(m_folder, Value("zawiadomienie")),
              (std::vector<stdfs::path>{m_folder}));
    stdfs::create_directories(m_folder / "OPERAT" / "importowane");
    EXPECT_EQ(detail::foldery_kandydatow_dokumentu_operatu(m_folder, Value("ZEWNETRZNY")),
              (std::vector<stdfs::path>{m_folder / "OPERAT" / "importowane", m_folder / "OPERAT",
                                        generated(), m_folder}));
    EXPECT_EQ(detail::foldery_kandydatow_dokumentu_operatu(m_folder, Value()),
              (std::vector<stdfs::path>{generated(), m_folder / "OPERAT", m_folder}));
    EXPECT_TRUE(
        detail::foldery_kandydatow_dokumentu_operatu(m_root / "brak", Value("protokol")).empty());
}

TEST_F(NameSearch, ExtensionAndTypeWordsFilterFiles) {
    write(generated() / "Mapa porownania.docx", "d");
    write(generated() / "Mapa porownania.pdf", "p");
    EXPECT_EQ(search(document("mapa_porownania", Value("Mapa porownania"))),
              generated() / "Mapa porownania.pdf");
    // "aktualizacji" is missing: never taken for szkic_egib.
    write(generated() / "szkic egib.pdf", "s");
    EXPECT_EQ(search(document("szkic_egib", Value("szkic egib"))), std::nullopt);
    // The recorded extension wins over the name's.
    stdfs::remove_all(generated());
    write(generated() / "Opis.pdf", "o");
    write(generated() / "Opis.docx", "o");
    EXPECT_EQ(search(document("zewnetrzny", Value("Opis.pdf"), Value(".DOCX"))),
              generated() / "Opis.docx");
    stdfs::create_directories(m_folder / "OPERAT" / "importowane");
    write(m_folder / "OPERAT" / "importowane" / "Opis.docx", "o");
    EXPECT_EQ(search(document("zewnetrzny", Value("Opis.pdf"), Value(".DOCX"))),
              std::nullopt); // two now
}

TEST_F(NameSearch, SameNameInTwoFoldersIsAmbiguous) {
    write(generated() / "Szkic polowy.pdf", "1");
    write(m_folder / "OPERAT" / "Szkic polowy.pdf", "2");
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(search(document("szkic_polowy", Value("Szkic polowy.pdf"))), std::nullopt);
    EXPECT_EQ(capture.text(),
              "[OPERAT] Pomijam odzyskiwanie sciezki dokumentu 7: niejednoznaczni kandydaci (2)\n");
}

TEST_F(NameSearch, ThresholdFolderBonusAndTimeBonus) {
    // A name scoring 0.25 by itself: accepted at 0.3 exactly only with the
    // folder bonus of "wygenerowane".
    const std::string file_name = std::string("a") + std::string(12, 'c') + "b.docx";
    write(generated() / file_name, "x");
    const auto dokument = document("zewnetrzny", Value("ab"));
    EXPECT_EQ(search(dokument), generated() / file_name);
    stdfs::remove(generated() / file_name);
    write(m_folder / "OPERAT" / file_name, "x");
    EXPECT_EQ(search(dokument), std::nullopt);

    // In OPERAT the time bonus decides: 0.25 + (0.2 - d/18000) >= 0.3 up to d = 2700 s.
    const std::time_t created = 1700000000;
    auto timed = document("zewnetrzny", Value("ab"));
    timed.set("data_utworzenia", Value(local_time(created)));
    const struct {
        std::time_t modified;
        bool found;
    } cases[] = {{created, true},
                 {created + 2600, true},
                 {created - 2600, true},
                 {created + 2800, false},
                 {created + 7200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modified - created);
        set_mtime(m_folder / "OPERAT" / file_name, c.modified);
        EXPECT_EQ(search(timed).has_value(), c.found);
    }
}

TEST_F(NameSearch, NamelessDocuments) {
    // No tokens, no name: at most 0.05 + 0.2 against a named file.
    write(generated() / "Cokolwiek.pdf", "x");
    auto nameless = document("zewnetrzny");
    EXPECT_EQ(search(nameless), std::nullopt);
    // A stem without letters or digits is identical to the empty name.
    write(generated() / "___.pdf", "x");
    EXPECT_EQ(search(nameless), generated() / "___.pdf");
    // With tokens: every file carrying them reaches 0.35; one is found, two are not.
    write(generated() / "Szkic polowy A.pdf", "x");
    EXPECT_EQ(search(document("szkic_polowy")), generated() / "Szkic polowy A.pdf");
    write(generated() / "Szkic polowy B.pdf", "x");
    EXPECT_EQ(search(document("szkic_polowy")), std::nullopt);
}

TEST_F(NameSearch, SpecialWordMissingFromTheFileCostsTheMatch) {
    // "graniczny" in the name but not in the file: 0.75 + 0.35 - 0.4 + 0.05,
    // still found; three special words missing sink it.
    write(generated() / "Szkic polowy 12.pdf", "x");
    EXPECT_TRUE(search(document("szkic_polowy", Value("Szkic polowy 12 graniczny"))).has_value());
    EXPECT_FALSE(search(document("szkic_polowy", Value("Szkic polowy przegladowy graniczny egib")))
                     .has_value());
}

TEST_F(NameSearch, SpecialWordAndContainmentScoresAtTheThreshold) {
    // Files in OPERAT (no folder bonus), a type without words, no creation
    // time: the score is the gestalt ratio and the name steps alone.  Each
    // pair sits within 0.01 of 0.3 on either side, so the +0.3 of a special
    // word in both names and the -0.4 of one missing from the file are pinned.
    const struct {
        const char* nazwa;
        std::string file;
        bool found;
    } cases[] = {
        // ratio 0.7059 - 0.4 and 0.6923 - 0.4.
        {"abcdefghijklmnopqr egib", "abcdefghijklmnopqr" + std::string(10, 'y'), true},
        {"abcdefghijklmnopqr egib", "abcdefghijklmnopqr" + std::string(11, 'y'), false},
        // ratio 0.4091 + 0.3 - 0.4 and 0.3913 + 0.3 - 0.4.
        {"egib abcd okladka", "egib abcd" + std::string(18, 'y'), true},
        {"egib abcd okladka", "egib abcd" + std::string(20, 'y'), false},
        // ratio 0.2857: + 0.35 only when the file's name contains the expected one.
        {"ab", "ab" + std::string(10, 'y'), true},
        {"ab", "a" + std::string(10, 'y') + "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nazwa) + " / " + c.file);
        stdfs::remove_all(m_folder / "OPERAT");
        write(m_folder / "OPERAT" / (c.file + ".pdf"), "x");
        EXPECT_EQ(search(document("zewnetrzny", Value(c.nazwa), Value(".pdf"))).has_value(),
                  c.found);
    }
}

TEST_F(NameSearch, ListingsSeeFilesWrittenDuringTheCall) {
    detail::FolderListings listings;
    const auto dokument = document("szkic_polowy", Value("Szkic polowy"));
    EXPECT_EQ(detail::znajdz_plik_dokumentu_operatu(dokument, m_folder, &listings), std::nullopt);
    write(generated() / "Szkic polowy.pdf", "x");
    // Not noted: the listing of the call stays as it was.
    EXPECT_EQ(detail::znajdz_plik_dokumentu_operatu(dokument, m_folder, &listings), std::nullopt);
    listings.note_written(generated() / "Szkic polowy.pdf");
    listings.note_written(generated() / "Szkic polowy.pdf");
    EXPECT_EQ(detail::znajdz_plik_dokumentu_operatu(dokument, m_folder, &listings),
              generated() / "Szkic polowy.pdf");
    EXPECT_EQ(detail::candidate_files_for_document(dokument, m_folder, listings).files.size(), 1U);
}

} // namespace
