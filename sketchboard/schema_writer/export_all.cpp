// The export of all registers: one full export per register into a hidden
// staging folder, then the whole set published at once.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/publication_set.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace rf = kal::host::register_features;

namespace {

const std::vector<rf::GMLNamespace>& default_run() {
    static const std::vector<rf::GMLNamespace> registers = {
        rf::GMLNamespace::EGIB, rf::GMLNamespace::BDOT500, rf::GMLNamespace::GESUT,
        rf::GMLNamespace::PRPOG};
    return registers;
}

bool takes_part(const std::vector<GMLObjectPtr>& objects, rf::GMLNamespace register_namespace) {
    for (const auto& obj : objects) {
        if (obj && obj->namespace_ == register_namespace) {
            return true;
        }
    }
    return false;
}

void warn_staging_folder_left(const std::string& folder, const std::string& why) {
    kal::console::warning("[EXPORT GML] Ostrzeżenie: nie udało się usunąć folderu tymczasowego " +
                          folder + " (" + why +
                          "). Pliki GML zostały opublikowane; folder usunie następny eksport do "
                          "tego folderu albo można go usunąć ręcznie.");
}

/// Removes the staging folder after the set was published (its list
/// first, its lock file last).  The targets already hold the new files, so
/// a failure here is only reported.
void remove_staging_folder(kal::fs::PublicationFolder& staging) {
    const std::string folder = staging.path().string();
    if (!shared::driver_hooks().remove_staging_folder) {
        if (const std::string left = staging.remove(); !left.empty()) {
            warn_staging_folder_left(folder, left);
        }
        return;
    }
    staging.keep();
    try {
        shared::driver_hooks().remove_staging_folder(folder);
    } catch (const std::exception& error) {
        warn_staging_folder_left(folder, error.what());
    }
}

/// Creates the output folder and any missing folders above it, each synced
/// into its parent (fs::make_folders, whose OsError names the folder and
/// its reason in Polish: a part of the path that is a file, a full disk).
void create_output_folder(const std::string& folder) { kal::fs::make_folders(folder); }

} // namespace

std::string register_file_suffix(GMLNamespace register_namespace) {
    switch (register_namespace) {
    case rf::GMLNamespace::EGIB:
        return "EGiB";
    case rf::GMLNamespace::BDOT500:
        return "BDOT500";
    case rf::GMLNamespace::GESUT:
        return "GESUT";
    case rf::GMLNamespace::PRPOG:
        return "PRPOG";
    }
    return {};
}

std::string files_outside_set_note(const std::string& output_dir, const std::string& base_name,
                                   const std::vector<std::string>& set_targets) {
    std::vector<std::string> outside;
    for (const auto register_namespace : default_run()) {
        const kal::fs::Path file =
            kal::fs::Path(output_dir) /
            (base_name + "-" + register_file_suffix(register_namespace) + ".gml");
        std::error_code error;
        const bool in_set =
            std::any_of(set_targets.begin(), set_targets.end(), [&](const std::string& target) {
                return kal::fs::same_file(target, file);
            });
        if (!in_set && std::filesystem::is_regular_file(file, error)) {
            outside.push_back(file.filename().string());
        }
    }
    if (outside.empty()) {
        return {};
    }
    std::string names;
    for (const std::string& name : outside) {
        names += (names.empty() ? "" : ", ") + name;
    }
    return "W folderze " + output_dir +
           " są pliki rejestrów o tej samej nazwie bazowej spoza zapisanego zestawu " +
           "(pochodzą z wcześniejszego eksportu i nie zostały zmienione): " + names;
}

ExportAllResult export_all_gml(const std::vector<GMLObjectPtr>& objects,
                               const std::string& output_dir, const std::string& base_name,
                               const ExportAllOptions& options) {
    if (options.differential) {
        throw kal::RuntimeError("Niewersjonowany eksport roznicowy jest wylaczony. Uzyj eksportu "
                                "Aktualizacja / wersjonowany w KALVIRON-CAD.");
    }
    const shared::ExportRunGuard running;
    shared::export_state().export_gesut_legacy_relations = options.gesut_legacy_relations;

    const std::vector<rf::GMLNamespace>& run =
        options.namespaces ? *options.namespaces : default_run();
    const auto target_of = [&](rf::GMLNamespace register_namespace) {
        return (kal::fs::Path(output_dir) /
                (base_name + "-" + register_file_suffix(register_namespace) + ".gml"))
            .string();
    };
    std::vector<std::string> targets;
    for (const auto register_namespace : run) {
        if (takes_part(objects, register_namespace)) {
            targets.push_back(target_of(register_namespace));
        }
    }
    // Before any folder or file is created.
    ensure_gml_targets_do_not_overwrite_sources(targets, options.protected_paths);

    create_output_folder(output_dir);
    // One export into the folder at a time, from the restore below until
    // the staging folder is gone (it is made after this lock, so it goes
    // before it).
    const kal::fs::FolderLock folder_lock =
        kal::fs::lock_export_folder(output_dir, [](const std::string& sentence) {
            kal::console::progress("[EXPORT GML] " + sentence);
        });
    // Deleted with its content on every exit (unless a failed roll-back left
    // its list); on success explicitly below.  Locked for the whole run, so
    // that no reading command takes it for an interrupted one, and made at
    // once, so that an export waiting for the folder can tell it an export.
    kal::fs::PublicationFolder staging =
        kal::fs::make_publication_folder(kal::fs::Path(output_dir) / "export", ".gml-export-set-");
    // An earlier export stopped among its renames: its set is put back first.
    for (const std::string& line :
         kal::fs::restore_interrupted_publications(output_dir, staging.path())) {
        kal::console::warning("[EXPORT GML] " + line);
    }

    std::vector<shared::PendingPair> pairs;
    for (const auto register_namespace : run) {
        if (!takes_part(objects, register_namespace)) {
            continue;
        }
        const std::string suffix = register_file_suffix(register_namespace);
        const std::string pending = (staging.path() / (suffix + ".gml")).string();
        bool prepared = false;
        try {
            prepared = detail::export_full_gml_unguarded(objects, pending, register_namespace,
                                                         options.srs_name, std::nullopt);
        } catch (const kal::OsError& failure) {
            // A full disk, say: the target is named, never the hidden pending file.
            throw kal::OsError(shared::message_naming_target(failure.what(), pending,
                                                             target_of(register_namespace)));
        }
        if (!prepared) {
            throw kal::ValueError("Nie udalo sie przygotowac eksportu " + suffix + ".");
        }
        pairs.emplace_back(pending, target_of(register_namespace));
    }
    const std::vector<std::string> kept =
        shared::publish_gml_set(pairs, staging.path().string(), options.protected_paths);

    ExportAllResult result;
    for (const auto& pair : pairs) {
        result.emplace_back(pair.second, true);
    }
    if (const std::string note = files_outside_set_note(output_dir, base_name, targets);
        !note.empty()) {
        kal::console::warning("[EXPORT GML] " + note);
    }
    if (!kept.empty()) {
        // Its list names the earlier files left beside the targets.
        staging.keep();
        warn_staging_folder_left(staging.path().string(), shared::kept_files_left(kept));
    } else {
        remove_staging_folder(staging);
    }
    return result;
}

} // namespace kal::sketchboard::schema_writer
