#pragma once

// The document list of `kalviron catalogue` (with custom category names and
// the places in the saved operat order) and its actions "import",
// "category" and "order".

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"
#include "tools/option_table.hpp"

namespace kal::tools::catalogue_list {

/// The options and words of one of these actions.
struct ListArgs {
    /// "import", "category" or "order".
    std::string action;
    std::vector<std::string> words;
    /// --name, --category, --category-name, --after: the option -> its value.
    std::map<std::string, std::string> options;
};

/// Whether `action` is one of these actions.
bool is_action(const std::string& action);

/// The options of these actions (--name, --category, --category-name,
/// --after).
std::vector<OptionRow> option_rows();

/// The synopsis forms of the listing, import, category and order.
std::vector<std::vector<UsagePart>> usage_forms();

/// The values of option_rows() given among `values`, into `out.options`.
void take_options(const OptionValues& values, ListArgs& out);

/// Checks the words after the action (`words[0]` is the action); the
/// sentence of what is wrong, or nothing.
std::optional<std::string> parse_words(const std::vector<std::string>& words, ListArgs& out);

/// The documents of project `projekt_id` (every project when nothing), as
/// the answer document and its text lines.  kal::Error for a project id
/// without a project.
kal::Value listing(const std::shared_ptr<host::database::Engine>& engine,
                   const std::optional<std::int64_t>& projekt_id, std::string& text);

/// Runs the action on project `projekt_id` (the first project when
/// nothing): the answer document and its text.
kal::Value run_action(const ListArgs& args, const std::shared_ptr<host::database::Engine>& engine,
                      const std::optional<std::int64_t>& projekt_id, std::string& text);

} // namespace kal::tools::catalogue_list
