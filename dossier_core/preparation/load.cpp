// Loading of the module: the bindings to the host modules, in their order.

#include <optional>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/state.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

// Doubles as the loaded flag: it is empty until load() has run to its end, and ensure_loaded()
// tests nothing else.
std::optional<Bindings> g_bindings;
// Meaningful only after a load. unload_for_tests() leaves the old path here, and the next load()
// overwrites it.
std::filesystem::path g_szablony_dir;

} // namespace

// Loads on first use. The reference points into g_bindings, so it must not be kept across load()
// or unload_for_tests(), which both destroy the object it refers to.
const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

void load() {
    // Dropping the old bindings first means that an exception further down leaves the module
    // unloaded, and the next ensure_loaded() starts again from the beginning.
    detail::g_bindings.reset();
    // Everything is gathered in this local object and handed over in the last step, so bound()
    // never returns a half-filled set.
    detail::Bindings b;
    // 1-2. The platform facilities and the docx document model are linked in.
    // 3. The nine names of `database`, then the ORM facilities.
    namespace database = kal::host::database;
    b.database = kal::plugin::require_module<database::Api>(database::MODULE_NAME);
    // The check reads a member through the pointer obtained just above, so each module has to be
    // fetched before its functions are checked. The same pairing repeats for the modules below.
    kal::plugin::require_function(b.database->engine, "engine", database::MODULE_NAME);
    kal::plugin::require_function(b.database->ustaw_timeout_zapisu_blob,
                                  "ustaw_timeout_zapisu_blob", database::MODULE_NAME);
    kal::plugin::require_function(b.database->bez_ciezkich_kolumn_projektu,
                                  "bez_ciezkich_kolumn_projektu", database::MODULE_NAME);
    kal::plugin::require_function(b.database->load_only, "load_only", database::MODULE_NAME);
    kal::plugin::require_function(b.database->object_session, "object_session",
                                  database::MODULE_NAME);
    // 4. landuse_ordering, sketchboard.coordinate_rounding, shape_builders,
    // teryt, admin_boundary_checks, in this order.
    b.landuse_ordering = kal::plugin::require_module<kal::host::landuse_ordering::Api>(
        kal::host::landuse_ordering::MODULE_NAME);
    kal::plugin::require_function(b.landuse_ordering->align_klasouzytki_by_label,
                                  "align_klasouzytki_by_label",
                                  kal::host::landuse_ordering::MODULE_NAME);
    kal::plugin::require_function(b.landuse_ordering->klasouzytek_sort_key, "klasouzytek_sort_key",
                                  kal::host::landuse_ordering::MODULE_NAME);
    b.coordinate_rounding = kal::plugin::require_module<kal::host::coordinate_rounding::Api>(
        kal::host::coordinate_rounding::MODULE_NAME);
    kal::plugin::require_function(b.coordinate_rounding->format_coordinate, "format_coordinate",
                                  kal::host::coordinate_rounding::MODULE_NAME);
    b.shape_builders = kal::plugin::require_module<kal::host::shape_builders::Api>(
        kal::host::shape_builders::MODULE_NAME);
    kal::plugin::require_function(b.shape_builders->db_parcel_to_polygon, "db_parcel_to_polygon",
                                  kal::host::shape_builders::MODULE_NAME);
    kal::plugin::require_function(b.shape_builders->parcel_dict_to_polygon,
                                  "parcel_dict_to_polygon", kal::host::shape_builders::MODULE_NAME);
    kal::plugin::require_function(b.shape_builders->polygon_from_points, "polygon_from_points",
                                  kal::host::shape_builders::MODULE_NAME);
    b.teryt = kal::plugin::require_module<kal::host::teryt::Api>(kal::host::teryt::MODULE_NAME);
    {
        // The reference is a shorthand for this block; the Api object itself is held by b.teryt.
        const kal::host::teryt::Api& t = *b.teryt;
        const char* teryt_module = kal::host::teryt::MODULE_NAME;
        kal::plugin::require_function(t.formalna_nazwa_jednostki, "formalna_nazwa_jednostki",
                                      teryt_module);
        kal::plugin::require_function(t.formalna_nazwa_obrebu, "formalna_nazwa_obrebu",
                                      teryt_module);
        kal::plugin::require_function(t.identyfikator_lokalizacji_projektu,
                                      "identyfikator_lokalizacji_projektu", teryt_module);
        kal::plugin::require_function(t.kod_obrebu_z_teryt, "kod_obrebu_z_teryt", teryt_module);
        kal::plugin::require_function(t.kod_jednostki_z_teryt, "kod_jednostki_z_teryt",
                                      teryt_module);
        kal::plugin::require_function(t.nazwa_gminy_z_jednostki, "nazwa_gminy_z_jednostki",
                                      teryt_module);
        kal::plugin::require_function(t.nazwa_powiatu_do_dokumentu, "nazwa_powiatu_do_dokumentu",
                                      teryt_module);
    }
    b.admin_boundary_checks = kal::plugin::require_module<kal::host::admin_boundary_checks::Api>(
        kal::host::admin_boundary_checks::MODULE_NAME);
    // 5. sheet_index is optional: without it (or without its name) the map-sheet designation stays
    // empty.
    b.sheet_index = kal::plugin::Registry::instance().find<kal::host::sheet_index::Api>(
        kal::host::sheet_index::MODULE_NAME);
    // A module present without its function is turned into a null pointer, the same state as an
    // absent module. Users such as map_sheet_designation() therefore need only one null test
    // before calling.
    if (b.sheet_index && !b.sheet_index->oblicz_godlo_dla_projektu) {
        b.sheet_index.reset();
    }
    // 6. The template folder, from the module's folder; not tested here.
    detail::g_szablony_dir = kal::fs::module_dir(MODULE_NAME) / "szablony" / "operat";
    // This has to stay the last step. Once g_bindings is set, ensure_loaded() no longer calls
    // load(), so the template folder and every binding must already be in place.
    detail::g_bindings = std::move(b);
}

// Loading comes first because the path is empty until load() assigns it. The reference is to the
// module's own variable, so a later load() changes what the holder sees.
const std::filesystem::path& SZABLONY_DIR() {
    ensure_loaded();
    return detail::g_szablony_dir;
}

// After a successful load this costs one test. When load() throws, the exception reaches the
// caller and the flag stays empty, so the next call tries again.
void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

// The next bound() or SZABLONY_DIR() loads afresh and looks the host modules up again, so modules
// registered in between are picked up.
void unload_for_tests() { detail::g_bindings.reset(); }

} // namespace kal::dossier_core
