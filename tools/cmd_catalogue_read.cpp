// kalviron catalogue ... read DOC_ID --out FILE | path DOC_ID | --id N
// materialize | delete DOC_ID [--complete]: a document's content written to
// a file (progress on standard error), the path of its file, the move of a
// project's content into its folder, and deleting a document.

#include "tools/cmd_catalogue_read.hpp"

#include <ostream>

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/document_store.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

/// DOC_ID, the second positional argument.
std::optional<std::int64_t> document_id(const std::vector<std::string>& positional) {
    // The size is tested before the second word is read. A missing DOC_ID and one that is no
    // number both give nothing, so check_catalogue_read_args tests the count first to word the two
    // refusals differently.
    return positional.size() >= 2 ? whole_number(positional[1]) : std::nullopt;
}

} // namespace

std::vector<OptionRow> catalogue_read_option_rows() {
    return {{.name = "--out",
             .placeholder = "FILE",
             .description = "plik, do którego read zapisuje treść dokumentu"},
            {.name = "--complete",
             .kind = OptionKind::flag,
             .description = "usuwa dokument razem z jego plikiem"}};
}

std::vector<std::vector<UsagePart>> catalogue_read_usage_forms() {
    return {{{"--project"}, {"read"}, {"DOC_ID"}, {"--out", true}, {"--json"}},
            {{"--project"}, {"path"}, {"DOC_ID"}, {"--json"}},
            {{"--project"}, {"--id", true}, {"materialize"}, {"--json"}},
            {{"--project"}, {"delete"}, {"DOC_ID"}, {"--complete"}, {"--json"}}};
}

// An empty `out` stands for a missing --out in check_catalogue_read_args, both when it refuses the
// option and when read requires it.
CatalogueReadOptions catalogue_read_options(const OptionValues& values) {
    return {.out = values.text("--out"), .complete = values.given("--complete")};
}

// run_catalogue_read_action has branches for materialize, path and delete and treats the rest as
// read, so a name added here needs its own branch there.
bool is_catalogue_read_action(const std::string& action) {
    return action == "read" || action == "path" || action == "materialize" || action == "delete";
}

// `positional` must hold at least the action, because front() on an empty vector is undefined. A
// returned sentence is the refusal; nothing means that run_catalogue_read_action may dereference
// the ids it needs.
std::optional<std::string> check_catalogue_read_args(const std::vector<std::string>& positional,
                                                     const std::optional<std::int64_t>& id,
                                                     const CatalogueReadOptions& options) {
    const std::string& action = positional.front();
    // Misplaced options are refused before the words are counted, so "path" with --out and no
    // DOC_ID complains about --out.
    if (action != "read" && !options.out.empty()) {
        return "--out należy tylko do działania read";
    }
    if (action != "delete" && options.complete) {
        return "--complete należy tylko do działania delete";
    }
    if (action == "materialize") {
        // For materialize the project comes from --id, so a further word is refused. The other
        // actions do not look at `id` here.
        if (positional.size() != 1 || !id) {
            return "materialize wymaga --id N (projekt) i niczego więcej";
        }
        return std::nullopt;
    }
    // The count has to match exactly: a surplus word after DOC_ID is refused with the same
    // sentence as a missing one.
    if (positional.size() != 2) {
        return action + " wymaga DOC_ID";
    }
    if (!document_id(positional)) {
        return "DOC_ID musi być liczbą całkowitą, podano '" + positional[1] + "'";
    }
    if (action == "read" && options.out.empty()) {
        return "read wymaga --out FILE";
    }
    return std::nullopt;
}

// Returns the sentence of a refusal, or nothing on success. `doc` and `text` are filled only on
// the successful paths, so a caller that gets a sentence has no partial answer to discard. The
// arguments must have passed check_catalogue_read_args.
std::optional<std::string> run_catalogue_read_action(const std::vector<std::string>& positional,
                                                     const std::optional<std::int64_t>& id,
                                                     const CatalogueReadOptions& options,
                                                     Value& doc, std::string& text) {
    const std::string& action = positional.front();
    if (action == "materialize") {
        std::vector<dossier_core::FailedMove> failed;
        // The call reports its outcome in two ways: the count returned and the refused moves
        // collected in `failed`. A single refused move turns the whole run into a refusal, and
        // that sentence still carries the count.
        const std::int64_t count =
            dossier_core::materializuj_dokumenty_projektu(Value(*id), &failed);
        const std::string moved = "przeniesiono do folderu projektu: " + std::to_string(count);
        if (!failed.empty()) {
            // The moves made stay; a move the disk refused fails the run.
            std::string refusal = moved + "; nie przeniesiono: ";
            for (std::size_t i = 0; i < failed.size(); ++i) {
                // The separator goes before each item but the first, so two refused moves read
                // "dokument 4 (...) do pliku ...: ...; dokument 7 (...) do pliku ...: ...".
                refusal += (i == 0 ? "" : "; ") + std::string("dokument ") +
                           std::to_string(failed[i].id) + " (" + failed[i].name + ") do pliku " +
                           failed[i].target.string() + ": " + failed[i].reason;
            }
            return refusal;
        }
        doc.set("przeniesiono", Value(count));
        text = moved + "\n";
        return std::nullopt;
    }
    // Dereferenced without a test: the argument check has already refused a DOC_ID that is missing
    // or not a whole number. materialize has returned above, as it has no DOC_ID.
    const std::int64_t dokument = *document_id(positional);
    const std::string name = std::to_string(dokument);
    if (action == "path") {
        const auto path = dossier_core::pobierz_sciezke_dokumentu_z_bazy(Value(dokument));
        if (!path) {
            return "dokument " + name + " nie ma pliku ani treści do przeniesienia";
        }
        doc.set("sciezka", Value(*path));
        text = *path + "\n";
        return std::nullopt;
    }
    if (action == "delete") {
        // `complete` decides whether the document's file goes too. A false result is reported as a
        // document that was not found.
        if (!dossier_core::usun_dokument(Value(dokument), options.complete)) {
            return "nie znaleziono dokumentu " + name;
        }
        doc.set("usunieto", Value(true));
        text = "usunięto dokument " + name + "\n";
        return std::nullopt;
    }
    // The --out file is checked before the read may move the document into
    // the project folder.
    if (const auto refused = output_refusal_before_save(options.out)) {
        return *refused;
    }
    // The callback runs while the content is being fetched and asks for quiet mode at each step.
    // Progress goes to the error stream, which keeps it out of the result text.
    const auto content = dossier_core::pobierz_dokument_z_bazy(
        Value(dokument), [](const std::string& step, const std::string& message, int percent) {
            if (!console::quiet()) {
                console::err_line("postęp " + step + " " + std::to_string(percent) +
                                  "%: " + message);
            }
        });
    // This tests whether content is present, not its length: a document with zero bytes of content
    // goes on and gives an empty file. The refusal comes before write_output_file, so a file
    // already at --out keeps its content.
    if (!content.bytes) {
        return "dokument " + name + " nie ma treści";
    }
    // The file the user named is replaced only once the new one is complete.
    if (!write_output_file("catalogue", options.out, [&](std::ostream& stream) {
            // The whole content is already in memory and goes out in one write; the cast is there
            // because stream sizes are signed.
            stream.write(content.bytes->data(),
                         static_cast<std::streamsize>(content.bytes->size()));
        })) {
        std::string refusal = "nie zapisano treści dokumentu " + name + " do pliku " + options.out;
        // The new path is added because a failed write does not undo the move, and the user has to
        // learn where the document now lies.
        if (content.moved_to) {
            // The move into the project folder went before and stays.
            refusal += "; dokument ma teraz swój plik w folderze projektu: " + *content.moved_to;
        }
        return refusal;
    }
    doc.set("plik", Value(options.out));
    // Dereferenced without a test, so the code counts on the fetch setting an extension whenever
    // it sets bytes. The note below relies on the same.
    doc.set("rozszerzenie", Value(*content.extension));
    doc.set("typ_dokumentu", content.typ);
    doc.set("rozmiar_bytes", Value(static_cast<std::int64_t>(content.bytes->size())));
    // The result is the file written; what it holds is told beside it.
    text = options.out + "\n";
    console::note("kalviron catalogue: " + options.out + " (" + *content.extension + ", " +
                  py::py_str(content.typ) + ", " + std::to_string(content.bytes->size()) + " B)");
    return std::nullopt;
}

} // namespace kal::tools
