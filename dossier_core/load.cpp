// Loading of the module: the bindings to the host modules, in their order.

#include <optional>
#include <utility>

#include "common/core/plugin.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/internal.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

// Stays empty until load() has bound the whole set, and ensure_loaded() reads that emptiness as
// the signal to load. bound() returns a reference into it, so such a reference must not be kept
// across load() or unload_for_tests().
std::optional<Bindings> g_bindings;

} // namespace

const Bindings& bound() {
    // Must come before the dereference below, which needs a filled optional; an exception thrown
    // while loading leaves here first.
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

void load() {
    detail::g_bindings.reset();
    // The bindings are gathered in a local object while the global one is already cleared. If a
    // require call throws, the global stays empty and the next ensure_loaded() starts again
    // instead of using a half-filled set.
    detail::Bindings b;
    b.landuse_ordering =
        kal::plugin::require_module<kal::host::landuse_ordering::Api>(kal::host::landuse_ordering::MODULE_NAME);
    kal::plugin::require_function(b.landuse_ordering->align_klasouzytki_by_label, "align_klasouzytki_by_label",
                                  kal::host::landuse_ordering::MODULE_NAME);
    kal::plugin::require_function(b.landuse_ordering->klasouzytek_sort_key, "klasouzytek_sort_key",
                                  kal::host::landuse_ordering::MODULE_NAME);
    b.coordinate_rounding =
        kal::plugin::require_module<kal::host::coordinate_rounding::Api>(kal::host::coordinate_rounding::MODULE_NAME);
    b.shape_builders = kal::plugin::require_module<kal::host::shape_builders::Api>(kal::host::shape_builders::MODULE_NAME);
    kal::plugin::require_function(b.shape_builders->db_parcel_to_polygon, "db_parcel_to_polygon",
                                  kal::host::shape_builders::MODULE_NAME);
    kal::plugin::require_function(b.shape_builders->parcel_dict_to_polygon, "parcel_dict_to_polygon",
                                  kal::host::shape_builders::MODULE_NAME);
    kal::plugin::require_function(b.shape_builders->polygon_from_points, "polygon_from_points",
                                  kal::host::shape_builders::MODULE_NAME);
    detail::g_bindings = std::move(b);
}

void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

void unload_for_tests() {
    detail::g_bindings.reset();
}

} // namespace kal::dossier_core
