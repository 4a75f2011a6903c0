// kalviron clip ENTITIES.json EXTENT [--out OUT.json] [--scale N] [--labels]
// [--json]: the cut of a drawing to a sheet extent.  The kept entities (and,
// with --labels, the suggested labels) go to OUT.json in the entity form;
// the counts and the fate of every input entity are printed.  Ctrl+C stops
// the cut: nothing is written and the exit status is not 0.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/json.hpp"
#include "sketchboard/delta_publisher/register_entities.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/extent_files.hpp"

namespace kal::tools {

namespace {

namespace wc = sketchboard::window_cutter;
using kal::Value;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }

struct Options {
    std::string path;
    std::string extent;
    std::string out;
    int scale = 500;
    bool labels = false;
    bool as_json = false;
};

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" || args[i] == "--scale") {
            if (i + 1 >= args.size()) {
                std::cerr << "kalviron clip: po " << args[i] << " podaj wartosc\n";
                return std::nullopt;
            }
            if (args[i] == "--out") {
                options.out = args[++i];
            } else {
                const std::string& text = args[++i];
                char* end = nullptr;
                const long scale = std::strtol(text.c_str(), &end, 10);
                if (text.empty() || *end != '\0' || scale <= 0 || scale > 1000000) {
                    std::cerr << "kalviron clip: mianownik skali musi byc dodatnia liczba calkowita: " << text << "\n";
                    return std::nullopt;
                }
                options.scale = static_cast<int>(scale);
            }
        } else if (args[i] == "--labels") {
            options.labels = true;
        } else if (args[i] == "--json") {
            options.as_json = true;
        } else if (args[i].starts_with("--")) {
            std::cerr << "kalviron clip: nieznana opcja " << args[i] << "\n";
            return std::nullopt;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        std::cerr << "kalviron clip: podaj plik encji i plik zakresu\n";
        return std::nullopt;
    }
    options.path = positional[0];
    options.extent = positional[1];
    return options;
}

/// The fate of one input entity, by the driver's own rules.
std::string fate_of(const wc::EntityPtr& entity, const std::set<const wc::Entity*>& removed,
                    const kal::geom::Geometry& extent) {
    if (removed.contains(entity.get())) {
        return "usunieta";
    }
    if (entity->is_decoration || !wc::is_active_for_cartography(entity.get())) {
        return entity->is_decoration ? "dekoracja" : "cala";
    }
    const auto geometry = wc::entity_to_geometry(*entity);
    if (!geometry || (wc::extent_safely_covers_geometry(*entity, *geometry, extent) &&
                      !wc::surface_boundary_overlaps_extent(*entity, *geometry, extent))) {
        return "cala";
    }
    return "przycieta";
}

class InterruptScope {
public:
    InterruptScope() : m_previous(std::signal(SIGINT, on_interrupt)) { g_interrupted = 0; }
    ~InterruptScope() { std::signal(SIGINT, m_previous == SIG_ERR ? SIG_DFL : m_previous); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    void (*m_previous)(int);
};

int run_clip(const std::vector<std::string>& args) {
    const auto options = parse_options(args);
    if (!options) {
        return 2;
    }
    const auto entities = read_entity_file("clip", options->path);
    if (!entities) {
        return 1;
    }
    const auto extent = read_extent_file("clip", options->extent);
    if (!extent) {
        return 1;
    }
    std::vector<wc::EntityPtr> kept;
    std::vector<wc::EntityPtr> removed;
    std::vector<wc::EntityPtr> suggestions;
    try {
        InterruptScope interrupt;
        const auto is_cancelled = [] { return g_interrupted != 0; };
        std::tie(kept, removed) = wc::classify_and_clip(*entities, *extent, options->scale, is_cancelled);
        if (options->labels) {
            wc::LabelCollisionIndex index;
            suggestions = wc::analyze_labels(kept, removed, *extent, *entities, {&index, options->scale});
        }
    } catch (const wc::ClipCancelled& error) {
        std::cerr << "kalviron clip: " << error.what() << "\n";
        return 130;
    } catch (const kal::Error& error) {
        std::cerr << "kalviron clip: przycinanie nie powiodlo sie: " << error.what() << "\n";
        return 1;
    }
    const std::set<const wc::Entity*> removed_set = [&] {
        std::set<const wc::Entity*> set;
        for (const auto& e : removed) {
            set.insert(e.get());
        }
        return set;
    }();
    std::vector<std::string> fates;
    long long whole = 0;
    long long cut = 0;
    for (const auto& entity : *entities) {
        fates.push_back(fate_of(entity, removed_set, *extent));
        whole += fates.back() == "cala" ? 1 : 0;
        cut += fates.back() == "przycieta" ? 1 : 0;
    }
    std::vector<wc::EntityPtr> written = kept;
    written.insert(written.end(), suggestions.begin(), suggestions.end());
    if (!options->out.empty()) {
        std::ofstream file(options->out, std::ios::binary);
        if (!file) {
            std::cerr << "kalviron clip: nie mozna zapisac pliku " << options->out << "\n";
            return 1;
        }
        sketchboard::delta_publisher::write_entities_json(file, written, 1);
    }
    const auto count = [](std::size_t n) { return Value(static_cast<long long>(n)); };
    if (options->as_json) {
        kal::ValueList items;
        for (std::size_t i = 0; i < fates.size(); ++i) {
            items.push_back(Value::map({{"index", count(i)}, {"fate", fates[i]}}));
        }
        const Value document = Value::map({{"kept", count(kept.size())},
                                           {"removed", count(removed.size())},
                                           {"whole", Value(whole)},
                                           {"cut", Value(cut)},
                                           {"suggested", count(suggestions.size())},
                                           {"entities", Value::list(std::move(items))}});
        std::cout << kal::json::dumps(document) << "\n";
        return 0;
    }
    std::cout << "zachowane: " << kept.size() << " | usuniete: " << removed.size() << " | cale: " << whole
              << " | przyciete: " << cut << " | sugerowane opisy: " << suggestions.size() << "\n";
    for (std::size_t i = 0; i < fates.size(); ++i) {
        const auto& e = *(*entities)[i];
        std::cout << i << " " << e.entity_type << " " << e.gml_code << " " << e.gml_local_id << ": " << fates[i]
                  << "\n";
    }
    return 0;
}

const CommandRegistration clip_registration(Command{
    "clip",
    "ENTITIES.json EXTENT [--out OUT.json] [--scale N] [--labels] [--json]",
    "przyciecie rysunku do zakresu arkusza: encje zachowane (i z --labels sugerowane opisy) do OUT.json, "
    "liczby oraz los kazdej encji wejsciowej (EXTENT: DXF albo plik encji z zamknieta polilinia)",
    run_clip,
    nullptr,
});

} // namespace
} // namespace kal::tools
