#include "tools/extent_files.hpp"

#include <cstdlib>
#include <iostream>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/window_cutter/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::tools {

std::optional<kal::geom::Geometry> read_extent_file(std::string_view command,
                                                    const std::string& path) {
    namespace wc = sketchboard::window_cutter;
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
        std::cerr << "kalviron " << command << ": po " << option << " podaj wartosc\n";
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
                      << ": mianownik skali musi byc dodatnia liczba calkowita: " << text << "\n";
            return SheetOption::bad;
        }
        values.scale = static_cast<int>(scale);
    }
    return SheetOption::taken;
}

} // namespace kal::tools
