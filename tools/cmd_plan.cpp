// kalviron plan ENTITIES.json --analysis [--json]: the analysis of a drawing
// against the register state it was loaded from, as the cadastral update
// planner makes it: the changed objects per register, the parcels,
// buildings and boundary points with their reasons, the repeated point
// designations and the subdivision.  With --json the record alone goes to
// standard output, in its key order, and console lines to standard error.
//
// kalviron plan ENTITIES.json [--subjects NR,...] [--answers A.json]
// [--old-plan PLAN.json] [--out PLAN.json] [--json]: the work plan of the
// update built from that analysis: the answers of an older plan carried
// over, then the answers of A.json (decision id -> answer, in file order)
// checked and stored; the steps with their status, the open questions and
// the warnings (--json: the plan alone).  A refused answer, or an id the
// plan lacks, is named with its message on standard error and makes the
// exit status 1, the other answers still apply; bad arguments exit 2.
//
// kalviron plan ENTITIES.json --project DB.sqlite [--id N] --base BASE.gml
// [--answers A.json] [--settings OUT.json] [--json]: the same plan with the
// questions of the differential export (BASE.gml: the GML the entities came
// from; the base file among the project folder's candidates) and of the
// technical report (the project row, the control-network list of
// KALVIRON_OSNOWA_DIR); the subject parcels are the project's unless
// --subjects names them.  It prints the export remarks; with every question
// answered --settings writes the export settings in the form of
// `kalviron export-diff --choices`, and the mode, registers and source of
// export-diff, the report data and its remarks are printed.  The source is
// the base file the answer to "gml_zrodlo" chose: the export is analysed
// again against it.  An open question prints "Otwarta decyzja <id>" and
// exits 1; a BASE.gml (or chosen file) that is missing or cannot be read
// whole is refused with the reader's reason.

#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/records.hpp"
#include "operat/ledger_change_outline/answers.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/report_outline/report_outline.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/output_files.hpp"
#include "tools/plan_steps.hpp"

namespace kal::tools {

namespace {

namespace lco = operat::ledger_change_outline;
namespace lso = operat::ledger_schema_outline;
namespace ro = operat::report_outline;

struct Options {
    std::string path;
    bool analysis = false;
    bool as_json = false;
    /// The subject parcels; null when not given (an empty list counts so).
    Value subjects;
    std::string answers;
    std::string old_plan;
    std::string out;
    /// The export and report steps (--project, --id, --base, --settings).
    PlanStepsOptions steps;
};

/// The designations of --subjects as `kalviron choices` reads them: split
/// at commas, each trimmed, empty ones dropped.
Value parse_subjects(const std::string& text) {
    Value subjects = Value::set();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = py::trimmed_text(Value(text.substr(start, comma - start)));
        if (!item.empty()) {
            subjects.add(Value(std::move(item)));
        }
        start = comma + 1;
    }
    return subjects;
}

/// The project id as the plan reads it: a whole number, a sign and leading
/// blanks allowed; nothing when it is none.
std::optional<std::int64_t> plan_project_id(const std::string& text) {
    try {
        std::size_t used = 0;
        const std::int64_t id = std::stoll(text, &used);
        return used == text.size() ? std::optional<std::int64_t>(id) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// A file the plan writes or reads as JSON: an empty name is no name.
OptionRow json_file_row(const char* name, const char* placeholder, const char* description) {
    return {.name = name,
            .placeholder = placeholder,
            .description = description,
            .missing = std::string("po ") + name + " podaj plik JSON"};
}

const OptionTable kOptions{
    .rows =
        {{.name = "--analysis", .kind = OptionKind::flag, .description = "sama analiza rysunku"},
         {.name = "--json", .kind = OptionKind::flag},
         {.name = "--subjects",
          .placeholder = "NR,...",
          .may_be_empty = true,
          .missing = "po --subjects podaj numery działek przedmiotowych rozdzielone przecinkami"},
         json_file_row("--answers", "A.json", "plik JSON: id decyzji -> odpowiedź"),
         json_file_row("--old-plan", "PLAN.json",
                       "plan zapisany wcześniej z --out: jego odpowiedzi przechodzą na nowy"),
         json_file_row("--out", "PLAN.json", "zapisuje plan (do --old-plan następnego przebiegu)"),
         {.name = "--project",
          .placeholder = "DB.sqlite",
          .may_be_empty = true,
          .missing = "po --project podaj plik bazy projektu"},
         {.name = "--id",
          .placeholder = "N",
          .may_be_empty = true,
          .missing = "po --id podaj id projektu",
          .check = [](const std::string& value) -> std::optional<std::string> {
              if (!plan_project_id(value)) {
                  return "--id musi być liczbą całkowitą, a jest: " + value;
              }
              return std::nullopt;
          }},
         {.name = "--base",
          .placeholder = "BASE.gml",
          .description = "GML, z którego pochodzą encje: wybór pliku bazowego eksportu",
          .may_be_empty = true,
          .missing = "po --base podaj plik"},
         {.name = "--settings",
          .placeholder = "OUT.json",
          .description =
              "zapisuje ustawienia eksportu dla export-diff --choices, gdy wszystko odpowiedziano",
          .may_be_empty = true,
          .missing = "po --settings podaj plik"}},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
    .unknown = "nieznana opcja ",
    .single_dash_options = true,
    .forms =
        {{{"ENTITIES.json"}, {"--analysis", true}, {"--json"}},
         {{"ENTITIES.json"}, {"--subjects"}, {"--answers"}, {"--old-plan"}, {"--out"}, {"--json"}},
         {{"ENTITIES.json"},
          {"--project", true},
          {"--id"},
          {"--base", true},
          {"--answers"},
          {"--settings"},
          {"--json"}}},
};

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("plan", kOptions, args, values)) {
        return std::nullopt;
    }
    Options options;
    if (!values.positional().empty()) {
        options.path = values.positional().front();
    }
    options.analysis = values.given("--analysis");
    options.as_json = values.given("--json");
    if (values.given("--subjects")) {
        options.subjects = parse_subjects(values.text("--subjects"));
    }
    options.answers = values.text("--answers");
    options.old_plan = values.text("--old-plan");
    options.out = values.text("--out");
    options.steps.project = values.text("--project");
    options.steps.base = values.text("--base");
    options.steps.settings = values.text("--settings");
    if (values.given("--id")) {
        options.steps.id = plan_project_id(values.text("--id"));
    }
    // Any option with a value belongs to the plan, not to the analysis alone.
    const bool plan_options =
        std::any_of(kOptions.rows.begin(), kOptions.rows.end(), [&values](const OptionRow& row) {
            return row.kind != OptionKind::flag && values.given(row.name);
        });
    if (options.path.empty()) {
        std::cerr << "kalviron plan: podaj plik encji\n";
        return std::nullopt;
    }
    if (options.analysis && plan_options) {
        std::cerr << "kalviron plan: --analysis pokazuje samą analizę; --subjects, --answers, "
                     "--old-plan i --out dotyczą planu\n";
        return std::nullopt;
    }
    if (!py::truthy(options.subjects)) {
        options.subjects = Value();
    }
    const PlanStepsOptions& steps = options.steps;
    if ((steps.project.empty() != steps.base.empty()) ||
        (!steps.settings.empty() && steps.base.empty()) || (steps.id && steps.project.empty())) {
        std::cerr << "kalviron plan: --project i --base podaje się razem; --id i --settings tylko "
                     "z nimi\n";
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
    std::cout << "Działki: " << analysis["dzialki"].size() << "\n";
    for (const Value& d : analysis["dzialki"].elements()) {
        std::cout << "  działka " << text_of(d["numer"]) << " (" << text_of(d["local_id"])
                  << ") | status " << text_of(d["status"]) << " | wzde " << text_of(d["wzde"])
                  << " | pole ewid. " << text_of(d["pole_ewidencyjne_stare"]) << " -> "
                  << text_of(d["pole_ewidencyjne_nowe"]) << " ha | pow. geom. "
                  << text_of(d["pow_geom_stara_ha"]) << " -> " << text_of(d["pow_geom_nowa_ha"])
                  << " ha | różnica kształtu " << text_of(d["roznica_ksztaltu_m2"])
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
    std::cout << "Kolizje oznaczeń: " << analysis["kolizje_oznaczen"].size() << "\n";
    for (const Value& k : analysis["kolizje_oznaczen"].elements()) {
        std::cout << "  oznaczenie " << text_of(k["oznaczenie"]) << ": nowy punkt "
                  << text_of(k["local_id"]) << ", punkt zasobu " << text_of(k["punkt_zasobu"])
                  << " (" << text_of(k["operat"]) << "), " << text_of(k["odleglosc_m"]) << " m\n";
    }
    const Value& podzial = analysis["podzial"];
    std::cout << "Podział: " << (py::truthy(podzial["wykryty"]) ? "wykryty" : "nie wykryto");
    for (const auto& [child, parent] : podzial["relacje"].as_map()) {
        std::cout << " " << child << "<-" << text_of(parent);
    }
    std::cout << "\n";
}

/// The JSON document of a file, or none after a message.  `strict`: only
/// JSON as the standard has it (a file from outside).
std::optional<Value> read_json_file(const std::string& path, const char* what, bool strict) {
    std::string text;
    try {
        text = fs::read_file_bytes(path);
    } catch (const OsError& error) {
        std::cerr << "kalviron plan: nie można odczytać " << what << " " << path << " ("
                  << error.what() << ")\n";
        return std::nullopt;
    }
    try {
        return strict ? json::parse_strict(text) : json::parse(text);
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron plan: " << what << " " << path << " nie jest poprawnym JSON ("
                  << error.what() << ")\n";
        return std::nullopt;
    }
}

/// The local time of now, to the second, as the answers are stamped.
std::string now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

const char* const kNeighbourPrefix = "sasiad:";

bool is_neighbour_id(const std::string& id) { return id.rfind(kNeighbourPrefix, 0) == 0; }

std::string neighbour_local_id(const std::string& id) {
    return id.substr(std::string(kNeighbourPrefix).size());
}

/// Carries the older plan's answers, applies the carried neighbour answers
/// and carries once more when that brought the neighbours' own questions.
Value carry_answers(Value& plan, const Value& old_plan) {
    Value report = lco::nowy_raport_dziedziczenia();
    const std::vector<std::string> carried = lco::dziedzicz_odpowiedzi(plan, old_plan, report);
    const std::vector<std::string> before = plan["decisions"].keys();
    for (const std::string& id : carried) {
        if (is_neighbour_id(id)) {
            lco::dodaj_sasiada(plan, Value(neighbour_local_id(id)));
        }
    }
    bool added = false;
    for (const std::string& id : plan["decisions"].keys()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            added = true;
            break;
        }
    }
    if (added) {
        lco::dziedzicz_odpowiedzi(plan, old_plan, report);
    }
    return report;
}

/// Checks and stores the answers of A.json in file order; false when one
/// was refused or named no decision of the plan.
bool apply_answers(Value& plan, const Value& answers) {
    bool all_applied = true;
    for (const auto& [id, answer] : answers.as_map()) {
        const Value* found = plan["decisions"].find(id);
        if (found == nullptr) {
            std::cerr << "kalviron plan: " << id << ": plan nie ma takiej decyzji\n";
            all_applied = false;
            continue;
        }
        Value stored;
        try {
            stored = lco::sprawdz_odpowiedz(*found, answer);
        } catch (const ValueError& error) {
            std::cerr << "kalviron plan: " << id << ": " << error.what() << "\n";
            all_applied = false;
            continue;
        } catch (const Error& error) {
            std::cerr << "kalviron plan: " << id << ": nie można sprawdzić odpowiedzi ("
                      << error.what() << ")\n";
            all_applied = false;
            continue;
        }
        Value& decision = *plan.find_mutable("decisions")->find_mutable(id);
        decision.set("status", Value("answered"));
        decision.set("answer", stored);
        decision.set("answered_by", Value("kalviron plan --answers"));
        decision.set("answered_at", Value(now_text()));
        if (is_neighbour_id(id)) {
            lco::dodaj_sasiada(plan, Value(neighbour_local_id(id)));
        }
    }
    lco::odswiez_statusy(plan);
    return all_applied;
}

void print_report(const Value& report, std::ostream& out) {
    out << "Odpowiedzi przeniesione z poprzedniego planu: " << report["przeniesione"].size()
        << "\n";
    for (const auto& [id, answer] : report["przeniesione"].as_map()) {
        out << "  " << id << " = " << text_of(answer) << "\n";
    }
    out << "Odpowiedzi wygasłe: " << report["wygasle"].size() << "\n";
    for (const auto& [id, expired] : report["wygasle"].as_map()) {
        out << "  " << id << " (" << text_of(expired["answer"])
            << "): " << text_of(expired["powod"]) << "\n";
    }
}

std::string joined_items(const Value& labels) {
    std::string text;
    for (const Value& label : labels.elements()) {
        text += (text.empty() ? "" : ", ") + text_of(label);
    }
    return text.empty() ? "-" : text;
}

void print_plan(const Value& plan) {
    std::cout << "Kroki planu:\n";
    for (const Value& step : plan["steps"].elements()) {
        std::cout << "  " << text_of(step["id"]) << " | " << text_of(step["label"]) << " | status "
                  << text_of(step.get_or("status")) << " | otwarte decyzje "
                  << text_of(step.get_or("open_decisions", Value(0))) << " | "
                  << joined_items(step["items_label"].empty() ? step["items"] : step["items_label"])
                  << "\n";
    }
    std::vector<const Value*> open;
    for (const auto& [id, decision] : plan["decisions"].as_map()) {
        (void)id;
        if (decision["status"] == Value("open")) {
            open.push_back(&decision);
        }
    }
    std::cout << "Otwarte pytania: " << open.size() << "\n";
    for (const Value* decision : open) {
        const Value& d = *decision;
        std::cout << "  " << text_of(d["id"]) << " (krok " << text_of(d["step"]) << ", "
                  << text_of(d["kind"]) << "): " << text_of(d["question"]) << "\n";
        const Value& recommended = d["recommended"];
        for (const Value& option : d["options"].elements()) {
            const bool is_recommended = option["value"] == recommended;
            std::cout << "      " << text_of(option["value"]) << " - " << text_of(option["label"])
                      << (is_recommended ? " (zalecane)" : "") << "\n";
        }
        if (d["options"].empty() && py::truthy(recommended)) {
            std::cout << "      zalecane: " << text_of(recommended) << "\n";
        }
    }
    std::cout << "Ostrzeżenia: " << plan["warnings"].size() << "\n";
    for (const Value& warning : plan["warnings"].elements()) {
        std::cout << "  " << text_of(warning) << "\n";
    }
}

std::string plan_json(const Value& plan) {
    json::DumpOptions dump;
    dump.ensure_ascii = false;
    dump.indent = 1;
    return json::dumps(plan, dump);
}

int run_plan_building(const Options& options, const lco::EntityList& entities) {
    std::optional<Value> old_plan;
    if (!options.old_plan.empty()) {
        old_plan = read_json_file(options.old_plan, "plan", false);
        if (!old_plan) {
            return 1;
        }
        if (!old_plan->is_map()) {
            std::cerr << "kalviron plan: plan " << options.old_plan
                      << " nie jest obiektem JSON planu\n";
            return 1;
        }
        // The decisions of the earlier plan are its answers by identifier.
        if (const Value* decisions = old_plan->find("decisions");
            decisions != nullptr && !decisions->is_none()) {
            std::string fault;
            if (!decisions->is_map()) {
                fault = "pole decisions nie jest obiektem decyzji (jest " +
                        dossier_core::rodzaj_wartosci(*decisions) + ")";
            } else {
                for (const auto& [id, decision] : decisions->as_map()) {
                    if (!decision.is_map()) {
                        fault = "decyzja " + id + " w polu decisions nie jest obiektem (jest " +
                                dossier_core::rodzaj_wartosci(decision) + ")";
                        break;
                    }
                }
            }
            if (!fault.empty()) {
                std::cerr << "kalviron plan: plan " << options.old_plan << ": " << fault << "\n";
                return 1;
            }
        }
    }
    std::optional<Value> answers;
    if (!options.answers.empty()) {
        answers = read_json_file(options.answers, "plik odpowiedzi", true);
        if (!answers) {
            return 1;
        }
        if (!answers->is_map()) {
            std::cerr << "kalviron plan: plik odpowiedzi " << options.answers
                      << " nie jest obiektem JSON (id decyzji -> odpowiedz)\n";
            return 1;
        }
    }
    Value plan;
    Value report;
    bool all_applied = true;
    std::optional<PlanSteps> steps;
    try {
        Value analysis;
        {
            const Stage stage("analiza rysunku");
            analysis = lco::analizuj_bg(entities);
        }
        plan = lco::zbuduj_plan(analysis, options.subjects);
        if (old_plan) {
            report = carry_answers(plan, *old_plan);
        }
        if (!options.steps.base.empty()) {
            steps = add_plan_steps(options.steps, entities, plan);
            if (!steps) {
                return 1;
            }
            lco::odswiez_statusy(plan);
        }
        if (answers) {
            all_applied = apply_answers(plan, *answers);
        }
        if (steps) {
            if (!follow_source_answer(options.steps, entities, plan, *steps)) {
                return 1;
            }
            lco::odswiez_statusy(plan);
        }
    } catch (const Error& error) {
        std::cerr << "kalviron plan: nie można zbudować planu (" << error.what() << ")\n";
        return 1;
    }
    if (!options.out.empty()) {
        const std::string text = plan_json(plan) + "\n";
        if (!write_output_file("plan", options.out, [&text](std::ostream& out) { out << text; })) {
            return 1;
        }
    }
    if (options.as_json) {
        console::flush();
        if (old_plan) {
            print_report(report, std::cerr);
        }
        std::cout << plan_json(plan) << "\n";
    } else {
        if (old_plan) {
            print_report(report, std::cout);
        }
        print_plan(plan);
    }
    if (steps && finish_plan_steps(options.steps, *steps, plan,
                                   options.as_json ? std::cerr : std::cout) != 0) {
        return 1;
    }
    return all_applied ? 0 : 1;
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
        ro::load();
    } catch (const ImportError& error) {
        std::cerr << "kalviron plan: nie można załadować planisty (" << error.what() << ")\n";
        return 1;
    }
    if (!options->analysis) {
        if (!options->steps.project.empty() && options->subjects.is_none()) {
            // The project's subject parcels, unless --subjects names them.
            Options with_subjects = *options;
            const std::optional<Value> subjects = project_subjects(options->steps);
            if (!subjects) {
                return 1;
            }
            with_subjects.subjects = *subjects;
            return run_plan_building(with_subjects, *entities);
        }
        return run_plan_building(*options, *entities);
    }
    Value analysis;
    try {
        const Stage stage("analiza rysunku");
        analysis = lco::analizuj_bg(*entities);
    } catch (const Error& error) {
        std::cerr << "kalviron plan: analiza rysunku nie powiodła się (" << error.what() << ")\n";
        return 1;
    }
    if (options->as_json) {
        console::flush();
        std::cout << plan_json(analysis) << "\n";
        return 0;
    }
    print_analysis(analysis);
    return 0;
}

const CommandRegistration plan_registration(
    Command{
        "plan",
        "",
        "planista aktualizacji EGiB: z --analysis sama analiza rysunku względem rejestru (zmiany w "
        "bazach, działki, budynki i punkty graniczne z powodami, kolizje oznaczeń punktów, "
        "podział); "
        "bez niej plan operatu: kroki ze statusami, otwarte pytania z opcjami i ostrzeżenia, z "
        "odpowiedziami przeniesionymi z --old-plan i sprawdzonymi odpowiedziami z --answers "
        "(obiekt JSON: id decyzji -> odpowiedź); --out zapisuje plan; --json: sam rekord; z "
        "--project "
        "i "
        "--base także pytania eksportu różnicowego i sprawozdania technicznego, a po odpowiedzi na "
        "wszystkie --settings zapisuje wybory dla export-diff --choices",
        run_plan,
        {Writes{.user_file = true, .when = "--out"},
         Writes{.user_file = true, .when = "--settings"}}},
    kOptions);

} // namespace
} // namespace kal::tools
