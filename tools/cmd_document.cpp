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
#include "tools/option_help.hpp"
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

/// The kinds that write several files, into --out-dir, and those whose
/// document carries no date.
bool writes_several_files(const std::string& kind) {
    return kind == "wykaz-gruntowy" || kind == "wzde-punkty-multi";
}
bool carries_no_date(const std::string& kind) { return kind == "wykaz-gruntowy"; }

/// The synopsis of a one-file kind: the shared options around its own.
std::string one_file_usage(const DocumentKind& kind) {
    return "--project DB.sqlite [--id N] " +
           (kind.usage.empty() ? std::string() : kind.usage + " ") +
           "[--out FILE.docx] [--save [--nazwa NAZWA]] [--data-dokumentu D]";
}

} // namespace

std::string document_kind_usage(const std::string& kind) {
    for (const DocumentKind& one : document_kinds()) {
        if (one.name == kind) {
            return one_file_usage(one);
        }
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
    if (option == "--out" && writes_several_files(kind)) {
        return kind + " zapisuje kilka plików: podaj folder --out-dir DIR zamiast --out";
    }
    if (option == "--out-dir" && !writes_several_files(kind)) {
        return kind + " zapisuje jeden plik: podaj --out FILE zamiast --out-dir";
    }
    if (option == "--data-dokumentu" && carries_no_date(kind)) {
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
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> save_problem;
        if (read_document_save_option(args, i, out.save, save_problem)) {
            if (save_problem) {
                return save_problem;
            }
            continue;
        }
        const bool own =
            std::find(out.kind->flags.begin(), out.kind->flags.end(), arg) != out.kind->flags.end();
        const bool shared =
            arg == "--project" || arg == "--id" || arg == "--out" || arg == "--data-dokumentu";
        if (!own && !shared) {
            return "nieznany argument " + arg + " dokumentu " + out.kind->name;
        }
        if (i + 1 >= args.size()) {
            return "po " + arg + " podaj wartość";
        }
        const std::string& value = args[++i];
        if (own) {
            out.options[arg] = value;
        } else if (arg == "--project") {
            out.project = value;
        } else if (arg == "--id") {
            try {
                out.id = py::py_int(value);
            } catch (const kal::Error&) {
                return "--id musi być liczbą całkowitą, a jest: " + value;
            }
        } else if (arg == "--out") {
            out.out = value;
        } else {
            out.data_dokumentu = value;
        }
    }
    if (out.project.empty()) {
        return "podaj bazę projektu: --project DB.sqlite";
    }
    for (const std::string& flag : out.kind->required) {
        if (out.options.count(flag) == 0) {
            return "dokument " + out.kind->name + " wymaga " + flag;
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
        // A --out onto the file the save versions is refused before the save.
        if (!parsed.out.empty() && !output_file_allowed("document", parsed.out)) {
            return 1;
        }
        const auto kind = saved_document_kind(parsed.kind->name);
        if (!save_generated_document(
                "document", DocumentSaveOption{true, std::nullopt}, saved_project, kind->first,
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
    "[--data-zakonczenia D]",
    {"--data-zakonczenia"},
    {},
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
    "",
    {},
    {},
    [](const DocumentRequest& request) {
        return dossier_core::generuj_spis_tresci(Value(request.projekt_id));
    },
    nullptr,
});

const HelpAppendixRegistration document_kinds_help("document", print_document_kinds);

const CommandRegistration document_registration(Command{
    "document",
    "RODZAJ --project DB.sqlite [--id N] [opcje rodzaju]",
    "generuje dokument operatu projektu: plik docx (wykaz-gruntowy: skoroszyty xlsx, "
    "wzde-punkty-multi: plik na "
    "działkę) albo zapis w bazie projektu (--save); opcje każdego rodzaju: kalviron document "
    "RODZAJ --help",
    run_document,
    {},
});

} // namespace

} // namespace kal::tools
