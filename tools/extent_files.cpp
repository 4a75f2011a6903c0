#include "tools/extent_files.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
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
        std::string start;
        char c = 0;
        while (start.size() < 16 && file.get(c) &&
               (c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
                static_cast<unsigned char>(c) >= 0x80)) {
            start.push_back(c);
        }
        if (c == '{') {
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

SheetOption take_sheet_option(std::string_view command, const std::vector<std::string>& args,
                              std::size_t& i, SheetValues& values) {
    const std::string& option = args[i];
    if (option != "--out" && option != "--scale" && option != "--mode") {
        return SheetOption::other;
    }
    if (i + 1 >= args.size()) {
        std::cerr << "kalviron " << command << ": po " << option << " podaj wartość\n";
        return SheetOption::bad;
    }
    const std::string& text = args[++i];
    if (option == "--out") {
        values.out = text;
    } else if (option == "--mode") {
        values.mode = text;
    } else {
        char* end = nullptr;
        const long scale = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || scale <= 0 || scale > 1000000) {
            std::cerr << "kalviron " << command
                      << ": mianownik skali musi być dodatnią liczbą całkowitą: " << text << "\n";
            return SheetOption::bad;
        }
        values.scale = static_cast<int>(scale);
    }
    return SheetOption::taken;
}

} // namespace kal::tools
