// kalviron landuse-refresh --project DB.sqlite [--id N] [--gml NEW.gml]
//                          [--ask NR,...] [--answer rejestr|geometria]:
// the state-new parcels of a project (its gml_stan_nowy_data) with their
// land-use rows recalculated from the contours of the new state, as one JSON
// document.  --gml reads the new state's contours from that file instead of
// the stored one, and is refused (exit 1) when it cannot be read whole or
// holds no land-use contour; --answer answers the question of a parcel
// whose register and geometric areas differ (without it the register area
// stands), --ask limits the question to the parcels listed.  The database is only read.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "register_reader/register_reader.hpp"
#include "tools/commands.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = kal::host::database;
constexpr const char* kName = "kalviron landuse-refresh";

struct RefreshArgs {
    std::string project;
    std::optional<std::int64_t> id;
    std::optional<std::string> gml;
    std::optional<dossier_core::AskAreaForNumbers> ask;
    std::optional<std::string> answer;
};

/// A row of this command: a value refused with "po NAME podaj wartość" when
/// none follows (an empty one is a value).
OptionRow value_row(std::string name, std::string placeholder) {
    return {.name = name,
            .placeholder = std::move(placeholder),
            .may_be_empty = true,
            .missing = "po " + name + " podaj wartość"};
}

const OptionTable kOptions = [] {
    OptionTable table{
        .rows = {value_row("--project", "DB.sqlite"), value_row("--id", "N"),
                 value_row("--gml", "NEW.gml"), value_row("--ask", "NR,..."),
                 value_row("--answer", "")},
    };
    table.rows[0].required = true;
    table.rows[1].check = [](const std::string& value) -> std::optional<std::string> {
        try {
            py::py_int(value);
            return std::nullopt;
        } catch (const kal::Error&) {
            return "--id musi być liczbą całkowitą, a jest: " + value;
        }
    };
    table.rows[2].description = "GML stanu nowego (domyślnie zapisany w projekcie)";
    table.rows[3].description =
        "pytanie o pole tylko dla tych działek (numery albo identyfikatory)";
    table.rows[4].kind = OptionKind::choice;
    table.rows[4].choices = {"rejestr", "geometria"};
    table.rows[4].description = "odpowiedź na pytanie o pole: rejestr albo geometria";
    return table;
}();

/// The arguments, or the message of a usage error.
std::optional<std::string> parse_args(const std::vector<std::string>& args, RefreshArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem = read_options(kOptions, args, values)) {
        return problem;
    }
    out.project = values.text("--project");
    out.id = python_project_id(values);
    out.gml = values.given_text("--gml");
    if (values.given("--ask")) {
        dossier_core::AskAreaForNumbers numbers;
        for (const std::string& part : text::py_split(values.text("--ask"), ",")) {
            const std::string number = text::py_strip(part);
            if (!number.empty()) {
                numbers.insert(number);
            }
        }
        out.ask = std::move(numbers);
    }
    out.answer = values.given_text("--answer");
    if (out.project.empty()) {
        return "podaj bazę projektu: --project DB.sqlite";
    }
    return std::nullopt;
}

/// Why the new state's file cannot give the new state's contours: a read
/// that did not end whole (with the reader's reason) or no land-use contour
/// in it; none when it can.
std::optional<std::string> unusable_new_state_file(const std::string& path) {
    Value extract;
    {
        JsonOutput to_stderr;
        register_reader::load_module();
        extract = register_reader::parse_gml(path, true);
    }
    const Value status = extract.get_or("status_odczytu", Value(""));
    if (!status.is_str() || status.as_str() != register_reader::kReadOk) {
        const Value reason = extract.get_or("blad_odczytu", Value());
        return "nie odczytano w całości pliku GML stanu nowego " + path +
               (reason.is_str() && !reason.as_str().empty() ? " (" + reason.as_str() + ")"
                                                            : std::string());
    }
    const Value contours = extract.get_or("kontury_uzytkow", Value::list());
    if (!contours.is_list() || contours.empty()) {
        return "plik GML stanu nowego " + path + " nie zawiera konturów użytków gruntowych";
    }
    return std::nullopt;
}

int run_landuse_refresh(const std::vector<std::string>& args) {
    RefreshArgs parsed;
    if (const auto usage = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *usage << "\n";
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(parsed.project, error)) {
        std::cerr << kName << ": nie ma pliku bazy projektu " << parsed.project << "\n";
        return 1;
    }
    if (parsed.gml && !std::filesystem::is_regular_file(*parsed.gml, error)) {
        std::cerr << kName << ": nie ma pliku GML stanu nowego " << *parsed.gml << "\n";
        return 1;
    }
    if (parsed.gml) {
        try {
            if (const auto refused = unusable_new_state_file(*parsed.gml)) {
                std::cerr << kName << ": " << *refused << "\n";
                return 1;
            }
        } catch (const std::exception& e) {
            std::cerr << kName << ": nie odczytano pliku GML stanu nowego " << *parsed.gml << " ("
                      << e.what() << ")\n";
            return 1;
        }
    }
    Value result;
    try {
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        auto engine = api && api->engine ? api->engine : std::make_shared<db::Engine>();
        engine->set_database_path(std::filesystem::absolute(parsed.project).string());
        // Read only: nothing is flushed, and the session rolls back on leaving.
        db::DbSession session(engine);
        std::shared_ptr<db::Projekt> projekt =
            parsed.id ? session.get<db::Projekt>(*parsed.id)
                      : session.query<db::Projekt>().order_by(db::asc(db::col("id"))).first();
        if (!projekt) {
            std::cerr << kName << ": w bazie " << parsed.project << " nie ma projektu"
                      << (parsed.id ? " o id " + std::to_string(*parsed.id) : std::string())
                      << "\n";
            return 1;
        }
        Value parcels = Value::list();
        try {
            parcels = dossier_core::json_column_list(*projekt, "gml_stan_nowy_data")
                          .value_or(Value::list());
        } catch (const ValueError& e) {
            std::cerr << kName << ": " << e.what() << "\n";
            return 1;
        }
        dossier_core::OnAreaConflict on_area_conflict;
        if (parsed.answer) {
            on_area_conflict = [answer = *parsed.answer](const std::string&, double, double) {
                return Value(answer);
            };
        }
        JsonOutput to_stderr;
        result = dossier_core::refresh_state_new_klasouzytki_from_project_contours(
            projekt, parcels, std::nullopt, on_area_conflict, parsed.ask,
            parsed.gml ? Value(*parsed.gml) : Value());
    } catch (const kal::Error& e) {
        std::cerr << kName << ": nie przeliczono klasoużytków stanu nowego (" << e.what() << ")\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie przeliczono klasoużytków stanu nowego (" << e.what() << ")\n";
        return 1;
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    std::cout << json::dumps(result, options) << "\n";
    return 0;
}

const CommandRegistration landuse_refresh_registration(
    Command{
        "landuse-refresh",
        {},
        "wypisuje działki stanu nowego projektu z klasoużytkami przeliczonymi z konturów stanu "
        "nowego "
        "(JSON)",
        run_landuse_refresh,
        {},
    },
    kOptions);

} // namespace

} // namespace kal::tools
