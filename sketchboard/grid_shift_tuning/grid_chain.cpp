// The PROJ transformers (one context and one cache of 32 per thread) and the
// conversion through the shift grid between PL-2000 / PL-1992 and PUWG 1965.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <proj.h>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning::detail {

namespace {

// Bumped by a reset so that every thread drops its transformers.
std::atomic<std::uint64_t> g_transformer_generation{0};

struct PjDeleter {
    void operator()(PJ* pj) const noexcept { proj_destroy(pj); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// One thread's PROJ context and its least-recently-used transformers. A PROJ context must not be
// used by two threads at once; one per thread makes a lock needless.
class ThreadTransformers {
public:
    ThreadTransformers() : m_ctx(proj_context_create()) {
        // Keeps PROJ from fetching grid files over the network.
        proj_context_set_enable_network(m_ctx, 0);
    }
    ~ThreadTransformers() {
        // The transformers belong to the context and must go before it. Left to the member
        // destructors, they would be destroyed after this body, when the context is already gone.
        m_entries.clear();
        m_index.clear();
        proj_context_destroy(m_ctx);
    }
    ThreadTransformers(const ThreadTransformers&) = delete;
    ThreadTransformers& operator=(const ThreadTransformers&) = delete;

    // The pointer stays owned by the cache. It is good until a later get() on this thread evicts
    // the entry or notices a reset, so it should not be stored.
    PJ* get(int source, int target) {
        // A reset cannot reach into other threads' caches; each thread compares the counter here
        // and drops its own entries at its next use.
        const std::uint64_t generation = g_transformer_generation.load();
        if (generation != m_generation) {
            m_entries.clear();
            m_index.clear();
            m_generation = generation;
        }
        const auto key = std::make_pair(source, target);
        if (auto it = m_index.find(key); it != m_index.end()) {
            // splice() relinks the node without moving it in memory, so the iterator held in the
            // index stays valid.
            m_entries.splice(m_entries.begin(), m_entries, it->second);
            return it->second->second.get();
        }
        // Created before anything is evicted: if create() throws, the cache is left as it was.
        PjPtr created = create(source, target);
        if (m_entries.size() >= TRANSFORMER_CACHE_SIZE) {
            // The index entry goes first, because its key is read from the list node that
            // pop_back() destroys.
            m_index.erase(m_entries.back().first);
            m_entries.pop_back();
        }
        m_entries.emplace_front(key, std::move(created));
        m_index[key] = m_entries.begin();
        // Not cleared by a reset, so it counts creations over the thread's whole life.
        ++m_created;
        return m_entries.front().second.get();
    }

    PJ_CONTEXT* context() const noexcept { return m_ctx; }
    std::uint64_t created() const noexcept { return m_created; }

private:
    PjPtr create(int source, int target) {
        const std::string from = "EPSG:" + std::to_string(source);
        const std::string to = "EPSG:" + std::to_string(target);
        PjPtr raw(proj_create_crs_to_crs(m_ctx, from.c_str(), to.c_str(), nullptr));
        // EPSG definitions may put northing or latitude first. Normalising gives easting or
        // longitude first, the order that transform_xy() promises. It returns a new object, and
        // the raw one is freed on return.
        PjPtr normalised(raw ? proj_normalize_for_visualization(m_ctx, raw.get()) : nullptr);
        if (!normalised) {
            const int err = proj_context_errno(m_ctx);
            const char* reason = err ? proj_context_errno_string(m_ctx, err) : nullptr;
            throw kal::RuntimeError("Nie mozna utworzyc przeliczenia " + from + " -> " + to +
                                    " (PROJ: " + (reason ? reason : "nieznany blad") + ").");
        }
        return normalised;
    }

    using Entry = std::pair<std::pair<int, int>, PjPtr>;
    PJ_CONTEXT* m_ctx;
    std::list<Entry> m_entries; // most recently used first
    std::map<std::pair<int, int>, std::list<Entry>::iterator> m_index;
    std::uint64_t m_generation = 0;
    std::uint64_t m_created = 0;
};

ThreadTransformers& transformers() {
    // Built at a thread's first use and destroyed when that thread ends.
    thread_local ThreadTransformers cache;
    return cache;
}

} // namespace

// Does not check the point itself: where PROJ cannot convert it, the infinite coordinates are
// passed on. An exception comes just from creating the transformer.
std::pair<double, double> transform_xy(int source_epsg, int target_epsg, double x, double y) {
    PJ* pj = transformers().get(source_epsg, target_epsg);
    const PJ_COORD out = proj_trans(pj, PJ_FWD, proj_coord(x, y, 0, 0));
    return {out.xy.x, out.xy.y};
}

std::string transformer_definition(int source_epsg, int target_epsg) {
    auto& cache = transformers();
    PJ* pj = cache.get(source_epsg, target_epsg);
    const char* text = proj_as_proj_string(cache.context(), pj, PJ_PROJ_5, nullptr);
    // The text belongs to PROJ and is copied into the string here; null, for an operation with no
    // such form, becomes an empty string.
    return text ? text : "";
}

std::uint64_t transformers_created() { return transformers().created(); }

void reset_transformers() { ++g_transformer_generation; }

// Goes from plane to ETRF2000 degrees, then ETRF89, then Pulkovo, then the 1965 plane. In the
// PL-ETRF89 frame the first degrees already count as ETRF89, so the second step is left out.
NorthEast grid_transform_2000_to_1965(double north, double east, int source_epsg, int target_epsg,
                                      const std::string& pl2000_frame) {
    const auto [lon, lat] = transform_xy(source_epsg, PL_ETRF2000_GEOGRAPHIC, east, north);
    LatLon etrf89{lat, lon};
    if (pl2000_frame != PL2000_FRAME_ETRF89) {
        etrf89 = etrf2000_to_etrf89(lat, lon);
    }
    const LatLon pulkovo = etrf89_to_pulkowo(etrf89.lat, etrf89.lon);
    const auto [east_t, north_t] =
        transform_xy(PULKOVO_GEOGRAPHIC, target_epsg, pulkovo.lon, pulkovo.lat);
    return {north_t, east_t};
}

// The same route backwards. The frame step comes after the Pulkovo shift, as that shift yields
// ETRF89 degrees.
NorthEast grid_transform_1965_to_2000(double north, double east, int source_epsg, int target_epsg,
                                      const std::string& pl2000_frame) {
    const auto [lon, lat] = transform_xy(source_epsg, PULKOVO_GEOGRAPHIC, east, north);
    LatLon point = pulkowo_to_etrf89(lat, lon);
    if (pl2000_frame != PL2000_FRAME_ETRF89) {
        point = etrf89_to_etrf2000(point.lat, point.lon);
    }
    const auto [east_t, north_t] =
        transform_xy(PL_ETRF2000_GEOGRAPHIC, target_epsg, point.lon, point.lat);
    return {north_t, east_t};
}

std::optional<NorthEast> try_grid_transform(double north, double east, int source_epsg,
                                            int target_epsg, const std::string& pl2000_frame) {
    // Asked first, so that without a grid no transformer is created for this method.
    if (!load_grid()) {
        return std::nullopt;
    }
    try {
        if (PL_GRS80_EPSG.count(source_epsg) && PUWG1965_EPSG.count(target_epsg)) {
            return grid_transform_2000_to_1965(north, east, source_epsg, target_epsg, pl2000_frame);
        }
        if (PUWG1965_EPSG.count(source_epsg) && PL_GRS80_EPSG.count(target_epsg)) {
            return grid_transform_1965_to_2000(north, east, source_epsg, target_epsg, pl2000_frame);
        }
        return std::nullopt;
    } catch (const kal::Error&) {
        // Outside the grid or a PROJ error: absent, and base_transform() goes on without it.
        return std::nullopt;
    }
}

// One direct PROJ step that knows no frame. Nothing is caught here, so a failure to create the
// transformer reaches the caller.
NorthEast plain_pyproj_ne(double north, double east, int source_epsg, int target_epsg) {
    const auto [east_t, north_t] = transform_xy(source_epsg, target_epsg, east, north);
    return {north_t, east_t};
}

} // namespace kal::sketchboard::grid_shift_tuning::detail
