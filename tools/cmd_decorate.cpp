// kalviron decorate ENTITIES.json [--scale N] [--code CODE] [--json]: the
// decorations of every entity of an entity file by the road of its code
// (the marks or band of a BDOT500 line, the profile of a cable duct or a
// pipe drawn at true width, the overhead axis of a power or
// telecommunication line among the file's poles, the decorations of an
// area); per entity the decorations by entity type, then the diagnostics.

#include <cstddef>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/file_args.hpp"

namespace kal::tools {

namespace {

namespace fb = sketchboard::feature_bridge;
namespace dp = sketchboard::delta_publisher;

// An unset scale leaves the importer on its default constructor, and an empty code means that
// entities of every code are taken.
struct DecorateArgs {
    std::string path;
    std::optional<long long> scale;
    std::string code;
    bool json = false;
};

// The limit refuses a second file, but a missing one gets past the table and is caught in
// parse_decorate_args.
const OptionTable kOptions{
    .before = "ENTITIES.json",
    .rows = {scale_row("po --scale podaj wartość"),
             {.name = "--code",
              .placeholder = "CODE",
              .description = "tylko encje o tym kodzie obiektu",
              .missing = "po --code podaj wartość"},
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .unknown = kExtraArgument,
};

// Fills parsed once the arguments are accepted. On false a message about a missing file has been
// printed here, parsed is untouched and run_decorate exits with 2.
bool parse_decorate_args(const std::vector<std::string>& args, DecorateArgs& parsed) {
    OptionValues values(kOptions);
    if (!read_command_args("decorate", kOptions, args, values)) {
        return false;
    }
    if (values.positional().empty()) {
        std::cerr << "kalviron decorate: podaj plik encji\n";
        return false;
    }
    parsed.path = values.positional().front();
    parsed.scale = values.number("--scale");
    parsed.code = values.text("--code");
    parsed.json = values.given("--json");
    return true;
}

// Whole and floating numbers both count, so the pair [1, 2.5] passes, while a number held as text
// does not.
bool is_number(const Value& v) {
    return v.kind() == ValueKind::Int || v.kind() == ValueKind::Float;
}

/// The first item of a coordinate list that is not a pair of numbers, or
/// nothing when every item is one (a list that is no list: item 0).
std::optional<std::size_t> bad_pair(const Value& coords) {
    if (!coords.is_sequence()) {
        return 0;
    }
    for (std::size_t k = 0; k < coords.size(); ++k) {
        const Value& item = coords.at(k);
        // The order of the tests matters: the size is asked of a sequence only, and the items are
        // read once there are known to be two. For [[1, 2], [3]] the result is 1, and an empty
        // list gives nothing.
        if (!item.is_sequence() || item.size() != 2 || !is_number(item.at(0)) ||
            !is_number(item.at(1))) {
            return k;
        }
    }
    return std::nullopt;
}

/// The stored member lines that the regeneration of a BDOT500 line reads:
/// the path of the first field that is not in their form, or "".
std::string bad_curve_member_field(const Value& attrs) {
    const std::string base = "gml_attributes._gml_curve_members";
    // Attributes that are not a map, a missing key and a stored none all mean that there is
    // nothing to check, so they count as well formed.
    const Value* members = attrs.is_map() ? attrs.find("_gml_curve_members") : nullptr;
    if (members == nullptr || members->is_none()) {
        return "";
    }
    if (!members->is_sequence()) {
        return base;
    }
    // The walk starts at the second member, so the lowest index that can appear in a reported path
    // is [1].
    for (std::size_t m = 1; m < members->size(); ++m) {
        const Value& member = members->at(m);
        const std::string at = base + "[" + std::to_string(m) + "]";
        if (!member.is_map()) {
            return at;
        }
        const Value* coords = member.find("coords");
        // Coordinates are optional: a member without them passes, and its segments are still
        // checked.
        if (coords != nullptr && !coords->is_none()) {
            if (const auto k = bad_pair(*coords)) {
                return at + ".coords[" + std::to_string(*k) + "]";
            }
        }
        const Value* segments = member.find("segments");
        if (segments == nullptr || segments->is_none()) {
            continue;
        }
        if (!segments->is_sequence()) {
            return at + ".segments";
        }
        for (std::size_t s = 0; s < segments->size(); ++s) {
            const Value& segment = segments->at(s);
            const std::string seg_at = at + ".segments[" + std::to_string(s) + "]";
            if (!segment.is_map()) {
                return seg_at;
            }
            // A segment may lack coordinates too. A bad third pair in the first segment of member
            // 1 gives "gml_attributes._gml_curve_members[1].segments[0].coords[2]".
            const Value* own = segment.find("coords");
            if (own != nullptr && !own->is_none()) {
                if (const auto k = bad_pair(*own)) {
                    return seg_at + ".coords[" + std::to_string(*k) + "]";
                }
            }
        }
    }
    return "";
}

// The test looks at the entity type alone, so a closed polyline passes as well. That is how areas
// get through the first check in decorate.
bool is_line(const fb::DxfEntity& e) {
    return e.entity_type == "LINE" || e.entity_type == "LWPOLYLINE";
}

/// The decorations of a closed area: those sketch enrichment gives it, and
/// the circles of a sports ground as the conversion draws them.
fb::EntityList area_decorations(fb::GmlFileImporter& importer, fb::DxfEntity& entity) {
    namespace d = fb::detail;
    // Attributes that are not a map, or are empty, are replaced by a fresh empty map, so the
    // generator can look up keys without testing the kind first.
    const Value attrs = entity.gml_attributes.is_map() && entity.gml_attributes.size() > 0
                            ? entity.gml_attributes
                            : Value::map();
    // The points are copied because the entity itself goes into the next call by mutable
    // reference; both generators here then work from the same outline.
    const d::Points points = entity.points;
    fb::EntityList out =
        d::sketched_area_decorations(importer, entity, points, entity.layer, entity.color, attrs);
    // For these two codes the circles are added after the general area decorations and do not
    // replace them.
    if (entity.gml_code == "OTSP" || entity.gml_code == "OTSZ") {
        d::append(out, d::decoration_services().generate_sport_fill_circles(
                           importer, entity.gml_code, points, entity.layer, entity.color));
    }
    return out;
}

/// The decorations of one entity by the road of its code (none for a code
/// without one).
fb::EntityList decorate(fb::GmlFileImporter& importer, fb::DxfEntity& entity) {
    namespace d = fb::detail;
    const auto& sketch = d::sketch_decoration_services();
    const std::string& code = entity.gml_code;
    // Texts, points and other types that are not lines leave here with no decorations, whatever
    // their code.
    if (!is_line(entity)) {
        return {};
    }
    const Value attrs = entity.gml_attributes.is_map() ? entity.gml_attributes : Value::map();
    // The first matching road wins, so the order of these tests decides. A closed entity with a
    // code from these sets takes this road if its code is OTOO or its geometry is "line"; any
    // other closed one falls through to the area road at the end.
    if ((fb::GmlFileImporter::BDOT_LINEAR_DECORATION_CODES.contains(code) ||
         fb::GmlFileImporter::BDOT_BAND_CODES.contains(code)) &&
        (!entity.is_closed || code == "OTOO" || entity.gml_geometry == "line")) {
        return sketch.regenerate_bdot_linear(importer, entity);
    }
    // Any one of the signs is enough, but a dimension edge code also needs a dimension that can be
    // read from the attributes. This stands before the overhead test, so an open SUEP line flagged
    // as a dimension axis gets a profile and not an overhead axis.
    if (!entity.is_closed && (code == "SUKL" || entity.is_gesut_dimension_axis ||
                              attrs.contains("_cad_dimension_lineweight") ||
                              (fb::GmlFileImporter::GESUT_DIMENSION_EDGE_CODES.contains(code) &&
                               importer._get_gesut_dimension_mm(attrs)))) {
        return sketch.regenerate_linear_profile(importer, entity);
    }
    if (!entity.is_closed && (code == "SUEP" || code == "SUTP")) {
        return sketch.prepare_overhead_axis(importer, entity);
    }
    // Closed entities that the linear road did not take end up here. An open line that matched no
    // road gets an empty list.
    if (entity.is_closed) {
        return area_decorations(importer, entity);
    }
    return {};
}

std::string by_type(const fb::EntityList& made) {
    if (made.empty()) {
        return "brak dekoracji";
    }
    // The ordered map makes the text independent of the order in which decorations were made: two
    // LWPOLYLINE and one CIRCLE read "CIRCLE 1, LWPOLYLINE 2".
    std::map<std::string, std::size_t> counts;
    for (const fb::EntityPtr& e : made) {
        ++counts[e->entity_type];
    }
    std::string text;
    for (const auto& [type, count] : counts) {
        text += (text.empty() ? "" : ", ") + type + " " + std::to_string(count);
    }
    return text;
}

int run_decorate(const std::vector<std::string>& args) {
    DecorateArgs parsed;
    if (!parse_decorate_args(args, parsed)) {
        return 2;
    }
    // An entity that is not in the entity form is named and left out; the
    // others are decorated all the same.
    const auto read = read_entity_file_parts("decorate", parsed.path);
    if (!read) {
        return 1;
    }
    const fb::EntityList& entities = read->entities;
    // The optional keeps the object alive to the end of the function when --json is given, and
    // creates none otherwise.
    std::optional<JsonOutput> json_output;
    if (parsed.json) {
        json_output.emplace();
    }
    // With --json the readable report moves to standard error, because standard output then
    // carries the entity file.
    std::ostream& report = parsed.json ? std::cerr : std::cout;
    // The list starts with the file's own entities and the decorations are appended to it. The
    // loop below runs over entities, so it never meets the decorations it has just made.
    fb::EntityList written = entities;
    // Entries refused while reading are the first failures, so they alone are enough to make the
    // command exit with 1.
    std::vector<std::string> failures = read->refused;
    try {
        // One importer serves the whole file: it holds the poles, and its diagnostics and refusal
        // count add up from entity to entity.
        fb::GmlFileImporter importer =
            parsed.scale ? fb::GmlFileImporter(*parsed.scale) : fb::GmlFileImporter();
        // All poles are collected before any line is decorated, since a line may stand before its
        // poles in the file. The --code filter is not applied here, so --code SUEP still sees the
        // SUPP poles.
        for (const fb::EntityPtr& entity : entities) {
            if (entity->gml_code == "SUPP") {
                importer._overhead_context_entities.push_back(entity);
            }
        }
        for (std::size_t i = 0; i < entities.size(); ++i) {
            fb::DxfEntity& entity = *entities[i];
            // Decorations already in the file are passed over, so they are not decorated in turn.
            // An entity without a code has no road to follow.
            if (entity.is_decoration || entity.gml_code.empty() ||
                (!parsed.code.empty() && entity.gml_code != parsed.code)) {
                continue;
            }
            // Refused entries leave gaps, so the index in the list can differ from the place in
            // the file. Messages use the stored position, which lets the user find the entity.
            const std::size_t position = read->positions[i];
            const std::string name =
                "encja [" + std::to_string(position) + "] (" + entity.gml_code + ")";
            const std::string bad_field = bad_curve_member_field(entity.gml_attributes);
            // Malformed members matter for lines alone, as decorate returns nothing for other
            // types. The entity is reported and skipped before a generator reads the field.
            if (!bad_field.empty() && is_line(entity)) {
                failures.push_back(name + ": pole '" + bad_field +
                                   "' nie ma postaci linii członkowskiej");
                continue;
            }
            fb::EntityList made;
            // The counter runs on over all entities, so its value is noted before the call. If it
            // goes from 2 to 3, this entity caused the refusal.
            const std::size_t refused = importer.refused_mark_runs();
            try {
                // The inner try limits an error to one entity: it is recorded and the loop goes
                // on. An error raised outside it ends the command through the outer catch, with no
                // JSON written.
                made = decorate(importer, entity);
            } catch (const kal::Error& error) {
                failures.push_back(name + ": " + error.what());
                continue;
            }
            if (importer.refused_mark_runs() != refused) {
                // A generator that would have made more marks than any real
                // object needs made none; the diagnostics name the entity.
                importer._presentation_warning(entity.gml_local_id.empty() ? name
                                                                           : entity.gml_local_id,
                                               fb::GmlFileImporter::DECORATION_MARKS_OVER_LIMIT);
            }
            // Each decoration is marked and given its parent's code, so that written entities can
            // be told apart and traced back to their object.
            for (const fb::EntityPtr& decoration : made) {
                decoration->is_decoration = true;
                decoration->gml_code = entity.gml_code;
                // An owner that a generator has already set is kept; the link is filled in when it
                // is empty or its target is gone.
                if (!decoration->decoration_of.lock()) {
                    decoration->decoration_of = entities[i];
                }
            }
            written.insert(written.end(), made.begin(), made.end());
            report << "[" << position << "] " << entity.gml_code << ": " << by_type(made) << "\n";
        }
        report << "Diagnostyki: " << importer.last_presentation_diagnostics.size() << "\n";
        for (const fb::PresentationDiagnostic& diagnostic :
             importer.last_presentation_diagnostics) {
            report << "  " << diagnostic.code << " " << diagnostic.gmlId << " " << diagnostic.stage
                   << "\n";
        }
    } catch (const kal::Error& error) {
        std::cerr << "kalviron decorate: " << error.what() << "\n";
        return 1;
    }
    for (const std::string& failure : failures) {
        std::cerr << "kalviron decorate: " << failure << "\n";
    }
    // The JSON is written even when some entities failed. The exit code 1 then tells the caller
    // that the output is not complete.
    if (parsed.json) {
        dp::write_entities_json(std::cout, written, 1);
    }
    return failures.empty() ? 0 : 1;
}

const CommandRegistration decorate_registration(
    Command{
        "decorate",
        {},
        "dekoracje encji pliku encji według drogi ich kodu (linie BDOT500, profile przewodów, osie "
        "linii "
        "napowietrznych wśród słupów pliku, obszary); dla każdej encji dekoracje według typu, "
        "potem "
        "diagnostyki; "
        "--json zapisuje encje pliku i ich dekoracje w postaci pliku encji",
        run_decorate,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
