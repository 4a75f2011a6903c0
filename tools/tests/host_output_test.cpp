#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tools/host_output.hpp"

namespace kal::tools {
namespace {

struct MarkCase {
    std::string_view line;
    bool warns;
};

// The console lines of the deliverables and of the host that warn without
// one of the words, one of each, beside lines carrying a word in each of its
// spellings and lines that only inform.
const MarkCase kCases[] = {
    {"[WYKAZ v5] Brak macierzystej 809/2, przenoszenie do grupy ogolnej: 809/3, 809/4", true},
    {"[WYKAZ EGIB] Brak kompletu WZDE dla dzialek [3] - fallback do mapowania projektu", true},
    {"[ODCZYT] Plik nie istnieje: /tmp/operat/wykaz.docx", true},
    {"[DOPASOWANIE] BRAK anchor point - wszystkie punkty nowe/usunięte", true},
    {"[OPERAT] Nie udalo sie przywrocic dokumentu pod stara sciezka: x", true},
    {"[ZAPIS] Nie przywrocono pliku /tmp/a.docx: brak kopii", true},
    {"[WZDE BUDYNEK] Kontur niepelny: 2 punkty pominiete", true},
    {"[EXPORT GML] przerwane publikowanie zestawu z 2024-05-10T10:00:00: przywrócono poprzednie "
     "pliki (/tmp/eksport)",
     true},
    {"[EXPORT GML] W folderze /tmp/e są pliki rejestrów o tej samej nazwie bazowej spoza "
     "zapisanego zestawu (pochodzą z wcześniejszego eksportu i nie zostały zmienione): a-EGiB.gml",
     true},
    {"[WYKAZ v5] UWAGA: suma klasoużytków 0.1000 ha różni się od pola działki 0.1600 ha", true},
    {"[PUNKTY] Uwaga: pominięto wiersz 12", true},
    {"[ODCZYT] uwaga - plik pusty", true},
    {"[EXPORT GML] OSTRZEŻENIE: brak geometrii", true},
    {"[EXPORT GML] Ostrzezenie: nie udalo sie usunac folderu tymczasowego", true},
    {"[EXPORT GML] ostrzeżenie o geometrii", true},
    {"[ODCZYT] Blad odczytu przywroconej kopii x", true},
    {"[ODCZYT] BŁĄD zapisu", true},
    {"[ODCZYT] błąd zapisu", true},
    {"[ODCZYT] BLAD zapisu", true},
    // Informing lines, and near misses of the fixed texts, which are
    // matched as they stand.
    {"[WYKAZ v5] Grupa podzialowa: 809/2 -> 809/3, 809/4", false},
    {"[WYKAZ v5] brak macierzystej 809/2", false},
    {"[DOPASOWANIE] anchor point 1004.1", false},
    {"[ODCZYT] Plik istnieje: /tmp/a", false},
    {"[ZAPIS] Zapisano dokument ID=3", false},
    {"", false},
};

TEST(host_output, the_warning_marks_keep_the_lines_that_warn_and_only_those) {
    for (const MarkCase& one : kCases) {
        EXPECT_EQ(marks_warning(one.line), one.warns) << one.line;
    }
}

TEST(host_output, a_word_cut_by_a_line_end_or_another_letter_is_no_mark) {
    EXPECT_FALSE(marks_warning("[X] bla"));
    EXPECT_FALSE(marks_warning("[X] uwag"));
    EXPECT_FALSE(marks_warning("[X] ostrzezeni"));
    // A Polish letter in its place, however written, counts; a different one does not.
    EXPECT_TRUE(marks_warning("[X] bŁĄd"));
    EXPECT_FALSE(marks_warning("[X] błęd"));
}

} // namespace
} // namespace kal::tools
