// kalviron extract FILE.gml [--no-kontury]: the cadastral extract of a
// register file (parcels, buildings, boundary points, contours and the
// coordinate system) as one JSON document; exit 1 when the file could not be
// read whole (the document's "status_odczytu" then says so).

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/value/json.hpp"
#include "register_reader/register_reader.hpp"
#include "tools/commands.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

namespace {

const OptionTable kOptions{
    .before = "FILE.gml",
    .rows = {{.name = "--no-kontury",
              .kind = OptionKind::flag,
              .description = "klasoużytki z opisu działek zamiast z konturów"}},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
};

int run_extract(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("extract", kOptions, args, values)) {
        return 2;
    }
    const std::string path = values.positional().empty() ? "" : values.positional().front();
    const bool use_kontury = !values.given("--no-kontury");
    if (path.empty()) {
        std::cerr << "kalviron extract: podaj plik GML\n";
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::cerr << "kalviron extract: nie ma pliku " << path << "\n";
        return 1;
    }
    Value extract;
    try {
        JsonOutput to_stderr;
        extract = register_reader::parse_gml(path, use_kontury);
    } catch (const std::exception& failure) {
        std::cerr << "kalviron extract: nie można odczytać pliku " << path << ": " << failure.what()
                  << "\n";
        return 1;
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    std::cout << json::dumps(extract, options) << "\n";
    // A read that failed (a file that is not well-formed XML, empty, or a
    // failure in a pass) is not an extract of the file, even though the
    // document carries its status.
    if (extract.get_or("status_odczytu", Value("")).as_str() != register_reader::kReadOk) {
        const Value reason = extract.get_or("blad_odczytu", Value());
        std::cerr << "kalviron extract: nie odczytano pliku " << path
                  << (reason.is_str() ? ": " + reason.as_str() : std::string()) << "\n";
        return 1;
    }
    return 0;
}

const CommandRegistration extract_registration(
    Command{
        "extract",
        {},
        "wypisuje wypis z pliku GML EGiB (działki, budynki, punkty graniczne, kontury, układ) jako "
        "JSON; "
        "--no-kontury: klasoużytki z opisu działek",
        run_extract,
        {},
    },
    kOptions);

} // namespace

} // namespace kal::tools
