// Loading document rows with the columns a task needs, and fetching content
// from the content columns with progress reports.

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "common/core/console.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

// Takes the base list by value and appends to that copy, so the names in `more` follow those of
// the base in the order given. content_columns() uses it to put the three content columns after
// the nine descriptive ones.
std::vector<std::string> with(std::vector<std::string> base,
                              std::initializer_list<const char*> more) {
    for (const char* name : more) {
        base.emplace_back(name);
    }
    return base;
}

/// The first row of the query over the column set, by id.
std::shared_ptr<db::OperatDokument> load_by_id(db::DbSession& session, const Value& dokument_id,
                                               const std::vector<std::string>& columns) {
    // The id filter is shared by the light load and the content load, so the two differ in the
    // columns they ask for and in nothing else.
    return session.query<db::OperatDokument>()
        .options(db::load_only(columns))
        .filter(db::col("id") == dokument_id)
        .first();
}

/// The database's length of a column of the row, 0 for null or anything that is no integer.
std::int64_t column_length(db::DbSession& session, const Value& dokument_id,
                           const std::string& column) {
    // The length is worked out by the database, so asking for the size of a large content column
    // does not bring the content itself over. For a text SQLite counts characters, for a blob
    // bytes.
    const Value length =
        session.query_columns(db::OperatDokument::info(), {db::func::length(db::col(column))})
            .filter(db::col("id") == dokument_id)
            .scalar();
    // SQL gives null as the length of a null column, and null is no integer, so a document without
    // content in this column reports 0, the same as one with empty content.
    return length.is_int() ? length.as_int() : 0;
}

/// The length in bytes of the text in `column` of the document's row (0 for none).
std::int64_t text_byte_length(db::DbSession& session, const Value& dokument_id,
                              const std::string& column) {
    // The statement below binds an integer id. For an id of another kind the length comes from the
    // query layer instead, which counts the characters of a text; load_document_metadata_json()
    // therefore measures the fetched text once more.
    if (!dokument_id.is_int()) {
        return column_length(session, dokument_id, column);
    }
    // The cast to BLOB makes length() count bytes: "zażółć" has 6 characters but 10 bytes in
    // UTF-8. The column name becomes part of the SQL text, so it has to be a known column name and
    // never a value from outside; the id is bound as a parameter.
    auto statement =
        session.connection().prepare("SELECT length(CAST(\"" + column + "\" AS BLOB)) FROM \"" +
                                     db::OperatDokument::info().table + "\" WHERE \"id\" = ?");
    statement.bind(1, sqlite::Param::of_int(dokument_id.as_int()));
    // No row for the id and a null column both end here: the first gives no step, the second a
    // result that is not an integer. Either way the size counts as 0.
    if (!statement.step() || statement.column_type(0) != sqlite::ColumnType::Integer) {
        return 0;
    }
    return statement.column_int(0);
}

// Formats with a fixed number of decimals, rounding as printf does: fixed(1.5, 1) gives "1.5" and
// fixed(1023.999, 0) gives "1024".
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace

// The columns for showing or locating a document; neither the metadata nor the content is among
// them. The list is built on the first call and lives until the program ends, so callers may keep
// the reference.
const std::vector<std::string>& light_columns() {
    static const std::vector<std::string> columns = {"id",
                                                     "projekt_id",
                                                     "typ_dokumentu",
                                                     "nazwa",
                                                     "data_utworzenia",
                                                     "data_modyfikacji",
                                                     "plik_path",
                                                     "rozszerzenie",
                                                     "storage_type",
                                                     "kategoria_operatu"};
    return columns;
}

// The light columns with metadane_json added, for a caller that goes on to read the metadata of
// the document it found. Content columns stay out, so finding the document does not load its
// bytes.
const std::vector<std::string>& singleton_columns() {
    static const std::vector<std::string> columns = {"id",
                                                     "projekt_id",
                                                     "typ_dokumentu",
                                                     "nazwa",
                                                     "data_utworzenia",
                                                     "data_modyfikacji",
                                                     "plik_path",
                                                     "rozszerzenie",
                                                     "storage_type",
                                                     "metadane_json",
                                                     "kategoria_operatu"};
    return columns;
}

// The one list here that names the content columns, so a load with it may bring whole files into
// memory. It leaves out kategoria_operatu and metadane_json.
const std::vector<std::string>& content_columns() {
    static const std::vector<std::string> columns =
        with({"id", "projekt_id", "typ_dokumentu", "nazwa", "data_utworzenia", "data_modyfikacji",
              "plik_path", "rozszerzenie", "storage_type"},
             {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"});
    return columns;
}

std::shared_ptr<db::OperatDokument> load_operat_dokument_light(db::DbSession& session,
                                                               const Value& dokument_id) {
    return load_by_id(session, dokument_id, light_columns());
}

// Finds a document by project and type instead of by id. No order is set, so if a project held two
// documents of the type, which of them comes back would be up to the database.
std::shared_ptr<db::OperatDokument>
load_existing_singleton_operat_document(db::DbSession& session, const Value& projekt_id,
                                        const Value& typ_dokumentu) {
    return session.query<db::OperatDokument>()
        .options(db::load_only(singleton_columns()))
        .filter(db::col("projekt_id") == projekt_id)
        .filter(db::col("typ_dokumentu") == typ_dokumentu)
        .first();
}

std::shared_ptr<db::OperatDokument> load_operat_dokument_with_blob(db::DbSession& session,
                                                                   const Value& dokument_id) {
    return load_by_id(session, dokument_id, content_columns());
}

// Gives the metadata text, or nothing when it is null, not a text, or longer than the limit; the
// caller cannot tell these cases apart except by the warning. The limit itself is still allowed:
// with a limit of 1000, a text of 1000 bytes is returned and one of 1001 is skipped.
std::optional<std::string> load_document_metadata_json(db::DbSession& session,
                                                       const Value& dokument_id,
                                                       std::optional<std::int64_t> max_bytes) {
    auto skipped = [&](std::int64_t length) {
        console::warning("[OPERAT] Pomijam metadane_json dokumentu " + py::py_str(dokument_id) +
                         " w szybkim sprawdzaniu sciezki (" +
                         format_bytes_for_progress(Value(length)) + ").");
        return std::optional<std::string>();
    };
    // The limit counts bytes, measured by the database (the length of a
    // text counts its characters, that of the same text taken as a blob its
    // bytes): a text over the limit is never transferred.
    if (max_bytes) {
        const std::int64_t bytes = text_byte_length(session, dokument_id, "metadane_json");
        if (bytes > *max_bytes) {
            return skipped(bytes);
        }
    }
    const Value text = session.query_columns(db::OperatDokument::info(), {db::col("metadane_json")})
                           .filter(db::col("id") == dokument_id)
                           .scalar();
    if (!text.is_str()) {
        return std::nullopt;
    }
    // Measured again on the text in hand, because the first figure may have counted characters (an
    // id that is no integer) or the row may have changed between the two queries.
    const auto bytes = static_cast<std::int64_t>(text.as_str().size());
    if (max_bytes && bytes > *max_bytes) {
        return skipped(bytes);
    }
    return text.as_str();
}

// Accepts whatever a row or a caller holds as a size and turns it into an integer first; a value
// of no usable kind counts as 0. Examples: 500 gives "500 B", 2048 gives "2 KB", 1572864 gives
// "1.5 MB".
std::string format_bytes_for_progress(const Value& size_bytes) {
    std::int64_t size = 0;
    if (size_bytes.is_bool()) {
        size = size_bytes.as_bool() ? 1 : 0;
    } else if (size_bytes.is_int()) {
        size = size_bytes.as_int();
    } else if (size_bytes.is_float()) {
        const double number = size_bytes.as_float();
        // Converting a double outside the range of the integer type is undefined in C++, so
        // infinities, NaN and values near the 64-bit limit become 0 before the cast is reached.
        size = std::isfinite(number) && std::fabs(number) < 9.2e18
                   ? static_cast<std::int64_t>(std::trunc(number))
                   : 0;
    } else if (size_bytes.is_str()) {
        // int() of a text: digits with an optional sign and outer white space.
        const std::string text = py::trimmed_text(size_bytes);
        char* end = nullptr;
        const long long parsed = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
        // The whole text has to be a number: "12" gives 12, while "12 KB" stops at the space and
        // gives 0. The test of the last character also refuses a text that goes on after an
        // embedded NUL, where parsing ends early.
        const bool whole = !text.empty() && end != nullptr && *end == '\0' &&
                           (std::isdigit(static_cast<unsigned char>(text.back())) != 0);
        size = whole ? parsed : 0;
    }
    // The unit is chosen before rounding, so 1048575 bytes still fall under KB and show as "1024
    // KB".
    if (size >= 1048576) {
        return fixed(static_cast<double>(size) / 1048576.0, 1) + " MB";
    }
    if (size >= 1024) {
        return fixed(static_cast<double>(size) / 1024.0, 0) + " KB";
    }
    return std::to_string(size) + " B";
}

void emit_document_progress(const DocumentProgress& progress_callback, const std::string& step,
                            const std::string& message, int percent) {
    if (!progress_callback) {
        return;
    }
    try {
        progress_callback(step, message, percent);
    } catch (...) {
        // A failing progress display, whatever it throws, never stops the read.
    }
}

// Tries the candidate columns in the order blob_columns_for_document() gives them and returns the
// first with content, together with that candidate's extension and type. When none has content the
// result is an empty payload, not an error.
BlobPayload fetch_blob_payload_for_document(db::DbSession& session, const db::Row& dokument,
                                            const DocumentProgress& progress_callback) {
    const Value dokument_id = dokument.get_or("id");
    for (const ReadCandidate& candidate : blob_columns_for_document(dokument)) {
        emit_document_progress(progress_callback, "blob_size",
                               "Sprawdzam rozmiar dokumentu w bazie...", 40);
        const std::int64_t length = column_length(session, dokument_id, candidate.column);
        // A null or empty column is passed over before anything is fetched. The 40 percent step is
        // reported anew for the next candidate, so the display may see it several times.
        if (length == 0) {
            continue;
        }
        const std::string size_text = format_bytes_for_progress(Value(length));
        emit_document_progress(progress_callback, "blob_download",
                               "Pobieram dokument z bazy (" + size_text + ")...", 55);
        bound().database->ustaw_timeout_zapisu_blob(session);
        Value content =
            session.query_columns(db::OperatDokument::info(), {db::col(candidate.column)})
                .filter(db::col("id") == dokument_id)
                .scalar();
        // The length came from a separate query, so the content is checked on its own; if it is
        // empty or no text by now, the next candidate gets its turn.
        if (!content.is_str() || content.as_str().empty()) {
            continue;
        }
        emit_document_progress(progress_callback, "blob_downloaded",
                               "Pobrano dokument z bazy (" + size_text + ")...", 75);
        return {std::move(content), candidate.extension, candidate.typ};
    }
    return {};
}

} // namespace kal::dossier_core::detail
