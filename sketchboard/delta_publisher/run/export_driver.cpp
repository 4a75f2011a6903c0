// The versioned differential export: its entry point, the run frame shared
// by the stages (result record, progress, cancellation, pending files) and
// the coordinate system of the drawing.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/publication_set.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/file_writer/detail/file_writer.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/schema_writer/exports.hpp"

namespace kal::sketchboard::delta_publisher {

namespace detail {

namespace {

// PL-1992 (EPSG 2180): the extent of its eastings and northings in metres.
constexpr double kPl1992MinEasting = 100000.0;
constexpr double kPl1992MaxEasting = 900000.0;
constexpr double kPl1992MinNorthing = 100000.0;
constexpr double kPl1992MaxNorthing = 800000.0;

// Both ends of each range belong to the extent, so (100000, 100000) and (900000, 800000) are
// inside, while (99999, 500000) is not.
bool in_pl1992_extent(const Point& point) {
    return point.first >= kPl1992MinEasting && point.first <= kPl1992MaxEasting &&
           point.second >= kPl1992MinNorthing && point.second <= kPl1992MaxNorthing;
}

/// Refuses a base name that would lead the targets out of the output folder.
std::optional<std::string> base_name_refusal(const std::string& base_name) {
    // Both separators are looked for on every platform: a POSIX path treats a backslash as an
    // ordinary character, so the test for an absolute path would say nothing about "sub\wynik".
    const bool separator =
        base_name.find('/') != std::string::npos || base_name.find('\\') != std::string::npos;
    // Two dots in a row refuse the name wherever they stand, so "a..b" is refused too; single
    // dots, as in "wynik.v2", pass.
    const bool parent = base_name.find("..") != std::string::npos;
    const bool absolute = std::filesystem::path(base_name).is_absolute();
    if (separator || parent || absolute) {
        return "Nazwa bazowa plikow eksportu \"" + base_name +
               "\" nie moze zawierac separatora sciezki, \"..\" ani sciezki bezwzglednej. Podaj "
               "sama nazwe "
               "pliku; nic nie zapisano.";
    }
    return std::nullopt;
}

/// Removes every pending file of the run on any exit that did not publish.
class PendingOutputsGuard {
public:
    // The guard keeps a reference, so the run must outlive it. In run_export it is declared after
    // the shared state and the KeptState, so it is destroyed before them: the pending files are
    // gone by the time the state is handed to the caller.
    explicit PendingOutputsGuard(ExportRun& run) : m_run(run) {}
    PendingOutputsGuard(const PendingOutputsGuard&) = delete;
    PendingOutputsGuard& operator=(const PendingOutputsGuard&) = delete;
    ~PendingOutputsGuard() { m_run.cleanup_pending_outputs(); }

private:
    ExportRun& m_run;
};

// Gives a reference into the result, made as an empty list when the key is missing, so a push_back
// on it changes the result itself.
Value& list_entry(Value& result, const char* key) { return result.setdefault(key, Value::list()); }

} // namespace

// Two different rules decide. A first vertex with an easting in a PL-2000 zone settles the answer
// at once, whatever came before it; PL-1992 needs every point of the drawing inside its extent and
// so is known only after the whole loop. Null entities and entities without points are passed
// over.
std::optional<int> detect_epsg_from_entities(const EntityList& entities) {
    bool any_point = false;
    bool all_pl1992 = true;
    for (const auto& ent : entities) {
        if (!ent || ent->points.empty()) {
            continue;
        }
        const double x = ent->points.front().first;
        if (x > 1000000.0) {
            // The cast drops the fraction: 7500000 gives zone 7 and EPSG 2178. 4500000 gives zone
            // 4, which is not accepted; its points then go through the extent test below, fail it
            // and rule out PL-1992, but a later entity may still name a zone.
            const auto zone = static_cast<long long>(x / 1000000.0);
            if (zone >= 5 && zone <= 8) {
                return static_cast<int>(2171 + zone);
            }
        }
        for (const auto& point : ent->points) {
            any_point = true;
            all_pl1992 = all_pl1992 && in_pl1992_extent(point);
        }
    }
    // Without any_point an empty drawing would pass as PL-1992, since all_pl1992 starts out true.
    if (any_point && all_pl1992) {
        return 2180;
    }
    return std::nullopt;
}

// Asking for a register that has no list yet adds an empty one at the end, so the lists stand in
// the order in which they were first asked for. To look without adding, use find_export_list.
EntityList& ExportRun::export_list(const std::string& baza) {
    for (auto& [key, list] : export_entities) {
        if (key == baza) {
            return list;
        }
    }
    export_entities.emplace_back(baza, EntityList{});
    return export_entities.back().second;
}

// Null means that no list was ever made for the register, which is not the same as an empty list.
const EntityList* ExportRun::find_export_list(const std::string& baza) const {
    for (const auto& [key, list] : export_entities) {
        if (key == baza) {
            return &list;
        }
    }
    return nullptr;
}

void ExportRun::report(int percent, const std::string& stage, const std::string& detail) const {
    report_export_progress(options.progress_callback, Value(static_cast<std::int64_t>(percent)),
                           Value(stage), Value(detail));
}

void ExportRun::add_error(const std::string& text) {
    list_entry(result, "bledy").push_back(Value(text));
}

void ExportRun::add_warning(const std::string& text) {
    list_entry(result, "ostrzezenia").push_back(Value(text));
}

bool ExportRun::has_errors() const { return !result.get_or("bledy").empty(); }

// A cancelled run leaves as an exception, not as an entry in "bledy". The pending files are
// removed before it is passed on; for other exceptions the guard in run_export does that.
void ExportRun::check_cancelled() {
    try {
        check_export_cancelled(options.cancel_callback);
    } catch (const GmlExportCancelled&) {
        cleanup_pending_outputs();
        throw;
    }
}

// May be called more than once: after a cancellation the guard calls it again and finds both lists
// empty.
void ExportRun::cleanup_pending_outputs() {
    const std::vector<std::string> paths = pending_output_paths;
    for (const auto& path : paths) {
        // The error_code overloads report a failure instead of throwing, which matters because
        // this also runs in a destructor while an exception is under way. A file that cannot be
        // removed does not stop the removal of the next ones.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            std::filesystem::remove(path, error);
        }
    }
    pending_output_paths.clear();
    pending_outputs.clear();
}

// Adds nothing once an error is recorded. Otherwise it compares the drawing with what was chosen
// and written, and so must come after the stages that fill those lists.
void account_drawn_changes(ExportRun& run) {
    if (run.has_errors()) {
        return;
    }
    // The warnings given so far are copied out as texts before the loop below starts to add to the
    // same list.
    std::vector<std::string> given;
    const Value warnings = run.result.get_or("ostrzezenia", Value::list());
    for (const auto& warning : warnings.elements()) {
        given.push_back(kal::py::text_or_empty(warning));
    }
    for (const auto& warning : unaccounted_drawn_change_warnings(
             run.entities, run.label_entities_by_baza, run.export_entities,
             run.neighbour_label_moves_ignored, run.written_drawing, run.selected_bazy, given)) {
        run.add_warning(warning);
    }
}

// With the base name "wynik" the register EGIB gives "wynik-EGiB.gml" in the output folder: the
// suffix comes from the table and may differ from the key. A register without an entry there gives
// nullopt.
std::optional<std::string> diff_target_path(const ExportRun& run, const std::string& baza) {
    for (const auto& [key, suffix] : tables().DIFF_OUTPUT_SUFFIXES) {
        if (key == baza) {
            return (std::filesystem::path(run.output_dir) / (run.base_name + "-" + suffix + ".gml"))
                .string();
        }
    }
    return std::nullopt;
}

} // namespace detail

namespace {

/// Hands the run's state to the caller's keep_state, if any, when the run ends.
class KeptState {
public:
    // The callback is held by reference, so the caller's options must live until this object is
    // destroyed.
    KeptState(const std::function<void(std::shared_ptr<void>)>& keep, std::shared_ptr<void> state)
        : m_keep(keep), m_state(std::move(state)) {}
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;
    // Runs on each return and also when an exception leaves the run. The callback must not throw,
    // as an exception leaving a destructor ends the program.
    ~KeptState() {
        if (m_keep) {
            m_keep(std::move(m_state));
        }
    }

private:
    const std::function<void(std::shared_ptr<void>)>& m_keep;
    std::shared_ptr<void> m_state;
};

/// The export of `entities`; of `given` (the same list) without copying it, when set.
Value run_export(const EntityList& entities, EntityList* given, const std::string& tryb,
                 const std::vector<std::string>& bazy, const std::string& output_dir,
                 const std::string& base_name, const DiffExportOptions& options) {
    using namespace detail;
    loaded_state();
    auto state = std::make_shared<ExportRun>(entities, tryb, bazy, output_dir, base_name, options);
    const KeptState kept(options.keep_state, state);
    ExportRun& run = *state;
    run.given_entities = given;
    // The two names of the area mode become one here, so the later stages have a single text to
    // compare with. The change goes into the run's own options; the caller's stay as given.
    if (run.options.egib_mode == "obszarowy") {
        run.options.egib_mode = "zurovide";
    }
    if (run.options.srs_name.empty()) {
        if (const auto epsg = detect_epsg_from_entities(entities)) {
            run.options.srs_name = "urn:ogc:def:crs:EPSG::" + std::to_string(*epsg);
        } else {
            // The unknown system is merely noted here. It becomes an error after the selection, so
            // a drawing with nothing to export still ends without one.
            run.srs_unknown = true;
        }
    }
    run.selected_bazy.insert(bazy.begin(), bazy.end());
    // The keys are set before the first possible return, so a refused run carries them as well,
    // and in this fixed order.
    run.result.set("nowe", Value(std::int64_t{0}));
    run.result.set("zmodyfikowane", Value(std::int64_t{0}));
    run.result.set("usuniete", Value(std::int64_t{0}));
    run.result.set("zweryfikowane", Value(std::int64_t{0}));
    run.result.set("bledy", Value::list());
    run.result.set("ostrzezenia", Value::list());
    run.result.set("pliki", Value::list());
    run.result.set("raport_zmian", Value::list());
    run.result.set("archive_modified", Value(options.archive_modified));
    run.result.set("coordinate_decimals", options.coordinate_decimals);

    // The refusals from here to the guard come before the first progress report and the first
    // cancellation poll, and before any stage has made a pending file.
    if (const auto refusal = base_name_refusal(base_name)) {
        run.add_error(*refusal);
        return run.result;
    }
    if (!options.source_gml_path.empty()) {
        run.protected_paths.push_back(options.source_gml_path);
    }
    run.protected_paths.insert(run.protected_paths.end(), options.protected_paths.begin(),
                               options.protected_paths.end());
    std::vector<std::string> targets;
    for (const auto& [key, suffix] : tables().DIFF_OUTPUT_SUFFIXES) {
        if (run.has(key)) {
            targets.push_back(*diff_target_path(run, key));
        }
    }
    if (const auto refused = kal::sketchboard::schema_writer::refused_gml_target(targets)) {
        run.add_error(*refused);
        return run.result;
    }
    // A base name "zrodlo" with the source "zrodlo-BDOT500.gml" in the same folder is caught here.
    // One such target refuses the whole run, not just its register.
    const auto overwritten = kal::sketchboard::schema_writer::gml_targets_overwriting_sources(
        targets, run.protected_paths);
    if (!overwritten.empty()) {
        run.add_error(
            "Eksport zapisalby wynik w miejscu zrodlowego pliku GML: " +
            kal::text::join(overwritten, "; ") +
            ". Zmien nazwe bazowa albo folder eksportu. Plik zrodlowy nie zostal zmieniony.");
        return run.result;
    }

    const PendingOutputsGuard pending_guard(run);
    const std::string scope = kal::text::join(bazy, ", ");
    run.report(0, "Przygotowanie danych",
               "Zakres: " + (scope.empty() ? std::string("brak wybranych baz") : scope) + ".");
    run.check_cancelled();
    if (!LXML_AVAILABLE()) {
        run.add_error("Brak biblioteki lxml!");
        return run.result;
    }
    // Snapshot readings are shared by every stage of the run.
    const SnapshotReadings readings;
    if (!prepare_working_copy(run)) {
        return run.result;
    }
    analyse_changes(run);
    if (!select_export_objects(run)) {
        account_drawn_changes(run);
        return run.result;
    }
    if (run.srs_unknown) {
        run.add_error(
            "Nie mozna ustalic ukladu wspolrzednych rysunku (wspolrzedne poza strefami PL-2000 i "
            "ukladem PL-1992). Podaj srsName eksportu; nic nie zapisano.");
        return run.result;
    }
    // Something is to be written: the folder must be there (it is not made).
    std::error_code folder_error;
    // Tested after the selection, so a missing folder is no error when there is nothing to write.
    if (!std::filesystem::is_directory(run.output_dir, folder_error)) {
        run.add_error("Folder eksportu nie istnieje: " + run.output_dir +
                      ". Utworz go albo wskaz istniejacy folder; nic nie zapisano.");
        return run.result;
    }
    // One export into the folder at a time, from the restore below until
    // the publication's folder is gone.
    std::optional<kal::fs::FolderLock> folder_lock;
    // The optional lets the lock be taken inside the try and still live to the end of the
    // function. It is declared before set_folder and is therefore released after it.
    try {
        folder_lock.emplace(
            kal::fs::lock_export_folder(run.output_dir, [](const std::string& sentence) {
                // Waiting for another export is told on the console and leaves no trace in the
                // result.
                kal::console::progress("[EXPORT GML] " + sentence);
            }));
    } catch (const kal::OsError& failure) {
        run.add_error(std::string(failure.what()) + "; nic nie zapisano.");
        return run.result;
    }
    // The run's set folder, made at once (so that an export waiting for the
    // folder can tell it an export) and locked until the run ends; the
    // publication lists its set there.
    std::optional<kal::fs::PublicationFolder> set_folder;
    try {
        set_folder.emplace(kal::fs::make_publication_folder(
            std::filesystem::path(run.output_dir) / "x", ".gml-export-backup-"));
    } catch (const kal::OsError& failure) {
        run.add_error(std::string(failure.what()) + "; nic nie zapisano.");
        return run.result;
    }
    // An earlier export stopped among its renames: its set is put back first.
    try {
        // The run's own set folder already stands in the output folder at this point, so its path
        // is handed over with the call. Each line that comes back is shown on the console and also
        // kept as a warning of the result.
        for (const std::string& line :
             kal::fs::restore_interrupted_publications(run.output_dir, set_folder->path())) {
            kal::console::warning("[EXPORT GML] " + line);
            run.add_warning(line);
        }
    } catch (const kal::OsError& failure) {
        run.add_error(std::string("Blad przywracania przerwanego publikowania zestawu: ") +
                      failure.what() + "; nic nie zapisano.");
        return run.result;
    }
    RegisterBuildContext context;
    if (!prepare_register_build(run, context)) {
        return run.result;
    }
    // A register that cannot be built ends the run at once. A failed write only records its error,
    // so the next register is still built and written and its own errors come to light in the same
    // run.
    for (std::size_t index = 0; index < context.registers_to_build.size(); ++index) {
        const std::string& baza = context.registers_to_build[index];
        std::vector<GMLObjectPtr> objects;
        int build_end = 0;
        int base_end = 0;
        if (!build_register_objects(run, context, baza, index, objects, build_end, base_end)) {
            return run.result;
        }
        if (!objects.empty()) {
            write_register_file(run, baza, objects, build_end, base_end);
        }
    }
    // Reached even after a write error.
    publish_file_set(run, *set_folder);
    account_drawn_changes(run);
    return run.result;
}

/// A warning given before the run ended says the export went on; after a
/// run that published nothing it keeps its finding and loses that claim.
constexpr std::string_view kWentOn = "Eksport nie zostal przerwany";

Value export_entities(const EntityList& entities, EntityList* given, const std::string& tryb,
                      const std::vector<std::string>& bazy, const std::string& output_dir,
                      const std::string& base_name, const DiffExportOptions& options) {
    Value result = run_export(entities, given, tryb, bazy, output_dir, base_name, options);
    // The warnings are edited only when there are errors and no published file; any other result
    // goes back as it is.
    if (result.get_or("bledy", Value::list()).empty() ||
        !result.get_or("pliki", Value::list()).empty()) {
        return result;
    }
    Value kept = Value::list();
    for (const auto& warning : result.get_or("ostrzezenia", Value::list()).elements()) {
        std::string text = kal::py::text_or_empty(warning);
        if (const auto at = text.find(kWentOn); at != std::string::npos) {
            // The text is cut where the phrase begins, so "Finding. Eksport nie zostal przerwany."
            // becomes "Finding."; whatever followed the phrase goes with it.
            text = std::string(detail::strip(text.substr(0, at)));
        }
        kept.push_back(Value(std::move(text)));
    }
    result.set("ostrzezenia", std::move(kept));
    return result;
}

} // namespace

Value eksportuj_gml_roznicowy(const EntityList& entities, const std::string& tryb,
                              const std::vector<std::string>& bazy, const std::string& output_dir,
                              const std::string& base_name, const DiffExportOptions& options) {
    return export_entities(entities, nullptr, tryb, bazy, output_dir, base_name, options);
}

Value eksportuj_gml_roznicowy(EntityList&& entities, const std::string& tryb,
                              const std::vector<std::string>& bazy, const std::string& output_dir,
                              const std::string& base_name, const DiffExportOptions& options) {
    // The same list is passed twice: as the entities to read and, through the pointer, as the sign
    // that they may be used without copying. It is cleared only after the run, which still reads
    // it.
    const Value result =
        export_entities(entities, &entities, tryb, bazy, output_dir, base_name, options);
    entities.clear();
    return result;
}

} // namespace kal::sketchboard::delta_publisher
