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

/// The id of the database that holds the row, nothing for a detached row or
/// a database without one.
std::optional<std::string> database_of(const database::Projekt& projekt) {
    database::DbSession* session = database::object_session(projekt);
    return session != nullptr ? database::database_identity(*session) : std::nullopt;
}

std::string marker_text(std::int64_t projekt_id, const std::optional<std::string>& database_id) {
    Value content = Value::map();
    content.set("projekt_id", Value(projekt_id));
    if (database_id) {
        content.set("baza_id", Value(*database_id));
    }
    return json::dumps(content);
}

} // namespace

std::optional<FolderMarker> ProjectStorage::read_marker(const stdfs::path& folder) {
    const stdfs::path marker = folder / MARKER_NAME;
    std::error_code error;
    const auto status = stdfs::symlink_status(marker, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw OsError("Nie można sprawdzić znacznika folderu projektu " + marker.string() + " (" +
                      fs::os_error_reason(error.value()) + ")");
    }
    if (!stdfs::exists(status)) {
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
    const Value* database = parsed.is_map() ? parsed.find("baza_id") : nullptr;
    if (owner == nullptr || !owner->is_int() ||
        (database != nullptr && (!database->is_str() || database->as_str().empty()))) {
        throw ValueError("Nieczytelny znacznik folderu projektu " + marker.string());
    }
    FolderMarker out;
    out.projekt_id = owner->as_int();
    if (database != nullptr) {
        out.baza_id = database->as_str();
    }
    return out;
}

void ProjectStorage::check_marker(const stdfs::path& folder, const FolderMarker& marker,
                                  std::optional<std::int64_t> projekt_id,
                                  const std::optional<std::string>& database_id) {
    if (marker.baza_id) {
        if (database_id == marker.baza_id) {
            return;
        }
        throw ProjectFolderIdentityError(
            "Folder " + folder.string() + " należy do innej bazy projektu: jego znacznik " +
            (folder / MARKER_NAME).string() + " nazywa bazę " + *marker.baza_id + " (projekt " +
            std::to_string(marker.projekt_id) + "), a " +
            (database_id ? "ta baza ma id " + *database_id : std::string("ta baza nie ma id")) +
            ".");
    }
    if (!projekt_id || marker.projekt_id != *projekt_id) {
        throw ProjectFolderIdentityError("Folder " + folder.string() +
                                         " nalezy do innego projektu (id " +
                                         std::to_string(marker.projekt_id) + ").");
    }
}

fs::Replacement ProjectStorage::write_marker(const stdfs::path& folder, std::int64_t projekt_id,
                                             const std::string& database_id) {
    const stdfs::path marker = folder / MARKER_NAME;
    fs::TempFile temp = fs::make_temp_file_beside(marker, "kalviron_");
    temp.meant_for(marker);
    temp.write(marker_text(projekt_id, database_id));
    return temp.replace(marker);
}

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
    const auto marker = read_marker(*folder);
    if (!marker) {
        return std::nullopt;
    }
    check_marker(*folder, *marker, projekt.id(), database_of(projekt));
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
        write_beside(marker, marker_text(*own_id, database_of(projekt)));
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
