// kalviron legibility ENTITIES.json EXTENT [--scale N] [--mode
// off|preserve_fill|replace] [--no-klasouzytki] [--out OUT.json] [--json]:
// the legibility pass of a drawing for a map sheet.  The drawing is cut to
// the extent chosen from EXTENT (as for `kalviron clip`), every object that
// carried a label gets a fresh one and the land-use labels of the mode are
// generated.  Progress goes to standard error; standard output gets one JSON
// document alone: the pass's log lines, its eight counts in their order and
// the number of result entities.  OUT.json gets the result entities.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console_quiet.hpp"
#include "common/core/errors.hpp"
#include "common/core/log.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/extent_files.hpp"

namespace kal::tools {

namespace {

namespace sd = sketchboard::sheet_declutter;
using kal::Value;

struct Options : SheetValues {
    std::string path;
    std::string extent;
    bool no_klasouzytki = false;
};

const OptionTable kOptions{
    .before = "ENTITIES.json EXTENT",
    .rows = {sheet_scale_row(),
             sheet_mode_row("opisy użytków i klas: replace (domyślnie), preserve_fill albo off"),
             {.name = "--no-klasouzytki",
              .kind = OptionKind::flag,
              .description = "bez nowych opisów klasoużytków"},
             sheet_out_row("plik encji arkusza po uczytelnieniu"),
             // Standard output is the JSON document either way.
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("legibility", kOptions, args, values)) {
        return std::nullopt;
    }
    if (values.positional().size() != 2) {
        std::cerr << "kalviron legibility: podaj plik encji i plik zakresu\n";
        return std::nullopt;
    }
    Options options;
    static_cast<SheetValues&>(options) = sheet_values(values);
    options.path = values.positional()[0];
    options.extent = values.positional()[1];
    options.no_klasouzytki = values.given("--no-klasouzytki");
    return options;
}

/// While alive, the records of the pass's logger are kept (not printed);
/// the records of other loggers go where they went before.
class LogCapture {
public:
    LogCapture() {
        m_previous = kal::log::set_handler([this](const std::string& logger, kal::log::Level level,
                                                  const std::string& message) {
            if (logger == sd::MODULE_NAME) {
                m_lines.push_back(Value(message));
            } else if (m_previous) {
                m_previous(logger, level, message);
            } else if (!kal::console::quiet() || level >= kal::log::Level::Warning) {
                std::cerr << kal::log::level_name(level) << ":" << logger << ":" << message << "\n";
            }
        });
    }
    ~LogCapture() { kal::log::set_handler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    kal::ValueList take() { return std::move(m_lines); }

private:
    kal::log::Handler m_previous;
    kal::ValueList m_lines;
};

int run_legibility(const std::vector<std::string>& args) {
    const auto options = parse_options(args);
    if (!options) {
        return 2;
    }
    const JsonOutput json_output;
    const auto entities = read_entity_file("legibility", options->path);
    if (!entities) {
        return 1;
    }
    const auto extent = read_extent_file("legibility", options->extent);
    if (!extent) {
        return 1;
    }
    sd::LegibilityOptions pass;
    pass.generate_klasouzytki = !options->no_klasouzytki;
    pass.drawing_scale = options->scale;
    if (options->mode) {
        // Handed over as given: the land-use stage refuses an unknown mode
        // after the cut and the labelling.
        pass.klasouzytki_mode = Value(*options->mode);
    }
    pass.progress_callback = [](const std::string& text, int percent) {
        if (kal::console::quiet()) {
            return;
        }
        std::cerr << "kalviron legibility: [" << percent << "%] " << text << "\n";
    };
    sd::LegibilityResult result;
    kal::ValueList lines;
    try {
        LogCapture capture;
        result = sd::uczytelnij_mape(*entities, *extent, pass);
        lines = capture.take();
    } catch (const kal::ValueError& error) {
        std::cerr << "kalviron legibility: " << error.what() << "\n";
        return 1;
    } catch (const kal::Error& error) {
        std::cerr << "kalviron legibility: uczytelnianie mapy nie powiodło się: " << error.what()
                  << "\n";
        return 1;
    }
    if (!options->out.empty() && !write_entity_file("legibility", options->out, result.entities)) {
        return 1;
    }
    Value stats = Value::map();
    for (const auto& [key, value] : result.stats.items()) {
        stats.mutable_map().set(key, Value(static_cast<long long>(value)));
    }
    const Value document =
        Value::map({{"log", Value::list(std::move(lines))},
                    {"stats", std::move(stats)},
                    {"entities", Value(static_cast<long long>(result.entities.size()))}});
    std::cout << kal::json::dumps(document) << "\n";
    return 0;
}

const CommandRegistration legibility_registration(
    Command{
        "legibility",
        {},
        "uczytelnienie mapy: rysunek przycięty do zakresu arkusza (EXTENT jak w clip), nowy opis "
        "każdego opisanego "
        "obiektu, etykiety klasoużytków trybu (domyślnie replace; --no-klasouzytki: bez nich); "
        "postęp "
        "na stderr, "
        "JSON z liniami dziennika i 8 liczbami; OUT.json: encje wyniku",
        run_legibility,
        {Writes{.user_file = true, .when = "--out"}},
    },
    kOptions);

} // namespace
} // namespace kal::tools
