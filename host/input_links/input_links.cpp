/*
 * Finds the register files that a project row names and lists them, with their digests, in a
 * document's metadata. The walk over the source columns takes a callback, so the code that builds
 * metadata and other callers work from the same set of files. Relative names are resolved through
 * the registered config module, when there is one.
 */
#include "host/input_links/input_links.hpp"

#include <filesystem>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/hash.hpp"
#include "common/value/py.hpp"
#include "host/config/config.hpp"
#include "host/database/database.hpp"

namespace kal::host::input_links {

namespace {

namespace stdfs = std::filesystem;

/// The file a project column names, absolute or under the projects root.
stdfs::path source_file(const std::string& text) {
    // For example, "nowy.gml" becomes <projects root>/nowy.gml, while an absolute path is used
    // unchanged. Without a config module a relative name stays relative to the working directory.
    const stdfs::path path(text);
    if (path.is_absolute()) {
        return path;
    }
    if (const auto config = plugin::Registry::instance().find<config::Api>(config::MODULE_NAME)) {
        try {
            return config->get_projekty_path() / path;
        } catch (const kal::Error&) {
            // No projects root: the name is taken as it stands.
            return path;
        }
    }
    return path;
}

} // namespace

void for_each_source_file(
    const database::Row& projekt,
    const std::function<void(const char* column, const std::filesystem::path& file)>& visit) {
    for (const char* column : SOURCE_COLUMNS) {
        const std::string text = py::trimmed_text(projekt.get_or(column));
        if (text.empty()) {
            continue;
        }
        const stdfs::path file = source_file(text);
        std::error_code error;
        // The error_code overload reports a failed lookup as false instead of throwing, so an
        // unreachable path is skipped like a missing one.
        if (!stdfs::is_regular_file(file, error)) {
            continue;
        }
        visit(column, file);
    }
}

Value dolacz(const Value& metadane, const Value& projekt_id, const Value& /*typ_dokumentu*/) {
    // Looked up before the id is checked, so a missing module is reported first even when the id
    // is wrong too.
    const auto database =
        plugin::Registry::instance().require<database::Api>(database::MODULE_NAME);
    if (!projekt_id.is_int()) {
        throw TypeError("dolacz: projekt_id musi byc liczba calkowita, a jest " +
                        py::py_repr(projekt_id));
    }
    database::DbSession session(database->engine);
    const auto projekt = session.get<database::Projekt>(projekt_id.as_int(),
                                                        database::bez_ciezkich_kolumn_projektu());
    if (!projekt) {
        return metadane;
    }
    Value sources = Value::list();
    for_each_source_file(*projekt, [&](const char* column, const stdfs::path& file) {
        Value entry = Value::map();
        entry.set("kolumna", Value(column));
        entry.set("sciezka", Value(file.string()));
        entry.set("sha256", Value(hash::sha256_file_hex(file)));
        sources.push_back(entry);
    });
    if (sources.size() == 0) {
        return metadane;
    }
    // Metadata that is not a map, null included, gives way to a new map holding only the sources.
    Value out = metadane.is_map() ? metadane : Value::map();
    out.set(SOURCES_KEY, sources);
    return out;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::input_links
