#pragma once

// The saving actions of `kalviron catalogue`:
//   save TYP NAZWA FILE [--metadata M.json]  the bytes of FILE stored as a
//       document of the project (--id N, else the first project): a new
//       version of the stored document of the same slot, or a row without
//       versioning;
//   replace DOC_ID FILE  a new version of the document DOC_ID with the
//       bytes of FILE, its name and type kept.
// Both print the save result: "dokument <id> nowa_wersja=<tak|nie>
// plik=<path|-> archiwum=<path|->", or the result map alone with --json.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"
#include "tools/option_table.hpp"

namespace kal::tools::catalogue_save {

/// The option these actions add (--metadata).
std::vector<OptionRow> option_rows();

/// The synopsis forms of save and replace.
std::vector<std::vector<UsagePart>> usage_forms();

/// Whether the action is one of these.
bool handles(const std::string& action);

/// The sentence of what is wrong with the action's arguments (the action
/// first among `positional`), or nothing.
std::optional<std::string> check(const std::vector<std::string>& positional,
                                 const std::string& metadata_file);

/// Runs the action; the JSON document to print, and its text into `text`.
/// kal::Error kinds with a Polish message when it fails.
kal::Value run(const std::vector<std::string>& positional, const std::optional<std::int64_t>& id,
               const std::string& metadata_file,
               const std::shared_ptr<host::database::Engine>& engine, std::string& text);

} // namespace kal::tools::catalogue_save
