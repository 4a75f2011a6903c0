// kalviron geometry ENTITIES.json [--extent EXTENT] [--json]: the planar
// geometry the cut to a sheet extent sees in each entity of an entity file
// (its kind, its simple parts, its register curve members and the error of
// its linearised curves), and with an extent drawing the extent chosen from
// it and both coverage verdicts of every entity.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/value/json.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/extent_files.hpp"

namespace kal::tools {

namespace {

namespace wc = sketchboard::window_cutter;

// Turns each entity of a file into planar geometry through window_cutter and prints what that
// gives, as text or as JSON. run_geometry parses the arguments, reads the entities, loads
// window_cutter and only then reads the optional extent, which it prepares once for the whole
// loop. report_entity does the conversions for one entity and works out the coverage verdicts when
// there is an extent. Text lines go out as the loop runs, while JSON items are gathered and
// printed as one document at the end. The exit code is 2 for bad arguments, and 1 when an input
// cannot be read, window_cutter does not load or an entity fails.
struct Options {
    std::string path;
    std::string extent;
    bool as_json = false;
};

const OptionTable kOptions{
    .before = "ENTITIES.json",
    .rows = {{.name = "--extent",
              .placeholder = "EXTENT",
              .description = "zakres (DXF albo plik encji): wybrany zakres i werdykty pokrycia",
              .missing = "po --extent podaj ścieżkę pliku zakresu"},
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
};

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("geometry", kOptions, args, values)) {
        return std::nullopt;
    }
    if (values.positional().empty()) {
        std::cerr << "kalviron geometry: podaj plik encji\n";
        return std::nullopt;
    }
    Options options;
    options.path = values.positional().front();
    // An empty text means no extent: run_geometry tests it with empty() and then skips the extent
    // file and both verdicts.
    options.extent = values.text("--extent");
    options.as_json = values.given("--json");
    return options;
}

/// What the conversions say of one entity.
struct EntityReport {
    // Empty when the entity converts to no geometry; the text output then says "brak" and the JSON
    // has null for both geometry and wkt.
    std::optional<kal::geom::Geometry> geometry;
    std::size_t parts = 0;
    std::size_t member_lines = 0;
    double linearization_error = 0.0;
    // Both verdicts stay false unless there is an extent and a geometry, so with an extent an
    // entity without geometry is reported as not covered.
    bool covered = false;
    bool boundary_on_extent = false;
};

EntityReport report_entity(const wc::Entity& entity, const kal::geom::Prepared* extent) {
    EntityReport report;
    report.geometry = wc::entity_to_geometry(entity);
    report.parts = wc::flatten_geometry(report.geometry ? &*report.geometry : nullptr).size();
    // Counted from the entity itself, not from the converted geometry, so it does not depend on
    // whether a geometry came out.
    report.member_lines = wc::gml_multicurve_lines(entity).size();
    // The worse of the two errors is kept: 0.002 and 0.005 give 0.005.
    report.linearization_error = std::max(wc::curve_linearization_error(entity),
                                          wc::gml_multicurve_linearization_error(entity));
    if (extent != nullptr && report.geometry) {
        report.covered = wc::extent_safely_covers_geometry(entity, *report.geometry, *extent);
        report.boundary_on_extent =
            wc::surface_boundary_overlaps_extent(entity, *report.geometry, extent->base());
    }
    return report;
}

std::string yes_no(bool value) { return value ? "tak" : "nie"; }

// Fixed seven decimals for the text output, so 0.00125 prints as 0.0012500 and anything below half
// of the last digit prints as zero. The JSON carries the double itself. snprintf cuts a longer
// number to the buffer instead of writing past it.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7f", value);
    return buffer;
}

int run_geometry(const std::vector<std::string>& args) {
    const auto options = parse_options(args);
    if (!options) {
        return 2;
    }
    const auto entities = read_entity_file("geometry", options->path);
    if (!entities) {
        return 1;
    }
    try {
        wc::load();
    } catch (const kal::ImportError& error) {
        std::cerr << "kalviron geometry: " << error.what() << "\n";
        return 1;
    }
    std::optional<kal::geom::Geometry> extent;
    std::optional<kal::geom::Prepared> prepared;
    if (!options->extent.empty()) {
        extent = read_extent_file("geometry", options->extent);
        if (!extent) {
            return 1;
        }
        prepared.emplace(*extent);
    }
    int status = 0;
    ValueList items;
    // In JSON mode the extent goes into the final document instead, so that standard output stays
    // one parseable JSON text.
    if (extent && !options->as_json) {
        std::cout << "zakres: " << extent->to_wkt() << "\n";
    }
    for (std::size_t i = 0; i < entities->size(); ++i) {
        const wc::Entity& entity = *(*entities)[i];
        const std::string label = "[" + std::to_string(i) + "] " + entity.entity_type + " " +
                                  (entity.gml_code.empty() ? "-" : entity.gml_code);
        EntityReport report;
        try {
            // A null extent tells report_entity to leave the verdicts at their defaults.
            report = report_entity(entity, prepared ? &*prepared : nullptr);
        } catch (const kal::Error& error) {
            // A malformed field of one entity is told with the entity, and the others still run.
            std::cerr << "kalviron geometry: encja " << label << ": " << error.what() << "\n";
            // The failed entity gets no item, but the others keep their position in the file: if
            // the second of three fails, the JSON holds indexes 0 and 2.
            status = 1;
            continue;
        }
        const std::string kind = report.geometry ? report.geometry->geom_type() : "";
        if (options->as_json) {
            Value item =
                Value::map({{"index", Value(static_cast<long long>(i))},
                            {"entity_type", Value(entity.entity_type)},
                            {"gml_code", Value(entity.gml_code)},
                            {"geometry", report.geometry ? Value(kind) : Value()},
                            {"parts", Value(static_cast<long long>(report.parts))},
                            {"member_lines", Value(static_cast<long long>(report.member_lines))},
                            {"linearization_error", Value(report.linearization_error)},
                            {"wkt", report.geometry ? Value(report.geometry->to_wkt()) : Value()}});
            // These keys exist only with an extent, so a reader can tell "not asked" from false.
            if (extent) {
                item.set("covered", Value(report.covered));
                item.set("boundary_on_extent", Value(report.boundary_on_extent));
            }
            items.push_back(std::move(item));
            continue;
        }
        std::cout << label << " | geometria: " << (kind.empty() ? "brak" : kind)
                  << " | części: " << report.parts << " | linie członów: " << report.member_lines
                  << " | błąd linearyzacji: " << number(report.linearization_error);
        if (extent) {
            std::cout << " | w zakresie: " << yes_no(report.covered)
                      << " | brzeg wzdłuż zakresu: " << yes_no(report.boundary_on_extent);
        }
        std::cout << "\n";
    }
    // Printed even when some entities failed or the list is empty; the exit code then tells
    // whether the document is complete.
    if (options->as_json) {
        Value document = Value::map({{"entities", Value::list(std::move(items))}});
        if (extent) {
            document.set("extent", Value::map({{"wkt", Value(extent->to_wkt())},
                                               {"area", Value(extent->area())}}));
        }
        json::DumpOptions dump;
        dump.ensure_ascii = false;
        dump.indent = 1;
        std::cout << json::dumps(document, dump) << "\n";
    }
    return status;
}

// Must stay below kOptions: objects in one source file are initialised in order of definition, and
// this constructor takes the table.
const CommandRegistration geometry_registration(
    Command{
        "geometry",
        {},
        "dla każdej encji z pliku: rodzaj geometrii płaskiej, liczba części, linie członów krzywej "
        "rejestru i błąd "
        "linearyzacji (--json: także WKT); z --extent (DXF lub plik encji): wybrany zakres i oba "
        "werdykty pokrycia",
        run_geometry,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
