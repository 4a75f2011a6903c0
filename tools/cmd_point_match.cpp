// kalviron point-match BASE.json NEW.json [--mode sequence|auto|division]
// [--tolerance T] [--json]: the mapping events of the boundary points of two
// states.  Each file holds a list of point records, a list of parcel records
// (their "_points", merged by coordinate key) or an extract of `kalviron
// extract` (its "parcels"); every point takes the mapping form of the GML
// data.  sequence: the points as rings in list order; auto: identifiers
// first, then coordinates; division: BASE is the ring of one parcel, NEW the
// pool of the points of its successors.

#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "tools/commands.hpp"
#include "tools/failure_text.hpp"

namespace kal::tools {

namespace {

// Matches the boundary points of two JSON files and prints the resulting events, as text lines or
// as one JSON document. run_point_match checks the arguments, then read_points turns each file
// into one flat list of mapping points, whatever its shape, so that the matchers see a single
// form. The mode picks one matcher of dossier_core, and event_line words its events unless --json
// is given. Wrong arguments end with exit code 2 before read_points runs; failed reading or
// matching ends with 1.
constexpr const char* kName = "kalviron point-match";

// Throws ValueError with the path both for a file that does not open and for one that does not
// parse: two files are read in a run, and the message must tell which one failed.
Value read_document(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ValueError("nie można otworzyć pliku " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return json::parse_strict(text.str());
    } catch (const JsonDecodeError& e) {
        throw ValueError("plik " + path + " nie jest poprawnym JSON (" + std::string(e.what()) +
                         ")");
    }
}

// A list of parcel records: some record carries "_points" (a point record
// never does); a parcel without it contributes no points.
bool is_parcel_list(const Value& list) {
    for (const Value& item : list.elements()) {
        // The key alone decides, even with a null value, and one record is enough: in [{"nr":
        // "1"}, {"nr": "2", "_points": []}] the second record makes the whole list parcels.
        if (item.is_map() && item.contains("_points")) {
            return true;
        }
    }
    // An empty list ends here too; read_points then treats it as points and returns an empty list.
    return false;
}

/// The mapping points of a file, in the order the matchers read them.
Value read_points(const std::string& path) {
    Value document = read_document(path);
    // Only a map with "parcels" is unwrapped; another map stays a map and is refused by the list
    // check that follows.
    if (document.is_map() && document.contains("parcels")) {
        document = document["parcels"];
    }
    if (!document.is_list()) {
        throw ValueError("plik " + path + " nie zawiera listy punktów ani działek");
    }
    if (is_parcel_list(document)) {
        // The collector takes parcel numbers beside the list. The set gathers those of the whole
        // list, so the choice is not narrowed here; a number that repeats is held once.
        Value numbers = Value::set();
        std::size_t position = 0;
        for (const Value& parcel : document.elements()) {
            // Elements are checked before the collector gets them, so that the message can give
            // the position, counted from zero: a bare number in third place is reported as element
            // 2.
            if (!parcel.is_map()) {
                throw ValueError("element " + std::to_string(position) + " listy działek pliku " +
                                 path + " nie jest działką (jest " +
                                 dossier_core::rodzaj_wartosci(parcel) + ")");
            }
            // A missing or null _points passes as a parcel without points; any other value that is
            // no sequence, such as a text, stops the run.
            const Value* points = parcel.find("_points");
            if (points != nullptr && !points->is_none() && !points->is_sequence()) {
                throw ValueError("pole _points działki " + py::trimmed_text(parcel.get_or("nr")) +
                                 " (element " + std::to_string(position) + " pliku " + path +
                                 ") nie jest listą punktów (jest " +
                                 dossier_core::rodzaj_wartosci(*points) + ")");
            }
            numbers.add(Value(py::trimmed_text(parcel.get_or("nr"))));
            ++position;
        }
        return dossier_core::detail::zbierz_punkty_z_dzialek_gml(document, numbers).punkty;
    }
    // One output point for each record, in file order: record n of the file is index n of the list
    // the matcher gets.
    ValueList points;
    std::size_t position = 0;
    for (const Value& item : document.elements()) {
        if (!item.is_map()) {
            throw ValueError("element " + std::to_string(position) + " pliku " + path +
                             " nie jest punktem");
        }
        points.push_back(dossier_core::detail::punkt_do_mapowania(item));
        ++position;
    }
    return Value::list(std::move(points));
}

// Each part is added only when the event has its key, so a line may lack either index. For typ
// "modified", idx_baz 2, idx_now 3 and the changed names a and b the line is: modified baz[2]
// now[3] zmienione: a, b.
std::string event_line(const Value& event) {
    std::string line =
        event.get_or("typ").is_str() ? event["typ"].as_str() : py::py_str(event.get_or("typ"));
    if (const Value* idx = event.find("idx_baz")) {
        line += " baz[" + py::py_str(*idx) + "]";
    }
    if (const Value* idx = event.find("idx_now")) {
        line += " now[" + py::py_str(*idx) + "]";
    }
    if (const Value* names = event.find("zmienione_atrybuty");
        names != nullptr && names->is_sequence()) {
        std::string joined;
        for (const Value& name : names->elements()) {
            joined += (joined.empty() ? "" : ", ") + py::py_str(name);
        }
        line += " zmienione: " + joined;
    }
    return line;
}

/// A tolerance in metres: a number from zero; nothing when the text is none.
std::optional<double> tolerance_of(const std::string& text) {
    try {
        const double tolerance = py::py_float(text, py::FloatOptions{false, true});
        // NaN fails this comparison just as a negative number does, so both fall through to the
        // empty result, as does a text that throws ValueError. Zero passes.
        if (tolerance >= 0.0) {
            return tolerance;
        }
    } catch (const ValueError&) {
    }
    return std::nullopt;
}

// The row checks refuse a bad mode or tolerance while the arguments are read, which
// run_point_match relies on: its last branch takes whatever is neither sequence nor division as
// auto.
const OptionTable kOptions{
    .before = "BASE.json NEW.json",
    .rows = {{.name = "--mode",
              .placeholder = "sequence|auto|division",
              .description = "sequence, auto albo division (podział)",
              .default_value = "auto",
              .may_be_empty = true,
              .missing = "--mode wymaga wartości: sequence, auto lub division",
              .check = [](const std::string& mode) -> std::optional<std::string> {
                  if (mode == "sequence" || mode == "auto" || mode == "division") {
                      return std::nullopt;
                  }
                  return "nieznany tryb " + mode + " (sequence, auto lub division)";
              }},
             {.name = "--tolerance",
              .placeholder = "T",
              .description = "tolerancja współrzędnych w metrach (domyślnie 0.01)",
              .may_be_empty = true,
              .missing = "--tolerance wymaga wartości w metrach",
              .check = [](const std::string& text) -> std::optional<std::string> {
                  // Only the verdict is used here; run_point_match converts the text again to get
                  // the number.
                  if (tolerance_of(text)) {
                      return std::nullopt;
                  }
                  return "--tolerance musi być liczbą nieujemną (m), a jest: " + text;
              }},
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

int run_point_match(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("point-match", kOptions, args, values)) {
        return 2;
    }
    const std::vector<std::string>& files = values.positional();
    const std::string mode = values.text("--mode");
    // Empty means that the option was not given, since the row's check has already refused a text
    // that is no tolerance.
    const std::optional<double> tolerance =
        values.given("--tolerance") ? tolerance_of(values.text("--tolerance")) : std::nullopt;
    const bool as_json = values.given("--json");
    if (files.size() != 2) {
        std::cerr << kName << ": podaj dwa pliki: BASE.json NEW.json\n";
        return 2;
    }
    // The automatic matcher is called without a tolerance, so a given one is refused rather than
    // ignored. As auto is the default mode, --tolerance 0.05 without --mode ends here too.
    if (mode == "auto" && tolerance) {
        std::cerr << kName
                  << ": --tolerance nie dotyczy trybu auto (tolerancja 0.01 m jest stała)\n";
        return 2;
    }
    Value base;
    Value fresh;
    Value events;
    try {
        base = read_points(files[0]);
        fresh = read_points(files[1]);
        // The guard exists only with --json and ends with the try block, before the document
        // itself is printed.
        std::optional<JsonOutput> to_stderr;
        if (as_json) {
            to_stderr.emplace();
        }
        if (mode == "sequence") {
            dossier_core::DopasujPunktyPoSekwencjiOptions options;
            // Without --tolerance the default of the options structure stays in force.
            options.tolerance_coords = tolerance.value_or(options.tolerance_coords);
            events = dossier_core::dopasuj_punkty_po_sekwencji(base, fresh, options);
        } else if (mode == "division") {
            dossier_core::DopasujPunktyPodzialOptions options;
            options.tolerance = tolerance.value_or(options.tolerance);
            events = dossier_core::dopasuj_punkty_podzial(base, fresh, options);
        } else {
            events = dossier_core::detail::dopasuj_punkty_automatycznie(base, fresh);
        }
    } catch (const kal::Error& e) {
        std::cerr << kName << ": " << failure_text(e) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie udało się dopasować punktów (" << e.what() << ")\n";
        return 1;
    }
    if (as_json) {
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        // The point lists go out beside the events because they are the converted ones the matcher
        // was given, which may differ from the records in the files.
        const Value document = Value::map({{"tryb", Value(mode)},
                                           {"punkty_bazowe", base},
                                           {"punkty_nowe", fresh},
                                           {"wydarzenia", events}});
        std::cout << json::dumps(document, options) << "\n";
        return 0;
    }
    // Without events nothing is printed and the exit code is still 0.
    for (const Value& event : events.elements()) {
        std::cout << event_line(event) << "\n";
    }
    return 0;
}

// Must stay below kOptions: objects of one source file are initialised in the order of their
// definitions, and this constructor is handed the table.
const CommandRegistration point_match_registration(
    Command{
        "point-match",
        {},
        "wypisuje zdarzenia dopasowania punktów granicznych dwóch stanów (match, modified, "
        "deleted, "
        "new, "
        "new_podzialowy); pliki: listy punktów, listy działek lub wypisy z polecenia extract; "
        "--mode: "
        "sequence "
        "(kolejność na obwodzie), auto (identyfikatory, potem współrzędne; domyślnie) lub division "
        "(punkty "
        "podziału na odcinkach działki bazowej); --tolerance: tolerancja współrzędnych w m (0.01; "
        "nie "
        "w trybie auto)",
        run_point_match,
        {},
    },
    kOptions);

} // namespace

} // namespace kal::tools
