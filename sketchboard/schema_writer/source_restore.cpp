// Restoration of source features before an export: the utility elevation
// points that exported objects link to, and the source features that the
// project does not model (historical and closed versions, classes without
// geometry, presentations without an owner), read again from the source GML.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/height_links/height_links.hpp"
#include "host/owner_field_scrub/owner_field_scrub.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

namespace rf = kal::host::register_features;
namespace dl = kal::sketchboard::drawing_loader;

using Identity = std::pair<std::string, std::string>;

/// The first value of a position list (gml:pos, gml:posList, the blank- or
/// comma-separated gml:coordinates) of a feature's text that reads as a
/// number that is not finite; nothing when every one is finite.
std::optional<std::string> non_finite_position_value(const std::string& xml) {
    // Works on the raw text without parsing it. Closing tags do not match, because a slash follows
    // their angle bracket.
    for (std::size_t at = xml.find("<gml:"); at != std::string::npos;
         at = xml.find("<gml:", at + 1)) {
        // The 5 is the length of "<gml:". The match guarantees that many characters, so substr
        // stays in range.
        const std::string_view rest = std::string_view(xml).substr(at + 5);
        // The test is on the start of the name, so "pos" covers gml:posList as well.
        if (!rest.starts_with("pos") && !rest.starts_with("coordinates")) {
            continue;
        }
        const std::size_t open_end = xml.find('>', at);
        // A self-closing element holds no values, and the text behind it belongs to something
        // else. A tag that is never closed is passed over too.
        if (open_end == std::string::npos || xml[open_end - 1] == '/') {
            continue;
        }
        // The values run to the next tag, or to the end of the text when no tag follows.
        const std::size_t close = xml.find('<', open_end);
        const std::string_view values = std::string_view(xml).substr(
            open_end + 1, close == std::string::npos ? std::string::npos : close - open_end - 1);
        std::size_t i = 0;
        // Splits at white space and commas alike: "1.0,NaN 3" gives "1.0", "NaN" and "3", and
        // "NaN" is returned. The cast to unsigned char is needed because std::isspace is undefined
        // for negative values, which bytes of non-ASCII text can have.
        while (i < values.size()) {
            while (i < values.size() &&
                   (std::isspace(static_cast<unsigned char>(values[i])) || values[i] == ',')) {
                ++i;
            }
            const std::size_t start = i;
            while (i < values.size() && !std::isspace(static_cast<unsigned char>(values[i])) &&
                   values[i] != ',') {
                ++i;
            }
            // Happens when just separators were left; i has reached the end by then, so the loop
            // stops.
            if (i == start) {
                continue;
            }
            const std::string token(values.substr(start, i - start));
            try {
                if (!std::isfinite(kal::py::py_float(token))) {
                    return token;
                }
            } catch (const kal::ValueError&) {
                // Not a number at all: the writer is no judge of that.
            }
        }
    }
    return std::nullopt;
}

// The overload with an error code makes a path that cannot be examined count as no file instead of
// throwing.
bool is_existing_file(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// None becomes an empty string, since py_str would turn it into the word "None" and that would
// pass for a real part of an identity.
std::string text_of(const kal::Value& value) {
    return value.is_none() ? std::string() : kal::py::py_str(value);
}

kal::Value identity_value(const Identity& identity) {
    return kal::Value::tuple({kal::Value(identity.first), kal::Value(identity.second)});
}

/// "[('ns', 'id'), ...]" as the messages show the identities.
std::string identities_repr(const std::set<Identity>& identities) {
    kal::ValueList items;
    // The set is sorted, so the same identities give the same message whatever order the objects
    // came in.
    for (const auto& identity : identities) {
        items.push_back(identity_value(identity));
    }
    return kal::py::py_repr(kal::Value::list(std::move(items)));
}

/// The links of a utility object to its elevation points, before normalising.
kal::Value elevation_links(const GMLObject& obj) {
    // Ready-made identities take precedence; the local ids are then not looked at.
    if (const kal::Value* identities = attribute(obj, "_linked_rzedna_identities");
        identities != nullptr && kal::py::truthy(*identities)) {
        return *identities;
    }
    std::optional<kal::Value> local_ids = obj.get_field("linked_rzedna_local_ids");
    // A field that is present but falsy, such as an empty list, also gives way to the attribute.
    if (!local_ids || !kal::py::truthy(*local_ids)) {
        const kal::Value* attr = attribute(obj, "linked_rzedna_local_ids");
        local_ids = attr != nullptr ? std::optional<kal::Value>(*attr) : std::nullopt;
    }
    kal::ValueList pairs;
    if (local_ids && kal::py::truthy(*local_ids)) {
        const kal::ValueList items = local_ids->is_sequence() || local_ids->is_set()
                                         ? local_ids->elements()
                                         : kal::ValueList{*local_ids};
        for (const auto& local_id : items) {
            // A bare local id is taken to lie in the object's own namespace: an object in "NS"
            // with the ids 7 and 8 yields ("NS", 7) and ("NS", 8). With no ids the list stays
            // empty, which the caller reads as no links.
            pairs.push_back(kal::Value::tuple({kal::Value(obj.przestrzen_nazw), local_id}));
        }
    }
    return kal::Value::list(std::move(pairs));
}

// Both ends must be empty: a closed object and a superseded version of an open object are equally
// inactive.
bool is_active(const GMLObject& obj) {
    return obj.koniec_obiekt.empty() && obj.koniec_wersja_obiekt.empty();
}

/// The first reader error, for messages that say the source was not read whole.
std::string reader_failure(const dl::RORIZUImporter& reader) {
    // Needs at least one error, as front() on an empty list is undefined; the callers test for
    // that first. Three errors give the text of the first followed by " i 2 innych bledow".
    std::string text = reader.errors.front();
    if (reader.errors.size() > 1) {
        text += " i " + std::to_string(reader.errors.size() - 1) + " innych bledow";
    }
    return text;
}

void add_source_defect_text(const std::string& text) {
    // The list belongs to the export state and is not local to one restoration, so a text already
    // there from an earlier step is not added twice.
    auto& defects = export_state().export_source_defects;
    if (std::find(defects.begin(), defects.end(), text) == defects.end()) {
        defects.push_back(text);
    }
}

/// The report map and the subject sets shared by the steps of one
/// restoration of passthrough features.
class PassthroughCall {
public:
    // The report is held by reference and must outlive this object; the two sets are taken over.
    PassthroughCall(kal::Value& report, std::set<std::string> skip_classes,
                    std::set<std::string> strip_attributes)
        : m_report(report), m_skip_classes(std::move(skip_classes)),
          m_strip_attributes(std::move(strip_attributes)) {}

    /// `skip_subject`: true for a subject class, counted in the report.
    bool skip_subject(const std::string& object_type) {
        // Adds one to the report each time it returns true and finds the map there, so callers ask
        // once per feature and after their other reasons for skipping it.
        if (m_skip_classes.count(object_type) == 0) {
            return false;
        }
        if (kal::Value* skipped = m_report.find_mutable("subject_classes_skipped");
            skipped != nullptr && skipped->is_map()) {
            // A class seen for the first time starts at 0, so two skipped features of one class
            // are reported as 2. Without the map nothing is counted, but the class is still
            // skipped.
            kal::Value& count = skipped->setdefault(object_type, kal::Value(0));
            count = kal::py::py_add(count, kal::Value(1));
        }
        return true;
    }

    /// `strip`: the subject attributes removed from an EGiB feature.
    std::string strip(const std::string& feature_xml, rf::GMLNamespace register_namespace) {
        // Features of other registers, and any feature when no attributes are configured, come
        // back with their text unchanged.
        if (m_strip_attributes.empty() || register_namespace != rf::GMLNamespace::EGIB) {
            return feature_xml;
        }
        namespace ofs = kal::host::owner_field_scrub;
        // Fetched on first need and then kept, so an export that strips nothing does not require
        // the module to be registered.
        if (!m_scrubber) {
            m_scrubber = kal::plugin::Registry::instance().require<ofs::Api>(ofs::MODULE_NAME);
        }
        auto [scrubbed, removed] =
            m_scrubber->strip_subject_attributes_from_feature_xml(feature_xml, m_strip_attributes);
        // The total grows over the features handled, and over several calls when the caller passes
        // the same report again.
        kal::Value& total = m_report.setdefault("subject_attributes_removed", kal::Value(0));
        total = kal::py::py_add(total, kal::Value(removed));
        return std::move(scrubbed);
    }

private:
    kal::Value& m_report;
    std::set<std::string> m_skip_classes;
    std::set<std::string> m_strip_attributes;
    std::shared_ptr<kal::host::owner_field_scrub::Api> m_scrubber;
};

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Builds a record that carries the feature as text instead of as fields. It is marked as
// passthrough, not new and unchanged; no coordinates are filled in here, so anything that needs
// the geometry has to read the text.
GMLObjectPtr raw_source_object(rf::GMLNamespace register_namespace, const std::string& object_type,
                               const std::string& gml_id, const std::string& xml,
                               const std::string& lokalny_id) {
    auto record = std::make_shared<GMLObject>();
    record->namespace_ = register_namespace;
    record->object_type = object_type;
    record->gml_id = gml_id;
    record->lokalny_id = lokalny_id;
    record->is_new = false;
    record->change_type = "unchanged";
    record->attributes = kal::Value::map();
    record->attributes.set("_raw_feature_xml", kal::Value(xml));
    record->attributes.set("_raw_passthrough", kal::Value(true));
    return record;
}

// Takes the gml:id from the root of the presentation. A text that does not parse still becomes a
// record, just with an empty id.
GMLObjectPtr raw_presentation_object(rf::GMLNamespace register_namespace,
                                     const std::string& presentation_xml) {
    std::string gml_id;
    if (const auto document = parse_stored_xml(presentation_xml)) {
        gml_id = document->root().get(ns("gml", "id")).value_or(std::string());
    }
    return raw_source_object(register_namespace, "PrezentacjaGraficzna", gml_id, presentation_xml);
}

// Collects the elevation points that GESUT objects link to, subtracts those already among the
// objects, and appends the rest from the source as supporting objects. A point that cannot be
// matched to exactly one active source version stops the whole restoration with an error.
std::vector<GMLObjectPtr> restore_source_gesut_rzedne(const std::vector<GMLObjectPtr>& objects,
                                                      const std::string& source_gml_path) {
    std::set<Identity> wanted;
    std::set<Identity> existing;
    std::shared_ptr<kal::host::height_links::Api> links_api;
    for (const auto& obj : objects) {
        if (!obj || obj->namespace_ != rf::GMLNamespace::GESUT) {
            continue;
        }
        // Elevation points count as present and are not searched for links of their own.
        if (obj->object_type == "GES_Rzedna") {
            existing.emplace(obj->przestrzen_nazw, obj->lokalny_id);
            continue;
        }
        const kal::Value links = elevation_links(*obj);
        if (!kal::py::truthy(links)) {
            continue;
        }
        // Required at the first object with links, so a project without any does not need this
        // module.
        if (!links_api) {
            namespace hl = kal::host::height_links;
            links_api = kal::plugin::Registry::instance().require<hl::Api>(hl::MODULE_NAME);
        }
        const kal::Value refs = links_api->normalize_identity_refs(obj->przestrzen_nazw, links);
        if (!refs.is_sequence() && !refs.is_set()) {
            continue;
        }
        for (const auto& ref : refs.elements()) {
            // A reference that is not a pair is ignored.
            if (ref.is_sequence() && ref.size() == 2) {
                wanted.emplace(text_of(ref.at(0)), text_of(ref.at(1)));
            }
        }
    }
    std::set<Identity> missing;
    // Wanted points A, B and C with B already present leave A and C. The algorithm needs both
    // ranges sorted the same way, which the sets guarantee.
    std::set_difference(wanted.begin(), wanted.end(), existing.begin(), existing.end(),
                        std::inserter(missing, missing.end()));
    // Returning here means that the source file is neither checked nor read when nothing is
    // missing.
    if (missing.empty()) {
        return objects;
    }
    if (!is_existing_file(source_gml_path)) {
        throw kal::ValueError(
            "GES_RZEDNA_MISSING_SOURCE: brak bazowego GML dla formalnych rzednych " +
            identities_repr(missing) + ".");
    }
    dl::RORIZUImporter reader;
    const dl::ObjectList source = reader.import_file(source_gml_path);
    // Keeps a list for each identity and not a single record, so that a second active version
    // shows up as a count of 2 instead of silently replacing the first.
    std::map<Identity, std::vector<GMLObjectPtr>> active_by_identity;
    for (const auto& candidate : source) {
        if (candidate && candidate->object_type == "GES_Rzedna" && is_active(*candidate)) {
            const Identity identity(candidate->przestrzen_nazw, candidate->lokalny_id);
            if (missing.count(identity) != 0) {
                active_by_identity[identity].push_back(candidate);
            }
        }
    }
    // Looks up with find, because operator[] would insert an empty list for each identity asked
    // about.
    const auto count_of = [&active_by_identity](const Identity& identity) -> std::size_t {
        const auto found = active_by_identity.find(identity);
        return found == active_by_identity.end() ? 0 : found->second.size();
    };
    std::vector<GMLObjectPtr> result = objects;
    for (const auto& identity : missing) {
        const std::size_t count = count_of(identity);
        if (count == 0 && !reader.errors.empty()) {
            // Errors elsewhere in the source do not hold back the points it
            // read; but a point it did not find may be one it failed to read,
            // and "no active version" would then be untrue.
            std::set<Identity> not_found;
            // Gathers every point without a match, so one message names them all and not just the
            // one the loop has reached.
            for (const auto& other : missing) {
                if (count_of(other) == 0) {
                    not_found.insert(other);
                }
            }
            throw kal::ValueError(
                "GES_RZEDNA_MISSING_SOURCE: bazowy GML " + source_gml_path +
                " jest nieczytelny albo odczytany tylko czesciowo (" + reader_failure(reader) +
                "); nie odtworzono formalnych rzednych " + identities_repr(not_found) + ".");
        }
        // Catches a point without an active version in a source read without errors, and a point
        // with two or more, where choosing one would be arbitrary.
        if (count != 1) {
            throw kal::ValueError("GES_RZEDNA_AMBIGUOUS_OR_MISSING_IDENTITY: " +
                                  kal::py::py_repr(identity_value(identity)) +
                                  " (w bazowym GML znaleziono " + std::to_string(count) +
                                  " aktywnych wersji).");
        }
        // A deep copy, so that marking it as supporting does not alter the record the reader made.
        auto copy = active_by_identity.at(identity).front()->clone_deep();
        copy->change_type = "supporting";
        result.push_back(std::move(copy));
    }
    return result;
}

} // namespace kal::sketchboard::schema_writer::shared

namespace kal::sketchboard::schema_writer::detail {

namespace {

/// The body of both entries: `read` reads the source once the path is known
/// to name a file, and gives the reader and its records.
template <class Read>
std::vector<GMLObjectPtr> restore_passthrough(const std::vector<GMLObjectPtr>& objects,
                                              const std::string& source_gml_path,
                                              const PassthroughOptions& options, Read&& read) {
    // Stands in when the caller gave no report or one that is not a map, so the later steps can
    // write without asking. It lives until this function returns, which covers the call at the end
    // that still refers to it.
    kal::Value private_report = kal::Value::map();
    kal::Value& report =
        options.report != nullptr && options.report->is_map() ? *options.report : private_report;
    // Values already in the caller's report are kept, so counts from an earlier call go on
    // growing.
    report.setdefault("source_path", kal::Value(source_gml_path));
    report.setdefault("subject_classes_skipped", kal::Value::map());
    report.setdefault("subject_attributes_removed", kal::Value(0));
    report.setdefault("subject_data_included", kal::Value(options.include_subject_data));

    // Checked before read() is called, so no reader runs on a path that names no file. The report
    // records the missing source in both outcomes, whether the function then returns or throws.
    if (!is_existing_file(source_gml_path)) {
        report.set("source_missing", kal::Value(true));
        // The objects go back as they came, with nothing restored from the source.
        if (options.allow_without_source) {
            return objects;
        }
        // An empty path is passed on as no path at all, which keeps it apart from a path that
        // names no file.
        throw make_source_gml_missing_error(
            source_gml_path.empty() ? std::nullopt : std::optional<std::string>(source_gml_path));
    }

    std::set<std::string> skip_classes;
    std::set<std::string> strip_attributes;
    // When subject data is included both sets stay empty, and that alone switches off the skipping
    // and stripping in PassthroughCall.
    if (!options.include_subject_data) {
        if (options.subject_data_classes) {
            skip_classes.insert(options.subject_data_classes->begin(),
                                options.subject_data_classes->end());
        }
        if (options.subject_data_attributes) {
            strip_attributes.insert(options.subject_data_attributes->begin(),
                                    options.subject_data_attributes->end());
        }
    }
    // Filled before the set is moved away below. Unlike the defaults above, this entry is
    // overwritten on each call and holds the attributes in sorted order.
    kal::ValueList configured;
    for (const auto& name : strip_attributes) {
        configured.push_back(kal::Value(name));
    }
    report.set("subject_attributes_configured", kal::Value::list(std::move(configured)));
    // Both are pointers to objects owned by the calling entry, which outlive this call.
    const auto [reader, source] = read();
    return restore_passthrough_from_reading(objects, source_gml_path, std::move(skip_classes),
                                            std::move(strip_attributes), report, *reader, *source);
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::vector<GMLObjectPtr>
restore_source_passthrough_features(const std::vector<GMLObjectPtr>& objects,
                                    const std::string& source_gml_path,
                                    const PassthroughOptions& options) {
    // Declared outside the lambda because it returns pointers to them; as locals of the lambda
    // they would be gone before the records are used.
    dl::RORIZUImporter reader;
    dl::ObjectList source;
    return restore_passthrough(objects, source_gml_path, options, [&] {
        source = reader.import_file(source_gml_path);
        return std::pair<const dl::RORIZUImporter*, const dl::ObjectList*>(&reader, &source);
    });
}

// Uses a reading made earlier, so the file is not read again. The path must still name an existing
// file, since that check comes first, and it also appears in the messages.
std::vector<GMLObjectPtr> restore_source_passthrough_features(
    const std::vector<GMLObjectPtr>& objects, const std::string& source_gml_path,
    const dl::RORIZUImporter& reading, const std::vector<GMLObjectPtr>& records,
    const PassthroughOptions& options) {
    return restore_passthrough(objects, source_gml_path, options, [&] {
        return std::pair<const dl::RORIZUImporter*, const dl::ObjectList*>(&reading, &records);
    });
}

} // namespace kal::sketchboard::schema_writer::shared

namespace kal::sketchboard::schema_writer::detail {

// Appends to the objects, in this order: features the reader left unmodelled, source records that
// are ended or have no coordinates, and presentations without an owner. The first two groups leave
// out ids the project already has. Stripping may change raw records of the source in place.
std::vector<GMLObjectPtr> restore_passthrough_from_reading(
    const std::vector<GMLObjectPtr>& objects, const std::string& source_gml_path,
    std::set<std::string> skip_classes, std::set<std::string> strip_attributes, kal::Value& report,
    const dl::RORIZUImporter& reader, const dl::ObjectList& source) {
    PassthroughCall call(report, std::move(skip_classes), std::move(strip_attributes));

    // Ids of what the project already holds. A source feature with one of them is not added, as
    // the file would otherwise contain it twice.
    std::unordered_set<std::string> project_ids;
    for (const auto& obj : objects) {
        if (obj && !obj->gml_id.empty()) {
            project_ids.insert(obj->gml_id);
        }
    }
    // Ids settled in the first loop, whether added or skipped as subject data. The second loop
    // checks them so that a raw record of the same feature is neither added nor counted again.
    std::unordered_set<std::string> handled;

    // Nothing read at all: exporting on would silently drop the register's
    // history and every feature without geometry.
    if (!reader.errors.empty() && source.empty() && reader.unmodeled_source_features.empty() &&
        reader.orphan_presentations.empty()) {
        throw kal::ValueError("Plik zrodlowy GML " + source_gml_path + " jest nieczytelny (" +
                              reader_failure(reader) +
                              "); eksport pelny nie zawieralby wersji historycznych, obiektow "
                              "zamknietych ani klas bez geometrii z zasobu.");
    }

    std::vector<GMLObjectPtr> result = objects;
    // Every record the reader made carries the gml:id of its feature.
    std::unordered_set<std::string> read_ids;
    for (const auto& obj : source) {
        if (obj && !is_raw_passthrough(*obj) && !obj->gml_id.empty()) {
            read_ids.insert(obj->gml_id);
        }
    }
    // Whether the reader models a class is asked of the reader itself, so
    // that a class none of whose features it could read still counts.
    std::map<std::pair<rf::GMLNamespace, std::string>, bool> modelled_classes;
    // The answer is remembered per register and class, so many features of one class ask the
    // reader once.
    const auto is_modelled = [&modelled_classes](const dl::UnmodeledSourceFeature& feature) {
        const auto key = std::make_pair(feature.namespace_, feature.object_type);
        auto found = modelled_classes.find(key);
        if (found == modelled_classes.end()) {
            const bool modelled = dl::models_feature_class(feature.namespace_, feature.object_type);
            found = modelled_classes.emplace(key, modelled).first;
        }
        return found->second;
    };

    // Active features of a modelled class of which the reader made no record:
    // it failed on them, and without their source text the file would lack them.
    std::vector<std::string> not_read;
    for (const auto& feature : reader.unmodeled_source_features) {
        // A feature without a gml:id cannot be checked against the project, so it is passed over
        // as well.
        if (feature.gml_id.empty() || project_ids.count(feature.gml_id) != 0) {
            continue;
        }
        // An ended feature does not count as failed: being left unmodelled is no sign of an error
        // there.
        const bool failed_read = !feature.ended && is_modelled(feature);
        // The reader did make a record under this id, so the feature is left to the loop over the
        // source records.
        if (failed_read && read_ids.count(feature.gml_id) != 0) {
            continue;
        }
        // Asked before the test for finite numbers, so a class that is left out anyway cannot stop
        // the export through its positions.
        if (call.skip_subject(feature.object_type)) {
            handled.insert(feature.gml_id);
            continue;
        }
        // No writer writes a number that is not finite: such a feature
        // can be neither left out nor carried over.
        if (const auto value = non_finite_position_value(feature.xml)) {
            throw kal::ValueError("Obiekt " + feature.object_type + " z gml:id " + feature.gml_id +
                                  " pliku źródłowego GML " + source_gml_path + " ma współrzędną '" +
                                  *value +
                                  "', która nie jest skończoną liczbą; eksportu nie zapisano - "
                                  "popraw obiekt w pliku z zasobu.");
        }
        // The finite test saw the text before stripping; what is stored here is the stripped text.
        result.push_back(raw_source_object(feature.namespace_, feature.object_type, feature.gml_id,
                                           call.strip(feature.xml, feature.namespace_),
                                           feature.lokalny_id));
        handled.insert(feature.gml_id);
        // The presentations follow their feature directly, each under the register stored with it,
        // which need not be that of the feature.
        for (const auto& [register_namespace, text] : feature.presentations) {
            result.push_back(raw_presentation_object(register_namespace, text));
        }
        // The feature has already been added at this point; the message just asks for it to be
        // checked.
        if (failed_read) {
            not_read.push_back("Obiekt " + feature.object_type + " z gml:id " + feature.gml_id +
                               " nie zostal odczytany z pliku zrodlowego GML " + source_gml_path +
                               "; wyeksportowano go bez zmian, tak jak stoi w pliku z zasobu - "
                               "sprawdz go i zglos blad do PODGiK.");
        }
    }

    if (!reader.errors.empty()) {
        // The report receives every error, while the warning below quotes the first and gives the
        // number of the others.
        kal::ValueList errors;
        for (const auto& error : reader.errors) {
            errors.push_back(kal::Value(error));
        }
        report.set("source_errors", kal::Value::list(std::move(errors)));
        // Each feature a reader fails on leaves one error; when every error
        // is such a feature, the messages below name all that went wrong.
        if (not_read.size() < reader.errors.size()) {
            // With three errors and one feature not read, two errors remain unexplained and this
            // general warning is given; with two of each it is left out.
            const std::string warning =
                "Plik zrodlowy GML " + source_gml_path + " odczytano tylko czesciowo (" +
                reader_failure(reader) +
                "); obiekty zrodla, ktorych nie odczytano, nie zostaly przeniesione do eksportu.";
            add_source_defect_text(warning);
            kal::console::warning("[EXPORT GML] " + warning);
        }
    }
    // Reported after the general warning, so the summary comes before the single features.
    for (const auto& message : not_read) {
        add_source_defect_text(message);
        kal::console::warning("[EXPORT GML] " + message);
    }

    const std::string& feature_key = source_feature_xml_attr();
    for (const auto& obj : source) {
        // The namespace must be known because it is dereferenced right below; a record without one
        // cannot be assigned to a register.
        if (!obj || obj->gml_id.empty() || project_ids.count(obj->gml_id) != 0 ||
            !obj->namespace_) {
            continue;
        }
        const rf::GMLNamespace register_namespace = *obj->namespace_;
        // A raw record already carries its source text, so it is passed on itself, whatever its
        // dates or coordinates.
        if (is_raw_passthrough(*obj)) {
            // The order matters: for a feature handled above, skip_subject is not called, so the
            // report does not count it a second time.
            if (handled.count(obj->gml_id) != 0 || call.skip_subject(obj->object_type)) {
                continue;
            }
            const kal::Value* raw = attribute(*obj, "_raw_feature_xml");
            const std::string raw_text = raw != nullptr ? text_of(*raw) : std::string();
            const std::string stripped = call.strip(raw_text, register_namespace);
            // Written back only when stripping removed something. This changes the record in the
            // source list itself, and the same record is then added to the result.
            if (stripped != raw_text) {
                obj->attributes.set("_raw_feature_xml", kal::Value(stripped));
            }
            result.push_back(obj);
            continue;
        }
        // An active feature with coordinates that the project lacks is not brought back. What goes
        // on from here is ended, or has no coordinates.
        if (is_active(*obj) && !obj->coordinates.empty()) {
            continue;
        }
        const kal::Value* xml = attribute(*obj, feature_key);
        // Without its source text a feature cannot be carried over unchanged. The class is asked
        // last, so the report counts features that would otherwise have been restored.
        if (xml == nullptr || !kal::py::truthy(*xml) || call.skip_subject(obj->object_type)) {
            continue;
        }
        // Replaces the modelled record with a raw one made from the stored text, so the feature
        // goes out as the source had it, apart from stripped attributes.
        result.push_back(raw_source_object(register_namespace, obj->object_type, obj->gml_id,
                                           call.strip(text_of(*xml), register_namespace),
                                           obj->lokalny_id));
        // The presentations stored with the record follow it and take the register of their
        // feature, as no register of their own is stored with the text.
        for (const auto& text : stored_xml_texts(*obj, source_presentation_xmls_attr())) {
            result.push_back(raw_presentation_object(register_namespace, text_of(text)));
        }
    }

    // Added last, each under the register the reader noted for it, since there is no owner to
    // place them behind.
    for (const auto& orphan : reader.orphan_presentations) {
        result.push_back(raw_presentation_object(orphan.register_, orphan.xml));
    }
    return result;
}

} // namespace kal::sketchboard::schema_writer::detail
