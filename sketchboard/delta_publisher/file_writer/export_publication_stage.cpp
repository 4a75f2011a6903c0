// The writing of a run: each register to a hidden pending file, checked and
// registered; then the stop rule, the publication of the whole set at once
// with backups and roll-back, the schemas beside the published files and
// the closing report.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/sys/publication_set.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "conformance/provenance_audit/provenance_audit.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/file_writer/detail/file_writer.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

namespace sw = kal::sketchboard::schema_writer;
namespace sws = kal::sketchboard::schema_writer::shared;
namespace sg = kal::host::schema_gate;

void remove_quietly(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        std::filesystem::remove(path, error);
    }
}

Value manifest_value(const std::vector<GMLObjectPtr>& objects) {
    Value entries = Value::list();
    for (const auto& entry : kal::conformance::provenance_audit::build_export_manifest(objects)) {
        Value defaulted = Value::list();
        for (const auto& field : entry.defaulted_fields) {
            defaulted.push_back(Value(field));
        }
        entries.push_back(Value::map({{"gml_id", Value(entry.gml_id)},
                                      {"object_type", Value(entry.object_type)},
                                      {"local_id", Value(entry.local_id)},
                                      {"origin", Value(entry.origin)},
                                      {"defaulted_fields", defaulted}}));
    }
    return entries;
}

/// The schema check of an EGiB file, by the rule of the other registers: a
/// finding in an edited object ends the export (its element and reason
/// named, nothing published), those in members written verbatim from the
/// register are source defects.
void validate_egib_file(ExportRun& run, const std::string& file_path) {
    const auto gate = kal::plugin::Registry::instance().require<sg::Module>(sg::MODULE_NAME);
    const sg::XsdResult checked = gate->validate_xsd_function()(file_path, "EGIB", std::nullopt);
    if (checked.valid) {
        return;
    }
    const auto [own_errors, source_errors] =
        sws::split_source_xsd_errors(file_path, Value::list(checked.errors));
    if (!own_errors.empty()) {
        std::vector<std::string> first(
            own_errors.begin(),
            own_errors.begin() +
                static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, own_errors.size())));
        run.add_error("EGIB: wynik niezgodny z XSD w " + std::to_string(own_errors.size()) +
                      " miejscach obiektow nowych lub edytowanych (" +
                      kal::text::join(first, "; ") +
                      "). Popraw te obiekty przed eksportem; nic nie opublikowano.");
    }
    if (!source_errors.empty()) {
        const std::string text =
            "EGIB: " + std::to_string(source_errors.size()) +
            " bledow XSD w obiektach, ktorych nie edytowano - sa juz w pliku z zasobu (np. " +
            source_errors.front() + "). Wyeksportowano je bez zmian - zglos je do PODGiK.";
        run.result.setdefault("wady_zrodla", Value::list()).push_back(Value(text));
        run.add_warning(text);
    }
}

/// What a target held before the publication: nothing, or its size and
/// modification time (a restored backup keeps both).
struct TargetState {
    bool existed = false;
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
};

TargetState target_state(const std::string& path) {
    std::error_code error;
    TargetState state;
    if (!std::filesystem::is_regular_file(path, error)) {
        return state;
    }
    state.existed = true;
    state.size = std::filesystem::file_size(path, error);
    try {
        state.mtime_ns = kal::fs::mtime_ns(path);
    } catch (const kal::OsError&) {
        // A time that cannot be read is kept as -1, a value no readable time has.
        state.mtime_ns = -1;
    }
    return state;
}

/// Whether every target holds again what it held before the failed
/// publication, or is absent when it was new.
bool publication_rolled_back(const std::vector<sws::PendingPair>& pairs,
                             const std::vector<TargetState>& before) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TargetState now = target_state(pairs[i].second);
        if (now.existed != before[i].existed ||
            (now.existed && (now.size != before[i].size || now.mtime_ns != before[i].mtime_ns))) {
            return false;
        }
        std::error_code error;
        if (!before[i].existed && std::filesystem::exists(pairs[i].second, error)) {
            return false;
        }
    }
    return true;
}

bool hex_digits(std::string_view text, std::size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

/// Names in a warning each hidden file of the export's writers that a run
/// killed midway left in `folder`: a register's pending file
/// ("." + target + "." + 32 hex + ".part"), the GML writer's temporary
/// (".gml-export-" + 12 hex + ".part") and a schema copy's (".xsd-copy-").  They are kept: another
/// export may still be writing them.
void name_leftovers(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view suffix = ".part";
        if (!name.starts_with(".") || !name.ends_with(suffix)) {
            continue;
        }
        const std::string_view stem(name.data(), name.size() - suffix.size());
        constexpr std::size_t kWriterHex = 12;
        constexpr std::size_t kPendingHex = 32;
        bool of_writer = false;
        for (const std::string_view writer : {".gml-export-", ".xsd-copy-"}) {
            of_writer = of_writer || (stem.starts_with(writer) &&
                                      hex_digits(stem.substr(writer.size()), kWriterHex));
        }
        const std::size_t dot = stem.rfind('.');
        const bool pending = !of_writer && dot != std::string_view::npos && dot > 1 &&
                             hex_digits(stem.substr(dot + 1), kPendingHex);
        if (!of_writer && !pending) {
            continue;
        }
        const std::string of =
            pending ? " pliku " + (folder / std::string(stem.substr(1, dot - 1))).string()
                    : std::string(" do folderu ") + folder.string();
        console::warning("Plik " + it->path().string() + " został po przerwanym eksporcie" + of +
                         "; nie usunięto go (usuń go, gdy żaden eksport do tego folderu nie trwa)");
    }
}

} // namespace

void write_register_file(ExportRun& run, const std::string& baza,
                         std::vector<GMLObjectPtr>& objects, int build_end, int base_end) {
    run.report(build_end, "Zapisywanie bazy " + baza,
               "Zbudowano " + std::to_string(objects.size()) +
                   " obiektow GML. Tworzenie dokumentu XML.");
    run.check_cancelled();
    const std::string target = *diff_target_path(run, baza);
    if (!run.leftovers_named) {
        run.leftovers_named = true;
        name_leftovers(run.output_dir);
    }
    const std::string pending = (std::filesystem::path(run.output_dir) /
                                 ("." + std::filesystem::path(target).filename().string() + "." +
                                  kal::hash::uuid4_hex() + ".part"))
                                    .string();
    GMLNamespace register_namespace = GMLNamespace::EGIB;
    for (const auto& [key, member] : tables().BAZA_TO_NS) {
        if (key == baza) {
            register_namespace = member;
        }
    }
    DiffWriteOptions options;
    options.gesut_legacy_relations = run.options.gesut_legacy_relations;
    options.cancel_callback = run.options.cancel_callback;
    options.repeated_by_export = ids_repeated_by_export(objects, run.entities);
    options.progress_callback = [&run, &baza, build_end, base_end](int done, int total,
                                                                   const std::string& detail) {
        const double ratio = std::clamp(
            static_cast<double>(done) / static_cast<double>(std::max(1, total)), 0.0, 1.0);
        run.report(build_end + static_cast<int>((base_end - build_end) * ratio),
                   "Zapisywanie bazy " + baza, detail);
    };
    try {
        write_diff_gml(objects, pending, register_namespace, run.options.srs_name, run.tryb,
                       options);
        // Registered at once, so that every later exit removes it.
        run.pending_output_paths.push_back(pending);
        // An identifier the export wrote twice from one source object is the
        // export's own error wherever the schema finds it, never the source's.
        for (const auto& id : options.repeated_by_export) {
            sws::export_state().export_source_verbatim_ids.erase(id);
        }
        if (register_namespace == GMLNamespace::EGIB) {
            validate_egib_file(run, pending);
        } else {
            // A finding in an edited object ends the export, naming it.
            sws::validate_exported_models(pending, {register_namespace}, true);
        }
        for (const auto& text : sw::pop_source_defect_warnings()) {
            run.result.setdefault("wady_zrodla", Value::list()).push_back(Value(text));
            run.add_warning(text);
        }
        run.result.setdefault("wady_zrodla", Value::list());
        for (const auto& text : sw::pop_program_xsd_warnings()) {
            run.add_warning(text);
        }
        run.pending_outputs.push_back(
            {pending, target, register_namespace, manifest_value(objects)});
        note_written_objects(run.written_drawing, baza, objects);
        run.report(base_end, "Baza " + baza + " gotowa",
                   "Przygotowano " + std::filesystem::path(target).filename().string() +
                       " do bezpiecznego zapisu.");
        run.check_cancelled();
    } catch (const GmlExportCancelled&) {
        remove_quietly(pending);
        run.check_cancelled();
        throw;
    } catch (const std::exception& error) {
        remove_quietly(pending);
        std::erase(run.pending_output_paths, pending);
        run.add_error("Blad zapisu " + target + ": " +
                      sws::message_naming_target(error.what(), pending, target));
    }
}

void publish_file_set(ExportRun& run, kal::fs::PublicationFolder& backup) {
    if (run.has_errors()) {
        run.cleanup_pending_outputs();
        return;
    }
    if (!run.pending_outputs.empty()) {
        run.report(92, "Finalizacja plikow",
                   "Zastepowanie plikow docelowych kompletnym zestawem wynikowym.");
        run.check_cancelled();
        std::vector<sws::PendingPair> pairs;
        std::vector<TargetState> before;
        for (const auto& output : run.pending_outputs) {
            pairs.emplace_back(output.pending_path, output.target_path);
            before.push_back(target_state(output.target_path));
        }
        // Each register's schema beside its file is one of the set: staged
        // now, published with the files, and a copy that cannot be made
        // fails the export before any file is replaced.
        for (const auto& output : run.pending_outputs) {
            try {
                const auto staged = stage_xsd_for_namespace(
                    output.register_namespace,
                    std::filesystem::path(output.target_path).parent_path().string());
                if (staged) {
                    run.pending_output_paths.push_back(staged->first);
                    pairs.push_back(*staged);
                    before.push_back(target_state(staged->second));
                }
            } catch (const std::exception& error) {
                run.cleanup_pending_outputs();
                run.add_error(error.what());
                return;
            }
        }
        try {
            std::vector<std::string> kept;
            try {
                kept = sws::publish_gml_set(pairs, backup.path().string(), run.protected_paths);
            } catch (const std::exception& error) {
                if (!publication_rolled_back(pairs, before)) {
                    // The list names the kept earlier files beside the
                    // targets: the folder stays for the next export.
                    backup.keep();
                    throw kal::OsError(std::string(error.what()) +
                                       "; nie wszystkie pliki docelowe przywrócono - lista "
                                       "publikowania z ich poprzednią treścią została w " +
                                       backup.path().string());
                }
                throw;
            }
            // Every target holds its new file: the publication has
            // succeeded, and a folder that cannot be removed is only told.
            if (!kept.empty()) {
                // Its list names the earlier files left beside the targets.
                backup.keep();
                run.add_warning("Pliki GML zostały opublikowane, ale nie udało się usunąć folderu "
                                "tymczasowego " +
                                backup.path().string() + " (" + sws::kept_files_left(kept) +
                                "); usunie go następny eksport do folderu " + run.output_dir + ".");
            } else if (const std::string left = backup.remove(); !left.empty()) {
                run.add_warning("Pliki GML zostały opublikowane, ale nie usunięto folderu "
                                "tymczasowego " +
                                backup.path().string() + " (" + left +
                                "); usunie go następny eksport do folderu " + run.output_dir + ".");
            }
        } catch (const std::exception& error) {
            run.cleanup_pending_outputs();
            run.add_error(std::string("Blad finalizacji zestawu GML: ") + error.what());
            return;
        }
        run.pending_output_paths.clear();
        const std::size_t count = run.pending_outputs.size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto& output = run.pending_outputs[i];
            run.result.setdefault("pliki", Value::list()).push_back(Value(output.target_path));
            run.result.setdefault("export_manifests", Value::map())
                .set(output.target_path, output.manifest);
            run.report(92 + static_cast<int>(7 * (i + 1) / count), "Finalizacja plikow",
                       "Zapisano " + std::to_string(i + 1) + " z " + std::to_string(count) +
                           " plikow docelowych.");
        }
        std::vector<std::string> targets;
        for (const auto& output : run.pending_outputs) {
            targets.push_back(output.target_path);
        }
        if (const std::string note =
                sw::files_outside_set_note(run.output_dir, run.base_name, targets);
            !note.empty()) {
            run.add_warning(note);
        }
        run.pending_outputs.clear();
    }
    const std::size_t written = run.result.get_or("pliki", Value::list()).size();
    if (written == 0 && !run.has_errors()) {
        run.result.set("no_changes", Value(true));
    }
    run.report(100, "Eksport zakonczony", "Zapisano " + std::to_string(written) + " plikow GML.");
}

} // namespace kal::sketchboard::delta_publisher::detail
