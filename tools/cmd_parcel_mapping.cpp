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

int run_parcel_mapping(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    Value threshold(0.01);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--min-overlap") {
            if (i + 1 >= args.size()) {
                std::cerr << kName << ": --min-overlap wymaga wartości w m2\n";
                return 2;
            }
            double m2 = 0.0;
            if (const auto problem = read_min_overlap(args[++i], m2)) {
                std::cerr << kName << ": " << *problem << "\n";
                return 2;
            }
            threshold = Value(m2);
        } else if (args[i].starts_with("--")) {
            std::cerr << kName << ": nieznana opcja " << args[i] << "\n";
            return 2;
        } else {
            files.push_back(args[i]);
        }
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

const CommandRegistration parcel_mapping_registration(Command{
    "parcel-mapping",
    "OLD.json NEW.json [--min-overlap M2]",
    "wypisuje mapowanie działek starych na nowe według pokrycia ich obrysów (JSON); "
    "pliki: listy działek lub wypisy z polecenia extract; --min-overlap: najmniejsze pokrycie w m2 "
    "(0.01); "
    "pary o pokryciu z samych skrawków (średnia szerokość poniżej 0,02 m) pomija, a je i pary o "
    "pokryciu "
    "poniżej 1 m² wypisuje jako ostrzeżenia",
    run_parcel_mapping,
    {},
});

} // namespace

} // namespace kal::tools
