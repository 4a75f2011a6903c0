// Between a finished export document and the file on disk: the refusal of
// modified objects a full export cannot write, the schema check of a written
// file through the host's schema service, and the validated write (temporary
// file beside the target, check, the one replacement path onto the target).

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/threads.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/register_features/register_features.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

namespace rf = kal::host::register_features;
namespace sg = kal::host::schema_gate;

/// The schema type of a register with a schema check here; none for EGiB
/// and the control-point register.
std::optional<std::string> schema_type_of(rf::GMLNamespace register_namespace) {
    switch (register_namespace) {
    case rf::GMLNamespace::BDOT500:
        return std::string("BDOT500");
    case rf::GMLNamespace::GESUT:
        return std::string("GESUT");
    case rf::GMLNamespace::EGIB:
    case rf::GMLNamespace::PRPOG:
        break;
    }
    return std::nullopt;
}

void add_source_defect_text(const std::string& text) {
    auto& defects = export_state().export_source_defects;
    if (std::find(defects.begin(), defects.end(), text) == defects.end()) {
        defects.push_back(text);
    }
}

std::string first_joined(const std::vector<std::string>& errors, std::size_t count) {
    std::string detail;
    for (std::size_t i = 0; i < errors.size() && i < count; ++i) {
        if (i > 0) {
            detail += "; ";
        }
        detail += errors[i];
    }
    return detail;
}

/// Frees a document on a thread of its own when the caller allows more
/// than one (set_worker_threads), waited for when the export in progress
/// ends (so that the freeing goes on beside the next register's work), or
/// on every exit when none is; at once on this thread otherwise, or when no
/// thread can be started.
class TreeRelease {
public:
    explicit TreeRelease(kal::xml::Document&& tree) {
        auto held = std::make_shared<kal::xml::Document>(std::move(tree));
        if (kal::threads::usable_threads(worker_threads()) <= 1) {
            held.reset();
            return;
        }
        try {
            // The thread holds the only reference, so the tree is freed there.
            m_thread =
                kal::threads::start_thread([gone = std::move(held)]() mutable { gone.reset(); });
        } catch (const std::exception&) {
            // The refused thread's copy of the work took the tree with it.
        }
    }
    TreeRelease(const TreeRelease&) = delete;
    TreeRelease& operator=(const TreeRelease&) = delete;
    ~TreeRelease() {
        if (m_thread.joinable()) {
            ExportRunGuard::join_at_end(std::move(m_thread));
        }
    }

private:
    std::thread m_thread;
};

/// Steps of a validated write after the temporary file was made: `write`
/// fills it, the file is synced and checked, then put at the target by the
/// one replacement path (the earlier target kept under its hidden name until
/// the folder is synced, put back when that fails; one left there by an
/// interrupted run named, never removed).  When the check fails the
/// temporary file is deleted here, so that a deletion that fails is what the
/// caller hears (the file then stays); otherwise the first failure, naming
/// the target, never the temporary file.
template <class Write>
void check_and_publish(kal::fs::TempFile& temporary, const kal::fs::Path& target,
                       const std::vector<rf::GMLNamespace>& namespaces, Write&& write) {
    temporary.meant_for(target);
    try {
        write();
        temporary.sync();
        validate_exported_models(temporary.path().string(), namespaces, true);
    } catch (...) {
        remove_temporary_file(temporary.path());
        throw;
    }
    temporary.replace(target).settle();
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

void reject_modified_full_objects(const std::vector<GMLObjectPtr>& objects) {
    for (const auto& obj : objects) {
        if (!obj || !obj->namespace_) {
            continue;
        }
        const bool versioned_register = *obj->namespace_ == rf::GMLNamespace::BDOT500 ||
                                        *obj->namespace_ == rf::GMLNamespace::GESUT;
        if (versioned_register && obj->change_type == "modified") {
            const std::string identifier = !obj->gml_id.empty() ? obj->gml_id : obj->lokalny_id;
            throw kal::ValueError(
                "Eksport pelny nie moze zapisac zmienionego obiektu pod starym wersjaId: " +
                identifier + ". Uzyj eksportu Aktualizacja / wersjonowany.");
        }
    }
}

void validate_exported_models(const std::string& file_path,
                              const std::vector<rf::GMLNamespace>& namespaces,
                              bool block_own_errors) {
    // Looked up before any register is examined, so that a host without the
    // service fails even an EGiB export.
    const auto gate = kal::plugin::Registry::instance().require<sg::Module>(sg::MODULE_NAME);
    const sg::ValidateXsd& validate_xsd = gate->validate_xsd_function();
    for (const auto register_namespace : namespaces) {
        const auto schema_type = schema_type_of(register_namespace);
        if (!schema_type) {
            continue;
        }
        const sg::XsdResult result = validate_xsd(file_path, *schema_type, std::nullopt);
        if (result.valid) {
            continue;
        }
        const auto [own_errors, source_errors] =
            split_source_xsd_errors(file_path, kal::Value::list(result.errors));
        if (!own_errors.empty()) {
            const std::string detail = first_joined(own_errors, 5);
            if (block_own_errors) {
                throw kal::ValueError(*schema_type + ": wynik niezgodny z XSD: " + detail);
            }
            add_program_warning(
                *schema_type + ": wynik niezgodny z XSD w " + std::to_string(own_errors.size()) +
                " miejscach obiektow nowych lub edytowanych (" + detail +
                "). Eksport nie zostal przerwany - przed oddaniem do PODGiK popraw te obiekty i "
                "sprawdz plik walidatorem.");
        }
        if (!source_errors.empty()) {
            add_source_defect_text(
                *schema_type + ": " + std::to_string(source_errors.size()) +
                " bledow XSD w obiektach, ktorych nie edytowano - sa juz w pliku z zasobu (np. " +
                source_errors.front() + "). Wyeksportowano je bez zmian - zglos je do PODGiK.");
        }
    }
}

void write_validated_full_tree(const kal::xml::Document& tree, const std::string& file_path,
                               const std::vector<rf::GMLNamespace>& namespaces) {
    const kal::fs::Path target = std::filesystem::absolute(kal::fs::Path(file_path));
    // Created exclusively in the target's folder; the object deletes the file
    // on every exit unless the rename took it.
    kal::fs::TempFile temporary = kal::fs::make_temp_file_beside(target, ".gml-export-", ".part");
    check_and_publish(temporary, target, namespaces,
                      [&] { temporary.write(kal::xml::write_document(tree)); });
}

void write_validated_full_tree(kal::xml::Document&& tree, const std::string& file_path,
                               const std::vector<rf::GMLNamespace>& namespaces) {
    const kal::fs::Path target = std::filesystem::absolute(kal::fs::Path(file_path));
    kal::fs::TempFile temporary = kal::fs::make_temp_file_beside(target, ".gml-export-", ".part");
    std::optional<TreeRelease> release;
    check_and_publish(temporary, target, namespaces, [&] {
        kal::xml::write_document(tree,
                                 [&temporary](std::string_view bytes) { temporary.write(bytes); });
        // A large tree takes a while to free: it goes beside the file's check.
        // Nothing else holds it, so no other thread touches it meanwhile.
        release.emplace(std::move(tree));
    });
}

} // namespace kal::sketchboard::schema_writer::shared
