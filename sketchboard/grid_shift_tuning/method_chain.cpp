// The method chain (shift grid, else correction model, else plain PROJ),
// its once-only warning, and the status the host asks for.

#include <atomic>
#include <optional>
#include <string>

#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning {

namespace detail {

namespace {

// Shared by the whole process: set by the first warning and cleared by reset_chain_state.
std::atomic<bool> g_grid_missing_warned{false};

std::string joined_candidates() {
    std::string text;
    for (const auto& path : grid_path_candidates()) {
        if (!text.empty()) {
            text += "; ";
        }
        text += path.string();
    }
    return text;
}

} // namespace

void warn_grid_missing_once() {
    // exchange returns the old value in one atomic step, so when several threads arrive together
    // just one reads false and logs.
    if (g_grid_missing_warned.exchange(true)) {
        return;
    }
    logger().warning(
        std::string("Przeliczenie PUWG 1965 <-> PL-2000 / PL-1992: korekta globalna niedostepna "
                    "(brak danych albo punkt poza Polska) i brak siatki Transpol/GUGiK ") +
        GRID_FILE_NAME + " (" + std::to_string(GRID_SIZE) +
        " B) - uzyto samego pyproj, wynik moze roznic sie o kilkadziesiat cm. Szukano siatki: " +
        joined_candidates() + ". Sciezke mozna wskazac zmienna " + GRID_ENV_VAR + ".");
}

NorthEast base_transform(double north, double east, int source_epsg, int target_epsg,
                         const std::string& pl2000_frame) {
    if (auto base = try_grid_transform(north, east, source_epsg, target_epsg, pl2000_frame)) {
        return *base;
    }
    // An empty answer from try_grid_transform can mean no grid, or a point or pair the grid does
    // not serve, so load_grid is asked again to tell them apart. With a grid loaded, a point at
    // 48.7 N skips both the model and the warning and goes to plain PROJ.
    if (!load_grid()) {
        if (auto base = try_global_transform(north, east, source_epsg, target_epsg, pl2000_frame)) {
            return *base;
        }
        warn_grid_missing_once();
    }
    return plain_pyproj_ne(north, east, source_epsg, target_epsg);
}

void reset_chain_state() { g_grid_missing_warned = false; }

} // namespace detail

GridStatus grid_status() {
    GridStatus status;
    // The search looks at the disk on each call while load_grid keeps its first answer, so path
    // can name a file while available is false.
    const auto path = detail::find_grid_path();
    status.available = detail::load_grid() != nullptr;
    // model() throws if the host module is not registered, and grid_status lets that through.
    status.global_correction = detail::model().is_available();
    status.method = status.available           ? METHOD_GRID
                    : status.global_correction ? METHOD_GLOBAL
                                               : METHOD_PYPROJ;
    status.path = path ? path->string() : std::string();
    status.expected_size = detail::GRID_SIZE;
    for (const auto& candidate : detail::grid_path_candidates()) {
        status.searched.push_back(candidate.string());
    }
    return status;
}

std::string transformation_method() { return grid_status().method; }

} // namespace kal::sketchboard::grid_shift_tuning
