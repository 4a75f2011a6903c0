// Document file extensions.

#include "dossier_core/preparation/extensions.hpp"

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/preparation/tables.hpp"

namespace kal::dossier_core::detail {

namespace {

std::string canonical(const std::string& text) {
    return kal::text::lower(py::trimmed_text(Value(text)));
}

std::string canonical_value(const Value& value) { return canonical(py::text_or_empty(value)); }

} // namespace

std::string normalize_document_extension(const Value& extension, const Value& fallback) {
    std::string out = canonical_value(extension);
    // The fallback steps in only when nothing is left after trimming, so an extension of blanks
    // counts as missing.
    if (out.empty()) {
        out = canonical_value(fallback);
    }
    // "PDF " arrives here as "pdf" and leaves as ".pdf". The emptiness test must come first,
    // because front() on an empty string is undefined.
    if (!out.empty() && out.front() != '.') {
        out.insert(out.begin(), '.');
    }
    return out;
}

std::string path_suffix(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // "plan", ".docx" and "plan." all give an empty suffix, while "plan.v2.PDF" gives ".PDF" with
    // its letter case kept.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return {};
    }
    return name.substr(dot);
}

std::string extension_for_document_filename(const Value& filename, const Value& typ_dokumentu) {
    const std::string name = py::text_or_empty(filename);
    // The explicit empty fallback matters: the default ".docx" would stand in for a missing suffix
    // and hide the document type tested below.
    const std::string own = normalize_document_extension(Value(path_suffix(name)), Value(""));
    if (contains(KNOWN_DOCUMENT_EXTENSIONS, own)) {
        return own;
    }
    const std::string typ = typ_dokumentu.is_str() ? typ_dokumentu.as_str() : std::string();
    return is_pdf_document_type(typ) ? ".pdf" : ".docx";
}

std::filesystem::path dopasuj_rozszerzenie_pliku(const Value& path, const Value& ext) {
    if (!path.is_str()) {
        throw TypeError(
            "Ścieżka pliku dokumentu nie jest tekstem (jest: " + py::rodzaj_wartosci(path) + ")");
    }
    const std::filesystem::path original(path.as_str());
    const std::string wanted = normalize_document_extension(ext, Value(""));
    if (wanted.empty()) {
        return original;
    }
    const std::string suffix = path_suffix(original);
    const std::string current = normalize_document_extension(Value(suffix), Value(""));
    // Canonical forms are compared, so "mapa.PDF" with the wanted "pdf" comes back unchanged,
    // capitals included.
    if (current == wanted) {
        return original;
    }
    const std::string name = original.filename().string();
    // A path ending in a separator has no file name; without this stop the result would be a file
    // called just ".pdf".
    if (name.empty()) {
        throw ValueError(py::py_repr(Value(path.as_str())) + " has an empty name");
    }
    // The cut uses the length of the raw suffix: "operat.docx" loses 5 characters and becomes
    // "operat.pdf". An unknown suffix is taken as part of the name and stays in front of the new
    // extension.
    std::string renamed = contains(KNOWN_DOCUMENT_EXTENSIONS, current)
                              ? name.substr(0, name.size() - suffix.size()) + wanted
                              : name + wanted;
    return original.parent_path() / renamed;
}

} // namespace kal::dossier_core::detail
