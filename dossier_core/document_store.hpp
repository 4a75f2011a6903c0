#pragma once

// The document store: where a document's content lives (a file in the
// project folder, the PDF of a protocol set, a content column), the folder
// documents of a project are written to, and attaching a user's file to a
// document.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// The folder into which documents of `projekt` are written, or nothing when
/// they go into the content columns of their rows.  A folder the storage
/// service confirms is bound to the project and the session flushed (never
/// committed).  Throws ProjectDocumentStorageError: no project, a folder of
/// another project, or no usable folder where a cloud installation on a
/// database server forbids content columns.
std::optional<std::filesystem::path> require_project_folder_for_write(
    kal::host::database::DbSession& session, const std::shared_ptr<kal::host::database::Projekt>& projekt);

/// Makes the user's file the content of the document `dokument_id`: copies
/// it into the project folder where the document's file belongs and points
/// the row at the copy (a protocol set keeps its row and gets its PDF
/// replaced).  The absolute path of the copy.  Throws FileNotFoundError
/// (no such file), ValueError (empty file, no document, no project folder,
/// an unsafe target, a protocol set given a file that is not a PDF), and
/// the errors of reading, writing and committing as they come; the row is
/// then unchanged.
std::string podlacz_plik_dokumentu_z_dysku(const kal::Value& dokument_id, const std::filesystem::path& source_path);

} // namespace kal::dossier_core
