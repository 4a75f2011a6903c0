// kalviron audit FILE... [--base BASE.gml]: the submission audits of result
// GML files: the office intake audit of the set, then per file the history
// audit (against the base file when one is given) and the relation check.
// Prints one audit line per line; the exit status is 1 when any line is an
// error ("[BLAD]").

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/publication_set.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/linkage_audit/linkage_audit.hpp"
#include "conformance/office_intake_audit/office_intake_audit.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "tools/commands.hpp"

namespace kal::tools {

namespace {

namespace intake = conformance::office_intake_audit;

const std::string UNREADABLE = "[BLAD] [WALIDATOR KALVIRON] Nie można wczytać pliku GML: ";

std::optional<xml::Element> read(const std::string& path, std::string& failure) {
    try {
        return host::schema_gate::parse_gml(path);
    } catch (const kal::Error& error) {
        failure = error.what();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    return std::nullopt;
}

const OptionTable kOptions{
    .before = "FILE...",
    .rows = {{.name = "--base",
              .placeholder = "BASE.gml",
              .description = "plik GML bazowy eksportu: kontrole historii i relacji względem niego",
              .missing = "po --base podaj plik bazowy"}},
    .positional = true,
};

int run_audit(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("audit", kOptions, args, values)) {
        return 2;
    }
    const std::vector<std::string>& files = values.positional();
    const std::string base = values.text("--base");
    if (files.empty()) {
        std::cerr << "kalviron audit: podaj co najmniej jeden plik GML\n";
        return 2;
    }

    std::vector<std::filesystem::path> folders;
    for (const auto& path : files) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            for (const auto& note : kal::fs::interrupted_publication_notes(folder)) {
                std::cerr << "kalviron audit: " << note << "\n";
            }
        }
    }

    intake::FilesAuditOptions options;
    options.base_gml_path = base;
    const auto intake_lines = intake::run_office_intake_audit_for_files(files, options);

    // The history audit uses the base when it can be read; the intake audit
    // has already reported a base that cannot.
    std::optional<xml::Element> base_root;
    std::error_code error;
    if (!base.empty() && std::filesystem::is_regular_file(base, error)) {
        std::string ignored;
        base_root = read(base, ignored);
    }

    bool any_error = false;
    const auto print = [&any_error](const std::string& line) {
        std::cout << line << "\n";
        any_error = any_error || line.starts_with("[BLAD]");
    };
    std::vector<std::string> done;
    for (const auto& path : files) {
        if (std::find(done.begin(), done.end(), path) != done.end()) {
            continue;
        }
        done.push_back(path);
        for (const auto& [intake_path, lines] : intake_lines) {
            if (intake_path == path) {
                for (const auto& line : lines) {
                    print(line);
                }
            }
        }
        std::string failure;
        const auto root = read(path, failure);
        if (!root) {
            print(UNREADABLE + failure);
            continue;
        }
        for (const auto& line :
             conformance::lineage_audit::validate_lifecycle_history(*root, base_root)) {
            print(line);
        }
        for (const auto& line : conformance::linkage_audit::validate_relation_integrity(*root)) {
            print(line);
        }
    }
    return any_error ? 1 : 0;
}

const CommandRegistration registration(
    Command{
        "audit",
        {},
        "kontrole wyniku: gotowość PODGiK, historia wersji i relacje obiektów (linie audytu)",
        run_audit,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
