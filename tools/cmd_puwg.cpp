// kalviron puwg SOURCE_EPSG TARGET_EPSG [--frame PL-ETRF2000|PL-ETRF89]
//                [--local-adjustment on|off] [FILE]: converts "north east"
// lines between a PUWG 1965 zone and PL-2000 or PL-1992, one pair per line.
// kalviron puwg --status: which conversion method is in use, as JSON.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/grid_shift_tuning.hpp"
#include "tools/commands.hpp"

namespace kal::tools {

namespace {

namespace gst = sketchboard::grid_shift_tuning;

// Prints the fields of grid_status() as one JSON object. ordered_json keeps the keys in the order
// they are assigned here, so moving an assignment changes the printed document.
int print_status() {
    const gst::GridStatus status = gst::grid_status();
    nlohmann::ordered_json doc;
    doc["available"] = status.available;
    doc["global_correction"] = status.global_correction;
    doc["method"] = status.method;
    doc["path"] = status.path;
    doc["expected_size"] = status.expected_size;
    doc["searched"] = status.searched;
    std::cout << doc.dump(2) << "\n";
    return 0;
}

// Newline is missing from the set because run_puwg has already cut the input at '\n'. '\r' is in
// it so that lines ending in CRLF parse like plain ones, as the input file is opened in binary
// mode.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Appends the value in fixed notation with four decimals, so 1.5 becomes "1.5000". std::to_chars
// ignores the locale, which keeps the decimal separator a point, and it writes no terminating
// zero, hence the append by result.ptr.
void append_number(std::string& out, double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    out.append(buffer, result.ptr);
}

// Returns 2 so that a caller can report and leave in one statement, "return fail(...)". Usage
// errors and bad input lines share this code.
int fail(const std::string& message) {
    std::cerr << "kalviron puwg: " << message << "\n";
    return 2;
}

const OptionTable kOptions{
    .before = "SOURCE_EPSG TARGET_EPSG",
    .rows = {{.name = "--frame",
              .placeholder = "PL-ETRF2000|PL-ETRF89",
              .description = "układ odniesienia: PL-ETRF2000 albo PL-ETRF89",
              .may_be_empty = true,
              .missing = "po --frame podaj wartość"},
             {.name = "--local-adjustment",
              .placeholder = "on|off",
              .description = "lokalne dopasowanie PUWG 1965: on albo off",
              .may_be_empty = true,
              .missing = "po --local-adjustment podaj wartość",
              .check = [](const std::string& value) -> std::optional<std::string> {
                  // The comparison is exact. run_puwg later tests only for "on", so this check is
                  // what keeps a spelling such as "ON" from being taken as off.
                  if (value == "on" || value == "off") {
                      return std::nullopt;
                  }
                  return "--local-adjustment przyjmuje on albo off, podano '" + value + "'";
              }},
             {.name = "--status",
              .kind = OptionKind::flag,
              .description = "wypisuje metodę przeliczenia",
              .usage = "[PLIK] | --status"}},
    .positional = true,
};

// Checks the arguments from the general to the specific, then reads the whole input, converts it
// line by line and stops at the first bad line. Returns 0 on success and 2 through fail().
int run_puwg(const std::vector<std::string>& args) {
    OptionValues given(kOptions);
    if (const std::optional<std::string> problem = read_options(kOptions, args, given)) {
        return fail(*problem);
    }
    // Handled before the positional arguments are counted, because --status needs none. It must be
    // the sole argument: "--status 2180" has two and is refused.
    if (given.given("--status")) {
        return args.size() == 1 ? print_status()
                                : fail("--status nie łączy się z innymi argumentami");
    }
    const std::vector<std::string>& positional = given.positional();
    // Stays empty when the option is absent, so that the PL-1992 check below can tell "not given"
    // from any given value.
    std::optional<std::string> frame;
    if (given.given("--frame")) {
        frame = given.text("--frame");
    }
    // Three states: empty when not given, true for on, false for off. The distinction matters
    // below, where even an explicit "off" counts as given.
    std::optional<bool> local_adjustment;
    if (given.given("--local-adjustment")) {
        local_adjustment = given.text("--local-adjustment") == "on";
    }
    if (positional.size() < 2 || positional.size() > 3) {
        return fail("podaj SOURCE_EPSG TARGET_EPSG [PLIK]");
    }
    // The frame is checked before the pair, as the conversion itself does.
    std::string pl2000_frame;
    try {
        pl2000_frame = gst::normalize_pl2000_frame(frame);
    } catch (const ValueError& error) {
        return fail(error.what());
    }
    const int source = gst::parse_epsg_code(positional[0]);
    const int target = gst::parse_epsg_code(positional[1]);
    const bool pl2000 = gst::is_supported_puwg_1965_2000_pair(source, target);
    const bool pl1992 = gst::is_supported_puwg_1965_1992_pair(source, target);
    // Everything after this point relies on at least one of the two flags being true: pl2000 picks
    // the conversion in the loop, and its absence means PL-1992.
    if (!pl2000 && !pl1992) {
        return fail("nieobsługiwana para układów EPSG:" + std::to_string(source) + " -> EPSG:" +
                    std::to_string(target) + " (obsługiwane: PUWG 1965 z PL-2000 albo PL-1992)");
    }
    // Tests whether the options were given, not their values, so "--local-adjustment off" is
    // refused for a PL-1992 pair too.
    if (pl1992 && (frame || local_adjustment)) {
        return fail("--frame i --local-adjustment dotyczą tylko układu PL-2000");
    }
    gst::Options2000 options;
    options.pl2000_frame = pl2000_frame;
    options.local_adjustment = local_adjustment;

    // The input is held whole in memory and must outlive the loop unchanged, since each line is a
    // string_view into it. From standard input, nothing is converted before end of file.
    std::string input;
    if (positional.size() == 3) {
        std::ifstream in(positional[2], std::ios::binary);
        if (!in) {
            return fail("nie można otworzyć pliku '" + positional[2] + "'");
        }
        input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }

    std::string out;
    out.reserve(input.size() + input.size() / 4);
    std::size_t line_no = 0;
    std::size_t pos = 0;
    while (pos < input.size()) {
        std::size_t end = input.find('\n', pos);
        // A last line without a newline still counts. For "1 2\n3 4" (7 characters) the first line
        // ends at 3 and pos becomes 4; the second ends at 7 and pos becomes 8, which ends the
        // loop. A final newline adds no extra line.
        if (end == std::string::npos) {
            end = input.size();
        }
        ++line_no;
        const std::string_view line(input.data() + pos, end - pos);
        pos = end + 1;
        std::size_t i = 0;
        double values[2];
        int count = 0;
        while (count < 2) {
            while (i < line.size() && is_blank(line[i])) {
                ++i;
            }
            if (i >= line.size()) {
                break;
            }
            const char* first = line.data() + i;
            // std::from_chars does not accept a leading plus sign, so it is stepped over here.
            if (*first == '+') {
                ++first;
            }
            const auto [ptr, ec] = std::from_chars(first, line.data() + line.size(), values[count]);
            // A number must run up to a blank or the end of the line: "12,5" stops at the comma
            // and is refused. The end is compared first, so *ptr is not read there. from_chars
            // also accepts "inf" and "nan", which the last test rejects.
            if (ec != std::errc() || (ptr != line.data() + line.size() && !is_blank(*ptr)) ||
                !std::isfinite(values[count])) {
                return fail("wiersz " + std::to_string(line_no) +
                            ": oczekiwano dwóch liczb \"north east\"");
            }
            i = static_cast<std::size_t>(ptr - line.data());
            ++count;
        }
        // Steps over trailing blanks, so that i short of the end means a third item on the line.
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        // Blank lines give no output line, yet line_no has counted them, so error messages match
        // the numbering of the input file.
        if (count == 0 && i >= line.size()) {
            continue; // an empty line
        }
        // Refuses both a single number ("100") and anything after the pair ("100 200 300").
        if (count < 2 || i < line.size()) {
            return fail("wiersz " + std::to_string(line_no) +
                        ": oczekiwano dwóch liczb \"north east\"");
        }
        // The result is dereferenced without a test, relying on the pair having passed the
        // matching is_supported check before the loop.
        const auto result =
            pl2000
                ? gst::transform_puwg_1965_2000_if_supported(values[0], values[1], source, target,
                                                             options)
                : gst::transform_puwg_1965_1992_if_supported(values[0], values[1], source, target);
        append_number(out, result->north);
        out.push_back(' ');
        append_number(out, result->east);
        out.push_back('\n');
        // Writes out in chunks of just over 1 MiB (1048576 bytes) to bound the buffer. A bad line
        // therefore leaves standard output empty only if no chunk has been written before it.
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

// Built during static initialisation. kOptions must stay defined above it, as objects in one
// source file are initialised in order of definition.
const CommandRegistration registration{
    Command{
        "puwg",
        {},
        "przelicza punkty \"north east\" między PUWG 1965 a PL-2000 / PL-1992 (--status: metoda "
        "przeliczenia)",
        run_puwg,
        {},
    },
    kOptions};

} // namespace

} // namespace kal::tools
