// Loading of report_outline: the one binding it takes at load time.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/report_outline/detail/bound_by_name.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline {

namespace detail {

namespace {

std::optional<Bindings> g_bindings;

} // namespace

const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

void load() {
    namespace lco = kal::operat::ledger_change_outline;
    detail::g_bindings.reset();
    // `decision` is bound before anything of this module is set up; loading
    // this module loads the planner first.
    detail::Bindings b;
    b.decision = lco::bind_decision_at_load();
    detail::g_bindings = std::move(b);
    auto api = std::make_shared<ModuleApi>();
    api->parse_date = [](const Value& text) { return parse_date(text); };
    api->kontrola_na_punkcie_granicznym = [](const Value& pomiar) {
        return kontrola_na_punkcie_granicznym(pomiar);
    };
    kal::plugin::Registry::instance().provide<ModuleApi>(MODULE_NAME, api);
}

void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

void unload_for_tests() {
    detail::g_bindings.reset();
    kal::plugin::Registry::instance().remove(MODULE_NAME);
}

} // namespace kal::operat::report_outline
