// kalviron document KIND --project DB.sqlite [--id N] [--data-dokumentu D]
//                  [--out FILE.docx] [kind's options]: one document of the
// survey documentation generated for a project of the documentation
// database and written to FILE.docx (default KIND.docx).  The kinds here:
// okladka [--data-zakonczenia D] and spis-tresci.  --data-dokumentu sets the
// document date for the run.  Bad arguments exit 2; a generation that fails
// prints its message and exits 1, leaving any file at FILE.docx as it was.
// --save [--nazwa NAZWA] stores the document in the project database (a new
// version of the stored document of the same type and name); the file is
// then written only when --out is given.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "tools/commands.hpp"
#include "tools/document_dates.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_save.hpp"
#include "tools/failure_text.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

std::vector<DocumentKind>& document_kinds() {
    static std::vector<DocumentKind> all;
    return all;
}

std::vector<DocumentSetKind>& document_set_kinds() {
    static std::vector<DocumentSetKind> all;
    return all;
}

namespace {

/// The tables of the one-file kinds by name; the registry of tables points
/// into them.
std::map<std::string, OptionTable>& one_file_tables() {
    static std::map<std::string, OptionTable> tables;
    return tables;
}

/// The options of a one-file kind: those every such kind shares around the
/// kind's own rows.  A missing value is told as "po OPCJA podaj wartość".
OptionTable one_file_table(const DocumentKind& kind) {
    OptionTable table;
    table.unknown_end = " dokumentu " + kind.name;
    table.rows = {project_row(), project_id_row(python_whole_number)};
    table.rows.insert(table.rows.end(), kind.rows.begin(), kind.rows.end());
    table.rows.push_back(document_out_row(kind.name + ".docx"));
    table.rows.push_back(document_save_row());
    table.rows.push_back(document_nazwa_row());
    table.rows.push_back(document_date_row());
    for (OptionRow& row : table.rows) {
        if (row.kind != OptionKind::flag && row.name != "--nazwa") {
            row = with_missing_po(std::move(row));
        }
    }
    return table;
}

} // namespace

void register_document_kind(DocumentKind kind) {
    const auto [table, added] = one_file_tables().emplace(kind.name, one_file_table(kind));
    if (added) {
        const OptionTableRegistration registration("document " + kind.name, table->second);
    }
    document_kinds().push_back(std::move(kind));
}

std::string document_kind_usage(const std::string& kind) {
    if (const auto table = one_file_tables().find(kind); table != one_file_tables().end()) {
        return table->second.usage();
    }
    for (const DocumentSetKind& set : document_set_kinds()) {
        if (set.name == kind) {
            return set.usage;
        }
    }
    return "";
}

std::string document_kind_summary(const std::string& kind) {
    const dossier_core::DocumentKindRow* row = dossier_core::find_document_kind(kind);
    return row == nullptr ? std::string() : std::string(row->summary);
}

bool print_document_kind_help(std::ostream& out, const std::string& kind) {
    const std::string usage = document_kind_usage(kind);
    if (usage.empty()) {
        return false;
    }
    print_help_text(out, "document " + kind, usage, document_kind_summary(kind));
    return true;
}

void print_document_kinds(std::ostream& out) {
    std::vector<std::string> names;
    for (const DocumentKind& kind : document_kinds()) {
        names.push_back(kind.name);
    }
    for (const DocumentSetKind& kind : document_set_kinds()) {
        names.push_back(kind.name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        out << "  " << name << "\n      " << document_kind_summary(name) << "\n";
    }
}

std::optional<std::string> refused_document_option(const std::string& kind,
                                                   const std::string& option) {
    // What the kind writes and prints, as its table of options says: a kind
    // of several files takes a folder (--out-dir), one without a date no
    // --data-dokumentu.
    const OptionTable* table = option_table_of("document " + kind);
    if (table == nullptr) {
        return std::nullopt;
    }
    const bool several_files = table->row("--out-dir") != nullptr;
    if (option == "--out" && several_files) {
        return kind + " zapisuje kilka plików: podaj folder --out-dir DIR zamiast --out";
    }
    if (option == "--out-dir" && !several_files) {
        return kind + " zapisuje jeden plik: podaj --out FILE zamiast --out-dir";
    }
    if (option == "--data-dokumentu" && table->row("--data-dokumentu") == nullptr) {
        return kind + " nie drukuje daty dokumentu, więc nie przyjmuje --data-dokumentu";
    }
    return std::nullopt;
}

namespace {

namespace db = kal::host::database;
constexpr const char* kName = "kalviron document";

struct ParsedArgs {
    const DocumentKind* kind = nullptr;
    std::string project;
    std::optional<std::int64_t> id;
    std::optional<std::string> data_dokumentu;
    std::string out;
    std::map<std::string, std::string> options;
    DocumentSaveOption save;
};

std::string kind_names() {
    std::string out;
    for (const DocumentKind& kind : document_kinds()) {
        out += (out.empty() ? "" : "|") + kind.name;
    }
    for (const DocumentSetKind& kind : document_set_kinds()) {
        out += (out.empty() ? "" : "|") + kind.name;
    }
    return out;
}

/// The arguments, or the message of a usage error.
std::optional<std::string> parse_args(const std::vector<std::string>& args, ParsedArgs& out) {
    if (args.empty()) {
        return "podaj rodzaj dokumentu: " + kind_names();
    }
    for (const DocumentKind& kind : document_kinds()) {
        if (kind.name == args.front()) {
            out.kind = &kind;
        }
    }
    if (out.kind == nullptr) {
        return "nieznany rodzaj dokumentu " + args.front() + " (znane: " + kind_names() + ")";
    }
    const OptionTable& table = one_file_tables().at(out.kind->name);
    OptionValues values(table);
    if (auto problem =
            read_options(table, std::vector<std::string>(args.begin() + 1, args.end()), values)) {
        return problem;
    }
    out.project = values.text("--project");
    out.id = python_project_id(values);
    out.out = values.text("--out");
    out.save = document_save_option(values);
    out.data_dokumentu = values.given_text("--data-dokumentu");
    for (const OptionRow& row : out.kind->rows) {
        if (values.given(row.name)) {
            out.options[row.name] = values.text(row.name);
        }
    }
    if (out.project.empty()) {
        return "podaj bazę projektu: --project DB.sqlite";
    }
    for (const OptionRow& row : out.kind->rows) {
        if (row.required && out.options.count(row.name) == 0) {
            return "dokument " + out.kind->name + " wymaga " + row.name;
        }
    }
    if (out.kind->check_options) {
        if (auto usage = out.kind->check_options(out.options)) {
            return usage;
        }
    }
    if (auto save_problem = check_document_save_option(out.save)) {
        return save_problem;
    }
    if (out.save.save && !saved_document_kind(out.kind->name)) {
        return "dokumentu " + out.kind->name + " nie zapisuje się w bazie (--save)";
    }
    // With --save the file is written only where --out asks for it.
    if (out.out.empty() && !out.save.save) {
        out.out = out.kind->name + ".docx";
    }
    return std::nullopt;
}

int run_document(const std::vector<std::string>& given) {
    // A shared option the kind does not take: refused with what it takes instead.
    for (std::size_t i = 1; i < given.size() && !document_kind_usage(given.front()).empty(); ++i) {
        if (const auto refused = refused_document_option(given.front(), given[i])) {
            std::cerr << kName << " " << given.front() << ": " << *refused << "\n";
            return 2;
        }
    }
    // The dates, checked before anything is read and handed on as dd.mm.rrrr.
    std::vector<std::string> args = given;
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--data-dokumentu" || args[i] == "--data-zakonczenia") {
            if (const auto problem = read_date_option(args[i], args[i + 1])) {
                std::cerr << kName << " " << args.front() << ": " << *problem << "\n";
                return 2;
            }
            ++i;
        }
    }
    for (const DocumentSetKind& kind : document_set_kinds()) {
        if (!args.empty() && kind.name == args.front()) {
            return kind.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    ParsedArgs parsed;
    if (const auto usage = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *usage << "\n";
        return 2;
    }
    std::string bytes;
    Value metadane;
    std::int64_t saved_project = 0;
    try {
        DocumentRequest request{parsed.kind->name, parsed.project, 0, parsed.options};
        const std::optional<std::int64_t> projekt_id =
            open_command_project(kName, parsed.project, parsed.id);
        if (!projekt_id) {
            return 1;
        }
        request.projekt_id = *projekt_id;
        saved_project = *projekt_id;
        std::optional<dossier_core::ustaw_date_dokumentu> scope;
        if (parsed.data_dokumentu) {
            scope.emplace(Value(*parsed.data_dokumentu));
        }
        bytes = parsed.kind->generate(request);
        const auto overriding = request.options.find("--data-zakonczenia");
        if (parsed.data_dokumentu && overriding != request.options.end()) {
            std::cerr << overridden_date_line(parsed.kind->name, overriding->second,
                                              "--data-zakonczenia", *parsed.data_dokumentu)
                      << "\n";
        }
        if (parsed.save.save && parsed.kind->metadata) {
            metadane = parsed.kind->metadata(request);
        }
    } catch (const kal::Error& e) {
        std::cerr << failure_text(e) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie wygenerowano dokumentu " << parsed.kind->name << " ("
                  << e.what() << ")\n";
        return 1;
    }
    if (parsed.save.save) {
        // The --out file is checked before the save (the file the save
        // versions, a missing folder, a project's file).
        const auto kind = saved_document_kind(parsed.kind->name);
        if (!save_generated_document(
                "document",
                DocumentSaveOption{true, std::nullopt,
                                   parsed.out.empty() ? std::nullopt
                                                      : std::optional<std::string>(parsed.out)},
                saved_project, kind->first,
                stored_document_name(parsed.kind->name, parsed.save, kind->second, parsed.options),
                bytes, metadane)) {
            return 1;
        }
        if (parsed.out.empty()) {
            return 0;
        }
    }
    const bool written = write_output_file("document", parsed.out, [&](std::ostream& stream) {
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    if (!written) {
        return 1;
    }
    // The result: the file written.
    std::cout << parsed.out << "\n";
    return 0;
}

const DocumentKindRegistration okladka_registration(DocumentKind{
    "okladka",
    {{.name = "--data-zakonczenia",
      .placeholder = "D",
      .description = "data zakończenia pracy na okładce"}},
    [](const DocumentRequest& request) {
        const auto date = request.options.find("--data-zakonczenia");
        return dossier_core::generuj_okladke(Value(request.projekt_id),
                                             date == request.options.end() ? Value()
                                                                           : Value(date->second));
    },
    nullptr,
});

const DocumentKindRegistration spis_tresci_registration(DocumentKind{
    "spis-tresci",
    {},
    [](const DocumentRequest& request) {
        return dossier_core::generuj_spis_tresci(Value(request.projekt_id));
    },
    nullptr,
});

const HelpAppendixRegistration document_kinds_help("document", print_document_kinds);

const OptionTable kOptions{
    .before = "RODZAJ",
    .rows = {project_row(), project_id_row()},
    .after = "[opcje rodzaju]",
    .details = "Rodzaje (kalviron document RODZAJ --help: synopsa i opcje rodzaju):",
};

const CommandRegistration document_registration(
    Command{
        "document",
        "",
        "generuje dokument operatu projektu: plik docx (wykaz-gruntowy: skoroszyty xlsx, "
        "wzde-punkty-multi: plik na "
        "działkę) albo zapis w bazie projektu (--save); opcje każdego rodzaju: kalviron document "
        "RODZAJ --help",
        run_document,
        {},
    },
    kOptions);

} // namespace

} // namespace kal::tools
