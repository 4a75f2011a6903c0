#pragma once

// The reading actions of `kalviron catalogue`: read, path, materialize and
// delete.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

/// The options the reading actions add.
struct CatalogueReadOptions {
    /// read: the file the content is written to.
    std::string out;
    /// delete: a protocol set is deleted completely.
    bool complete = false;
};

/// The options the reading actions add (--out, --complete).
std::vector<OptionRow> catalogue_read_option_rows();

/// The synopsis forms of the reading actions.
std::vector<std::vector<UsagePart>> catalogue_read_usage_forms();

/// The values of catalogue_read_option_rows() among `values`.
CatalogueReadOptions catalogue_read_options(const OptionValues& values);

/// Whether `action` is one of the reading actions.
bool is_catalogue_read_action(const std::string& action);

/// The sentence of what is wrong with the arguments of a reading action, or nothing.
std::optional<std::string> check_catalogue_read_args(const std::vector<std::string>& positional,
                                                     const std::optional<std::int64_t>& id,
                                                     const CatalogueReadOptions& options);

/// Runs the action: fills the JSON document and the text answer, or gives
/// the message of a failure (exit 1).  Errors of the store are thrown.
std::optional<std::string> run_catalogue_read_action(const std::vector<std::string>& positional,
                                                     const std::optional<std::int64_t>& id,
                                                     const CatalogueReadOptions& options,
                                                     Value& doc, std::string& text);

} // namespace kal::tools
