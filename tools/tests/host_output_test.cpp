#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "tools/host_output.hpp"

namespace kal::tools {
namespace {

/// What the host prints on standard error for the lines `print` writes,
/// quiet or not.
template <class Print> std::string printed(bool quiet, Print print) {
    testing::internal::CaptureStderr();
    {
        const HostOutput output(quiet);
        print();
        std::fflush(stderr);
    }
    return testing::internal::GetCapturedStderr();
}

// Lines that change what a document shows and carry none of the words a
// warning often has, beside progress that carries them.
void kinds_of_lines() {
    console::warning("[WZDE DZIALKI] Plik GML stanu nowego nowy.gml nie zawiera konturow uzytkow "
                     "gruntowych - uzyto konturow stanu bazowego");
    console::progress("[WZDE] Wstawiono wierszy: 3");
    console::warning("[ZAPIS] Nie usunieto pliku tymczasowego /tmp/x.part: brak dostępu");
    console::progress("[EXPORT GML] UWAGA: postęp 50% (błąd w słowach, nie w rodzaju)");
    console::note("Obszar: odpowiedź udzielona automatycznie");
    console::line("[WZDE] wiersz bez rodzaju");
}

TEST(host_output, a_quiet_host_drops_progress_only_whatever_the_words_of_a_line) {
    EXPECT_EQ(printed(true, kinds_of_lines),
              "[WZDE DZIALKI] Plik GML stanu nowego nowy.gml nie zawiera konturow uzytkow "
              "gruntowych - uzyto konturow stanu bazowego\n"
              "[ZAPIS] Nie usunieto pliku tymczasowego /tmp/x.part: brak dostępu\n"
              "Obszar: odpowiedź udzielona automatycznie\n");
    EXPECT_EQ(printed(false, kinds_of_lines),
              "[WZDE DZIALKI] Plik GML stanu nowego nowy.gml nie zawiera konturow uzytkow "
              "gruntowych - uzyto konturow stanu bazowego\n"
              "[WZDE] Wstawiono wierszy: 3\n"
              "[ZAPIS] Nie usunieto pliku tymczasowego /tmp/x.part: brak dostępu\n"
              "[EXPORT GML] UWAGA: postęp 50% (błąd w słowach, nie w rodzaju)\n"
              "Obszar: odpowiedź udzielona automatycznie\n"
              "[WZDE] wiersz bez rodzaju\n");
}

TEST(host_output, lines_a_capture_releases_keep_their_kinds) {
    const auto captured_then_released = [] {
        console::ConsoleCapture outer;
        {
            console::ConsoleCapture inner;
            kinds_of_lines();
            inner.release();
        }
        const console::CapturedLines lines = outer.lines();
        outer.release();
        // Replayed once more, as a reader's lines are after its parse.
        console::replay(lines);
    };
    const std::string kept = printed(true, kinds_of_lines);
    EXPECT_EQ(printed(true, captured_then_released), kept + kept);
}

} // namespace
} // namespace kal::tools
