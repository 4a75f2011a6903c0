// The control network: the list folder, the store's points, the work
// centre and the completeness of a control measurement.

#include "operat/report_outline/control_network.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/env.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/benchmark_store/benchmark_store.hpp"
#include "operat/report_outline/detail/internal.hpp"

namespace kal::operat::report_outline {

namespace bs = kal::host::benchmark_store;

namespace {

std::shared_ptr<bs::Api> store() { return kal::plugin::require_module<bs::Api>(bs::MODULE_NAME); }

} // namespace

namespace detail {

const std::vector<std::pair<std::string, std::string>>& OFU_LEGAL_BASIS() {
    static const std::vector<std::pair<std::string, std::string>> kTable = {
        {"dr", "zgodnie z załącznikiem nr 1 lp. 19 do Rozporządzenia w sprawie ewidencji gruntów "
               "i budynków z dnia 27 lipca 2021 r."},
    };
    return kTable;
}

bool ma_wartosc(const Value& value) {
    // float() of the value: numbers and numeric texts with a decimal point;
    // anything else (a comma, a list, a date) is no value.  NaN is a value.
    const std::optional<double> number = kal::py::float_or_none(value);
    return number.has_value() && *number != 0.0;
}

} // namespace detail

std::string osnowa_dir() {
    const std::optional<std::string> set = kal::env::get("KALVIRON_OSNOWA_DIR");
    if (!set || set->empty()) {
        return DEFAULT_OSNOWA_DIR;
    }
    return *set;
}

Value wczytaj_osnowe(const std::string& path) {
    const auto api = store();
    const std::filesystem::path file(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return Value::list();
    }
    if (kal::text::lower(file.filename().string()) == kal::text::lower(api->PLIK_WSP)) {
        kal::plugin::require_function(api->wczytaj, "wczytaj", bs::MODULE_NAME);
        // A bare file name lies in the current folder.
        const std::filesystem::path folder = file.parent_path();
        return api->wczytaj(folder.empty() ? std::string(".") : folder.string())["punkty"];
    }
    kal::plugin::require_function(api->wczytaj_wsp, "_wczytaj_wsp", bs::MODULE_NAME);
    return api->wczytaj_wsp(path)[0];
}

Value znajdz_punkt_osnowy(const Value& points, const Value& nr) {
    const auto api = store();
    kal::plugin::require_function(api->znajdz, "znajdz", bs::MODULE_NAME);
    return api->znajdz(points, nr);
}

Value kandydaci_osnowy(const Value& points, const Value& center) {
    const auto api = store();
    kal::plugin::require_function(api->kandydaci, "kandydaci", bs::MODULE_NAME);
    return api->kandydaci(points, center, MAX_DISTANCE_KM);
}

Value srodek_pracy(const EntityList& entities) {
    // Every vertex weighs the same: a closing vertex repeated by an outline
    // counts twice, a deleted object as much as a new one.
    double sum_first = 0.0;
    double sum_second = 0.0;
    std::size_t count = 0;
    for (const auto& entity : entities) {
        if (!entity || entity->gml_code.rfind("EG", 0) != 0) {
            continue;
        }
        const std::string& status = entity->gml_status;
        if (status != "new" && status != "modified" && status != "deleted") {
            continue;
        }
        for (const auto& [x, y] : entity->points) {
            // The control list's first axis is the drawing's second.
            sum_first += y;
            sum_second += x;
            ++count;
        }
    }
    if (count == 0) {
        return Value();
    }
    const auto n = static_cast<double>(count);
    return Value::tuple({Value(sum_first / n), Value(sum_second / n)});
}

bool kontrola_na_punkcie_granicznym(const Value& pomiar) {
    if (!pomiar.is_map()) {
        return false;
    }
    const std::string kod = kal::text::upper(kal::py::trimmed_text(pomiar.get_or("gml_kod")));
    if (kod == "EGPG") {
        return true;
    }
    return kal::py::truthy(pomiar.get_or("punkt_graniczny"));
}

bool pomiar_kontrolny_ok(const Value& pomiar) {
    if (!pomiar.is_map()) {
        throw kal::TypeError("pomiar kontrolny musi byc mapa");
    }
    for (const char* key : {"pikieta_x", "pikieta_y", "gml_x", "gml_y"}) {
        if (!detail::ma_wartosc(pomiar.get_or(key))) {
            return false;
        }
    }
    // A boundary point whose register object has no height is complete with
    // the horizontal pairs alone, whatever the measured height holds.
    if (kontrola_na_punkcie_granicznym(pomiar) && !detail::ma_wartosc(pomiar.get_or("gml_h"))) {
        return true;
    }
    return detail::ma_wartosc(pomiar.get_or("pikieta_h")) &&
           detail::ma_wartosc(pomiar.get_or("gml_h"));
}

} // namespace kal::operat::report_outline
