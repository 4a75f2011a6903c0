// Source snapshots: each record that came from a feature of the file gets the
// XML text of that feature and of the presentations pointing at it; features
// that no record claims are remembered (and, without geometry, passed
// through as records of their own) so that an export can write them back as
// the register wrote them.  Also the lexical precision of EGiB contours.
//
// Features are taken from `gml:featureMember` (one child node) and from the
// plural `gml:featureMembers` container alike: a file that groups its
// features in the container must not lose its snapshots or its unmodelled
// features on export.
//
// The document is read part by part and each part is freed once read, so
// what these passes need of a feature is taken while its part is there
// (SourceFeature) and the passes run on that after the parse.

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/drawing_loader/internal.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Presentation lists by target reference, in the order of first insertion.
// The references are views of the features' own texts, which outlive it.
class PresentationsByRef {
public:
    void add(std::string_view ref, std::size_t presentation) {
        const auto [it, inserted] = m_index.try_emplace(ref, m_entries.size());
        if (inserted) {
            m_entries.push_back({ref, {}, false});
        }
        m_entries[it->second].presentations.push_back(presentation);
    }

    /// Removes the entry of `ref` and returns its presentations (none: empty).
    std::vector<std::size_t> take(std::string_view ref) {
        const auto it = m_index.find(ref);
        if (it == m_index.end() || m_entries[it->second].removed) {
            return {};
        }
        Entry& entry = m_entries[it->second];
        entry.removed = true;
        return std::move(entry.presentations);
    }

    template <class Visit> void for_each(Visit&& visit) const {
        for (const auto& entry : m_entries) {
            if (!entry.removed) {
                visit(entry.ref, entry.presentations);
            }
        }
    }

private:
    struct Entry {
        std::string_view ref;
        std::vector<std::size_t> presentations;
        bool removed;
    };
    std::vector<Entry> m_entries;
    std::unordered_map<std::string_view, std::size_t> m_index;
};

std::string strip_leading_hashes(std::string text) {
    const auto first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string presentation_target(const xml::Element& presentation) {
    std::string ref;
    walk_subtree(presentation, [&](const xml::Element& node) {
        if (node.local_name_view() != "obiektPrzedstawiany") {
            return true;
        }
        ref = strip_leading_hashes(node.get(XLINK_HREF_ATTR).value_or(std::string()));
        return false;
    });
    return ref;
}

std::string text_of(const Value& value) { return value.is_str() ? value.as_str() : std::string(); }

// The decimals an EGiB contour's geometry was written with: the most of any
// coordinate of its gml:pos and gml:posList, at least the imported minimum.
std::optional<int> contour_geometry_decimals(const xml::Element& feature) {
    std::optional<xml::Element> geometry;
    walk_descendants(feature, [&](const xml::Element& node) {
        if (node.is(EGB_NS, "geometria")) {
            geometry = node;
            return false;
        }
        return true;
    });
    if (!geometry) {
        return std::nullopt;
    }
    int decimals = IMPORTED_CONTOUR_MIN_DECIMALS();
    walk_descendants(*geometry, [&](const xml::Element& node) {
        const std::string_view name = node.local_name_view();
        if ((name == "pos" || name == "posList") && node.namespace_uri_view() == GML_NS) {
            const std::string content = node.text().value_or(std::string());
            const TextWords words(content);
            for (const std::string_view token : words.views()) {
                decimals = std::max(decimals, coordinate_decimal_places(token));
            }
        }
        return true;
    });
    return decimals;
}

bool is_contour_type(std::string_view type) {
    return type == "EGB_KonturUzytkuGruntowego" || type == "EGB_KonturKlasyfikacyjny";
}

} // namespace

void SourceFeature::set_texts(const std::array<std::string_view, kTexts>& texts) {
    std::size_t size = 0;
    for (const std::string_view text : texts) {
        size += text.size();
    }
    m_texts.clear();
    m_texts.reserve(size);
    for (std::size_t i = 0; i < kTexts; ++i) {
        m_texts.append(texts[i]);
        m_ends[i] = static_cast<std::uint32_t>(m_texts.size());
    }
}

namespace {

SourceFeature read_source_feature(const xml::Element& feature, bool plural) {
    SourceFeature entry;
    entry.plural = plural;
    entry.register_ = namespace_by_uri(feature.namespace_uri_view());
    const std::string_view object_type = feature.local_name_view();
    entry.xml = Value(xml::serialize_element(feature, true));
    if (object_type == "PrezentacjaGraficzna") {
        entry.presentation = true;
        const std::string target = presentation_target(feature);
        entry.set_texts({object_type, {}, {}, {}, target, {}, {}, {}});
        return entry;
    }
    const std::string gml_id = get_gml_id(feature);
    // One walk gathers what find_first_text_by_local_name() would find for
    // each name, and whether a geometry is there.
    enum Name : std::size_t {
        kLocalId,
        kVersion,
        kEnd,
        kVersionEnd,
        kNamespace,
        kStart,
        kVersionStart
    };
    static constexpr std::array<std::string_view, 7> kNames{
        "lokalnyId",      "wersjaId",    "koniecObiekt",     "koniecWersjaObiekt",
        "przestrzenNazw", "startObiekt", "startWersjaObiekt"};
    std::array<std::optional<std::string>, kNames.size()> first;
    walk_subtree(feature, [&](const xml::Element& node) {
        const std::string_view name = node.local_name_view();
        if (name == "geometria") {
            entry.has_geometry = true;
        }
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (name != kNames[i] || first[i]) {
                continue;
            }
            std::string stripped = stripped_text(node);
            if (!stripped.empty()) {
                first[i] = std::move(stripped);
            }
        }
        return true;
    });
    const auto take = [&first](Name name) {
        return first[name] ? std::string_view(*first[name]) : std::string_view();
    };
    feature.each_element_child([&entry](const xml::Element& child) {
        if (child.local_name_view() != "operatTechniczny2") {
            return true;
        }
        std::string href = child.get(XLINK_HREF_ATTR).value_or(std::string());
        if (!href.empty()) {
            entry.operat_refs.push_back(std::move(href));
        }
        return true;
    });
    entry.ended = first[kEnd] || first[kVersionEnd];
    if (entry.has_geometry) {
        entry.set_texts({object_type, gml_id, take(kLocalId), take(kVersion), {}, {}, {}, {}});
    } else {
        entry.set_texts({object_type,
                         gml_id,
                         take(kLocalId),
                         take(kVersion),
                         {},
                         take(kNamespace),
                         take(kStart),
                         take(kVersionStart)});
    }
    if (is_contour_type(object_type)) {
        // Read now, while the geometry is there; a failure counts only when
        // a contour record takes the value.
        try {
            entry.contour_decimals = contour_geometry_decimals(feature);
        } catch (const std::exception&) {
            entry.contour_failure = std::current_exception();
        }
    }
    return entry;
}

void remember_unmodeled_source_feature(RORIZUImporter& importer, const SourceFeature& feature,
                                       PresentationsByRef& presentations_by_ref,
                                       const std::vector<const SourceFeature*>& presentations) {
    if (!feature.register_) {
        return;
    }
    UnmodeledSourceFeature entry;
    entry.namespace_ = *feature.register_;
    entry.object_type = feature.object_type();
    entry.gml_id = feature.gml_id();
    entry.lokalny_id = feature.local_id();
    entry.ended = feature.ended;
    entry.xml = text_of(feature.xml);
    for (const std::size_t index : presentations_by_ref.take(entry.gml_id)) {
        const SourceFeature& presentation = *presentations[index];
        entry.presentations.emplace_back(presentation.register_.value_or(*feature.register_),
                                         text_of(presentation.xml));
    }
    importer.unmodeled_source_features.push_back(std::move(entry));
}

ValueList text_values(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return items;
}

const std::vector<SourceFeature>& tree_features(RORIZUImporter& importer,
                                                const xml::Element& root) {
    auto& cached = importer.scratch().tree_features;
    if (!cached) {
        std::vector<SourceFeature> features;
        root.each_element_child([&features](const xml::Element& part) {
            collect_source_features(part, features);
            return true;
        });
        cached = std::move(features);
    }
    return *cached;
}

} // namespace

bool collect_member_features(const xml::Element& elem, std::vector<SourceFeature>& out) {
    if (elem.namespace_uri_view() != GML_NS) {
        return false;
    }
    const std::string_view name = elem.local_name_view();
    if (name == "featureMember") {
        const auto children = elem.children();
        if (children.size() == 1 && children.front().is_element()) {
            out.push_back(read_source_feature(children.front(), false));
        }
        return true;
    }
    if (name == "featureMembers") {
        elem.each_element_child([&out](const xml::Element& child) {
            out.push_back(read_source_feature(child, true));
            return true;
        });
        return true;
    }
    return false;
}

void collect_source_features(const xml::Element& part, std::vector<SourceFeature>& out) {
    walk_subtree(part, [&out](const xml::Element& node) {
        collect_member_features(node, out);
        return true;
    });
}

std::string find_first_text_by_local_name(const xml::Element& elem, std::string_view name) {
    std::string found;
    walk_subtree(elem, [&](const xml::Element& node) {
        if (node.local_name_view() != name) {
            return true;
        }
        std::string stripped = stripped_text(node);
        if (stripped.empty()) {
            return true;
        }
        found = std::move(stripped);
        return false;
    });
    return found;
}

std::string find_first_local_id(const xml::Element& elem) {
    return find_first_text_by_local_name(elem, "lokalnyId");
}

void capture_modeled_source_snapshots(RORIZUImporter& importer,
                                      const std::vector<SourceFeature>& features) {
    // The indexes hold positions in the record list, keyed by views of the
    // records' own identifiers (neither changes during the pass): no copy of
    // every identifier and no list per identifier.
    const ObjectList& objects = importer.objects;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // Per gml:id: the next record not taken yet and the last one; records
    // sharing a gml:id are chained in list order.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> by_gml_id;
    std::vector<std::size_t> next_same_gml_id(objects.size(), none);
    by_gml_id.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string& id = objects[i]->gml_id;
        if (id.empty()) {
            continue;
        }
        const auto [it, inserted] = by_gml_id.try_emplace(id, i, i);
        if (!inserted) {
            next_same_gml_id[it->second.second] = i;
            it->second.second = i;
        }
    }
    std::unordered_map<std::string_view, std::size_t> by_local_id;
    std::unordered_set<std::string_view> duplicate_local_ids;
    by_local_id.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string& id = objects[i]->lokalny_id;
        if (id.empty()) {
            continue;
        }
        if (!by_local_id.try_emplace(id, i).second) {
            duplicate_local_ids.insert(id);
        }
    }
    for (const auto& id : duplicate_local_ids) {
        by_local_id.erase(id);
    }

    std::vector<const SourceFeature*> presentations;
    PresentationsByRef presentations_by_ref;
    std::vector<std::size_t> unattached;
    std::vector<const SourceFeature*> source_features;
    for (const auto& feature : features) {
        if (!feature.presentation) {
            source_features.push_back(&feature);
            continue;
        }
        const std::size_t index = presentations.size();
        presentations.push_back(&feature);
        if (!feature.target().empty()) {
            presentations_by_ref.add(feature.target(), index);
        } else {
            unattached.push_back(index);
        }
    }

    std::unordered_set<std::string_view> source_ids;
    source_ids.reserve(source_features.size());
    for (const SourceFeature* feature : source_features) {
        source_ids.insert(feature->gml_id());
    }
    std::vector<std::size_t> orphans = unattached;
    presentations_by_ref.for_each([&](std::string_view ref, const std::vector<std::size_t>& list) {
        if (source_ids.count(ref) == 0) {
            orphans.insert(orphans.end(), list.begin(), list.end());
        }
    });
    importer.orphan_presentations.clear();
    for (const std::size_t index : orphans) {
        if (presentations[index]->register_) {
            importer.orphan_presentations.push_back(
                {*presentations[index]->register_, text_of(presentations[index]->xml)});
        }
    }

    const std::string& feature_key = host::register_features::SOURCE_FEATURE_XML_ATTR;
    const std::string& presentation_key = host::register_features::SOURCE_PRESENTATION_XMLS_ATTR;
    for (const SourceFeature* feature : source_features) {
        GMLObjectPtr record;
        if (const auto it = by_gml_id.find(feature->gml_id()); it != by_gml_id.end()) {
            std::size_t& next = it->second.first;
            if (next != none) {
                record = objects[next];
                next = next_same_gml_id[next];
            }
        }
        if (!record && !feature->local_id().empty()) {
            const auto it = by_local_id.find(feature->local_id());
            if (it != by_local_id.end() &&
                objects[it->second]->object_type == feature->object_type()) {
                if (feature->version().empty() ||
                    feature->version() == objects[it->second]->wersja_id) {
                    record = objects[it->second];
                }
            }
        }
        if (!record || record->object_type != feature->object_type()) {
            remember_unmodeled_source_feature(importer, *feature, presentations_by_ref,
                                              presentations);
            continue;
        }

        if (!feature->operat_refs.empty()) {
            record->set_field("operat_techniczny2_refs",
                              Value::list(text_values(feature->operat_refs)));
            record->attributes.set("operat_techniczny2_refs",
                                   Value::list(text_values(feature->operat_refs)));
        }
        record->attributes.set(feature_key, feature->xml);
        const auto attached = presentations_by_ref.take(feature->gml_id());
        if (!attached.empty()) {
            ValueList texts;
            texts.reserve(attached.size());
            for (const std::size_t index : attached) {
                texts.push_back(presentations[index]->xml);
            }
            record->attributes.set(presentation_key, Value::list(std::move(texts)));
        }
    }
}

void append_unmodeled_feature_passthrough(RORIZUImporter& importer,
                                          const std::vector<SourceFeature>& features) {
    // Views of the records' and the features' own identifiers, which stay
    // where they are while the pass runs.
    std::unordered_set<std::string_view> imported_gml_ids;
    std::unordered_set<std::string_view> imported_local_ids;
    imported_gml_ids.reserve(importer.objects.size());
    imported_local_ids.reserve(importer.objects.size());
    for (const auto& obj : importer.objects) {
        if (!obj->gml_id.empty()) {
            imported_gml_ids.insert(obj->gml_id);
        }
        if (!obj->lokalny_id.empty()) {
            imported_local_ids.insert(obj->lokalny_id);
        }
    }
    for (const auto& feature : features) {
        if (feature.presentation || feature.has_geometry || !feature.register_) {
            continue;
        }
        const std::string_view gml_id = feature.gml_id();
        const std::string_view local_id = feature.local_id();
        if ((!gml_id.empty() && imported_gml_ids.count(gml_id) != 0) ||
            (!local_id.empty() && imported_local_ids.count(local_id) != 0)) {
            continue;
        }
        auto record = std::make_shared<GMLObject>();
        if (!gml_id.empty()) {
            record->gml_id = gml_id;
        }
        if (!local_id.empty()) {
            record->lokalny_id = local_id;
        }
        record->przestrzen_nazw = feature.przestrzen_nazw();
        for (auto [value, field] :
             {std::pair{feature.version(), &GMLObject::wersja_id},
              std::pair{feature.start_obiekt(), &GMLObject::start_obiekt},
              std::pair{feature.start_wersja_obiekt(), &GMLObject::start_wersja_obiekt}}) {
            if (!value.empty()) {
                (*record).*field = value;
            }
        }
        record->namespace_ = *feature.register_;
        record->object_type = feature.object_type();
        record->is_new = false;
        record->change_type = "unchanged";
        record->attributes.set("_raw_feature_xml", feature.xml);
        record->attributes.set("_raw_passthrough", Value(true));
        importer.objects.push_back(record);
        if (!gml_id.empty()) {
            imported_gml_ids.insert(gml_id);
        }
        if (!local_id.empty()) {
            imported_local_ids.insert(local_id);
        }
    }
}

void capture_modeled_source_snapshots(RORIZUImporter& importer, const xml::Element& root) {
    capture_modeled_source_snapshots(importer, tree_features(importer, root));
}

void append_unmodeled_feature_passthrough(RORIZUImporter& importer, const xml::Element& root) {
    append_unmodeled_feature_passthrough(importer, tree_features(importer, root));
}

void capture_egib_contour_lexical_precision(RORIZUImporter& importer,
                                            const std::vector<SourceFeature>& features) {
    // Keyed by views of the records' own identifiers, which the pass leaves as they are.
    std::unordered_map<std::string_view, GMLObjectPtr> by_gml_id;
    std::unordered_map<std::string_view, GMLObjectPtr> by_local_id;
    for (const auto& obj : importer.objects) {
        if (!is_contour_type(obj->object_type)) {
            continue;
        }
        if (!obj->gml_id.empty()) {
            by_gml_id[obj->gml_id] = obj;
        }
        if (!obj->lokalny_id.empty()) {
            by_local_id[obj->lokalny_id] = obj;
        }
    }
    if (by_gml_id.empty() && by_local_id.empty()) {
        return; // no contour record to describe
    }
    const std::string& key = SOURCE_GEOMETRY_DECIMALS_ATTR();
    for (const auto& feature : features) {
        // Single members and the plural container alike.
        if (!is_contour_type(feature.object_type())) {
            continue;
        }
        GMLObjectPtr record;
        if (const auto it = by_gml_id.find(feature.gml_id()); it != by_gml_id.end()) {
            record = it->second;
        } else if (feature.gml_id().empty()) {
            const auto local = by_local_id.find(feature.local_id());
            if (local != by_local_id.end()) {
                record = local->second;
            }
        }
        if (!record) {
            continue;
        }
        if (feature.contour_failure) {
            std::rethrow_exception(feature.contour_failure);
        }
        if (!feature.contour_decimals) {
            continue;
        }
        record->set_field("geometry_coordinate_decimals", Value(*feature.contour_decimals));
        record->attributes.set(key, Value(*feature.contour_decimals));
    }
}

void capture_egib_contour_lexical_precision(RORIZUImporter& importer, const xml::Element& root) {
    // Read apart from the snapshot passes' cache: the contour records exist
    // before the other registers are read.
    std::vector<SourceFeature> features;
    root.each_element_child([&features](const xml::Element& part) {
        collect_source_features(part, features);
        return true;
    });
    capture_egib_contour_lexical_precision(importer, features);
}

} // namespace kal::sketchboard::drawing_loader::detail
