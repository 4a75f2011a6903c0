#pragma once

// Stand-in of the host's component `operat.input_links`: before a generated
// document is stored, the files it was made from are named in its metadata.
//
// Rules of this stand-in (the host owns the real ones): the sources are the
// register files the project row names ("gml_stan_nowy_path",
// "gml_przed_podzialem_path", absolute or under the projects root of
// `config`) that are regular files on disk.  Each becomes one entry, a map
// of "kolumna", "sciezka" and "sha256", of the list under SOURCES_KEY, which
// replaces an earlier list; the other keys stay as passed.  Without a
// source, or for a project that does not exist, the metadata comes back as
// passed (also when it is null).  The project row is read through the
// registered `database` module; its absence is an ImportError.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::host::input_links {

/// The name under which deliverables find this component.
inline constexpr const char* MODULE_NAME = "operat.input_links";

/// The metadata key of the attached sources.
inline constexpr const char* SOURCES_KEY = "zrodla_dokumentu";

/// The project columns naming the register files a document is made from.
inline constexpr const char* SOURCE_COLUMNS[] = {"gml_stan_nowy_path", "gml_przed_podzialem_path"};

/// Calls `visit` for each column of SOURCE_COLUMNS, in order, whose file
/// (absolute or under the projects root of `config`) is a regular file on
/// disk, with the column and that file.
void for_each_source_file(
    const database::Row& projekt,
    const std::function<void(const char* column, const std::filesystem::path& file)>& visit);

/// The metadata to store for a document of `typ_dokumentu` of the project
/// `projekt_id`: `metadane` (a map, or null) with its list under SOURCES_KEY
/// ("zrodla_dokumentu") replaced by the project's source files, or `metadane`
/// as passed when there is none (see above).  kal::TypeError for a
/// `projekt_id` that is no integer; kal::ImportError without the `database`
/// module.
Value dolacz(const Value& metadane, const Value& projekt_id, const Value& typ_dokumentu);

/// The component object registered under MODULE_NAME; a test may blank or
/// replace the function.
struct Api {
    std::function<Value(const Value&, const Value&, const Value&)> dolacz = input_links::dolacz;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::input_links
