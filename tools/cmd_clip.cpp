// kalviron clip ENTITIES.json EXTENT [--out OUT.json] [--scale N] [--labels]
// [--json]: the cut of a drawing to a sheet extent.  The kept entities (and,
// with --labels, the suggested labels) go to OUT.json in the entity form;
// the counts and the fate of every input entity are printed.  Ctrl+C stops
// the cut: nothing is written and the exit status is not 0.
//
// With --pipeline [--mode off|preserve_fill|replace] [--no-analyze]
// [--restore-parcel-labels] [--no-frame] the whole clip-to-extent pipeline
// runs instead (EXTENT read by the pipeline itself): its progress goes to
// standard error, its 14 counts and the label check are printed and its
// result entities go to OUT.json.  With --legacy-landuse the labels of the
// older land-use label generator for the drawing and the extent are printed
// (and written to OUT.json) instead.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/console_quiet.hpp"
#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/window_cutter/clip_pipeline.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_legacy.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/extent_files.hpp"

namespace kal::tools {

namespace {

namespace wc = sketchboard::window_cutter;
using kal::Value;

// A volatile sig_atomic_t is a type a signal handler may write. The handler sets it,
// InterruptScope clears it, and the cancel callbacks below poll it.
volatile std::sig_atomic_t g_interrupted = 0;

// Only sets the flag, since very little else is allowed inside a signal handler. The stop itself
// happens later, when the running code next polls the flag.
extern "C" void on_interrupt(int) { g_interrupted = 1; }

// The base part supplies `out`, `scale` and `mode`, which the run functions read next to the
// fields declared here.
struct Options : SheetValues {
    std::string path;
    std::string extent;
    bool labels = false;
    bool as_json = false;
    // The pipeline and its switches, and the older land-use labels.
    bool pipeline = false;
    // The no_ switches keep the negative sense of the command line; run_pipeline() inverts them
    // when it fills the pipeline options.
    bool no_analyze = false;
    bool restore_parcel_labels = false;
    bool no_frame = false;
    bool legacy_landuse = false;
};

// The order of the rows matters for the synopsis: the usage text of --pipeline opens a bracket
// that only the one of --no-frame closes, so the switches that depend on --pipeline have to stay
// between them.
const OptionTable kOptions{
    .before = "ENTITIES.json EXTENT",
    .rows = {sheet_out_row("plik encji zachowanych po przycięciu"),
             sheet_scale_row(),
             {.name = "--labels",
              .kind = OptionKind::flag,
              .description = "także opisy sugerowane dla obiektów, których opisy odcięto"},
             {.name = "--json", .kind = OptionKind::flag},
             {.name = "--pipeline",
              .kind = OptionKind::flag,
              .description = "cały potok przycięcia do zakresu (EXTENT jako rysunek zakresu)",
              .usage = "[--pipeline"},
             sheet_mode_row("opisy użytków i klas w potoku: replace (domyślnie), preserve_fill "
                            "albo off",
                            "[--mode off|preserve_fill|replace]"),
             {.name = "--no-analyze",
              .kind = OptionKind::flag,
              .description = "bez dopasowania i rozsuwania opisów w potoku"},
             {.name = "--restore-parcel-labels",
              .kind = OptionKind::flag,
              .description = "odbudowuje numery działek także z --no-analyze"},
             {.name = "--no-frame",
              .kind = OptionKind::flag,
              .description = "bez przerywanej ramki zakresu na warstwie Zakres",
              .usage = "[--no-frame]]"},
             {.name = "--legacy-landuse",
              .kind = OptionKind::flag,
              .description = "starsze opisy użytków gruntowych"}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

// Returns nothing once the arguments are refused, which run_clip() turns into status 2.
// Combinations of options are checked here, before a file is opened.
std::optional<Options> parse_options(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("clip", kOptions, args, values)) {
        return std::nullopt;
    }
    if (values.positional().size() != 2) {
        std::cerr << "kalviron clip: podaj plik encji i plik zakresu\n";
        return std::nullopt;
    }
    Options options;
    // Assigns only the inherited part of the struct; the fields of Options itself are filled one
    // by one below.
    static_cast<SheetValues&>(options) = sheet_values(values);
    options.path = values.positional()[0];
    options.extent = values.positional()[1];
    options.labels = values.given("--labels");
    options.as_json = values.given("--json");
    options.pipeline = values.given("--pipeline");
    options.no_analyze = values.given("--no-analyze");
    options.restore_parcel_labels = values.given("--restore-parcel-labels");
    options.no_frame = values.given("--no-frame");
    options.legacy_landuse = values.given("--legacy-landuse");
    // The mode counts as soon as one is given, whatever its text; whether it is a known mode is
    // decided in run_pipeline(). So --no-frame or --mode off without --pipeline is refused rather
    // than silently ignored.
    const bool pipeline_switches =
        options.mode || options.no_analyze || options.restore_parcel_labels || options.no_frame;
    if (pipeline_switches && !options.pipeline) {
        std::cerr << "kalviron clip: --mode, --no-analyze, --restore-parcel-labels i --no-frame "
                     "działają tylko z "
                     "--pipeline\n";
        return std::nullopt;
    }
    // Suggested labels belong to the plain cut alone. --pipeline together with --legacy-landuse
    // passes this check, and run_clip() then lets the older labels win.
    if ((options.pipeline || options.legacy_landuse) && options.labels) {
        std::cerr << "kalviron clip: --labels nie łączy się z --pipeline ani z --legacy-landuse\n";
        return std::nullopt;
    }
    return options;
}

/// The fate of one input entity, by the driver's own rules.
std::string fate_of(const wc::EntityPtr& entity, const std::set<const wc::Entity*>& removed,
                    const kal::geom::Geometry& extent) {
    // Compares addresses, not contents, so the set must point at the very objects of the input
    // list.
    if (removed.contains(entity.get())) {
        return "usunieta";
    }
    // Decorations and entities inactive for cartography are not measured against the extent. An
    // entity that is both is reported as a decoration.
    if (entity->is_decoration || !wc::is_active_for_cartography(entity.get())) {
        return entity->is_decoration ? "dekoracja" : "cala";
    }
    const auto geometry = wc::entity_to_geometry(*entity);
    // An entity without geometry counts as whole. Being covered by the extent is not enough for a
    // surface: if its boundary overlaps that of the extent, it is reported as cut.
    if (!geometry || (wc::extent_safely_covers_geometry(*entity, *geometry, extent) &&
                      !wc::surface_boundary_overlaps_extent(*entity, *geometry, extent))) {
        return "cala";
    }
    return "przycieta";
}

// Sends SIGINT to on_interrupt() for as long as the object lives and then puts the former handler
// back. Its users hold it in an optional, so that reset() can end it before the printing starts,
// while an early return ends it through the destructor.
class InterruptScope {
public:
    // Clearing the flag keeps an interrupt left over from an earlier scope from cancelling the new
    // run at once.
    InterruptScope() : m_previous(std::signal(SIGINT, on_interrupt)) { g_interrupted = 0; }
    // SIG_ERR means that signal() failed and is no handler to restore, so the default action is
    // set instead.
    ~InterruptScope() { std::signal(SIGINT, m_previous == SIG_ERR ? SIG_DFL : m_previous); }
    // A copy would restore the handler a second time, possibly while the first object still needs
    // its own.
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    void (*m_previous)(int);
};

/// Writes the entities to `path` in the entity form; false after a message.
bool write_out(const std::string& path, const std::vector<wc::EntityPtr>& entities) {
    return write_entity_file("clip", path, entities);
}

/// The clip-to-extent pipeline over the entity file, the extent file read by the pipeline.
int run_pipeline(const Options& options) {
    wc::ClipPipelineOptions pipeline;
    pipeline.klasouzytki_mode = options.mode;
    // An unknown mode is refused before anything is read.
    try {
        // Called only for the exception it throws on an unknown mode; the result is dropped. That
        // makes a bad mode a usage error with status 2, while a ValueError from the pipeline
        // itself gives 1.
        wc::detail::effective_klasouzytki_mode(pipeline);
    } catch (const kal::ValueError& error) {
        std::cerr << "kalviron clip: " << error.what() << "\n";
        return 2;
    }
    const auto entities = read_entity_file("clip", options.path);
    if (!entities) {
        return 1;
    }
    // The path is handed on unread, unlike in the other two runs, which load the extent through
    // read_extent_file().
    pipeline.dxf_path = options.extent;
    pipeline.analyze_labels = !options.no_analyze;
    pipeline.restore_parcel_labels = options.restore_parcel_labels;
    pipeline.add_extent_entity = !options.no_frame;
    pipeline.drawing_scale = options.scale;
    // Progress goes to standard error so that standard output holds nothing but the result, which
    // matters for --json. Quiet mode drops the lines altogether.
    pipeline.progress_callback = [](const std::string& text, int percent) {
        if (console::quiet()) {
            return;
        }
        std::cerr << "kalviron clip: [" << percent << "%] " << text << "\n";
    };
    wc::ClipResult result;
    // Ctrl+C is honoured until the result is written, and holds off while it is.
    std::optional<InterruptScope> interrupt(std::in_place);
    try {
        // Captures nothing and reads the global flag, so the callback depends on no local object.
        pipeline.is_cancelled = [] { return g_interrupted != 0; };
        result = wc::clip_to_extent(*entities, pipeline);
        // Catches a Ctrl+C that arrived after the pipeline last polled the flag. Without it such a
        // run would go on to write OUT.json.
        wc::check_cancel(pipeline.is_cancelled);
    } catch (const wc::ClipCancelled& error) {
        std::cerr << "kalviron clip: " << error.what() << "\n";
        // 130 is the shell convention for a program ended by Ctrl+C: 128 plus 2, the number of
        // SIGINT.
        return 130;
    } catch (const kal::ValueError& error) {
        // Stands before the general handler so that the message of a ValueError is printed as it
        // is, without the wording for a failed cut.
        std::cerr << "kalviron clip: " << error.what() << "\n";
        return 1;
    } catch (const kal::Error& error) {
        std::cerr << "kalviron clip: przycinanie nie powiodło się: " << error.what() << "\n";
        return 1;
    }
    // The scope is still active, so a Ctrl+C during the write only sets a flag that is not polled
    // again, and the file is written to its end.
    if (!options.out.empty() && !write_out(options.out, result.entities)) {
        return 1;
    }
    // From here on Ctrl+C acts as it did before the run, so long output can be interrupted.
    interrupt.reset();
    if (options.as_json) {
        // "entities" is the number of result entities; the entities themselves go only to the
        // --out file.
        const Value document =
            Value::map({{"stats", result.stats.as_map()},
                        {"label_check", result.label_check},
                        {"entities", Value(static_cast<long long>(result.entities.size()))}});
        std::cout << kal::json::dumps(document) << "\n";
        return 0;
    }
    for (const auto& [key, value] : result.stats.items()) {
        std::cout << key << ": " << value << "\n";
    }
    std::cout << "kontrola etykiet: " << kal::json::dumps(result.label_check) << "\n";
    return 0;
}

/// The labels of the older land-use label generator for the drawing and the extent.
int run_legacy_landuse(const Options& options) {
    // This path sets up no InterruptScope, so Ctrl+C keeps the handling the process already had.
    const auto entities = read_entity_file("clip", options.path);
    if (!entities) {
        return 1;
    }
    const auto extent = read_extent_file("clip", options.extent);
    if (!extent) {
        return 1;
    }
    std::vector<wc::EntityPtr> labels;
    try {
        labels = wc::generate_klasouzytki_legacy(*entities, *extent,
                                                 {nullptr, std::nullopt, options.scale});
    } catch (const kal::Error& error) {
        std::cerr << "kalviron clip: etykiety klasoużytków nie powiodły się: " << error.what()
                  << "\n";
        return 1;
    }
    if (!options.out.empty() && !write_out(options.out, labels)) {
        return 1;
    }
    if (options.as_json) {
        kal::ValueList items;
        for (const auto& label : labels) {
            // front() on an empty vector is undefined, so a label without points is reported at 0,
            // 0. The text output below does the same.
            const auto [x, y] = label->points.empty() ? wc::XY{0.0, 0.0} : label->points.front();
            items.push_back(Value::map({{"text", Value(label->text_content)},
                                        {"x", Value(x)},
                                        {"y", Value(y)},
                                        {"rotation", Value(label->text_rotation)},
                                        {"text_height", Value(label->text_height)}}));
        }
        std::cout << kal::json::dumps(Value::map({{"labels", Value::list(std::move(items))}}))
                  << "\n";
        return 0;
    }
    std::cout << "etykiety klasoużytków: " << labels.size() << "\n";
    for (const auto& label : labels) {
        const auto [x, y] = label->points.empty() ? wc::XY{0.0, 0.0} : label->points.front();
        // The repr form writes enough digits to read the same double back, where the stream
        // default would round to six significant digits.
        std::cout << label->text_content << " " << kal::py::py_repr_float(x) << " "
                  << kal::py::py_repr_float(y) << " "
                  << kal::py::py_repr_float(label->text_rotation) << " "
                  << kal::py::py_repr_float(label->text_height) << "\n";
    }
    return 0;
}

// Parses the arguments and picks one of three runs; the plain cut is done here. Status 0 means
// success, 1 a failure in reading, cutting or writing, 2 wrong arguments, and 130 a cancelled cut.
int run_clip(const std::vector<std::string>& args) {
    const auto options = parse_options(args);
    if (!options) {
        return 2;
    }
    // Tested before the pipeline, so with both switches given only the older labels are made.
    if (options->legacy_landuse) {
        return run_legacy_landuse(*options);
    }
    if (options->pipeline) {
        return run_pipeline(*options);
    }
    const auto entities = read_entity_file("clip", options->path);
    if (!entities) {
        return 1;
    }
    const auto extent = read_extent_file("clip", options->extent);
    if (!extent) {
        return 1;
    }
    std::vector<wc::EntityPtr> kept;
    std::vector<wc::EntityPtr> removed;
    std::vector<wc::EntityPtr> suggestions;
    // Ctrl+C is honoured until the result is written, and holds off while it is.
    std::optional<InterruptScope> interrupt(std::in_place);
    const auto is_cancelled = [] { return g_interrupted != 0; };
    try {
        // Both lists are declared outside the try block because the fates, the counts and the
        // output below still need them.
        std::tie(kept, removed) =
            wc::classify_and_clip(*entities, *extent, options->scale, is_cancelled);
        if (options->labels) {
            // The index is fresh for this call and passed by address, so it has to outlive
            // analyze_labels() and is dropped right after it.
            wc::LabelCollisionIndex index;
            suggestions = wc::analyze_labels(kept, removed, *extent, *entities,
                                             {&index, options->scale, {}, {}, {}, is_cancelled});
        }
    } catch (const wc::ClipCancelled& error) {
        std::cerr << "kalviron clip: " << error.what() << "\n";
        return 130;
    } catch (const kal::Error& error) {
        std::cerr << "kalviron clip: przycinanie nie powiodło się: " << error.what() << "\n";
        return 1;
    }
    // Holds plain pointers for quick lookup in fate_of(); `removed` stays alive to the end of the
    // function and keeps them valid.
    const std::set<const wc::Entity*> removed_set = [&] {
        std::set<const wc::Entity*> set;
        for (const auto& e : removed) {
            set.insert(e.get());
        }
        return set;
    }();
    std::vector<std::string> fates;
    long long whole = 0;
    long long cut = 0;
    // Adds one fate per input entity in input order, which lets both outputs below pair fates[i]
    // with entity i. Decorations and removed entities enter neither sum: the fates cala,
    // dekoracja, przycieta and usunieta give whole = 1 and cut = 1.
    for (const auto& entity : *entities) {
        fates.push_back(fate_of(entity, removed_set, *extent));
        whole += fates.back() == "cala" ? 1 : 0;
        cut += fates.back() == "przycieta" ? 1 : 0;
    }
    // The suggested labels follow the kept entities in the file, while `kept` itself stays
    // unchanged so that its size can still be reported.
    std::vector<wc::EntityPtr> written = kept;
    written.insert(written.end(), suggestions.begin(), suggestions.end());
    // The loop over the fates does not poll the flag, so this is the last look before OUT.json is
    // written. A Ctrl+C after this point no longer cancels the run.
    if (is_cancelled()) {
        std::cerr << "kalviron clip: " << wc::CLIP_CANCELLED_MESSAGE << "\n";
        return 130;
    }
    if (!options->out.empty() && !write_out(options->out, written)) {
        return 1;
    }
    // The file is complete by now, so the former handler comes back before the printing.
    interrupt.reset();
    // Converts the unsigned sizes to the signed integer type that is also used for the other
    // counts in the document.
    const auto count = [](std::size_t n) { return Value(static_cast<long long>(n)); };
    if (options->as_json) {
        kal::ValueList items;
        for (std::size_t i = 0; i < fates.size(); ++i) {
            items.push_back(Value::map({{"index", count(i)}, {"fate", fates[i]}}));
        }
        const Value document = Value::map({{"kept", count(kept.size())},
                                           {"removed", count(removed.size())},
                                           {"whole", Value(whole)},
                                           {"cut", Value(cut)},
                                           {"suggested", count(suggestions.size())},
                                           {"entities", Value::list(std::move(items))}});
        std::cout << kal::json::dumps(document) << "\n";
        return 0;
    }
    std::cout << "zachowane: " << kept.size() << " | usunięte: " << removed.size()
              << " | całe: " << whole << " | przycięte: " << cut
              << " | sugerowane opisy: " << suggestions.size() << "\n";
    for (std::size_t i = 0; i < fates.size(); ++i) {
        const auto& e = *(*entities)[i];
        std::cout << i << " " << e.entity_type << " " << e.gml_code << " " << e.gml_local_id << ": "
                  << fates[i] << "\n";
    }
    return 0;
}

// The Writes entry declares that the command writes a user file only when --out is given, which
// matches the `out` checks in all three runs.
const CommandRegistration clip_registration(
    Command{
        "clip",
        {},
        "przycięcie rysunku do zakresu arkusza: encje zachowane (i z --labels sugerowane opisy) do "
        "OUT.json, "
        "liczby oraz los każdej encji wejściowej (EXTENT: DXF albo plik encji z zamkniętą "
        "polilinią); "
        "z --pipeline "
        "cały potok przycinania (opisy, klasoużytki, ramka), z --legacy-landuse etykiety "
        "klasoużytków "
        "starszym "
        "generatorem",
        run_clip,
        {Writes{.user_file = true, .when = "--out"}},
    },
    kOptions);

} // namespace
} // namespace kal::tools
