#pragma once

// The extensions of document files: one canonical form (empty, or lower
// case with a leading "."), the extension of a document from its file name
// and type, and a path given the wanted extension.  Pure functions.

#include <filesystem>
#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `normalize_document_extension`: the text of `extension` (a false value
/// counts as empty) trimmed and lower-cased, else the same of `fallback`;
/// a "." in front unless empty or already there.
std::string normalize_document_extension(const Value& extension,
                                         const Value& fallback = Value(".docx"));

/// `extension_for_document_filename`: the file name's own known extension,
/// else ".pdf" for the PDF document types and ".docx" for the rest.  Never
/// empty; `filename` may be absent.
std::string extension_for_document_filename(const Value& filename, const Value& typ_dokumentu);

/// `dopasuj_rozszerzenie_pliku`: `path` with the extension `ext`.  An empty
/// `ext`, or a suffix equal to it, leaves the path as it is; a known document
/// suffix is replaced; any other name gains the extension.  TypeError when
/// `path` is not a text.
std::filesystem::path dopasuj_rozszerzenie_pliku(const Value& path, const Value& ext);

/// The suffix of a path's name: from its last "." to the end, unless that
/// dot is the first or the last character of the name (then "").
std::string path_suffix(const std::filesystem::path& path);

} // namespace kal::dossier_core::detail
