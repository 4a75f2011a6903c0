// Document naming, metadata texts and the content columns of a row.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

// For comparisons that ignore case: "Protokol" and "protokol" both meet the lower-case literal
// they are compared with.
std::string lowered_type(const Value& typ_dokumentu) {
    return text::lower(py::text_or_empty(typ_dokumentu));
}

// Keeps the case as stored, and a value that is not a string gives an empty text instead of
// failing.
std::string exact_type(const Value& typ_dokumentu) {
    return typ_dokumentu.is_str() ? typ_dokumentu.as_str() : std::string();
}

/// Python int() of a text: outer white space, a sign, decimal digits (single
/// underscores between them).
std::optional<std::int64_t> integer_of_text(const std::string& raw) {
    const std::string text = py::trimmed_text(Value(raw));
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A text that is empty after trimming, or holds a sign and nothing else, is no number.
    if (i >= text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    bool previous_digit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // An underscore counts only between two digits. "1_000" gives 1000, while "_1", "1_" and
        // "1__0" fall through to the digit check below and are refused.
        if (c == '_' && previous_digit && i + 1 < text.size() && text[i + 1] >= '0' &&
            text[i + 1] <= '9') {
            previous_digit = false;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // The test comes before the multiplication, because signed overflow is undefined.
        // 9223372036854775807 still passes and 9223372036854775808 does not, so the value stays
        // non-negative and within range and the negation at the end cannot overflow.
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        previous_digit = true;
    }
    return negative ? -value : value;
}

// Turns a metadata value into a whole number: true counts as 1, floats lose their fraction toward
// zero (2.9 gives 2, -2.9 gives -2), and texts go through integer_of_text. Other kinds of value
// give nothing.
std::optional<std::int64_t> category_value(const Value& value) {
    if (value.is_bool()) {
        return value.as_bool() ? 1 : 0;
    }
    if (value.is_int()) {
        return value.as_int();
    }
    if (value.is_float()) {
        const double number = value.as_float();
        // Casting NaN, an infinity or a number outside the 64-bit range is undefined. The bound
        // 9.2e18 lies just under 2^63, about 9.223e18, so whatever passes can be cast.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(std::trunc(number));
    }
    if (value.is_str()) {
        return integer_of_text(value.as_str());
    }
    return std::nullopt;
}

/// Whether the brackets of a JSON text (outside its strings) nest deeper than `limit`.
bool nested_deeper_than(std::string_view text, int limit) {
    // Both kinds of bracket share one counter and are not matched against each other; malformed
    // text is left for the parser to refuse. With a limit of 2, "[[1]]" passes and "[[[1]]]"
    // returns true at its third bracket.
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        // Inside a string, brackets are plain characters. The escaped flag covers the one
        // character after a backslash, so an escaped quote does not end the string and a doubled
        // backslash does not escape the quote after it.
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Takes a dot followed by 1 to 12 lower-case ASCII letters or digits. ".png" passes; ".PNG",
// ".tar.gz" and a lone "." do not, so callers normalize the extension first.
bool acceptable_outside_extension(const std::string& extension) {
    if (extension.size() < 2 || extension.size() > 13 || extension.front() != '.') {
        return false;
    }
    for (std::size_t i = 1; i < extension.size(); ++i) {
        const char c = extension[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

/// The suffix of a name's last part, the parts split at "/" with empty and
/// "." parts left out ("plan.dwg/" ends in "plan.dwg").
std::string name_suffix(const std::string& name) {
    std::string last;
    std::size_t start = 0;
    // When no "/" is left, find gives npos and min cuts it to the length, so the last part is
    // still read and the next start lies past the end. An empty name makes one pass and leaves
    // last empty.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            last = part;
        }
        start = end + 1;
    }
    return path_suffix(std::filesystem::path(last));
}

bool has_content(const Value& value) { return value.is_str() && !value.as_str().empty(); }

} // namespace

// Looks for the category in the metadata first and falls back to the default of the document type.
// The result is empty when neither gives one.
std::optional<std::int64_t> extract_kategoria_operatu(const Value& typ_dokumentu,
                                                      const Value& metadane) {
    if (metadane.is_map()) {
        Value value = metadane.get_or("kategoria_operatu");
        // The second key is read only when the first is missing or none. An empty text under the
        // first key does not lead here; it goes on to the default of the type.
        if (value.is_none()) {
            value = metadane.get_or("kategoria");
        }
        if (!value.is_none() && !(value.is_str() && value.as_str().empty())) {
            // A value that cannot be read as a number is passed over in favour of the default. A 0
            // written in the metadata is returned as 0, unlike a default of 0 below, which means
            // no category.
            if (const auto category = category_value(value)) {
                return category;
            }
        }
    }
    const int fallback = default_kategoria_operatu(exact_type(typ_dokumentu));
    return fallback != 0 ? std::optional<std::int64_t>(fallback) : std::nullopt;
}

// Gives a map or nothing. Empty text, broken JSON and valid JSON of another shape, such as "[]" or
// "7", all end in the same empty result.
std::optional<Value> parse_metadata_object(const Value& text) {
    // The nesting is measured before json::parse runs, so the parser is not handed text nested
    // deeper than the limit.
    if (!text.is_str() || text.as_str().empty() ||
        nested_deeper_than(text.as_str(), MAX_METADATA_NESTING)) {
        return std::nullopt;
    }
    try {
        Value parsed = json::parse(text.as_str());
        if (parsed.is_map()) {
            return parsed;
        }
    } catch (const kal::Error&) {
        // Unreadable metadata counts as none.
    }
    return std::nullopt;
}

// Unreadable metadata and an empty object look the same here. Code that must tell them apart
// before writing metadata back needs parse_metadata_object.
Value metadata_dict(const Value& value) {
    auto parsed = parse_metadata_object(value);
    return parsed ? std::move(*parsed) : Value::map();
}

std::string dump_metadata(const Value& meta) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    return json::dumps(meta, options);
}

// The folder is relative to the project folder. Case is ignored, and types other than the two
// named here, an empty one included, share the general folder.
std::string subfolder_dokumentu_operatu(const Value& typ_dokumentu) {
    const std::string typ = lowered_type(typ_dokumentu);
    if (typ == "zawiadomienie") {
        return "ZAWIADOMIENIA";
    }
    if (typ == "protokol") {
        return "PROTOKOLY";
    }
    return "OPERAT/wygenerowane";
}

// Replaces byte for byte, so the length stays the same: "dzialka 10/2" becomes "dzialka 10_2". The
// bytes of multi-byte UTF-8 characters lie above the ASCII range and cannot match a case.
std::string with_file_name_safe_characters(std::string name) {
    for (char& c : name) {
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    return name;
}

// Builds the file name from the document's name. An acceptable extension already in the name wins,
// then the requested one is appended, then ".pdf" or ".docx" by type. An outside document "Skan"
// with the extension " PNG " becomes "Skan.png".
std::string nazwa_pliku_dokumentu_operatu(const Value& typ_dokumentu, const Value& nazwa,
                                          const Value& rozszerzenie) {
    std::string base = nazwa.is_none() ? std::string() : py::trimmed_text(Value(py::py_str(nazwa)));
    if (base.empty()) {
        base = "dokument";
    }
    // The suffix is read while the slashes are still in the name. In "1.5/2" the last part is "2";
    // if the slashes were replaced first, the whole "1.5_2" would be examined as one part.
    const std::string current = normalize_document_extension(Value(name_suffix(base)), Value(""));
    const std::string requested = normalize_document_extension(rozszerzenie, Value(""));
    const bool outside = exact_type(typ_dokumentu) == "zewnetrzny";
    // Outside documents may keep extensions the known list lacks, as long as they are plain; for
    // other types the list alone decides.
    auto acceptable = [&](const std::string& extension) {
        return contains(KNOWN_DOCUMENT_EXTENSIONS, extension) ||
               (outside && acceptable_outside_extension(extension));
    };
    std::string name;
    if (acceptable(current)) {
        name = base;
    } else if (acceptable(requested)) {
        name = base + requested;
    } else if (is_pdf_document_type(exact_type(typ_dokumentu))) {
        name = base + ".pdf";
    } else {
        name = base + ".docx";
    }
    return with_file_name_safe_characters(std::move(name));
}

// Picks the first content column that holds a non-empty text, in the order external, PDF, DOCX.
// The external column is looked at only for outside documents, which still fall through to the
// other two when it is empty. A row without content gives an empty result.
BlobContent blob_dokumentu_operatu(const db::Row& dokument) {
    const std::string typ = lowered_type(dokument.get_or("typ_dokumentu"));
    const Value rozszerzenie = dokument.get_or("rozszerzenie");
    const Value zewnetrzny = typ == "zewnetrzny" ? dokument.get_or("dokument_zewnetrzny") : Value();
    if (has_content(zewnetrzny)) {
        // The name's own suffix is the fallback for a row without an extension, and ".bin" is the
        // last resort.
        const std::string own = name_suffix(py::text_or_empty(dokument.get_or("nazwa")));
        return {zewnetrzny.as_str(),
                normalize_document_extension(rozszerzenie, Value(own.empty() ? ".bin" : own))};
    }
    const Value pdf = dokument.get_or("dokument_pdf");
    if (has_content(pdf)) {
        return {pdf.as_str(), normalize_document_extension(rozszerzenie, Value(".pdf"))};
    }
    const Value docx = dokument.get_or("dokument_docx");
    if (has_content(docx)) {
        return {docx.as_str(), normalize_document_extension(rozszerzenie, Value(".docx"))};
    }
    return {};
}

// Puts the bytes into one of the three content columns and sets the other two to none, so an
// earlier content in another column cannot be picked up by blob_dokumentu_operatu.
void zapisz_blob_backup_dokumentu(db::Row& dokument, const Value& typ_dokumentu,
                                  const Value& rozszerzenie, const std::string& dokument_bytes) {
    const std::string typ = lowered_type(typ_dokumentu);
    const std::string extension = normalize_document_extension(rozszerzenie, Value(""));
    // This check comes before the one on the extension: an outside document with ".pdf" belongs in
    // the external column, where blob_columns_for_document looks for it.
    if (typ == "zewnetrzny") {
        dokument.set("dokument_zewnetrzny", Value(dokument_bytes));
        dokument.set("dokument_docx", Value());
        dokument.set("dokument_pdf", Value());
        return;
    }
    if (extension == ".pdf" || is_pdf_content_document_type(typ) ||
        typ == "import_protokol_zestaw") {
        dokument.set("dokument_pdf", Value(dokument_bytes));
        dokument.set("dokument_docx", Value());
        dokument.set("dokument_zewnetrzny", Value());
        return;
    }
    dokument.set("dokument_docx", Value(dokument_bytes));
    dokument.set("dokument_pdf", Value());
    dokument.set("dokument_zewnetrzny", Value());
}

// Touches the content columns alone; the path, extension and metadata of the row stay as they are.
void wyczysc_wszystkie_bloby_dokumentu(db::Row& dokument) {
    dokument.set("dokument_docx", Value());
    dokument.set("dokument_pdf", Value());
    dokument.set("dokument_zewnetrzny", Value());
}

// Lists the columns to read, in order of preference, with the extension and type to use for each.
// It gives one candidate when the type or extension settles the place, otherwise all three.
std::vector<ReadCandidate> blob_columns_for_document(const db::Row& dokument) {
    const std::string typ = lowered_type(dokument.get_or("typ_dokumentu"));
    const std::string own = name_suffix(py::text_or_empty(dokument.get_or("nazwa")));
    const std::string extension =
        normalize_document_extension(dokument.get_or("rozszerzenie"), Value(own));
    const std::string or_bin = extension.empty() ? std::string(".bin") : extension;
    if (typ == "zewnetrzny") {
        return {{"dokument_zewnetrzny", or_bin, "zewnetrzny"}};
    }
    if (typ == "import_protokol_zestaw") {
        return {{"dokument_pdf", ".pdf", typ}};
    }
    if (extension == ".pdf" || is_pdf_content_document_type(typ)) {
        return {{"dokument_pdf", ".pdf", typ}};
    }
    // Word and spreadsheet files share dokument_docx, so a row with ".xlsx" is read from that
    // column but keeps ".xlsx" as its extension.
    if (extension == ".doc" || extension == ".docx" || extension == ".xls" ||
        extension == ".xlsx" || extension == ".xlsm" || extension == ".ods") {
        return {{"dokument_docx", extension, typ}};
    }
    // Nothing settled the column. For a row of empty type with ".jpg", the PDF and DOCX columns
    // come first with their own extensions, then the external one with ".jpg" and the type
    // "zewnetrzny".
    return {{"dokument_pdf", ".pdf", typ},
            {"dokument_docx", ".docx", typ},
            {"dokument_zewnetrzny", or_bin, typ.empty() ? std::string("zewnetrzny") : typ}};
}

} // namespace kal::dossier_core::detail
