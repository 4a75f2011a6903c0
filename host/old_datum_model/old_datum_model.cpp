/*
 * Converts coordinates between ETRF89 and a system given by EPSG code through PROJ, and logs the
 * calls made. Each conversion first records its name and arguments and lets the hook supply the
 * result; it computes one only when the hook is unset or gives none. PROJ contexts and cached
 * operations belong to one thread each, while the call log is shared under a mutex. The ETRF89 and
 * ETRF2000 conversions return their input unchanged unless the hook answers.
 */
#include "host/old_datum_model/old_datum_model.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <proj.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::old_datum_model {

namespace {

// One PROJ context per thread, with the operations made on it.
struct ThreadProj {
    PJ_CONTEXT* ctx = nullptr;
    // Keyed by (source, target), so the two directions are separate entries. The struct owns the
    // pointers.
    std::map<std::pair<int, int>, PJ*> ops;

    ThreadProj() {
        ctx = proj_context_create();
        // Keeps PROJ from fetching grids over the network, so results rest on locally installed
        // data.
        proj_context_set_enable_network(ctx, 0);
    }
    ~ThreadProj() {
        // The operations are destroyed before the context they were created in.
        for (auto& entry : ops) {
            proj_destroy(entry.second);
        }
        proj_context_destroy(ctx);
    }
    // A copy would destroy the same PROJ objects twice.
    ThreadProj(const ThreadProj&) = delete;
    ThreadProj& operator=(const ThreadProj&) = delete;

    PJ* op(int source, int target) {
        const auto key = std::make_pair(source, target);
        if (auto it = ops.find(key); it != ops.end()) {
            return it->second;
        }
        const std::string from = "EPSG:" + std::to_string(source);
        const std::string to = "EPSG:" + std::to_string(target);
        PJ* raw = proj_create_crs_to_crs(ctx, from.c_str(), to.c_str(), nullptr);
        // Normalising fixes the axis order to x = easting or longitude and y = northing or
        // latitude, whatever the EPSG definitions state; the callers of apply rely on this. It
        // returns a new object, so the raw one is released in either case, and proj_destroy
        // accepts null.
        PJ* norm = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
        proj_destroy(raw);
        // Throws before anything is cached, so a later call for the same pair tries again.
        if (!norm) {
            throw kal::RuntimeError("Model 1965: nie mozna utworzyc przeliczenia " + from + " -> " +
                                    to + ".");
        }
        ops.emplace(key, norm);
        return norm;
    }

    std::pair<double, double> apply(int source, int target, double x, double y) {
        const PJ_COORD out = proj_trans(op(source, target), PJ_FWD, proj_coord(x, y, 0, 0));
        return {out.xy.x, out.xy.y};
    }
};

ThreadProj& thread_proj() {
    // A PROJ context must not be used by two threads at once, so each thread builds its own on
    // first use and frees it when it ends.
    thread_local ThreadProj proj;
    return proj;
}

constexpr int ETRF89_GEOGRAPHIC = 4258;

} // namespace

std::optional<std::vector<double>> Api::record(const std::string& op, std::vector<double> args) {
    {
        // The lock ends with this block, before the hook runs, so a hook may call calls() or
        // clear_calls() without deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(Call{op, std::move(args)});
    }
    if (hook) {
        return hook(op);
    }
    return std::nullopt;
}

bool Api::is_available() {
    // The hook runs here too, but its values are ignored; only the available flag decides.
    record("is_available", {});
    return available;
}

std::vector<double> Api::puwg1965_to_etrf89(double north, double east, int epsg) {
    if (auto values = record("puwg1965_to_etrf89", {north, east, static_cast<double>(epsg)})) {
        return *values;
    }
    // The arguments come north first while PROJ takes x = east, and its lon, lat answer is swapped
    // back for the result. The third element only reports the corrected flag and does not change
    // the coordinates.
    const auto [lon, lat] = thread_proj().apply(epsg, ETRF89_GEOGRAPHIC, east, north);
    return {lat, lon, corrected ? 1.0 : 0.0};
}

std::vector<double> Api::etrf89_to_1965(double lat, double lon, int epsg) {
    if (auto values = record("etrf89_to_1965", {lat, lon, static_cast<double>(epsg)})) {
        return *values;
    }
    const auto [east, north] = thread_proj().apply(ETRF89_GEOGRAPHIC, epsg, lon, lat);
    return {north, east, corrected ? 1.0 : 0.0};
}

std::vector<double> Api::etrf89_to_etrf2000(double lat, double lon) {
    if (auto values = record("etrf89_to_etrf2000", {lat, lon})) {
        return *values;
    }
    return {lat, lon};
}

std::vector<double> Api::etrf2000_to_etrf89(double lat, double lon) {
    if (auto values = record("etrf2000_to_etrf89", {lat, lon})) {
        return *values;
    }
    return {lat, lon};
}

std::vector<Call> Api::calls() const {
    // Returns a copy made under the lock, so later calls do not alter what the caller holds.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void Api::clear_calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::old_datum_model
