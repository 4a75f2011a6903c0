/*
 * Turns an extent drawing into one polygon, and supplies the option rows and values of the sheet
 * commands. Reading runs in three stages: a strict JSON check for text that opens with a brace,
 * the drawing importer, and the choice of the polygon; a refusal at one of them prints its message
 * and gives nothing. The row builders serve the parsing of the arguments, and sheet_values
 * collects the results afterwards. Both sides read the scale through sheet_scale, so the text
 * accepted and the number used follow one rule.
 */
#include "tools/extent_files.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::tools {

std::optional<kal::geom::Geometry> read_extent_file(std::string_view command,
                                                    const std::string& path) {
    namespace wc = sketchboard::window_cutter;
    // An extent given as an entity file is JSON from outside: checked by
    // JSON's own rule (no NaN, no Infinity) before the drawing reader takes it.
    if (std::ifstream file(path, std::ios::binary); file) {
        // Looks within 16 bytes for the first one that is neither blank nor 0x80 or above; passing
        // over the high bytes lets a UTF-8 byte order mark stand before the brace. A file that
        // cannot be opened goes straight on to the importer.
        std::string start;
        char c = 0;
        while (start.size() < 16 && file.get(c) &&
               (c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
                static_cast<unsigned char>(c) >= 0x80)) {
            start.push_back(c);
        }
        if (c == '{') {
            // The search has consumed the brace, so the check must start again from the first
            // byte.
            file.clear();
            file.seekg(0);
            try {
                json::check_strict(file);
            } catch (const JsonDecodeError& error) {
                std::cerr << "kalviron " << command << ": Nie można wczytać pliku zakresu:\n"
                          << "plik " << path << " nie jest poprawnym JSON: " << error.what()
                          << "\n";
                return std::nullopt;
            }
        }
    }
    std::vector<wc::Entity> drawing;
    try {
        const auto reader = wc::detail::bound().DxfImporter();
        for (const auto& entity : reader->import_file(path)) {
            drawing.push_back(*entity);
        }
    } catch (const kal::Error& error) {
        std::cerr << "kalviron " << command << ": Nie można wczytać pliku zakresu:\n"
                  << error.what() << "\n";
        return std::nullopt;
    }
    auto extent = wc::extract_extent_polygon(drawing);
    if (!extent) {
        std::cerr << "kalviron " << command
                  << ": Nie znaleziono zamkniętej polilinii w pliku zakresu.\n";
    }
    return extent;
}

namespace {

/// The scale a sheet command takes: a positive integer up to 1,000,000.
std::optional<int> sheet_scale(const std::string& text) {
    // strtol must stop at the terminating zero: "500" gives 500, while "1:500" stops at the colon
    // and gives nothing. A number too large for long comes back as LONG_MAX and fails the upper
    // limit, which also keeps the cast to int lossless.
    char* end = nullptr;
    const long scale = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || scale <= 0 || scale > 1000000) {
        return std::nullopt;
    }
    return static_cast<int>(scale);
}

} // namespace

OptionRow sheet_out_row(std::string description) {
    return {.name = "--out",
            .placeholder = "OUT.json",
            .description = std::move(description),
            .missing = "po --out podaj wartość"};
}

OptionRow sheet_scale_row() {
    return {.name = "--scale",
            .placeholder = "N",
            .may_be_empty = true,
            .missing = "po --scale podaj wartość",
            .check = [](const std::string& text) -> std::optional<std::string> {
                if (sheet_scale(text)) {
                    return std::nullopt;
                }
                return "mianownik skali musi być dodatnią liczbą całkowitą: " + text;
            }};
}

OptionRow sheet_mode_row(std::string description, std::string usage) {
    return {.name = "--mode",
            .placeholder = "off|preserve_fill|replace",
            .description = std::move(description),
            .may_be_empty = true,
            .usage = std::move(usage),
            .missing = "po --mode podaj wartość"};
}

SheetValues sheet_values(const OptionValues& values) {
    SheetValues sheet;
    sheet.out = values.text("--out");
    if (values.given("--scale")) {
        // The dereference relies on the check of sheet_scale_row having accepted this text;
        // without --scale the default of SheetValues stays.
        sheet.scale = *sheet_scale(values.text("--scale"));
    }
    if (values.given("--mode")) {
        sheet.mode = values.text("--mode");
    }
    return sheet;
}

} // namespace kal::tools
