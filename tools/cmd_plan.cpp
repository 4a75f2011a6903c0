// kalviron plan ENTITIES.json --analysis [--json]: the analysis of a drawing
// against the register state it was loaded from, as the cadastral update
// planner makes it: the changed objects per register, the parcels,
// buildings and boundary points with their reasons, the repeated point
// designations and the subdivision.  With --json the record alone goes to
// standard output, in its key order, and console lines to standard error.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"

namespace kal::tools {

namespace {

namespace lco = operat::ledger_change_outline;
namespace lso = operat::ledger_schema_outline;

struct Options {
    std::string path;
    bool analysis = false;
    bool as_json = false;
};

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    for (const std::string& arg : args) {
        if (arg == "--analysis") {
            options.analysis = true;
        } else if (arg == "--json") {
            options.as_json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "kalviron plan: nieznana opcja " << arg << "\n";
            return std::nullopt;
        } else if (options.path.empty()) {
            options.path = arg;
        } else {
            std::cerr << "kalviron plan: za duzo argumentow\n";
            return std::nullopt;
        }
    }
    if (options.path.empty()) {
        std::cerr << "kalviron plan: podaj plik encji\n";
        return std::nullopt;
    }
    if (!options.analysis) {
        std::cerr << "kalviron plan: podaj --analysis (analiza rysunku wzgledem rejestru)\n";
        return std::nullopt;
    }
    return options;
}

std::string text_of(const Value& value) {
    if (value.is_none()) {
        return "-";
    }
    return value.is_str() ? value.as_str() : py::py_str(value);
}

std::string reasons_of(const Value& record) {
    std::string text;
    for (const Value& reason : record["powody"].elements()) {
        text += (text.empty() ? "" : "; ") + text_of(reason);
    }
    return text.empty() ? "-" : text;
}

void print_analysis(const Value& analysis) {
    std::cout << "Zmiany w bazach:";
    if (analysis["bazy_ze_zmianami"].empty()) {
        std::cout << " brak";
    }
    for (const auto& [base, count] : analysis["bazy_ze_zmianami"].as_map()) {
        std::cout << " " << base << "=" << text_of(count);
    }
    std::cout << "\n";
    std::cout << "Dzialki: " << analysis["dzialki"].size() << "\n";
    for (const Value& d : analysis["dzialki"].elements()) {
        std::cout << "  dzialka " << text_of(d["numer"]) << " (" << text_of(d["local_id"])
                  << ") | status " << text_of(d["status"]) << " | wzde " << text_of(d["wzde"])
                  << " | pole ewid. " << text_of(d["pole_ewidencyjne_stare"]) << " -> "
                  << text_of(d["pole_ewidencyjne_nowe"]) << " ha | pow. geom. "
                  << text_of(d["pow_geom_stara_ha"]) << " -> " << text_of(d["pow_geom_nowa_ha"])
                  << " ha | roznica ksztaltu " << text_of(d["roznica_ksztaltu_m2"])
                  << " m2 | isd_spd_1 " << text_of(d["isd_spd_1"]) << " | powody: " << reasons_of(d)
                  << "\n";
    }
    std::cout << "Budynki: " << analysis["budynki"].size() << "\n";
    for (const Value& b : analysis["budynki"].elements()) {
        std::cout << "  budynek " << text_of(b["id_budynku"]) << " (" << text_of(b["local_id"])
                  << ") | status " << text_of(b["status"]) << " | wzde " << text_of(b["wzde"])
                  << " | pow. zabudowy " << text_of(b["pow_zabudowy_atrybut"]) << " / "
                  << text_of(b["pow_zabudowy_geometria"]) << " m2 | powody: " << reasons_of(b)
                  << "\n";
    }
    std::cout << "Punkty graniczne: " << analysis["punkty"].size() << "\n";
    for (const Value& p : analysis["punkty"].elements()) {
        std::cout << "  punkt " << text_of(p["id_punktu"]) << " (" << text_of(p["local_id"])
                  << ") | status " << text_of(p["status"]) << " | wzde " << text_of(p["wzde"])
                  << " | powody: " << reasons_of(p) << "\n";
    }
    std::cout << "Kolizje oznaczen: " << analysis["kolizje_oznaczen"].size() << "\n";
    for (const Value& k : analysis["kolizje_oznaczen"].elements()) {
        std::cout << "  oznaczenie " << text_of(k["oznaczenie"]) << ": nowy punkt "
                  << text_of(k["local_id"]) << ", punkt zasobu " << text_of(k["punkt_zasobu"])
                  << " (" << text_of(k["operat"]) << "), " << text_of(k["odleglosc_m"]) << " m\n";
    }
    const Value& podzial = analysis["podzial"];
    std::cout << "Podzial: " << (py::truthy(podzial["wykryty"]) ? "wykryty" : "nie wykryto");
    for (const auto& [child, parent] : podzial["relacje"].as_map()) {
        std::cout << " " << child << "<-" << text_of(parent);
    }
    std::cout << "\n";
}

int run_plan(const std::vector<std::string>& args) {
    const auto options = parse_options(args);
    if (!options) {
        return 2;
    }
    std::optional<JsonOutput> json_output;
    if (options->as_json) {
        json_output.emplace();
    }
    const auto entities = read_entity_file("plan", options->path);
    if (!entities) {
        return 1;
    }
    try {
        lco::load();
        lso::load();
    } catch (const ImportError& error) {
        std::cerr << "kalviron plan: nie mozna zaladowac planisty (" << error.what() << ")\n";
        return 1;
    }
    Value analysis;
    try {
        const Stage stage("analiza rysunku");
        analysis = lco::analizuj_bg(*entities);
    } catch (const Error& error) {
        std::cerr << "kalviron plan: analiza rysunku nie powiodla sie (" << error.what() << ")\n";
        return 1;
    }
    if (options->as_json) {
        console::flush();
        json::DumpOptions dump;
        dump.ensure_ascii = false;
        dump.indent = 1;
        std::cout << json::dumps(analysis, dump) << "\n";
        return 0;
    }
    print_analysis(analysis);
    return 0;
}

const CommandRegistration plan_registration(Command{
    "plan",
    "ENTITIES.json --analysis [--json]",
    "analiza rysunku wzgledem rejestru (planista aktualizacji EGiB): zmiany w bazach, dzialki, "
    "budynki i punkty "
    "graniczne z powodami, kolizje oznaczen punktow i podzial; --json: sam rekord analizy",
    run_plan,
});

} // namespace
} // namespace kal::tools
