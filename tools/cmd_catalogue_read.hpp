#pragma once

// The reading actions of `kalviron catalogue`: read, path, materialize and
// delete.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::tools {

/// The options the reading actions add.
struct CatalogueReadOptions {
    /// read: the file the content is written to.
    std::string out;
    /// delete: a protocol set is deleted completely.
    bool complete = false;
};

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
