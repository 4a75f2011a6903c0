// The one writer gate of a project database.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "host/database/database.hpp"
#include "host/database/detail/internal.hpp"
#include "host/database/folder_hold.hpp"

namespace kal::host::database {

namespace {

/// The one gate of the process: its threads take turns, and a thread that
/// holds it already only counts one more level.
struct ProcessGate {
    std::recursive_timed_mutex turn;
    int depth = 0;
    /// The thread that holds the turn (none while nobody does).
    std::atomic<std::thread::id> holder{};
    /// The database's folder and its lock.
    std::filesystem::path locked;
    fs::FolderLock lock;
    /// The project folders taken under the gate, each with its lock.
    std::vector<std::pair<std::filesystem::path, fs::FolderLock>> project_folders;
    /// The connection whose open transaction made the database's id.
    const sqlite::Connection* identity_made_by = nullptr;
};

ProcessGate& process_gate() {
    static ProcessGate gate;
    return gate;
}

/// Removes the hidden name a creation of the database killed between its
/// claim of the name and the removal of its hidden name left beside it (a
/// second name of the same file, ".kalviron-nowa-baza-…"): the file is the
/// complete new database, and the hidden name is nobody's.
void drop_name_of_interrupted_creation(const std::string& database, const struct stat& info) {
    const std::filesystem::path folder = std::filesystem::path(database).parent_path();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        struct stat other {};
        if (it->path().filename().string().rfind(".kalviron-nowa-baza-", 0) == 0 &&
            ::lstat(it->path().c_str(), &other) == 0 && other.st_ino == info.st_ino &&
            other.st_dev == info.st_dev && ::unlink(it->path().c_str()) == 0) {
            fs::sync_folder(folder.empty() ? "." : folder);
        }
    }
}

void refuse_several_names(const std::string& database) {
    struct stat info {};
    if (::stat(database.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
        drop_name_of_interrupted_creation(database, info);
    }
    if (::stat(database.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
        throw ValueError("Plik bazy projektu " + database + " ma " + std::to_string(info.st_nlink) +
                         " nazwy (twarde dowiązania): każda nazwa miałaby własny dziennik zmian, "
                         "więc zapis przez jedną gubiłby zapisy przez inne. Zapisywać można "
                         "kopię tego pliku położoną na jego miejscu.");
    }
}

} // namespace

WriterGate& WriterGate::operator=(WriterGate&& other) noexcept {
    if (this != &other) {
        WriterGate released(std::move(*this));
        m_counted = std::exchange(other.m_counted, false);
        m_refusal = std::move(other.m_refusal);
    }
    return *this;
}

WriterGate WriterGate::take(const std::string& database) {
    ProcessGate& gate = process_gate();
    if (!gate.turn.try_lock_for(std::chrono::milliseconds(WRITER_GATE_WAIT_MS))) {
        throw OsError("Baza projektu " + database + " jest zajęta przez inny zapis tego programu");
    }
    WriterGate taken;
    taken.m_counted = true;
    gate.holder.store(std::this_thread::get_id());
    if (++gate.depth == 1 && !database.empty()) {
        // Released with `taken` when either check fails.
        refuse_several_names(database);
        const std::filesystem::path folder =
            fs::resolved_path(std::filesystem::path(database)).parent_path();
        gate.lock = fs::lock_folder(folder, WRITER_GATE_WAIT_MS);
        gate.locked = folder;
    }
    return taken;
}

WriterGate WriterGate::try_take(const std::string& database) {
    try {
        return take(database);
    } catch (const Error& refused) {
        WriterGate refusal;
        refusal.m_refusal = refused.what();
        return refusal;
    }
}

WriterGate::~WriterGate() {
    if (!m_counted) {
        return;
    }
    ProcessGate& gate = process_gate();
    if (--gate.depth == 0) {
        gate.project_folders.clear();
        gate.lock = fs::FolderLock();
        gate.locked.clear();
        gate.identity_made_by = nullptr;
        gate.holder.store(std::thread::id());
    }
    gate.turn.unlock();
}

WriterGate begin_synced_writing(DbSession& session) {
    WriterGate gate = WriterGate::take(session.engine()->database_path());
    sqlite::Connection& connection = session.connection();
    if (!connection.in_transaction()) {
        connection.exec("PRAGMA synchronous=FULL");
        connection.exec("BEGIN IMMEDIATE");
        // A database made before it kept an id gets one with this writer's commit.
        const bool known = database_identity(session).has_value();
        detail::keep_identity(connection);
        process_gate().identity_made_by = known ? nullptr : &connection;
    }
    return gate;
}

bool writer_gate_held() noexcept {
    return process_gate().holder.load() == std::this_thread::get_id();
}

void hold_project_folder(const std::filesystem::path& folder) {
    ProcessGate& gate = process_gate();
    if (gate.depth == 0) {
        throw std::logic_error("a project folder is locked only under the writer gate");
    }
    if (!gate.locked.empty() && fs::same_file(gate.locked, folder)) {
        return;
    }
    for (const auto& [held, lock] : gate.project_folders) {
        if (fs::same_file(held, folder)) {
            return;
        }
    }
    fs::FolderLock lock = fs::lock_folder(folder, WRITER_GATE_WAIT_MS);
    gate.project_folders.emplace_back(folder, std::move(lock));
}

bool identity_awaits_commit(DbSession& session) {
    const ProcessGate& gate = process_gate();
    sqlite::Connection& connection = session.connection();
    return gate.depth > 0 && gate.identity_made_by == &connection && connection.in_transaction();
}

} // namespace kal::host::database
