// The export and report steps of the work plan on the command line.

#include "tools/plan_steps.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/benchmark_store/benchmark_store.hpp"
#include "host/database/database.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/report_outline/control_network.hpp"
#include "operat/report_outline/report_data.hpp"
#include "operat/report_outline/report_decisions.hpp"
#include "register_reader/register_reader.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "tools/output_files.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace lso = operat::ledger_schema_outline;
namespace ro = operat::report_outline;
namespace dpd = sketchboard::delta_publisher::detail;

constexpr const char* kCommand = "kalviron plan";

// What read_project() hands on: projekt is set whenever the rows are returned. The subjects are
// distinct, trimmed, non-empty parcel numbers in id order, so they can be fewer than
// subject_count: rows numbered "12", "12" and blank give one subject and a count of 3.
struct ProjectRows {
    std::shared_ptr<db::Projekt> projekt;
    std::vector<std::string> subjects;
    /// The parcel rows marked as subject parcels: two of one number (in two
    /// precincts) are two parcels.
    std::int64_t subject_count = 0;
};

/// The project row and its subject parcels; none after a message.
std::optional<ProjectRows> read_project(const PlanStepsOptions& options) {
    std::ostream& report = std::cerr;
    std::error_code error;
    // The error_code form does not throw on a path that cannot be examined. Such a path is
    // reported as missing, and this test stands outside the try block below.
    if (!std::filesystem::is_regular_file(options.project, error)) {
        report << kCommand << ": nie ma pliku bazy projektu " << options.project << "\n";
        return std::nullopt;
    }
    try {
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api || !api->engine) {
            report << kCommand << ": brak modułu bazy danych projektu\n";
            return std::nullopt;
        }
        // The path has to be set before the session, which opens on this same engine.
        api->engine->set_database_path(std::filesystem::absolute(options.project).string());
        db::DbSession session(api->engine);
        ProjectRows rows;
        // Without an id the project of the lowest id is taken, so repeated runs on an unchanged
        // database pick the same one.
        if (options.id) {
            rows.projekt =
                session.query<db::Projekt>().filter(db::col("id") == Value(*options.id)).first();
        } else {
            rows.projekt = session.query<db::Projekt>().order_by(db::asc(db::col("id"))).first();
        }
        if (!rows.projekt) {
            report << kCommand << ": w bazie " << options.project << " nie ma projektu"
                   << (options.id ? " o id " + std::to_string(*options.id) : std::string()) << "\n";
            return std::nullopt;
        }
        for (const auto& dzialka : session.query<db::Dzialka>()
                                       .filter(db::col("projekt_id") == Value(*rows.projekt->id()))
                                       .order_by(db::asc(db::col("id")))
                                       .all()) {
            // The mark is tested by Python truth, so 0 and an unset mark both leave the row out.
            if (!py::truthy(dzialka->get_or("czy_przedmiotowa"))) {
                continue;
            }
            // Counted before the number is looked at, so a subject parcel with a blank or repeated
            // number still counts.
            ++rows.subject_count;
            const std::string nr = py::trimmed_text(dzialka->get_or("numer_dzialki"));
            if (!nr.empty() &&
                std::find(rows.subjects.begin(), rows.subjects.end(), nr) == rows.subjects.end()) {
                rows.subjects.push_back(nr);
            }
        }
        return rows;
    } catch (const Error& failure) {
        report << kCommand << ": nie można odczytać projektu z " << options.project << " ("
               << failure.what() << ")\n";
        return std::nullopt;
    }
}

// Builds the set form in which the subject numbers enter the export analysis.
Value text_set(const std::vector<std::string>& texts) {
    Value set = Value::set();
    for (const std::string& text : texts) {
        set.add(Value(text));
    }
    return set;
}

/// A value as `kalviron export-diff --choices` reads it: sets as sorted lists.
Value choices_form(const Value& value) {
    if (value.is_set()) {
        std::vector<Value> items(value.elements().begin(), value.elements().end());
        // JSON has no sets, and sorting makes the written file the same from run to run. The order
        // is that of the text, not of numbers: 9 and 10 come out as 10, 9. The items of a set are
        // not converted further, unlike those of maps and sequences.
        std::sort(items.begin(), items.end(),
                  [](const Value& a, const Value& b) { return py::py_str(a) < py::py_str(b); });
        return Value::list(std::move(items));
    }
    if (value.is_map()) {
        Value map = Value::map();
        for (const auto& [key, item] : value.as_map()) {
            map.set(key, choices_form(item));
        }
        return map;
    }
    if (value.is_sequence()) {
        Value list = Value::list();
        for (const Value& item : value.elements()) {
            list.push_back(choices_form(item));
        }
        return list;
    }
    return value;
}

// Takes a string as it is and gives other values their Python text.
std::string text_of(const Value& value) {
    return value.is_str() ? value.as_str() : py::py_str(value);
}

/// Why a base GML cannot serve the export analysis: no such file, or one the
/// register reader cannot read whole (with its reason); none when it can.
std::optional<std::string> unusable_base(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return "nie ma pliku GML " + path;
    }
    Value extract;
    try {
        // Holds until the end of the try block, so the console is unmuted again also when the
        // parsing throws.
        const console::ConsoleMute mute;
        register_reader::load_module();
        extract = register_reader::parse_gml(path, false);
    } catch (const std::exception& failure) {
        // Wider than the kal Error caught elsewhere here, so a standard library exception from the
        // reader also becomes a reason to refuse the file instead of ending the run.
        return "nie odczytano pliku GML " + path + " (" + failure.what() + ")";
    }
    // A parse that returns without throwing may still have been incomplete. Only a text status
    // equal to kReadOk passes; a missing status or one of another type is refused.
    const Value status = extract.get_or("status_odczytu", Value(""));
    if (!status.is_str() || status.as_str() != register_reader::kReadOk) {
        const Value reason = extract.get_or("blad_odczytu", Value());
        return "nie odczytano w całości pliku GML " + path +
               (reason.is_str() && !reason.as_str().empty() ? " (" + reason.as_str() + ")"
                                                            : std::string());
    }
    return std::nullopt;
}

} // namespace

// Has three outcomes: nullopt when the project could not be read (read_project() has already
// written the message), a none value when it has no subject numbers, and otherwise the set of
// them. Callers have to tell the first two apart.
std::optional<Value> project_subjects(const PlanStepsOptions& options) {
    const auto rows = read_project(options);
    if (!rows) {
        return std::nullopt;
    }
    if (rows->subjects.empty()) {
        return Value();
    }
    return text_set(rows->subjects);
}

// Builds the export analysis and the report context, then adds the questions of both to the plan.
// The plan must already hold a "decisions" map, as its pointer is used without a test. On nullopt
// the message has already been written.
std::optional<PlanSteps> add_plan_steps(const PlanStepsOptions& options,
                                        const std::vector<host::sheet_items::EntityPtr>& entities,
                                        Value& plan) {
    // Checked before the database is opened. The parsed extract serves this check only; the
    // analysis below is given the path.
    if (const auto refused = unusable_base(options.base)) {
        std::cerr << kCommand << ": --base: " << *refused << "\n";
        return std::nullopt;
    }
    const auto rows = read_project(options);
    if (!rows) {
        return std::nullopt;
    }
    PlanSteps steps;
    try {
        // The subject parcels enter the analysis only when there are some: a
        // present empty set would admit no row.
        const Value przedmiotowe = rows->subjects.empty() ? Value() : text_set(rows->subjects);
        steps.analiza = lso::analiza_eksportu(entities, options.base, przedmiotowe);
        // Kept in the analysis because follow_source_answer() reads the subjects back from there
        // when it repeats the analysis for another file.
        if (!przedmiotowe.is_none()) {
            steps.analiza.set("przedmiotowe", przedmiotowe);
        }
        Value metadata = Value::map();
        for (const char* field : {"id", "numer_operatu", "folder_path"}) {
            metadata.set(field, rows->projekt->get_or(field));
        }
        const std::vector<std::string> candidates =
            lso::kandydaci_zrodla(options.base, metadata, rows->projekt->get_or("folder_path"));
        // The source question comes first, then those of the export and of the report.
        Value decisions = Value::list({lso::decyzja_zrodla(candidates)});
        const Value export_decisions = lso::decyzje_eksportu(steps.analiza);
        for (const Value& decision : export_decisions.elements()) {
            decisions.push_back(decision);
        }

        const std::string list_path =
            (std::filesystem::path(ro::osnowa_dir()) / host::benchmark_store::PLIK_WSP).string();
        const Value points = ro::wczytaj_osnowe(list_path);
        const Value centre = ro::srodek_pracy(entities);
        // The same context later gives finish_plan_steps() the report's data and remarks, so they
        // rest on the values the questions were made from. Without a centre of the work there is
        // nothing to choose control points around, and the candidates are an empty list, not a
        // missing key.
        steps.context = Value::map({
            {"data_pomiaru", rows->projekt->get_or("data_pomiaru")},
            {"liczba_przedmiotowych", Value(rows->subject_count)},
            {"srodek_pracy", centre},
            {"kandydaci_osnowy",
             centre.is_none() ? Value::list() : ro::kandydaci_osnowy(points, centre)},
        });
        const Value report_decisions = ro::decyzje_sprawozdania(steps.context);
        for (const Value& decision : report_decisions.elements()) {
            decisions.push_back(decision);
        }
        // The plan is first touched here, after every question was made, so a failure in the
        // analysis or in reading the points leaves it unchanged. A question whose id the plan
        // already holds is replaced.
        Value& plan_decisions = *plan.find_mutable("decisions");
        for (const Value& decision : decisions.elements()) {
            plan_decisions.set(decision["id"].as_str(), decision);
        }
    } catch (const Error& failure) {
        std::cerr << kCommand << ": nie można zaplanować eksportu i sprawozdania ("
                  << failure.what() << ")\n";
        return std::nullopt;
    }
    return steps;
}

// Repeats the export analysis when the answered source question names another file than the base.
// True also when there was nothing to do: the question is absent or not answered, the answer is
// empty, or it names the base itself. It has to run before finish_plan_steps(), which takes the
// settings from steps.analiza.
bool follow_source_answer(const PlanStepsOptions& options,
                          const std::vector<host::sheet_items::EntityPtr>& entities, Value& plan,
                          PlanSteps& steps) {
    const Value* decision = plan["decisions"].find(lso::SOURCE_DECISION);
    if (decision == nullptr || (*decision)["status"] != Value("answered")) {
        return true;
    }
    try {
        const Value answer = (*decision)["answer"];
        Value zrodla = lso::zrodla_z_odpowiedzi(answer);
        std::string source;
        if (zrodla.is_map() && !zrodla.empty()) {
            // Files per register: the EGiB one is the drawing's base, else the first named.
            const Value* egib = zrodla.find("EGIB");
            source = text_of(egib != nullptr ? *egib : zrodla.as_map().begin()->second);
        } else {
            // An answer that is no map, or an empty one, is read as one path. Clearing zrodla
            // marks that case for the test below and for the analysis.
            zrodla = Value();
            source = py::trimmed_text(answer);
        }
        // A map of files leads to a new analysis even when its EGIB file is the base, since the
        // other registers may come from other files. The paths are compared as text, so "./a.gml"
        // against a base "a.gml" also repeats the analysis, with no harm but the time.
        if (source.empty() || (source == options.base && zrodla.is_none())) {
            return true;
        }
        // Tested before steps.analiza is replaced, so a refused file leaves the earlier analysis
        // in place. The message names the question, as the path came from its answer and not from
        // --base.
        if (const auto refused = unusable_base(source)) {
            std::cerr << kCommand << ": " << lso::SOURCE_DECISION << ": " << *refused << "\n";
            return false;
        }
        // Read before the assignment below, which discards the old analysis together with its
        // subjects; they are then set again in the new one.
        const Value* subjects = steps.analiza.find("przedmiotowe");
        const Value przedmiotowe = subjects == nullptr ? Value() : *subjects;
        steps.analiza = lso::analiza_eksportu(entities, source, przedmiotowe, zrodla);
        if (!przedmiotowe.is_none()) {
            steps.analiza.set("przedmiotowe", przedmiotowe);
        }
        // The questions of the new analysis that the plan does not ask yet;
        // those it asks keep their answers.
        Value& plan_decisions = *plan.find_mutable("decisions");
        const Value export_decisions = lso::decyzje_eksportu(steps.analiza);
        for (const Value& added : export_decisions.elements()) {
            const std::string id = added["id"].as_str();
            // Setting an id the plan already holds would overwrite the user's answer. A question
            // added here may still be open, and then finish_plan_steps() stops on it.
            if (plan_decisions.find(id) == nullptr) {
                plan_decisions.set(id, added);
            }
        }
    } catch (const Error& failure) {
        std::cerr << kCommand << ": nie można przeanalizować eksportu względem pliku z odpowiedzi "
                  << lso::SOURCE_DECISION << " (" << failure.what() << ")\n";
        return false;
    }
    return true;
}

// Returns the exit status: 0 when all was printed, 1 after a message. The export remarks come
// first, so the user sees them even when open questions stop the run.
int finish_plan_steps(const PlanStepsOptions& options, const PlanSteps& steps, const Value& plan,
                      std::ostream& out) {
    const Value& decisions = plan["decisions"];
    Value settings;
    Value dane;
    Value uwagi;
    try {
        out << "Uwagi eksportu:\n";
        for (const std::string& uwaga : lso::uwagi_eksportu(steps.analiza)) {
            out << "  " << uwaga << "\n";
        }
        // Every question of the plan is answered before the settings are
        // written: an open one stops them, whichever step asks it.
        bool open = false;
        // Goes through all the questions before giving up, so one run lists every open one and not
        // just the first.
        for (const auto& [id, decision] : decisions.as_map()) {
            if (decision.is_map() && decision.get_or("status") == Value("open")) {
                std::cerr << "Otwarta decyzja " << id << "\n";
                open = true;
            }
        }
        if (open) {
            return 1;
        }
        // All three results are made before the settings file is written, so a failure in any of
        // them leaves no new file.
        settings = lso::argumenty_eksportu(steps.analiza, decisions);
        dane = ro::dane_sprawozdania(steps.context, decisions);
        uwagi = ro::uwagi_sprawozdania(steps.context, decisions);
    } catch (const ValueError& failure) {
        // "Otwarta decyzja <id>": the user answers it first.
        std::cerr << failure.what() << "\n";
        return 1;
    } catch (const Error& failure) {
        std::cerr << kCommand << ": nie można ustalić eksportu i sprawozdania (" << failure.what()
                  << ")\n";
        return 1;
    }
    Value choices = Value::map();
    for (const auto& [key, value] : settings.as_map()) {
        // What --choices refuses goes on the command line instead; a value
        // left unset is the export's own default.
        if (key == "tryb" || key == "bazy" || key == "source_gml_path" || value.is_none()) {
            continue;
        }
        choices.set(key, choices_form(value));
    }
    // The survey date the technical report carries ("Dane sprawozdania"),
    // in the export's ISO form, so that both give one date.  The project holds
    // no operat number: numer_operatu_pracy stays the export's to find.
    if (const std::string date = dpd::iso_survey_date(dane.get_or("data_pomiaru")); !date.empty()) {
        choices.set("data_pomiaru_pracy", Value(date));
    }
    // Without a path for the settings no file is written, and the summary below is still printed.
    if (!options.settings.empty()) {
        json::DumpOptions dump;
        dump.indent = 1;
        dump.ensure_ascii = false;
        const std::string text = json::dumps(choices, dump) + "\n";
        // write_output_file() has already given the message. Returning here keeps the export line
        // from being printed for settings that were not saved.
        if (!write_output_file("plan", options.settings,
                               [&text](std::ostream& file) { file << text; })) {
            return 1;
        }
    }
    std::vector<std::string> bazy;
    for (const Value& baza : settings["bazy"].elements()) {
        bazy.push_back(text_of(baza));
    }
    // Prints the three settings left out of the choices above: two registers A and B come out as
    // "--registers A,B", followed by the source file.
    out << "Eksport różnicowy: --mode " << text_of(settings["tryb"]) << " --registers "
        << text::join(bazy, ",") << " " << text_of(settings["source_gml_path"]) << "\n";
    out << "Dane sprawozdania:\n";
    for (const auto& [key, value] : dane.as_map()) {
        // Strings go out bare and other values as JSON, so a list or an unset value stays
        // recognisable on its line.
        out << "  " << key << ": " << (value.is_str() ? value.as_str() : json::dumps(value))
            << "\n";
    }
    out << "Uwagi sprawozdania: " << uwagi.size() << "\n";
    for (const Value& uwaga : uwagi.elements()) {
        out << "  " << text_of(uwaga) << "\n";
    }
    return 0;
}

} // namespace kal::tools
