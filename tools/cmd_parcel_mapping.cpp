// kalviron parcel-mapping OLD.json NEW.json [--min-overlap M2]: the mapping of
// old to new parcels by the overlap of their outlines, as one JSON document
// (old number -> the new numbers it passed into; a number that stands in
// several precincts is written as the parcels' full identifiers).  Each file
// holds a list of parcel records, or an extract of `kalviron extract` (its
// "parcels").

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "dossier_core/dossier_core.hpp"
#include "tools/commands.hpp"
#include "tools/failure_text.hpp"
#include "tools/parcel_overlap_warnings.hpp"

namespace kal::tools {

namespace {

constexpr const char* kName = "kalviron parcel-mapping";

/// The parcel list of a file; kal::ValueError with a Polish sentence when the
/// file cannot be read or holds no list.
Value read_parcel_list(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ValueError("nie można otworzyć pliku " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    Value document;
    try {
        document = json::parse_strict(text.str());
    } catch (const JsonDecodeError& e) {
        throw ValueError("plik " + path + " nie jest poprawnym JSON (" + std::string(e.what()) +
                         ")");
    }
    if (document.is_map() && document.contains("parcels")) {
        document = document["parcels"];
    }
    if (!document.is_list()) {
        throw ValueError("plik " + path + " nie zawiera listy działek");
    }
    return document;
}

const OptionTable kOptions{
    .before = "OLD.json NEW.json",
    .rows = {{.name = "--min-overlap",
              .placeholder = "M2",
              .description = "najmniejsze pokrycie obrysów w m² (domyślnie 0.01)",
              .may_be_empty = true,
              .missing = "--min-overlap wymaga wartości w m2",
              .check =
                  [](const std::string& value) {
                      double m2 = 0.0;
                      return read_min_overlap(value, m2);
                  }}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

int run_parcel_mapping(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("parcel-mapping", kOptions, args, values)) {
        return 2;
    }
    const std::vector<std::string>& files = values.positional();
    Value threshold(0.01);
    if (values.given("--min-overlap")) {
        double m2 = 0.0;
        read_min_overlap(values.text("--min-overlap"), m2);
        threshold = Value(m2);
    }
    if (files.size() != 2) {
        std::cerr << kName << ": podaj dwa pliki: OLD.json NEW.json\n";
        return 2;
    }
    Value mapping;
    try {
        const Value old_parcels = read_parcel_list(files[0]);
        const Value new_parcels = read_parcel_list(files[1]);
        JsonOutput to_stderr;
        mapping = dossier_core::wykryj_mapowanie_dzialek_przestrzennie(old_parcels, new_parcels,
                                                                       threshold);
        warn_of_parcel_overlaps(std::cerr, old_parcels, new_parcels, threshold);
    } catch (const kal::Error& e) {
        std::cerr << kName << ": " << failure_text(e) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie udało się wyznaczyć mapowania działek (" << e.what() << ")\n";
        return 1;
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    std::cout << json::dumps(mapping, options) << "\n";
    return 0;
}

const CommandRegistration parcel_mapping_registration(
    Command{
        "parcel-mapping",
        {},
        "wypisuje mapowanie działek starych na nowe według pokrycia ich obrysów (JSON); "
        "pliki: listy działek lub wypisy z polecenia extract; --min-overlap: najmniejsze pokrycie "
        "w m2 "
        "(0.01); "
        "pary o pokryciu z samych skrawków (średnia szerokość poniżej 0,02 m) pomija, a je i pary "
        "o "
        "pokryciu "
        "poniżej 1 m² wypisuje jako ostrzeżenia",
        run_parcel_mapping,
        {},
    },
    kOptions);

} // namespace

} // namespace kal::tools
