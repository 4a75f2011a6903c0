#include "host/storage/storage.hpp"

#include <system_error>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/config/config.hpp"

namespace kal::host::storage {

namespace {

namespace stdfs = std::filesystem;

/// The folder a row names, before it is confirmed; nothing when the row names none.
std::optional<stdfs::path> named_folder(const database::Projekt& projekt) {
    const std::string text = py::trimmed_text(projekt.get_or("folder_path"));
    if (text.empty()) {
        return std::nullopt;
    }
    const stdfs::path folder(text);
    if (folder.is_absolute()) {
        return folder;
    }
    const auto config = plugin::Registry::instance().find<config::Api>(config::MODULE_NAME);
    if (!config) {
        return std::nullopt;
    }
    try {
        return config->get_projekty_path() / folder;
    } catch (const kal::Error&) {
        return std::nullopt;
    }
}

void write_beside(const stdfs::path& target, const std::string& content) {
    fs::TempFile temp = fs::make_temp_file_beside(target, "kalviron_");
    temp.write(content);
    temp.commit(target);
}

} // namespace

std::optional<stdfs::path>
ProjectStorage::resolve_existing_project_folder(const database::Projekt& projekt) {
    const auto folder = named_folder(projekt);
    if (!folder) {
        return std::nullopt;
    }
    std::error_code error;
    const auto status = stdfs::status(*folder, error);
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
        throw OsError("Nie mozna sprawdzic folderu projektu " + folder->string() + " (" +
                      error.message() + ")");
    }
    if (!stdfs::exists(status)) {
        return std::nullopt;
    }
    if (!stdfs::is_directory(status)) {
        throw ValueError("Sciezka projektu nie jest folderem: " + folder->string());
    }
    const stdfs::path marker = *folder / MARKER_NAME;
    if (!stdfs::exists(marker, error)) {
        return std::nullopt;
    }
    const std::string text = fs::read_file_bytes(marker);
    Value parsed;
    try {
        parsed = json::parse(text);
    } catch (const JsonDecodeError& failure) {
        throw ValueError("Nieczytelny znacznik folderu projektu " + marker.string() + " (" +
                         failure.what() + ")");
    }
    const Value* owner = parsed.is_map() ? parsed.find("projekt_id") : nullptr;
    if (owner == nullptr || !owner->is_int()) {
        throw ValueError("Nieczytelny znacznik folderu projektu " + marker.string());
    }
    const auto own_id = projekt.id();
    if (!own_id || owner->as_int() != *own_id) {
        throw ProjectFolderIdentityError("Folder " + folder->string() +
                                         " nalezy do innego projektu (id " +
                                         std::to_string(owner->as_int()) + ").");
    }
    return folder;
}

void ProjectStorage::bind_project_folder(database::Projekt& projekt, const stdfs::path& folder,
                                         bool require_configured_root) {
    if (require_configured_root) {
        const auto config = plugin::Registry::instance().find<config::Api>(config::MODULE_NAME);
        if (!config || !fs::is_within(folder, config->get_projekty_path())) {
            throw ValueError("Folder projektu lezy poza folderem projektow: " + folder.string());
        }
    }
    const auto own_id = projekt.id();
    if (!own_id) {
        throw ValueError("Projekt nie ma jeszcze id.");
    }
    const stdfs::path marker = folder / MARKER_NAME;
    std::error_code error;
    if (!stdfs::exists(marker, error)) {
        Value content = Value::map();
        content.set("projekt_id", Value(*own_id));
        write_beside(marker, json::dumps(content));
    }
    if (py::trimmed_text(projekt.get_or("folder_path")).empty()) {
        projekt.set("folder_path", Value(folder.string()));
    }
}

std::string ProjectStorage::save_document(const stdfs::path& projekt_folder,
                                          const std::string& filename, const std::string& content,
                                          const std::string& subfolder, bool overwrite) {
    const stdfs::path name(filename);
    if (filename.empty() || name.has_parent_path() || filename == "." || filename == "..") {
        throw ValueError("Niepoprawna nazwa pliku dokumentu: " + filename);
    }
    const std::string rel = subfolder.empty() ? filename : subfolder + "/" + filename;
    auto target = fs::safe_child_path(projekt_folder, rel);
    if (!target || *target == fs::resolved_path(projekt_folder)) {
        throw ValueError("Sciezka dokumentu wychodzi poza folder projektu: " + rel);
    }
    fs::make_folders(target->parent_path());
    if (overwrite) {
        write_beside(*target, content);
    } else {
        // The name is claimed in the same step that puts the complete file
        // there, so two saves of one name never both take it.
        fs::TempFile temp = fs::make_temp_file_in(target->parent_path(), "kalviron_");
        temp.meant_for(*target);
        temp.write(content);
        const stdfs::path stem = target->stem();
        const stdfs::path suffix = target->extension();
        for (int n = 2; !temp.commit_new(*target); ++n) {
            if (n > 100000) {
                throw OsError("Brak wolnej nazwy pliku dla " + filename + " w folderze " +
                              target->parent_path().string());
            }
            *target = target->parent_path() /
                      fs::fitted_file_name(target->parent_path(), stem.string() + " (" +
                                                                      std::to_string(n) + ")" +
                                                                      suffix.string());
        }
    }
    return target->lexically_relative(fs::resolved_path(projekt_folder)).generic_string();
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::storage
