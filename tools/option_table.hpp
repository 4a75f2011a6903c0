#pragma once

// The options of a command as one table of rows: each row names an option,
// the kind of its value and the check of it, its default and its line of
// help.  The reading of the arguments, the command's synopsis and its
// `--help` are all made from the rows, and an option given twice, a missing
// value and a value of the wrong kind are refused here, once for every
// command.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/fields.hpp"

namespace kal::tools {

/// What follows an option on the command line.
enum class OptionKind {
    flag,         // nothing: the option alone
    text,         // any value that is not empty
    whole_number, // digits only (at most 18)
    choice,       // one of the row's `choices`
};

struct OptionRow {
    std::string name{}; // "--out"
    /// The value as the synopsis shows it ("OUT.json"); a choice's defaults
    /// to its choices joined by "|".
    std::string placeholder{};
    OptionKind kind = OptionKind::text;
    /// The line of the help; empty: the line the commands share for `name`.
    std::string description{};
    /// The values a choice takes.
    std::vector<std::string> choices{};
    /// The value read when the option is not given.
    std::string default_value{};
    /// Shown without brackets ("--project DB.sqlite").
    bool required = false;
    /// May be given more than once ("[--set FIELD=VALUE]...").
    bool repeatable = false;
    /// An empty value is a value ("--subjects ''": none), not a missing one.
    bool may_be_empty = false;
    /// The row's part of the synopsis when it is not the usual one (an
    /// option opening or closing a group of options).
    std::string usage{};
    /// The sentence when no value follows; empty: "brak wartości opcji NAME".
    std::string missing{};
    /// The command's own check of a value of the right kind: the sentence of
    /// what is wrong, or nothing.
    std::function<std::optional<std::string>(const std::string& value)> check{};
    /// An option of other commands that this one refuses with this sentence
    /// wherever it stands; neither the synopsis nor the help shows it.
    std::string refused{};
    /// The fields of the JSON file the option names, read through this
    /// table; null for an option that names no JSON input.
    const ::kal::fields::FieldTable* fields = nullptr;
};

/// One part of a synopsis form: a word of it ("folder", "DOC_ID...") or,
/// when it starts with "--", the option of that row as the row shows it.
struct UsagePart {
    std::string text{};
    /// The option is required in this form: shown without brackets.
    bool required = false;
};

/// The options of one command (or document kind) and the arguments around
/// them in its synopsis.
struct OptionTable {
    /// The synopsis's words before the options ("ENTITIES.json EXTENT").
    std::string before{};
    std::vector<OptionRow> rows{};
    /// The synopsis's words after the options.
    std::string after{};
    /// Arguments that do not start with "--" are the command's positional
    /// arguments; without it every argument must name a row.
    bool positional = false;
    /// How many positional arguments it takes; one more is refused with
    /// `extra` and ": " and the argument, or as an argument no row names
    /// when that is empty.  An argument starting with "--" that no row names
    /// is never a positional one: it is refused naming it.
    std::size_t positional_limit = SIZE_MAX;
    std::string extra{};
    /// The start of the sentence refusing an argument no row names.
    std::string unknown = "nieznany argument ";
    /// The end of that sentence, after the argument.
    std::string unknown_end{};
    /// With `positional`: an argument of a single leading "-" that no row
    /// names is an unknown option too, not a positional argument.
    bool single_dash_options = false;
    /// The paragraphs the help prints after the summary; empty when none.
    std::string details{};
    /// The forms of a command that is called several ways, each one line of
    /// the synopsis; when there are any, the synopsis is these forms joined
    /// by " | " instead of `before`, the rows and `after`.
    std::vector<std::vector<UsagePart>> forms{};

    /// The synopsis: `before`, the rows' parts in order, `after`; or the
    /// `forms`.
    std::string usage() const;
    /// The synopsis as one form of a command called several ways: the
    /// words of `before`, the rows, the words of `after`.
    std::vector<UsagePart> form() const;
    /// The row of `name`; null when none.
    const OptionRow* row(std::string_view name) const;
};

/// The arguments as read over a table.
class OptionValues {
public:
    explicit OptionValues(const OptionTable& table) : m_table(&table) {}

    /// Whether the option `name` was given.
    bool given(std::string_view name) const;
    /// The value of `name`: the one given, else the row's default.
    std::string text(std::string_view name) const;
    /// The value of `name` when it was given; nothing otherwise.
    std::optional<std::string> given_text(std::string_view name) const;
    /// The value of a whole-number option; nothing when it was not given
    /// and has no default.
    std::optional<std::int64_t> number(std::string_view name) const;
    /// Every value of a repeatable option, in the order given.
    std::vector<std::string> all(std::string_view name) const;
    /// The positional arguments, in order.
    const std::vector<std::string>& positional() const { return m_positional; }

private:
    friend std::optional<std::string>
    read_options(const OptionTable& table, const std::vector<std::string>& args, OptionValues& out);
    const OptionTable* m_table;
    std::map<std::string, std::vector<std::string>, std::less<>> m_values;
    std::vector<std::string> m_positional;
};

/// Reads `args` over `table` into `out`, in the order given; the first
/// sentence of what is wrong: the table's `unknown`, the argument and its
/// `unknown_end` for an argument no row names, the row's `refused` for an
/// option it refuses, the row's `missing` for an option without a value
/// (none, or an empty one), "opcja NAME podana dwa razy" for an option given
/// twice that is not repeatable, the sentence of a bad value.
std::optional<std::string> read_options(const OptionTable& table,
                                        const std::vector<std::string>& args, OptionValues& out);

/// The refusal of an argument written "--name=value", which no synopsis
/// uses: "zapis --out=a.docx nie jest przyjmowany; podaj --out a.docx";
/// nothing for any other argument.
std::optional<std::string> equals_form_problem(const std::string& arg);

/// read_options() for the command `command`: false after "kalviron <command>:
/// <sentence>" on standard error.
bool read_command_args(std::string_view command, const OptionTable& table,
                       const std::vector<std::string>& args, OptionValues& out);

/// The sentence of what is wrong with `value` of `row` (kind, choices, the
/// row's own check); nothing when it is sound.
std::optional<std::string> option_value_problem(const OptionRow& row, const std::string& value);

/// The value of `row` as the synopsis and the help show it.
std::string option_placeholder(const OptionRow& row);

/// The `[--catalog FILE]` row of the commands that read the register
/// schemas: it repeats wherever it is taken, whether or not the synopsis
/// shows it.
OptionRow catalog_row();

/// The registers `text` names, comma-separated, each stripped and in upper
/// case ("EGIB", "BDOT500", "GESUT", "PRPOG"); nothing when a name is none
/// of them, `unknown` then that name as given.
std::optional<std::vector<std::string>> register_names(const std::string& text,
                                                       std::string& unknown);

/// The `--registers` row of the export commands, its value checked by
/// register_names().
OptionRow registers_row();

/// `row` refusing a missing value with "po NAME podaj wartość".
OptionRow with_missing_po(OptionRow row);

/// A whole number written with decimal digits only (at most 18), or nothing.
std::optional<std::int64_t> whole_number(const std::string& text);

/// The help line of `option` that the commands share; empty when none.
std::string shared_option_description(std::string_view option);

/// The table of the command or document kind `path` ("validate", "document
/// wzde-dzialki"); null when its options are read otherwise.
const OptionTable* option_table_of(const std::string& path);

/// Registers `table` as the options of `path`.
struct OptionTableRegistration {
    OptionTableRegistration(const std::string& path, const OptionTable& table);
};

} // namespace kal::tools
