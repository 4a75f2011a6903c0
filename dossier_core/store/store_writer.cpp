// The hold of a store run on its project database as its one writer.

#include <chrono>
#include <mutex>
#include <sys/stat.h>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

/// The one hold of the process: its threads take turns, and a thread that
/// holds it already only counts one more level.
struct ProcessHold {
    std::recursive_timed_mutex turn;
    int depth = 0;
    fs::FolderLock lock;
};

ProcessHold& process_hold() {
    static ProcessHold hold;
    return hold;
}

void refuse_several_names(const std::string& database) {
    struct stat info {};
    if (::stat(database.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
        throw ValueError("Plik bazy projektu " + database + " ma " + std::to_string(info.st_nlink) +
                         " nazwy (twarde dowiązania): każda nazwa miałaby własny dziennik zmian, "
                         "więc zapis przez jedną gubiłby zapisy przez inne. Zapisywać można "
                         "kopię tego pliku położoną na jego miejscu.");
    }
}

} // namespace

WriterHold WriterHold::take(db::DbSession& session) { return taken(session, true); }

WriterHold WriterHold::take_for_reading(db::DbSession& session) { return taken(session, false); }

WriterHold WriterHold::taken(db::DbSession& session, bool writing) {
    const std::string database = session.engine() ? session.engine()->database_path() : "";
    ProcessHold& hold = process_hold();
    if (!hold.turn.try_lock_for(std::chrono::milliseconds(WRITER_HOLD_WAIT_MS))) {
        throw OsError("Baza projektu " + database + " jest zajęta przez inny zapis tego programu");
    }
    WriterHold taken;
    taken.m_counted = true;
    if (++hold.depth == 1 && !database.empty()) {
        if (writing) {
            refuse_several_names(database);
        }
        const stdfs::path folder = fs::resolved_path(stdfs::path(database)).parent_path();
        try {
            hold.lock = fs::lock_folder(folder, WRITER_HOLD_WAIT_MS);
        } catch (const OsError&) {
            if (writing) {
                throw;
            }
        }
    }
    return taken;
}

WriterHold::~WriterHold() {
    if (!m_counted) {
        return;
    }
    ProcessHold& hold = process_hold();
    if (--hold.depth == 0) {
        hold.lock = fs::FolderLock();
    }
    hold.turn.unlock();
}

} // namespace kal::dossier_core::detail
