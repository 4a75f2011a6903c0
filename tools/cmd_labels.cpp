// kalviron labels SOURCE.gml [--scale N] [--require-etykieta] [--json]: the
// label entities of the drawing import of a register file, one line per
// label entity (the object's gml:id, layer, text, point, rotation, vertical
// alignment, justification and, for elevation lines, the value kind), then
// the presentation diagnostics and the count of hidden elevation labels.
// --json: one JSON document with every field of the label entities and
// their leaders.  --timings: the time of the labelling pass and of the
// elevation checks on standard error.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/file_args.hpp"

namespace kal::tools {

namespace {

namespace fb = sketchboard::feature_bridge;
namespace dp = sketchboard::delta_publisher;

// Turns the command line into a label report in one pass: the arguments are parsed against the
// option table, the importer reads the drawing, its entities are filtered down to labels, and the
// result goes out as tab-separated text or as JSON. The importer object is kept after the import
// because its error list, diagnostics and hidden-label counter are read from it afterwards. Usage
// errors end with status 2, a failed import or an unreadable file with 1, and a finished report
// with 0. Messages and timings go to standard error, so standard output carries the report.
struct LabelsArgs {
    std::string path;
    std::optional<long long> scale;
    bool require_etykieta = false;
    bool json = false;
    bool timings = false;
};

/// A scale denominator as py_int reads it, above zero.
std::optional<std::string> positive_scale(const std::string& value) {
    // A value that does not convert and a value of zero or less end in the same message: "abc"
    // throws and leaves the empty handler, "0" fails the comparison, and both reach the final
    // return. An empty optional means the value is accepted.
    try {
        if (py::py_int(value) > 0) {
            return std::nullopt;
        }
    } catch (const kal::Error&) {
    }
    return "skala musi być liczbą całkowitą dodatnią, podano: " + value;
}

// Adds the range check to the shared scale row. The check converts with py_int, as
// parse_labels_args does later, so a value accepted here converts there too.
OptionRow labels_scale_row() {
    OptionRow row = scale_row("po --scale podaj mianownik skali");
    row.check = positive_scale;
    return row;
}

const OptionTable kOptions{
    .before = "SOURCE.gml",
    .rows = {labels_scale_row(),
             {.name = "--require-etykieta",
              .kind = OptionKind::flag,
              .description =
                  "opisuje punkt wysokościowy tylko, gdy prezentacja źródła miała tekst"},
             {.name = "--json", .kind = OptionKind::flag},
             {.name = "--timings", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .unknown = kExtraArgument,
};

// Fills parsed and returns true, or returns false, which run_labels turns into status 2. Without
// --scale the field stays empty, and that selects the importer constructor that takes no scale.
bool parse_labels_args(const std::vector<std::string>& args, LabelsArgs& parsed) {
    OptionValues values(kOptions);
    if (!read_command_args("labels", kOptions, args, values)) {
        return false;
    }
    if (values.positional().empty()) {
        std::cerr << "kalviron labels: podaj plik GML\n";
        return false;
    }
    parsed.path = values.positional().front();
    if (values.given("--scale")) {
        parsed.scale = py::py_int(values.text("--scale"));
    }
    parsed.require_etykieta = values.given("--require-etykieta");
    parsed.json = values.given("--json");
    parsed.timings = values.given("--timings");
    return true;
}

// The layer suffix alone is not enough: the entity must also name the object it labels. The is_map
// test comes first so that contains is asked of a map only.
bool is_label(const fb::DxfEntity& entity) {
    return entity.layer.ends_with("_OPIS") && entity.gml_attributes.is_map() &&
           entity.gml_attributes.contains("label_parent_gml_id");
}

// Gives an empty string when the attributes are no map or lack the key, so callers can print the
// result without testing for the attribute.
std::string attribute_text(const fb::DxfEntity& entity, const char* key) {
    const Value* value = entity.gml_attributes.is_map() ? entity.gml_attributes.find(key) : nullptr;
    return value == nullptr ? std::string() : py::py_str(*value);
}

int run_labels(const std::vector<std::string>& args) {
    LabelsArgs parsed;
    if (!parse_labels_args(args, parsed)) {
        return 2;
    }
    fb::EntityList entities;
    // Declared outside the try block because its results are read after the import; optional
    // because the constructor is chosen only once the arguments are known.
    std::optional<fb::GmlFileImporter> importer;
    // The labelling pass runs from the report at 70 to the one at 90, the
    // elevation checks (with the sharing of height presentations) from 90 to 95.
    static constexpr int kStagePercents[] = {70, 90, 95};
    std::optional<std::chrono::steady_clock::time_point> stage_start[3];
    try {
        const fb::ImporterOptions options{.require_etykieta_for_gesut_rzedna_labels =
                                              parsed.require_etykieta};
        importer.emplace(parsed.scale ? fb::GmlFileImporter(*parsed.scale, options)
                                      : fb::GmlFileImporter(options));
        console::ConsoleCapture capture;
        try {
            entities =
                importer->import_gml(parsed.path, nullptr, [&](int percent, const std::string&) {
                    const auto now = std::chrono::steady_clock::now();
                    // The first report of each of the three stages.
                    for (std::size_t i = 0; i < 3; ++i) {
                        // The percentage must match exactly, and the empty-slot test keeps the
                        // first time when a percentage is reported again.
                        if (percent == kStagePercents[i] && !stage_start[i]) {
                            stage_start[i] = now;
                        }
                    }
                });
        } catch (const kal::Error&) {
            // The capture is released before the rethrow, so the outer handler writes its message
            // after that.
            capture.release();
            throw;
        }
        capture.release();
    } catch (const kal::Error& error) {
        std::cerr << "kalviron labels: import nie powiódł się: " << error.what() << "\n";
        return 1;
    }
    // All three times are needed for the two differences. Starts at 2.0, 3.5 and 3.75 s print
    // 1.500 s for the labels and 0.250 s for the checks.
    if (parsed.timings && stage_start[0] && stage_start[1] && stage_start[2]) {
        const auto seconds = [](auto from, auto to) {
            return std::chrono::duration<double>(to - from).count();
        };
        std::cerr << "kalviron labels: etykiety "
                  << py::fixed(seconds(*stage_start[0], *stage_start[1]), 3) << " s, kontrole "
                  << py::fixed(seconds(*stage_start[1], *stage_start[2]), 3) << " s\n";
    }
    bool unread = false;
    for (const std::string& error : importer->last_import_errors) {
        std::cerr << "kalviron labels: " << error << "\n";
        // The reader could not read the file: no labels can be told.
        unread = unread || error.rfind("Blad importu: ", 0) == 0;
    }
    if (unread) {
        std::cerr << "kalviron labels: odczyt pliku nie powiódł się\n";
        return 1;
    }
    fb::EntityList labels;
    for (const auto& entity : entities) {
        if (is_label(*entity)) {
            labels.push_back(entity);
        }
    }
    // Built before the output form is chosen, since both forms use it. The JSON branch moves the
    // list away but returns, so the text branch still finds it whole.
    ValueList diagnostics;
    for (const auto& record : importer->last_presentation_diagnostics) {
        diagnostics.push_back(Value::map({{"code", Value(record.code)},
                                          {"gmlId", Value(record.gmlId)},
                                          {"stage", Value(record.stage)}}));
    }
    const auto hidden = static_cast<std::int64_t>(importer->_hidden_gesut_rzedna_labels);
    if (parsed.json) {
        std::ostringstream entities_json;
        // The entity writer produces text, which is parsed back so that the labels become a value
        // inside the one document.
        dp::write_entities_json(entities_json, labels, 1);
        Value document = Value::map({
            {"labels", json::parse(entities_json.str())},
            {"last_presentation_diagnostics", Value::list(std::move(diagnostics))},
            {"hidden_gesut_rzedna_labels", Value(hidden)},
        });
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        std::cout << json::dumps(document, options) << "\n";
        return 0;
    }
    for (const auto& entity : labels) {
        // Label entities of other types are left out of the text listing; the JSON form has them.
        if (entity->entity_type != "TEXT") {
            continue;
        }
        // A label without points is listed at 0.0 0.0, which keeps the columns in place.
        const auto [x, y] = entity->points.empty() ? fb::PointXY{0.0, 0.0} : entity->points.front();
        std::cout << attribute_text(*entity, "label_parent_gml_id") << "\t" << entity->layer << "\t"
                  << entity->text_content << "\t" << py::py_repr_float(x) << " "
                  << py::py_repr_float(y) << "\t" << py::py_repr_float(entity->text_rotation)
                  << "\t" << entity->text_valign << "\t"
                  << attribute_text(*entity, "label_justification");
        // The value kind is an optional eighth column: lines without it end after the
        // justification, with no trailing tab.
        const std::string kind = attribute_text(*entity, "_ges_rzedna_value_kind");
        if (!kind.empty()) {
            std::cout << "\t" << kind;
        }
        std::cout << "\n";
    }
    std::cout << "last_presentation_diagnostics:\n";
    for (const Value& record : diagnostics) {
        std::cout << "  " << record["code"].as_str() << "\t" << record["gmlId"].as_str() << "\t"
                  << record["stage"].as_str() << "\n";
    }
    std::cout << "hidden_gesut_rzedna_labels: " << hidden << "\n";
    return 0;
}

// Must stay below kOptions: objects at namespace scope in one source file are initialised in order
// of definition, and this one is built from the table.
const CommandRegistration registration{
    Command{"labels",
            {},
            "etykiety importu rejestru: tekst, punkt, obrót, wyrównanie; diagnostyki prezentacji",
            run_labels,
            {}},
    kOptions};

} // namespace

} // namespace kal::tools
