#include "tools/extent_files.hpp"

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

} // namespace kal::tools
