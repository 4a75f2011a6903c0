// kalviron gml-source --project DB.sqlite [--id N] [--przed-podzialem]
// [--stamp FILE.gml] [--json]: the fingerprint of the GML file a project's
// cached parcel list came from, and whether the list may still be used.
// --stamp first caches the parcels of FILE.gml, stamped with its digest, as
// the host does when it loads a GML file into the project.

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
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/sources/sources.hpp"
#include "host/database/database.hpp"
#include "register_reader/register_reader.hpp"
#include "tools/commands.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace stdfs = std::filesystem;

constexpr const char* kName = "kalviron gml-source";
const OptionTable kOptions{
    .rows = {project_row(),
             project_id_row(),
             {.name = "--przed-podzialem",
              .kind = OptionKind::flag,
              .description = "odcisk danych GML przed podziałem zamiast GML stanu nowego"},
             {.name = "--stamp",
              .placeholder = "FILE.gml",
              .description = "najpierw zapisuje działki FILE.gml w projekcie z ich odciskiem"},
             {.name = "--json", .kind = OptionKind::flag}},
};

struct GmlSourceArgs {
    std::string database;
    std::optional<std::int64_t> id;
    bool przed_podzialem = false;
    std::string stamp;
    bool json = false;
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const std::vector<std::string>& args, GmlSourceArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem = read_options(kOptions, args, values)) {
        return problem;
    }
    out.database = values.text("--project");
    out.id = values.number("--id");
    out.przed_podzialem = values.given("--przed-podzialem");
    out.stamp = values.text("--stamp");
    out.json = values.given("--json");
    if (out.database.empty()) {
        return "podaj --project DB.sqlite";
    }
    return std::nullopt;
}

std::string dumps(const Value& value, bool indent) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    if (indent) {
        options.indent = 2;
    }
    return json::dumps(value, options);
}

/// The parcels of FILE.gml stamped with its digest, stored in the project
/// with the file as their source, as the host caches a loaded GML file.  A
/// file that cannot be read whole or gives no parcel is refused (ValueError)
/// before anything is written.
void store_stamped(db::DbSession& session, std::int64_t id, const std::string& file,
                   bool przed_podzialem) {
    std::error_code error;
    if (!stdfs::is_regular_file(file, error)) {
        throw ValueError("Nie ma pliku GML " + file + ".");
    }
    Value extract;
    {
        const JsonOutput to_stderr;
        extract = register_reader::parse_gml(file, !przed_podzialem);
    }
    if (extract.get_or("status_odczytu", Value("")) !=
        Value(std::string(register_reader::kReadOk))) {
        const Value reason = extract.get_or("blad_odczytu", Value());
        throw ValueError("Nie odczytano pliku GML " + file +
                         (reason.is_str() ? " (" + reason.as_str() + ")" : "") + ".");
    }
    // A file that gives no parcel would leave the project with an empty list
    // from a source it cannot use: refused before anything is written.
    const Value parcels = extract.get_or("parcels", Value());
    if (!parcels.is_list() || parcels.size() == 0) {
        throw ValueError(
            "Plik GML " + file +
            " nie zawiera żadnej działki ewidencyjnej: nie zapisano jego danych w projekcie.");
    }
    const std::string path = stdfs::absolute(file).lexically_normal().string();
    const Value stamped = dossier_core::oznacz_dane_gml_zrodlem(parcels, Value(path));
    // The project's one writer: the gate, then a commit synced in full.
    const db::WriterGate gate = db::begin_synced_writing(session);
    auto projekt = dossier_core::pobierz_dane_projektu(Value(id), session);
    const std::string prefix = przed_podzialem ? "gml_przed_podzialem" : "gml_stan_nowy";
    projekt->set(prefix + "_data", Value(dumps(stamped, false)));
    projekt->set(prefix + "_path", Value(path));
    session.commit();
}

int run_gml_source(const std::vector<std::string>& args) {
    GmlSourceArgs parsed;
    if (const auto problem = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *problem << "\n"
                  << "użycie: " << kName << " " << kOptions.usage() << "\n";
        return 2;
    }
    const JsonOutput answer_alone;
    Value doc = Value::map();
    auto finish = [&](int status) {
        console::flush();
        if (parsed.json) {
            std::cout << dumps(doc, true) << "\n";
        }
        return status;
    };
    auto fail = [&](const std::string& message) {
        doc.set("blad", Value(message));
        std::cerr << message << "\n";
        return finish(1);
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.database, error)) {
        return fail("Nie ma pliku bazy projektu " + parsed.database + ".");
    }
    try {
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        api->engine->set_database_path(stdfs::absolute(parsed.database).string());
        dossier_core::ensure_loaded();
        const std::optional<std::int64_t> chosen = project_id_or_first(api->engine, parsed.id);
        if (!chosen) {
            return fail("W bazie " + parsed.database + " nie ma projektu.");
        }
        const std::int64_t id = *chosen;
        if (!parsed.stamp.empty()) {
            db::DbSession session(api->engine);
            store_stamped(session, id, parsed.stamp, parsed.przed_podzialem);
        }
        db::DbSession session(api->engine);
        const auto projekt = dossier_core::pobierz_dane_projektu(Value(id), session);
        const std::string path_column =
            parsed.przed_podzialem ? "gml_przed_podzialem_path" : "gml_stan_nowy_path";
        const Value fingerprint =
            dossier_core::detail::odcisk_pliku_gml(projekt->get_or(path_column));
        doc.set("projekt_id", Value(id));
        doc.set("odcisk", fingerprint);
        if (!parsed.json) {
            std::cout << "odcisk: path=" << fingerprint["path"].as_str()
                      << " exists=" << (fingerprint["exists"].as_bool() ? "true" : "false")
                      << " size=" << py::py_str(fingerprint["size"])
                      << " mtime_ns=" << py::py_str(fingerprint["mtime_ns"])
                      << " sha256=" << fingerprint["sha256"].as_str() << "\n";
        }
        dossier_core::WymagajAktualnegoZrodlaGmlOptions options;
        options.przed_podzialem = parsed.przed_podzialem;
        Value parcels;
        try {
            parcels = dossier_core::wymagaj_aktualnego_zrodla_gml(*projekt, options);
        } catch (const ValueError& refusal) {
            return fail(refusal.what());
        }
        doc.set("zrodlo_aktualne", Value(true));
        doc.set("dzialki", Value(static_cast<std::int64_t>(parcels.size())));
        if (!parsed.json) {
            console::flush();
            std::cout << "źródło aktualne: " << parcels.size() << " działek\n";
        }
        return finish(0);
    } catch (const kal::Error& failure) {
        return fail(failure.what());
    } catch (const std::exception& failure) {
        return fail(std::string("Nieoczekiwany błąd (") + failure.what() + ")");
    }
}

const CommandRegistration registration{
    Command{"gml-source",
            {},
            "odcisk pliku GML źródła danych projektu i czy zapisane dane wolno jeszcze użyć "
            "(--stamp zapisuje dane pliku)",
            run_gml_source,
            {Writes{.database = true, .when = "--stamp"}}},
    kOptions};

} // namespace

} // namespace kal::tools
