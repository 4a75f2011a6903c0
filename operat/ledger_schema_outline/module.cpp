// Loading of ledger_schema_outline: the one binding it takes at load time.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/detail/bound_by_name.hpp"
#include "operat/ledger_schema_outline/detail/internal.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace kal::operat::ledger_schema_outline {

namespace detail {

namespace {

// Keeps the binding taken at load time and publishes the module's functions in the plugin
// registry. An empty optional means "not loaded": `load` fills it, `ensure_loaded` tests it, and
// `bound` goes through that test before handing out the content.
std::optional<Bindings> g_bindings;

} // namespace

// The reference points into the optional, so it must not be kept across a `load` or
// `unload_for_tests`, which both reset it.
const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

void load() {
    namespace lco = kal::operat::ledger_change_outline;
    // Cleared before binding, so if the bind below throws, the module counts as unloaded and the
    // next `ensure_loaded` tries again.
    detail::g_bindings.reset();
    // Loading this module loads the planner first.
    detail::Bindings b;
    b.decision = lco::bind_decision_at_load();
    detail::g_bindings = std::move(b);
    auto api = std::make_shared<ModuleApi>();
    api->bazy_ze_zmianami = [](const EntityList& entities) { return bazy_ze_zmianami(entities); };
    api->sprawdz_odpowiedz_gml = [](const Value& d, const Value& a) {
        return sprawdz_odpowiedz_gml(d, a);
    };
    api->zrodla_z_odpowiedzi = [](const Value& answer) { return zrodla_z_odpowiedzi(answer); };
    api->sprawdz_zrodlo_per_baza = [](const Value& d, const Value& a) {
        return sprawdz_zrodlo_per_baza(d, a);
    };
    // The register cache lives as long as the loaded module.
    detail::reset_bazy_cache();
    kal::plugin::Registry::instance().provide<ModuleApi>(MODULE_NAME, api);
}

void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

// Drops both the bindings and the registry entry.
void unload_for_tests() {
    detail::g_bindings.reset();
    kal::plugin::Registry::instance().remove(MODULE_NAME);
}

} // namespace kal::operat::ledger_schema_outline
