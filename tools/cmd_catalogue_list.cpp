// kalviron catalogue: the document list of a project with custom category
// names and the places in the saved operat order, and the actions
// "import FILE [--name NAZWA] [--category K] [--category-name NAZWA]
// [--after DOC_ID]", "category K DOC_ID... [--category-name NAZWA]" (K "brak"
// clears the category) and "order DOC_ID...".

#include "tools/cmd_catalogue_list.hpp"

#include <filesystem>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/store/store.hpp"
#include "tools/project_args.hpp"

namespace kal::tools::catalogue_list {

namespace {

namespace db = host::database;
namespace core = kal::dossier_core;

// These names serve both as the columns queried and as the keys of "dlugosci". content_lengths
// pairs answer position i with element i, and list_project walks the same array for its text line,
// so a column added here reaches all three places.
constexpr const char* kContentColumns[] = {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"};

// Gives a datetime as ISO text with a T between date and time. Any other value goes through
// unchanged, so a missing time stays null in the answer document.
Value time_text(const Value& value) {
    return value.is_datetime() ? Value(value.as_datetime().isoformat('T')) : value;
}

// Used for the text lines only: null becomes "-", while the answer document keeps the null itself.
std::string shown(const Value& value) {
    return value.is_none() ? std::string("-") : py::py_str(value);
}

/// The length of each content column of the row (never the content).
Value content_lengths(db::DbSession& session, std::int64_t id) {
    std::vector<db::Expr> lengths;
    for (const char* column : kContentColumns) {
        lengths.push_back(db::func::length(db::col(column)));
    }
    // The database computes the lengths, so listing a project with large documents does not load
    // their content.
    const auto answer = session.query_columns(db::OperatDokument::info(), lengths)
                            .filter(db::col("id") == Value(id))
                            .first();
    Value sizes = Value::map();
    for (std::size_t i = 0; i < std::size(kContentColumns); ++i) {
        // When no row has this id, each size is set to null, so the three keys are present either
        // way.
        sizes.set(kContentColumns[i], answer ? (*answer)[i] : Value());
    }
    return sizes;
}

/// The documents of one project, appended to `documents` and `text`.
void list_project(db::DbSession& session, std::int64_t projekt_id, Value& documents,
                  std::string& text) {
    const std::vector<core::DocumentListRecord> records =
        core::pobierz_dokumenty_projektu(Value(projekt_id));
    const std::map<std::int64_t, std::string> names =
        core::pobierz_wlasne_nazwy_kategorii_operatu(Value(projekt_id));
    std::map<std::int64_t, std::int64_t> places;
    std::vector<Value> order;
    try {
        // If this throws, the assignment never happens and `order` stays empty, so each document
        // of the project gets a null place. Only ValueError is absorbed; other kinds of exception
        // end the listing.
        order = core::detail::saved_operat_order_ids(session, Value(projekt_id));
    } catch (const ValueError& damaged) {
        // A damaged saved order leaves the places out; the list still shows.
        console::warning(std::string("[OPERAT] Pomijam zapisaną kolejność operatu: ") +
                         damaged.what());
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        // An entry that is not an integer is skipped but still uses up its place: [7, null, 9]
        // puts document 7 at 1 and document 9 at 3.
        if (order[i].is_int()) {
            // Places count from 1. emplace keeps the first one for a repeated id, so [5, 8, 5]
            // leaves document 5 at place 1.
            places.emplace(order[i].as_int(), static_cast<std::int64_t>(i) + 1);
        }
    }
    for (const core::DocumentListRecord& record : records) {
        Value entry = Value::map();
        entry.set("id", Value(record.id));
        entry.set("projekt_id", Value(projekt_id));
        entry.set("typ_dokumentu", record.typ_dokumentu);
        entry.set("nazwa", record.nazwa);
        entry.set("data_utworzenia", time_text(record.data_utworzenia));
        entry.set("data_modyfikacji", time_text(record.data_modyfikacji));
        entry.set("kategoria_operatu", record.kategoria_operatu);
        entry.set("storage_type", record.storage_type);
        entry.set("plik_path", record.plik_path);
        const auto name = names.find(record.id);
        // Null here means that the document has no custom category name. The place below follows
        // the same rule for a document outside the saved order.
        entry.set("nazwa_kategorii", name != names.end() ? Value(name->second) : Value());
        const auto place = places.find(record.id);
        entry.set("pozycja_w_kolejnosci", place != places.end() ? Value(place->second) : Value());
        // This runs one more query per document, on the session shared by the whole listing.
        entry.set("dlugosci", content_lengths(session, record.id));

        std::string line = "dokument " + std::to_string(record.id);
        // The text line has its own column order, and "id" is left out because it already opens
        // the line. A key added to the entry above shows in the text only once it is named here
        // too.
        for (const char* column : {"projekt_id", "typ_dokumentu", "nazwa", "storage_type",
                                   "plik_path", "kategoria_operatu", "nazwa_kategorii",
                                   "pozycja_w_kolejnosci", "data_utworzenia", "data_modyfikacji"}) {
            line += std::string(" ") + column + "=" + shown(entry.get_or(column));
        }
        const Value sizes = entry.get_or("dlugosci");
        for (const char* column : kContentColumns) {
            const Value value = sizes.get_or(column);
            // The text shows a formatted size, whereas "dlugosci" in the answer document keeps the
            // plain value. Null is tested first, so the formatter never receives it.
            line += std::string(" ") + column + "=" +
                    (value.is_none() ? std::string("-")
                                     : core::detail::format_bytes_for_progress(value));
        }
        text += line + "\n";
        // The move comes last because the text line above is still read from the entry.
        documents.push_back(std::move(entry));
    }
}

Value optional_int(const std::optional<std::int64_t>& value) {
    return value ? Value(*value) : Value();
}

// An empty id stays in the list as null, so the other ids keep their positions.
Value id_list(const std::vector<std::optional<std::int64_t>>& ids) {
    Value out = Value::list();
    for (const auto& id : ids) {
        out.push_back(optional_int(id));
    }
    return out;
}

// Joins the ids with single spaces and writes "-" for an empty one: 4, nothing, 9 gives "4 - 9".
// Each id adds at least one character, which is why an empty `out` reliably marks the first one.
std::string ids_text(const std::vector<std::optional<std::int64_t>>& ids) {
    std::string out;
    for (const auto& id : ids) {
        out += (out.empty() ? "" : " ") + (id ? std::to_string(*id) : std::string("-"));
    }
    return out;
}

/// The option's value, or null when it was not given.
Value option_or_null(const ListArgs& args, const std::string& name) {
    const auto found = args.options.find(name);
    return found != args.options.end() ? Value(found->second) : Value();
}

// "3" becomes the integer 3, while a word that is no whole number is passed on as text.
// parse_words does not check the category, so judging such a text is left to the catalogue call
// that receives it.
Value whole_or_text(const std::string& text) {
    const auto number = whole_number(text);
    return number ? Value(*number) : Value(text);
}

} // namespace

// parse_words and run_action branch on the same names. run_action treats whatever is neither
// "category" nor "order" as an import, so a new action needs its own branch there.
bool is_action(const std::string& action) {
    return action == "import" || action == "category" || action == "order";
}

// take_options walks this table, so a row added here is collected without further code.
// parse_words then accepts it for import and refuses it for category and order unless its rule is
// extended.
std::vector<OptionRow> option_rows() {
    return {{.name = "--name",
             .placeholder = "NAZWA",
             .description = "nazwa importowanego dokumentu (domyślnie nazwa pliku)"},
            {.name = "--category",
             .placeholder = "K",
             .description = "kategoria operatu K dokumentu (liczba)"},
            {.name = "--category-name",
             .placeholder = "NAZWA",
             .description = "nazwa kategorii operatu"},
            {.name = "--after",
             .placeholder = "DOC_ID",
             .description = "dokument, po którym staje importowany"}};
}

// The category form has no --id because run_action changes those documents by DOC_ID alone,
// without choosing a project.
std::vector<std::vector<UsagePart>> usage_forms() {
    return {{{"--project"},
             {"--id"},
             {"import"},
             {"FILE"},
             {"--name"},
             {"--category"},
             {"--category-name"},
             {"--after"},
             {"--json"}},
            {{"--project"}, {"category"}, {"K"}, {"DOC_ID..."}, {"--category-name"}, {"--json"}},
            {{"--project"}, {"--id"}, {"order"}, {"DOC_ID..."}, {"--json"}}};
}

// Has to run before parse_words, which checks the collected options against the action. emplace
// does not replace a value already stored, so `out.options` should start empty.
void take_options(const OptionValues& values, ListArgs& out) {
    for (const OptionRow& row : option_rows()) {
        if (values.given(row.name)) {
            out.options.emplace(row.name, values.text(row.name));
        }
    }
}

// Needs at least one word, since at(0) throws on an empty vector. `out` receives the action and
// its words even when a refusal follows. run_action dereferences the parsed numbers without
// testing them, so it may run only after this returned nothing.
std::optional<std::string> parse_words(const std::vector<std::string>& words, ListArgs& out) {
    out.action = words.at(0);
    out.words.assign(words.begin() + 1, words.end());
    // The map is sorted by option name, so the first refusal follows that order and not the typed
    // one: "order" given --name and --after complains about --after.
    for (const auto& [option, value] : out.options) {
        const bool allowed =
            out.action == "import" || (out.action == "category" && option == "--category-name");
        if (!allowed) {
            return "opcja " + option + " nie dotyczy działania " + out.action;
        }
        // The number is tested here because run_action dereferences it. A --category that is not a
        // number passes and travels on as text.
        if (option == "--after" && !whole_number(value)) {
            return "--after wymaga liczby całkowitej, podano '" + value + "'";
        }
    }
    if (out.action == "import") {
        // Only the count of words is checked; whether FILE exists is not looked at here.
        if (out.words.size() != 1) {
            return "import wymaga jednego pliku FILE";
        }
        return std::nullopt;
    }
    // For category, word 0 is K and the ids start at 1; for order they start at 0. So category
    // needs two words and order one: "category 3" has one word, fewer than 1 + 1, and is refused.
    const std::size_t first_id = out.action == "category" ? 1 : 0;
    if (out.words.size() < first_id + 1) {
        return out.action == "category"
                   ? std::string("category wymaga K i co najmniej jednego DOC_ID")
                   : std::string("order wymaga identyfikatorów DOC_ID");
    }
    // Only the form of each id is checked: a repeated id passes, and so does one that belongs to
    // no document.
    for (std::size_t i = first_id; i < out.words.size(); ++i) {
        if (!whole_number(out.words[i])) {
            return "DOC_ID musi być liczbą całkowitą, podano '" + out.words[i] + "'";
        }
    }
    return std::nullopt;
}

// Gathers the project ids first, then lets list_project append each project's documents. `text` is
// extended here, not replaced as in run_action, so the caller should pass it empty. A database
// without projects gives an empty "dokumenty" list.
Value listing(const std::shared_ptr<db::Engine>& engine,
              const std::optional<std::int64_t>& projekt_id, std::string& text) {
    db::DbSession session(engine);
    std::vector<std::int64_t> projects;
    if (projekt_id) {
        // The project is looked up on its own because an unknown id would otherwise look the same
        // as a project without documents.
        if (!session.query_columns(db::Projekt::info(), {db::col("id")})
                 .filter(db::col("id") == Value(*projekt_id))
                 .first()) {
            throw ValueError("Nie znaleziono projektu " + std::to_string(*projekt_id) + ".");
        }
        projects.push_back(*projekt_id);
    } else {
        // Sorting by id keeps the projects in the same sequence from run to run.
        for (const auto& row : session.query_columns(db::Projekt::info(), {db::col("id")})
                                   .order_by(db::asc(db::col("id")))
                                   .all()) {
            projects.push_back(row.at(0).as_int());
        }
    }
    Value documents = Value::list();
    for (const std::int64_t id : projects) {
        list_project(session, id, documents, text);
    }
    Value doc = Value::map();
    doc.set("dokumenty", documents);
    return doc;
}

// Handles category first, then order, and falls through to import. `args` must have passed
// parse_words, because words and numbers are used without another check.
Value run_action(const ListArgs& args, const std::shared_ptr<db::Engine>& engine,
                 const std::optional<std::int64_t>& projekt_id, std::string& text) {
    Value doc = Value::map();
    if (args.action == "category") {
        const std::string& k = args.words.at(0);
        // "brak" becomes null, which clears the category; another word goes on as a number or as
        // text.
        const Value kategoria = k == "brak" ? Value() : whole_or_text(k);
        Value ids = Value::list();
        for (std::size_t i = 1; i < args.words.size(); ++i) {
            ids.push_back(Value(*whole_number(args.words[i])));
        }
        const Value name = option_or_null(args, "--category-name");
        // A missing --category-name is passed as empty text, not as null; the import below does
        // the same.
        const std::int64_t updated = core::ustaw_kategorie_dokumentow_operatu(
            ids, kategoria, name.is_none() ? Value("") : name);
        doc.set("zmienione", Value(updated));
        text = "zmieniono " + std::to_string(updated) + "\n";
        // Returning before the project lookup means that category ignores `projekt_id` and works
        // even when none was given.
        return doc;
    }
    // Order and import both need a project, so a database without one stops here before anything
    // is changed.
    const auto project = project_id_or_first(engine, projekt_id);
    if (!project) {
        throw ValueError("Baza nie zawiera projektu.");
    }
    if (args.action == "order") {
        // The ids keep the sequence in which they were typed, since that sequence is the new order
        // itself.
        Value ids = Value::list();
        for (const std::string& word : args.words) {
            ids.push_back(Value(*whole_number(word)));
        }
        const core::OperatOrderChange change =
            core::ustaw_kolejnosc_dokumentow_operatu(Value(*project), ids);
        doc.set("operat_pdf_id", Value(change.operat_pdf_id));
        doc.set("przed", id_list(change.przed));
        doc.set("po", id_list(change.po));
        doc.set("zmieniono", Value(change.zmieniono));
        // Moving document 9 ahead of 4 would print "przed: 4 9", "po: 9 4" and "zmieniono: tak",
        // each on its own line below the operat_pdf id.
        text = "operat_pdf " + std::to_string(change.operat_pdf_id) +
               "\nprzed: " + ids_text(change.przed) + "\npo: " + ids_text(change.po) +
               "\nzmieniono: " + (change.zmieniono ? "tak" : "nie") + "\n";
        return doc;
    }
    const Value after = option_or_null(args, "--after");
    const Value category = option_or_null(args, "--category");
    const Value category_name = option_or_null(args, "--category-name");
    // An option that was not given arrives as null, except the category name, which arrives as
    // empty text. "--category 3 --after 12" passes the integers 3 and 12.
    const core::ExternalImportResult result = core::importuj_plik_zewnetrzny_do_operatu(
        Value(*project), std::filesystem::path(args.words.at(0)), option_or_null(args, "--name"),
        category.is_none() ? Value() : whole_or_text(category.as_str()),
        category_name.is_none() ? Value("") : category_name, Value(),
        after.is_none() ? Value() : Value(*whole_number(after.as_str())));
    doc.set("dokument_id", Value(result.dokument_id));
    doc.set("nazwa", Value(result.nazwa));
    doc.set("plik_path", result.plik_path);
    doc.set("storage_type", Value(result.storage_type));
    doc.set("rozszerzenie", Value(result.rozszerzenie));
    doc.set("rozmiar_bytes", Value(result.rozmiar_bytes));
    doc.set("kategoria_operatu", result.kategoria_operatu);
    doc.set("pozycja_w_kolejnosci", result.pozycja_w_kolejnosci);
    text = "dokument " + std::to_string(result.dokument_id);
    // The line is built from the keys of `doc`, so a field set above appears in the text by
    // itself. "dokument_id" is skipped because it already opens the line.
    for (const std::string& key : doc.keys()) {
        if (key != "dokument_id") {
            text += " " + key + "=" + shown(doc.get_or(key));
        }
    }
    text += "\n";
    return doc;
}

} // namespace kal::tools::catalogue_list
