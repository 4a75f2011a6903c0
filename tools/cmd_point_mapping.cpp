// kalviron point-mapping --project DB.sqlite [--id N] --dzialki ID,...
// [--source gml|txt] [--division] [--pairs EVENTS.json] [--previous MAPPING.json]
// [--out MAPPING.json] [--json]: the point mapping of the chosen parcels of a
// project.  Without --pairs the automatic run; with it the run with manual
// pairing, the pairing dialog closing with the events of EVENTS.json (a list
// of events; or a map with "akceptuj" (false: the dialog is cancelled) and
// "wydarzenia").  --previous hands the run with manual pairing a stored mapping
// to start from.  It prints the counts of the events by type (--json: the
// record); --out writes the record as the host stores it.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"
#include "tools/commands.hpp"
#include "tools/document_parcel_ids.hpp"
#include "tools/failure_text.hpp"
#include "tools/input_fields.hpp"
#include "tools/output_files.hpp"
#include "tools/pairs_file.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace ppw = host::point_pairing_window;
namespace stdfs = std::filesystem;

constexpr const char* kName = "kalviron point-mapping";
const OptionTable kOptions{
    .rows = point_mapping_rows(
        {{.name = "--previous",
          .placeholder = "MAPPING.json",
          .description = "zapisane wcześniej mapowanie jako punkt wyjścia przebiegu automatycznego",
          .fields = &POINT_MAPPING},
         {.name = "--out",
          .placeholder = "MAPPING.json",
          .description = "zapisuje mapowanie punktów (do --mapping dokumentów)"},
         {.name = "--json", .kind = OptionKind::flag}}),
};
constexpr const char* kCancelled = "Anulowano mapowanie punktów";

struct PointMappingArgs {
    PointMappingSelection selection;
    std::string previous;
    std::string out;
    bool json = false;
    Value ids = Value::list();
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const std::vector<std::string>& args, PointMappingArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem =
            read_point_mapping_selection(kOptions, args, values, out.selection)) {
        return problem;
    }
    out.previous = values.text("--previous");
    out.out = values.text("--out");
    out.json = values.given("--json");
    if (!out.previous.empty() && out.selection.pairs.empty()) {
        return "--previous dotyczy tylko mapowania z parami (--pairs)";
    }
    return parse_parcel_ids(out.selection.dzialki, out.ids);
}

std::string dumps(const Value& value, bool indent) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    if (indent) {
        options.indent = 2;
    }
    return json::dumps(value, options);
}

Value read_json(const std::string& path, const char* what) {
    try {
        return json::parse(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError(std::string("Nie odczytano ") + what + " z " + path + " (" + e.what() +
                         ")");
    }
}

/// The events the pairs file gave, checked over the point lists the dialog
/// was shown before the record is printed or written: each kind one of the
/// event kinds, each index of a pair, a base or a new point a whole number
/// within its list.  ValueError naming the first bad event otherwise.
void check_paired_events(const std::string& path, const dossier_core::PointMappingRecord& record) {
    const std::size_t bases =
        record.unique_base_points.is_sequence() ? record.unique_base_points.size() : 0;
    const std::size_t news =
        record.wzde_new_points.is_sequence() ? record.wzde_new_points.size() : 0;
    ppw::check_scripted_events(record.wydarzenia_wzde_punktow, bases, news, path);
}

std::string counts_line(const char* label, const Value& events) {
    const Value counts = dossier_core::policz_wydarzenia(events);
    std::string line = label;
    line += ":";
    for (const std::string& typ : counts.keys()) {
        line += " " + typ + "=" + py::py_str(counts[typ]);
    }
    return line;
}

int run_point_mapping(const std::vector<std::string>& args) {
    PointMappingArgs parsed;
    if (const auto problem = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *problem << "\n"
                  << "użycie: " << kName << " " << kOptions.usage() << "\n";
        return 2;
    }
    const JsonOutput lines_to_stderr;
    auto fail = [&](const std::string& message) {
        console::flush();
        std::cerr << message << "\n";
        return 1;
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.selection.database, error)) {
        return fail("Nie ma pliku bazy projektu " + parsed.selection.database + ".");
    }
    try {
        std::optional<ppw::ScriptedPairing> pairing;
        std::optional<Value> previous;
        if (!parsed.selection.pairs.empty()) {
            pairing = read_pairs_file(parsed.selection.pairs);
        }
        if (!parsed.previous.empty()) {
            previous = read_json(parsed.previous, "wstępnego mapowania");
            check_point_mapping(*previous, "Plik " + parsed.previous + " (--previous)");
        }
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        api->engine->set_database_path(stdfs::absolute(parsed.selection.database).string());
        dossier_core::ensure_loaded();
        const std::optional<std::int64_t> chosen =
            project_id_or_first(api->engine, parsed.selection.id);
        if (!chosen) {
            return fail("W bazie " + parsed.selection.database + " nie ma projektu.");
        }
        require_project_parcels(*chosen, parsed.ids);
        std::optional<dossier_core::PointMappingRecord> record;
        if (pairing) {
            const auto dialogs = ppw::register_headless_dialogs();
            dialogs->answers.push_back(*pairing);
            record = dossier_core::wykonaj_mapowanie_punktow(Value(*chosen), parsed.ids,
                                                             parsed.selection.source,
                                                             parsed.selection.division, previous);
            if (!record) {
                return fail(kCancelled);
            }
            check_paired_events(parsed.selection.pairs, *record);
        } else {
            record = dossier_core::wykonaj_automatyczne_mapowanie_punktow(
                Value(*chosen), parsed.ids, parsed.selection.source, parsed.selection.division);
        }
        const Value stored = record->to_value();
        if (!parsed.out.empty() &&
            !write_output_file("point-mapping", parsed.out,
                               [&](std::ostream& file) { file << record->to_json(); })) {
            return 1;
        }
        console::flush();
        if (parsed.json) {
            std::cout << dumps(stored, true) << "\n";
        } else {
            std::cout << counts_line("wydarzenia", record->wydarzenia) << "\n"
                      << counts_line("wydarzenia_wzde_punktow", record->wydarzenia_wzde_punktow)
                      << "\n";
        }
        return 0;
    } catch (const kal::Error& failure) {
        return fail(failure_text(failure));
    } catch (const std::exception& failure) {
        return fail(std::string("Nieoczekiwany błąd (") + failure.what() + ")");
    }
}

const CommandRegistration registration{
    Command{"point-mapping",
            {},
            "mapowanie punktów granicznych wybranych działek projektu: automatyczne, albo z parami "
            "z pliku (--pairs)",
            run_point_mapping,
            {Writes{.user_file = true, .when = "--out"}}},
    kOptions};

} // namespace

} // namespace kal::tools
