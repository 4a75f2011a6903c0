// The document date of the current generation and the module's warning
// lists and cache.

#include "dossier_core/preparation/state.hpp"

#include <utility>

#include "common/sys/clock.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/module_state.hpp"

namespace kal::dossier_core {

namespace {

// The document date: thread-local, so every thread sees its own date and a
// thread that never set one sees the empty default.
thread_local std::string t_data_dokumentu;

template <class List> List take(List& list) {
    List out = std::move(list);
    list.clear();
    return out;
}

} // namespace

namespace detail {

void ModuleState::reset_for_tests() {
    ostrzezenia_wzde_budynku.clear();
    ostrzezenia_sprawozdania.clear();
    dzialki_wzde_budynku.clear();
    metadane_wzde_budynku = Value();
}

ModuleState& module_state() {
    static ModuleState state;
    return state;
}

Value take_dzialki_wzde_budynku(const std::string& klucz) {
    auto& cache = module_state().dzialki_wzde_budynku;
    const auto it = cache.find(klucz);
    if (it == cache.end()) {
        return Value::list();
    }
    Value out = std::move(it->second);
    cache.erase(it);
    return out;
}

} // namespace detail

ustaw_date_dokumentu::ustaw_date_dokumentu(const Value& tekst) : m_previous(t_data_dokumentu) {
    // The text form of any value, so 0 gives "0"; only absent and empty give "".
    t_data_dokumentu = tekst.is_none() ? std::string() : py::trimmed_text(Value(py::py_str(tekst)));
}

ustaw_date_dokumentu::~ustaw_date_dokumentu() { t_data_dokumentu = std::move(m_previous); }

std::string data_dokumentu() {
    if (!t_data_dokumentu.empty()) {
        return t_data_dokumentu;
    }
    return clock::format(clock::today(), "%d.%m.%Y");
}

std::vector<std::string> pobierz_ostrzezenia_sprawozdania() {
    return take(detail::module_state().ostrzezenia_sprawozdania);
}

std::vector<std::string> pobierz_ostrzezenia_wzde_budynku() {
    return take(detail::module_state().ostrzezenia_wzde_budynku);
}

Value pobierz_metadane_wzde_budynku() {
    return std::exchange(detail::module_state().metadane_wzde_budynku, Value());
}

} // namespace kal::dossier_core
