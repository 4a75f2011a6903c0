#pragma once

// What a writer under the gate (database::WriterGate) holds beside the
// database: the project folders it takes, and whether the id of the
// database is one its open transaction made.

#include <filesystem>

#include "host/database/database.hpp"

namespace kal::host::database {

/// Locks the project folder `folder` beside the database's folder that the
/// gate this thread holds has locked, until that gate is let go: a run that
/// takes a project folder (checks its marker, writes one) holds it, so two
/// databases in different folders that take one project folder take turns.
/// The lock order is the database's folder, then its project folder.  A
/// folder the gate locks already (the database's own folder, or one taken
/// earlier) is held as it is.  Throws OsError as the gate's lock (a folder
/// without locks, another run past the wait); std::logic_error when no gate
/// is held.
void hold_project_folder(const std::filesystem::path& folder);

/// Whether the open transaction of `session` is the one that gives the
/// database its id (a database made before it kept one, begun by
/// begin_synced_writing()): until that transaction commits, no other run
/// knows the id, and nothing outside the database may name it.
bool identity_awaits_commit(DbSession& session);

} // namespace kal::host::database
