#pragma once

// The module's two error kinds, offered under the module's namespace.  Both
// carry only the message that the raising code supplies.

#include "common/core/errors.hpp"

namespace kal::dossier_core {

/// A document cannot be written: the project, its folder or its storage mode
/// does not allow it (a run-time error).
using kal::ProjectDocumentStorageError;

/// The work goal needs a design map, the documentation has no comparison map
/// and the caller did not state that the survey found no changes (an
/// invalid-value error).
using kal::BrakMapyPorownaniaDlaMdcpError;

} // namespace kal::dossier_core
