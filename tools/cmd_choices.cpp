// kalviron choices ENTITIES.json [--base BASE.gml] [--subjects ID,...] [--json]:
// every pre-export choice list of the differential export for the entities
// of an entity file, each under its name.  With a base GML the entities are
// hydrated from it once (read with the hardened parser, never written) and
// the lists that read the base get that copy.  The lists are registered through
// tools/choice_lists.hpp; this file registers the parcel lists.

#include <algorithm>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "tools/choice_lists.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"

namespace kal::tools {

// The vector is a local static, built on the first call. Static objects of different source files
// are initialised in no fixed order, so a registration that runs early still finds a live vector.
// The reference gives callers the shared list itself, not a copy.
std::vector<ChoiceList>& choice_lists() {
    static std::vector<ChoiceList> lists;
    return lists;
}

namespace {

namespace dp = sketchboard::delta_publisher;

// The number is the sort key run_choices() uses to order the lists, here 100 before 110 and 120.
// It is needed because lists registered from several files arrive in no dependable order.
const ChoiceListRegistration skipped_parcels(ChoiceList{
    "znajdz_pomijane_dzialki_egib", 100, [](const dp::EntityList& entities, const dp::SubjectSet&) {
        return dp::znajdz_pomijane_dzialki_egib(entities);
    }});

const ChoiceListRegistration parcel_choices(ChoiceList{
    "znajdz_dzialki_egib_do_wyboru", 110,
    [](const dp::EntityList& entities, const dp::SubjectSet&) {
        return dp::znajdz_dzialki_egib_do_wyboru(entities);
    }});

// Unlike the two lists above, this one passes the --subjects set on to its builder.
const ChoiceListRegistration parcel_areas(ChoiceList{
    "znajdz_dzialki_egib_do_przeliczenia_pola", 120,
    [](const dp::EntityList& entities, const dp::SubjectSet& subjects) {
        return dp::znajdz_dzialki_egib_do_przeliczenia_pola(entities, subjects);
    }});

// Splits on commas, trims the items and drops blank ones; the set removes duplicates. "12/1,
// ,7,12/1" gives 12/1 and 7, and an empty text gives an empty set.
dp::SubjectSet parse_subjects(const std::string& text) {
    std::unordered_set<std::string> subjects;
    std::size_t start = 0;
    // With start equal to the size, as after a trailing comma, the substring is empty and is
    // skipped; start then passes the size and the loop ends.
    while (start <= text.size()) {
        // The clamp turns "no more commas" into the end of the text, so the last item is taken
        // too. Unclamped, npos + 1 would wrap to 0 and the scan would begin again without end.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = kal::py::trimmed_text(Value(text.substr(start, comma - start)));
        if (!item.empty()) {
            subjects.insert(std::move(item));
        }
        start = comma + 1;
    }
    return subjects;
}

// Expects a map. The separator is left out while the line is still empty, so the fields a=1 and
// b=2 give "a: 1 | b: 2".
std::string row_line(const Value& row) {
    std::string line;
    for (const auto& [key, value] : row.as_map()) {
        line += (line.empty() ? "" : " | ") + key + ": " + kal::py::py_str(value);
    }
    return line;
}

const OptionTable kOptions{
    .before = "ENTITIES.json",
    .rows = {{.name = "--base",
              .placeholder = "BASE.gml",
              .description = "plik GML bazowy: obiekty bez migawki źródła dostają ją z niego",
              .missing = "po --base podaj plik bazowego GML"},
             {.name = "--subjects",
              .placeholder = "ID,...",
              .may_be_empty = true,
              .missing = "po --subjects podaj oznaczenia działek rozdzielone przecinkami"},
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
};

int run_choices(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    // Wrong usage ends with status 2, here and for a missing path below; a failure to read the
    // entities or build the lists ends with 1.
    if (!read_command_args("choices", kOptions, args, values)) {
        return 2;
    }
    const std::string path = values.positional().empty() ? "" : values.positional().front();
    const dp::SubjectSet subjects = parse_subjects(values.text("--subjects"));
    const std::string base = values.text("--base");
    const bool as_json = values.given("--json");
    if (path.empty()) {
        std::cerr << "kalviron choices: podaj plik encji\n";
        return 2;
    }
    const auto read = read_entity_file("choices", path);
    if (!read) {
        return 1;
    }
    const dp::EntityList& entities = *read;
    // Starts out with the entities as read, so lists marked reads_base have their input even when
    // --base is absent.
    dp::HydratedEntities hydrated{entities, {}};
    // Sorts a copy and leaves the shared registry as it is. The stable sort keeps registration
    // order between lists of equal order.
    std::vector<ChoiceList> lists = choice_lists();
    std::stable_sort(lists.begin(), lists.end(),
                     [](const ChoiceList& a, const ChoiceList& b) { return a.order < b.order; });
    Value result = Value::map();
    {
        // The capture spans hydration and all the builders. It is released before the failure
        // message and before the result is printed, so that neither is written while it is still
        // active.
        console::ConsoleCapture capture;
        try {
            if (!base.empty()) {
                hydrated = dp::hydrated_copy(entities, base);
                // A message does not stop the command: the lists are still built from the entities
                // that came back with it.
                if (!hydrated.message.empty()) {
                    std::cerr << "kalviron choices: " << hydrated.message << "\n";
                }
            }
            for (const auto& list : lists) {
                // Only lists marked reads_base see the hydrated entities. If one builder throws a
                // kal::Error, the lists finished before it are not printed either.
                result.set(list.name,
                           Value::list(list.rows(list.reads_base ? hydrated.entities : entities,
                                                 subjects)));
            }
        } catch (const kal::Error& error) {
            capture.release();
            std::cerr << "kalviron choices: nie można zbudować list wyboru: " << error.what()
                      << "\n";
            return 1;
        }
        capture.release();
    }
    if (as_json) {
        json::DumpOptions options;
        // Keeps Polish letters readable in the output instead of writing them as escapes.
        options.ensure_ascii = false;
        options.indent = 1;
        std::cout << json::dumps(result, options) << "\n";
        return 0;
    }
    for (const auto& [name, rows] : result.as_map()) {
        std::cout << name << " (" << rows.size() << ")\n";
        for (const auto& row : rows.elements()) {
            std::cout << "    " << row_line(row) << "\n";
        }
    }
    return 0;
}

// Registers the command with the same option table that run_choices() parses with, so a new option
// is added in one place.
const CommandRegistration choices_registration(
    Command{
        "choices",
        {},
        "listy wyboru przed eksportem różnicowym (działki pomijane, działki do wyboru, "
        "przeliczenie "
        "pola, budynki, dziedziczenie adresów, JRG2 i KW, działki pod zmienionymi konturami) "
        "dla encji z pliku",
        run_choices,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
