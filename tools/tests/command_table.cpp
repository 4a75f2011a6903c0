// kal_command_table: the host's command table with what each entry may write,
// as one JSON document on standard output, for the checks that run every
// command under strace and the fault sweep:
//   {"polecenia": [{"nazwa": "catalogue", "zapisy": [{"baza": true,
//     "plik_projektu": true, "plik_uzytkownika": false, "gdy": "save",
//     "bez": []}, ...]},
//     ...], "wejscia_json": [{"opcja": "--answers", "tabela": {...}}]}, ...]}
// A document kind is the entry "document KIND"; "wejscia_json" lists each
// option row that names a JSON input with that input's field table (null
// for a row whose value is a ".json" file and that names no table).

#include <iostream>
#include <string>
#include <vector>

#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "tools/command_writes.hpp"
#include "tools/commands.hpp"
#include "tools/document_kinds.hpp"
#include "tools/option_table.hpp"

namespace {

using kal::Value;

Value entry(const std::string& name, const kal::tools::WriteMarks& marks) {
    std::vector<Value> writes;
    for (const auto& mark : marks) {
        writes.push_back(Value::map(
            {{"baza", Value(mark.database)},
             {"plik_projektu", Value(mark.project_file)},
             {"plik_uzytkownika", Value(mark.user_file)},
             {"gdy", Value(mark.when)},
             {"bez", Value::list(std::vector<Value>(mark.unless.begin(), mark.unless.end()))}}));
    }
    std::vector<Value> inputs;
    if (const kal::tools::OptionTable* table = kal::tools::option_table_of(name)) {
        for (const auto& row : table->rows) {
            if (row.fields != nullptr) {
                inputs.push_back(
                    Value::map({{"opcja", Value(row.name)}, {"tabela", row.fields->describe()}}));
            } else if (row.placeholder.ends_with(".json") && row.refused.empty()) {
                // A JSON file the row names without a table: the check tells it.
                inputs.push_back(Value::map({{"opcja", Value(row.name)}, {"tabela", Value()}}));
            }
        }
    }
    return Value::map({{"nazwa", Value(name)},
                       {"zapisy", Value::list(std::move(writes))},
                       {"wejscia_json", Value::list(std::move(inputs))}});
}

} // namespace

int main() {
    using namespace kal::tools;
    std::vector<Value> entries;
    for (const auto& command : commands()) {
        entries.push_back(entry(command.name, command.writes));
    }
    entries.push_back(entry(demo_command().name, demo_command().writes));
    for (const auto& kind : document_kinds()) {
        entries.push_back(entry("document " + kind.name, kind.writes));
    }
    for (const auto& kind : document_set_kinds()) {
        entries.push_back(entry("document " + kind.name, kind.writes));
    }
    std::cout << kal::json::dumps(Value::map({{"polecenia", Value::list(std::move(entries))}}))
              << "\n";
    return 0;
}
