/*
 * Stores the bytes of a file as a document of a project, or as a new version of a document already
 * stored, and sums up the result in one line of text. The caller asks handles() first, then
 * check(), then run(): run() indexes the positionals and dereferences the parsed DOC_ID on the
 * strength of those checks. In both actions the input files are read in full before the store
 * function is called, so an unreadable file ends the action with nothing saved. Failures in run()
 * leave as exceptions, while check() returns its complaint as text.
 */
#include "tools/cmd_catalogue_save.hpp"

#include <filesystem>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/document_store.hpp"
#include "tools/project_args.hpp"

namespace kal::tools::catalogue_save {

namespace {

namespace stdfs = std::filesystem;

/// The bytes of the user's file; FileNotFoundError when it is no file.
std::string file_bytes(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw on a failed lookup but returns false, so a missing
    // path and a directory end in the same exception.
    if (!stdfs::is_regular_file(path, error)) {
        throw FileNotFoundError("nie znaleziono pliku " + path);
    }
    try {
        return fs::read_file_bytes(path);
    } catch (const kal::Error& failure) {
        throw OsError("nie można odczytać pliku " + path + " (" + failure.what() + ")");
    }
}

/// The metadata object of M.json; ValueError naming the file otherwise.
Value metadata_of(const std::string& path) {
    // Without --metadata the store receives a none value, not an empty map.
    if (path.empty()) {
        return Value();
    }
    Value parsed;
    try {
        parsed = json::parse_strict(file_bytes(path));
    } catch (const FileNotFoundError&) {
        // Has to stand before the general handler, so that a missing file keeps its own type and
        // message instead of being reworded as unreadable metadata.
        throw;
    } catch (const kal::Error& failure) {
        throw ValueError("nie odczytano metadanych z pliku " + path + " (" + failure.what() + ")");
    }
    // Valid JSON such as [1, 2] or 5 parses without error and is turned down here.
    if (!parsed.is_map()) {
        throw ValueError("plik metadanych " + path + " musi zawierać obiekt JSON");
    }
    return parsed;
}

std::string or_dash(const Value& value) {
    return value.is_none() ? std::string("-") : py::py_str(value);
}

} // namespace

bool handles(const std::string& action) { return action == "save" || action == "replace"; }

// Needs a non-empty `positional`. Whatever is not "save" is judged by the rules of replace, so
// handles() must have accepted the action before.
std::optional<std::string> check(const std::vector<std::string>& positional,
                                 const std::string& metadata_file) {
    const std::string& action = positional.front();
    if (action == "save") {
        // The action itself counts, so TYP, NAZWA and FILE make four.
        if (positional.size() != 4) {
            return "save wymaga TYP NAZWA FILE";
        }
        if (py::trimmed_text(Value(positional[1])).empty()) {
            return "TYP dokumentu nie może być pusty";
        }
        return std::nullopt;
    }
    if (positional.size() != 3) {
        return "replace wymaga DOC_ID i FILE";
    }
    if (!metadata_file.empty()) {
        return "--metadata dotyczy tylko save";
    }
    // run() dereferences the same conversion without testing it, so this check has to stay in step
    // with it.
    if (!whole_number(positional[1])) {
        return "DOC_ID musi być liczbą całkowitą, podano '" + positional[1] + "'";
    }
    return std::nullopt;
}

std::vector<OptionRow> option_rows() {
    return {{.name = "--metadata",
             .placeholder = "M.json",
             .description = "plik JSON metadanych zapisywanego dokumentu"}};
}

std::vector<std::vector<UsagePart>> usage_forms() {
    return {{{"--project"},
             {"--id"},
             {"save"},
             {"TYP"},
             {"NAZWA"},
             {"FILE"},
             {"--metadata"},
             {"--json"}},
            {{"--project"}, {"replace"}, {"DOC_ID"}, {"FILE"}, {"--json"}}};
}

Value run(const std::vector<std::string>& positional, const std::optional<std::int64_t>& id,
          const std::string& metadata_file, const std::shared_ptr<host::database::Engine>& engine,
          std::string& text) {
    Value result;
    if (positional.front() == "save") {
        const Value metadane = metadata_of(metadata_file);
        const std::string bytes = file_bytes(positional[3]);
        // Without an id a missing project means that the base has none at all; with one, the
        // message names the id that was asked for.
        const auto projekt_id = project_id_or_first(engine, id);
        if (!projekt_id) {
            throw ValueError(id ? "w bazie " + engine->database_path() + " nie ma projektu " +
                                      std::to_string(*id)
                                : "w bazie " + engine->database_path() + " nie ma projektu");
        }
        result = dossier_core::zapisz_dokument_operatu(Value(*projekt_id), Value(positional[1]),
                                                       Value(positional[2]), bytes, metadane);
    } else {
        // DOC_ID alone picks the document here; `id`, `engine` and the metadata file play no part
        // in this branch.
        const std::string bytes = file_bytes(positional[2]);
        result =
            dossier_core::zastap_dokument_operatu_po_id(Value(*whole_number(positional[1])), bytes);
    }
    // The archive path sits one level down, under the same key inside a nested map. When the outer
    // value is no map, the text shows "-".
    const Value archiwum = result.get_or("archiwum");
    text = "dokument " + py::py_str(result.get_or("dokument_id")) +
           " nowa_wersja=" + (py::truthy(result.get_or("nowa_wersja")) ? "tak" : "nie") +
           " plik=" + or_dash(result.get_or("plik")) + " archiwum=" +
           (archiwum.is_map() ? or_dash(archiwum.get_or("archiwum")) : std::string("-")) + "\n";
    return result;
}

} // namespace kal::tools::catalogue_save
