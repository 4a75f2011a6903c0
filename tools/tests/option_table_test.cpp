/*
 * Checks how a table of option rows drives command-line parsing and help text. Most tests build an
 * OptionTable, make an OptionValues from it and pass both to read_options, which returns
 * std::nullopt when the arguments are accepted and otherwise one complete sentence of refusal.
 * Accepted arguments are then read back from the OptionValues by option name. The remaining tests
 * compare the synopsis and help text made from the same rows, and the digit rules of whole_number.
 * Sentences are compared whole, so changing a word or a space in the wording breaks a test.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/option_table.hpp"

namespace kal::tools {
namespace {

/// A command of every kind of row: a positional file, a text with its own
/// missing-value sentence, a whole number with a default, a choice, a
/// repeatable option, a flag and a text with the command's own check.
const OptionTable& sample_table() {
    // Built once on the first call and const, so the tests that share it cannot alter it for one
    // another. Designated initializers must follow the declaration order of the members, so a new
    // field goes in at its declared place, not simply at the end.
    static const OptionTable table{
        .before = "FILE",
        .rows = {{.name = "--out", .placeholder = "OUT.json", .missing = "po --out podaj plik"},
                 {.name = "--count",
                  .placeholder = "N",
                  .kind = OptionKind::whole_number,
                  .description = "ile razy",
                  .default_value = "3"},
                 {.name = "--mode",
                  .kind = OptionKind::choice,
                  .description = "tryb",
                  .choices = {"a", "b", "c"}},
                 {.name = "--set",
                  .placeholder = "K=V",
                  .description = "pole",
                  .repeatable = true,
                  .may_be_empty = true},
                 {.name = "--project", .placeholder = "DB.sqlite", .required = true},
                 {.name = "--json", .kind = OptionKind::flag},
                 {.name = "--even",
                  .placeholder = "E",
                  .description = "liczba parzysta",
                  .check = [](const std::string& value) -> std::optional<std::string> {
                      // For "3" the difference is 3 and the remainder 1, so control falls through
                      // to the sentence below; a digit such as "4" leaves 0 and is accepted.
                      if (value.size() == 1 && (value[0] - '0') % 2 == 0) {
                          return std::nullopt;
                      }
                      // The sentence has to name the option itself, since read_options hands it on
                      // with nothing added.
                      return "--even przyjmuje cyfrę parzystą, a nie " + value;
                  }}},
        .after = "| --status",
        .positional = true,
        .positional_limit = 1,
        .unknown = "nieznana opcja ",
    };
    return table;
}

// Used by the tables of cases in which nothing is accepted. The arguments must not be empty,
// because the loops print the first or the last of them when a case fails.
struct Refusal {
    std::vector<std::string> args;
    std::string sentence;
};

TEST(option_table, refuses_each_kind_of_bad_argument_with_its_sentence) {
    // The sample table allows one positional argument and sets no sentence for extra ones, so
    // "drugi" is refused with the same words as an unknown option. The long --count value has 19
    // digits, one more than whole_number takes.
    const std::vector<Refusal> cases = {
        {{"--bogus"}, "nieznana opcja --bogus"},
        {{"plik", "drugi"}, "nieznana opcja drugi"},
        {{"--json", "--json"}, "opcja --json podana dwa razy"},
        {{"--out", "a", "--out", "b"}, "opcja --out podana dwa razy"},
        {{"--out"}, "po --out podaj plik"},
        {{"--out", ""}, "po --out podaj plik"},
        {{"--count"}, "brak wartości opcji --count"},
        {{"--count", "x1"}, "--count wymaga liczby całkowitej, podano 'x1'"},
        {{"--count", "-1"}, "--count wymaga liczby całkowitej, podano '-1'"},
        {{"--count", "1234567890123456789"},
         "--count wymaga liczby całkowitej, podano '1234567890123456789'"},
        {{"--mode", "d"}, "--mode przyjmuje a, b albo c, a nie d"},
        {{"--mode", "A"}, "--mode przyjmuje a, b albo c, a nie A"},
        {{"--even", "3"}, "--even przyjmuje cyfrę parzystą, a nie 3"},
        // The first fault in the order given is the one told.
        {{"--count", "x", "--bogus"}, "--count wymaga liczby całkowitej, podano 'x'"},
        {{"--bogus", "--count", "x"}, "nieznana opcja --bogus"},
    };
    for (const Refusal& refusal : cases) {
        // Made anew for each case, so that an option read in one case cannot count as a repeat in
        // the next.
        OptionValues values(sample_table());
        // An optional equals a string only when it holds that string, so an accepted case fails
        // here too.
        EXPECT_EQ(read_options(sample_table(), refusal.args, values), refusal.sentence)
            << refusal.args.front();
    }
}

TEST(option_table, reads_values_defaults_repeats_and_positional_arguments) {
    OptionValues values(sample_table());
    const std::vector<std::string> args = {
        "--set", "a=1",    "plik.gml", "--count", "123456789012345678", "--mode", "c", "--set",
        "b=2",   "--json", "--out",    "--x"};
    // Asserted rather than expected, because the reads below mean nothing if parsing stopped
    // partway.
    ASSERT_EQ(read_options(sample_table(), args, values), std::nullopt);
    EXPECT_EQ(values.positional(), std::vector<std::string>{"plik.gml"});
    EXPECT_EQ(values.number("--count"), 123456789012345678);
    EXPECT_EQ(values.text("--mode"), "c");
    EXPECT_EQ(values.all("--set"), (std::vector<std::string>{"a=1", "b=2"}));
    OptionValues blank(sample_table());
    // --set has may_be_empty, so an empty value is kept as one entry, while --out above refuses
    // one.
    ASSERT_EQ(read_options(sample_table(), {"--set", ""}, blank), std::nullopt);
    EXPECT_EQ(blank.all("--set"), std::vector<std::string>{""});
    EXPECT_TRUE(values.given("--json"));
    // A value that looks like an option is the option's value.
    EXPECT_EQ(values.text("--out"), "--x");

    OptionValues none(sample_table());
    // --project is marked required and still missing here, yet the arguments are accepted:
    // read_options does not enforce that mark, which shows in the synopsis as a part without
    // brackets.
    ASSERT_EQ(read_options(sample_table(), {}, none), std::nullopt);
    EXPECT_FALSE(none.given("--count"));
    // The default "3" answers for a number that was not given, while given() stays false, so a
    // caller can tell the two apart.
    EXPECT_EQ(none.number("--count"), 3);
    // This tests for an absent number, not for zero.
    EXPECT_FALSE(none.number("--even"));
    EXPECT_EQ(none.text("--out"), "");
    EXPECT_TRUE(none.all("--set").empty());
    EXPECT_FALSE(none.given("--json"));
}

TEST(option_table, a_table_without_positional_arguments_refuses_every_other_argument) {
    const OptionTable table{.rows = {{.name = "--id", .kind = OptionKind::whole_number}}};
    OptionValues values(table);
    EXPECT_EQ(read_options(table, {"plik"}, values), "nieznany argument plik");
    // The same values are used again after a refusal; the refused "plik" leaves nothing that
    // blocks this call.
    EXPECT_EQ(read_options(table, {"--id", "7"}, values), std::nullopt);
    EXPECT_EQ(values.number("--id"), 7);
}

// An argument no row names is refused naming it: one starting with "--" is
// never taken for a file, one too many is named after the table's sentence,
// and "--name=value" is told apart.
TEST(option_table, unknown_and_extra_arguments_are_refused_naming_them) {
    // The limit counts positional arguments only: "a", "--json", "b" holds two and passes, and "c"
    // is the third.
    const OptionTable table{.rows = {{.name = "--json", .kind = OptionKind::flag},
                                     {.name = "--out", .placeholder = "OUT"}},
                            .positional = true,
                            .positional_limit = 2,
                            .extra = "za dużo argumentów"};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {{"a", "--json", "b"}, std::nullopt},
        {{"a", "--json", "b", "c"}, "za dużo argumentów: c"},
        {{"a", "--bogus"}, "nieznany argument --bogus"},
        {{"--json", "--json2"}, "nieznany argument --json2"},
        {{"a", "--out=x.json"}, "zapis --out=x.json nie jest przyjmowany; podaj --out x.json"},
        {{"--json=1", "a"}, "zapis --json=1 nie jest przyjmowany; podaj --json 1"},
        // A value is the option's, whatever it holds.
        {{"a", "--out", "--x=1"}, std::nullopt},
    };
    for (const Case& c : cases) {
        OptionValues values(table);
        EXPECT_EQ(read_options(table, c.args, values), c.refusal) << c.args.back();
    }
}

TEST(option_table, the_synopsis_and_the_help_lines_are_made_from_the_rows) {
    // Optional rows stand in brackets, a repeatable one gets its dots after the bracket, and a
    // choice without a placeholder shows its values joined by "|".
    EXPECT_EQ(sample_table().usage(),
              "FILE [--out OUT.json] [--count N] [--mode a|b|c] [--set K=V]... --project DB.sqlite "
              "[--json] [--even E] | --status");
    // A row's own usage text replaces the generated one as it stands. The bracket opened by
    // --pipeline is closed by --fast, so these two rows must stay next to each other in this
    // order.
    const OptionTable grouped{
        .before = "X",
        .rows = {{.name = "--pipeline", .kind = OptionKind::flag, .usage = "[--pipeline"},
                 {.name = "--fast", .kind = OptionKind::flag, .usage = "[--fast]]"}}};
    EXPECT_EQ(grouped.usage(), "X [--pipeline [--fast]]");
    EXPECT_EQ(option_placeholder(*sample_table().row("--mode")), "a|b|c");
    EXPECT_EQ(option_placeholder(*sample_table().row("--out")), "OUT.json");
    // An unknown name gives a null pointer, so a result of row() may be dereferenced directly only
    // for names known to be in the table.
    EXPECT_EQ(sample_table().row("--nothing"), nullptr);
    // A row without its own line takes the one the commands share.
    EXPECT_EQ(shared_option_description("--json"),
              "wynik jako jeden dokument JSON, sam na standardowym wyjściu");
    EXPECT_EQ(shared_option_description("--nothing"), "");
}

TEST(option_table, a_command_of_several_forms_shows_each_form_from_the_rows) {
    // The true beside a name makes that part required in its own form only: --id reads "[--id N]"
    // in the first form and "--id N" in the second.
    const OptionTable table{
        .rows = {{.name = "--project", .placeholder = "DB", .required = true},
                 {.name = "--id", .placeholder = "N", .kind = OptionKind::whole_number},
                 {.name = "--json", .kind = OptionKind::flag},
                 {.name = "--all", .kind = OptionKind::flag}},
        .forms = {{{"--project"}, {"--id"}, {"--json"}},
                  {{"--project"}, {"--id", true}, {"read"}, {"DOC_ID..."}, {"--all", true}}},
    };
    // A required part drops the brackets the row has elsewhere; a word stays
    // as written; the rows no longer follow `before`.
    EXPECT_EQ(table.usage(),
              "--project DB [--id N] [--json] | --project DB --id N read DOC_ID... --all");
}

TEST(option_table, single_dash_arguments_are_options_only_where_the_table_says) {
    OptionTable table{.rows = {{.name = "--json", .kind = OptionKind::flag}},
                      .positional = true,
                      .unknown = "nieznana opcja "};
    OptionValues values(table);
    EXPECT_EQ(read_options(table, {"-1", "--json"}, values), std::nullopt);
    EXPECT_EQ(values.positional(), (std::vector<std::string>{"-1"}));
    // From here "-1", a positional argument a moment ago, is refused as an unknown option, while
    // the plain word "order" before it still passes.
    table.single_dash_options = true;
    OptionValues strict(table);
    EXPECT_EQ(read_options(table, {"order", "-1"}, strict), "nieznana opcja -1");
    EXPECT_EQ(read_options(table, {"--x"}, strict), "nieznana opcja --x");
}

TEST(option_table, a_refused_row_is_refused_wherever_it_stands_and_shown_nowhere) {
    const OptionTable table{
        .rows = {{.name = "--dzialki", .placeholder = "ID", .required = true},
                 {.name = "--previous",
                  .placeholder = "MAPPING.json",
                  .refused = "--previous dotyczy innego polecenia"},
                 {.name = "--json", .kind = OptionKind::flag}},
        .unknown_end = " tego polecenia",
    };
    // Reading stops at the first fault, so the repeated --json is told although --previous follows
    // it. The unknown argument's sentence is put together from the default opening, the argument
    // and unknown_end.
    const std::vector<Refusal> cases = {
        // Refused before its value is looked at, and before later faults.
        {{"--previous"}, "--previous dotyczy innego polecenia"},
        {{"--previous", "m.json"}, "--previous dotyczy innego polecenia"},
        {{"--previous", "--bogus"}, "--previous dotyczy innego polecenia"},
        {{"--json", "--json", "--previous"}, "opcja --json podana dwa razy"},
        {{"--bogus"}, "nieznany argument --bogus tego polecenia"},
    };
    for (const Refusal& refusal : cases) {
        OptionValues values(table);
        EXPECT_EQ(read_options(table, refusal.args, values), refusal.sentence)
            << refusal.args.back();
    }
    EXPECT_EQ(table.usage(), "--dzialki ID [--json]");
    std::vector<std::string> parts;
    // With no forms set, form() yields the rows in their order, leaving out the refused one just
    // as usage() does.
    for (const UsagePart& part : table.form()) {
        parts.push_back(part.text);
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"--dzialki", "--json"}));
}

TEST(option_table, whole_numbers_are_digits_only_and_at_most_eighteen) {
    EXPECT_EQ(whole_number("0"), 0);
    EXPECT_EQ(whole_number("999999999999999999"), 999999999999999999);
    // This 19-digit number would still fit a signed 64-bit integer, but the limit goes by digits:
    // any 18 digits fit, so no accepted value can overflow one.
    EXPECT_EQ(whole_number("1000000000000000000"), std::nullopt);
    EXPECT_EQ(whole_number(""), std::nullopt);
    EXPECT_EQ(whole_number("+1"), std::nullopt);
    EXPECT_EQ(whole_number(" 1"), std::nullopt);
}

} // namespace
} // namespace kal::tools
