// Loading of grid_shift_tuning: the host's correction model it binds, its
// logger, its folders, and the reset of its process-wide state for tests.

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning {

namespace detail {

namespace {

namespace odm = kal::host::old_datum_model;

// Guards g_model, which is null before the first model() call and again after forget_model.
std::mutex g_model_mutex;
std::shared_ptr<odm::Api> g_model;

} // namespace

odm::Api& model() {
    std::lock_guard<std::mutex> lock(g_model_mutex);
    if (!g_model) {
        // If require throws, g_model stays null and the next call looks the module up again.
        g_model = kal::plugin::Registry::instance().require<odm::Api>(odm::MODULE_NAME);
    }
    // The caller gets a bare reference, not a share in ownership, so it must not be kept across
    // forget_model.
    return *g_model;
}

kal::log::Logger logger() { return kal::log::logger(MODULE_NAME); }

std::filesystem::path module_folder() {
    const std::filesystem::path folder = kal::fs::module_dir(MODULE_NAME);
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist; if it reports an error, the
    // unresolved folder is returned instead.
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ec);
    return ec ? folder : resolved;
}

std::filesystem::path data_dir() { return module_folder() / "data"; }

void forget_model() {
    std::lock_guard<std::mutex> lock(g_model_mutex);
    g_model.reset();
}

} // namespace detail

// The bound model, the grid decision and the warning flag outlive a single test, so they are
// cleared together.
void reset_for_tests() {
    detail::forget_model();
    detail::reset_grid_state();
    detail::reset_transformers();
    detail::reset_global_state();
    detail::reset_chain_state();
    detail::reset_local_adjustment_state();
}

} // namespace kal::sketchboard::grid_shift_tuning
