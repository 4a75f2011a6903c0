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
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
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

/// A position in the record list or in the feature list; an import never
/// holds as many records or features as the type counts.
using Position = std::uint32_t;

/// Orders positions by a text of theirs (`text(position)`), and a position
/// against the text looked for.
template <class Text> struct ByText {
    const Text& text;
    bool operator()(Position a, Position b) const { return text(a) < text(b); }
    bool operator()(Position a, std::string_view b) const { return text(a) < b; }
    bool operator()(std::string_view a, Position b) const { return a < text(b); }
};

/// Positions sorted by their texts; the positions of one text make one run,
/// in ascending order.  One flat array instead of a table of lists.
template <class Text> void sort_by_text(std::vector<Position>& positions, const Text& text) {
    std::stable_sort(positions.begin(), positions.end(), ByText<Text>{text});
}

/// The run of `key` in positions sorted by `text`.
template <class Text>
std::pair<std::size_t, std::size_t> run_of(const std::vector<Position>& sorted,
                                           std::string_view key, const Text& text) {
    const auto [first, last] =
        std::equal_range(sorted.begin(), sorted.end(), key, ByText<Text>{text});
    return {static_cast<std::size_t>(first - sorted.begin()),
            static_cast<std::size_t>(last - sorted.begin())};
}

/// The presentations of the features by their targets: feature positions
/// sorted by target, each target's presentations in document order.  The
/// targets are views of the features' own texts, which outlive the index.
class PresentationsByTarget {
public:
    explicit PresentationsByTarget(const std::vector<SourceFeature>& features)
        : m_target{features} {
        for (std::size_t i = 0; i < features.size(); ++i) {
            if (features[i].presentation) {
                m_sorted.push_back(static_cast<Position>(i));
            }
        }
        // The presentations without a target sort first, in document order.
        sort_by_text(m_sorted, m_target);
        m_state.assign(m_sorted.size(), 0);
    }

    /// Notes that a feature of the file is `ref`.
    void mark_owned(std::string_view ref) {
        if (const auto [first, last] = run(ref); first != last) {
            m_state[first] |= kOwned;
        }
    }

    /// The presentations that no feature of the file owns, those without a
    /// target first, then target by target in the order of each target's
    /// first presentation in the document.
    std::vector<Position> orphans() const {
        std::vector<Position> out;
        std::vector<std::size_t> heads;
        for (std::size_t first = 0; first < m_sorted.size();) {
            const std::string_view target = m_target(m_sorted[first]);
            std::size_t last = first + 1;
            while (last < m_sorted.size() && m_target(m_sorted[last]) == target) {
                ++last;
            }
            if (target.empty()) {
                out.insert(out.end(), m_sorted.begin() + static_cast<std::ptrdiff_t>(first),
                           m_sorted.begin() + static_cast<std::ptrdiff_t>(last));
            } else if ((m_state[first] & kOwned) == 0) {
                heads.push_back(first);
            }
            first = last;
        }
        std::sort(heads.begin(), heads.end(),
                  [this](std::size_t a, std::size_t b) { return m_sorted[a] < m_sorted[b]; });
        for (const std::size_t first : heads) {
            const std::string_view target = m_target(m_sorted[first]);
            for (std::size_t i = first; i < m_sorted.size() && m_target(m_sorted[i]) == target;
                 ++i) {
                out.push_back(m_sorted[i]);
            }
        }
        return out;
    }

    /// The presentations of `ref` in document order, taken: a second call
    /// for the same target gives none.
    std::span<const Position> take(std::string_view ref) {
        const auto [first, last] = run(ref);
        if (first == last || (m_state[first] & kTaken) != 0) {
            return {};
        }
        m_state[first] |= kTaken;
        return std::span<const Position>(m_sorted).subspan(first, last - first);
    }

private:
    struct Target {
        const std::vector<SourceFeature>& features;
        std::string_view operator()(Position i) const { return features[i].target(); }
    };
    static constexpr std::uint8_t kOwned = 1;
    static constexpr std::uint8_t kTaken = 2;

    std::pair<std::size_t, std::size_t> run(std::string_view ref) const {
        if (ref.empty()) {
            return {0, 0}; // a presentation without a target is nobody's
        }
        return run_of(m_sorted, ref, m_target);
    }

    Target m_target;
    std::vector<Position> m_sorted;
    /// kOwned and kTaken, set at the first position of a target's run.
    std::vector<std::uint8_t> m_state;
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

/// A copy of a text value's bytes.  A text that stands in the source is
/// copied from its pieces, which leaves it unjoined: joining it would keep
/// a second copy in the feature's value as long as that lives.
std::string text_of(const Value& value) {
    std::string text;
    if (value.is_str()) {
        text.reserve(value.str_bytes());
        value.append_str(text);
    }
    return text;
}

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
                                       const std::vector<SourceFeature>& features,
                                       PresentationsByTarget& presentations) {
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
    const std::span<const Position> shown = presentations.take(entry.gml_id);
    entry.presentations.reserve(shown.size());
    for (const Position index : shown) {
        const SourceFeature& presentation = features[index];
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
    // The indexes are flat arrays of positions in the record list and in the
    // feature list, sorted by views of the records' and the features' own
    // texts (neither changes during the pass): no copy of any identifier, no
    // table nodes and no list per identifier.
    const ObjectList& objects = importer.objects;
    const auto gml_id_of = [&objects](Position i) -> std::string_view {
        return objects[i]->gml_id;
    };
    const auto local_id_of = [&objects](Position i) -> std::string_view {
        return objects[i]->lokalny_id;
    };
    // Per gml:id the records sharing it in list order, each taken once in
    // turn: `taken` at a run's first entry counts the ones taken.
    std::vector<Position> by_gml_id;
    std::vector<Position> by_local_id;
    {
        std::size_t with_gml_id = 0;
        std::size_t with_local_id = 0;
        for (const auto& obj : objects) {
            with_gml_id += obj->gml_id.empty() ? 0 : 1;
            with_local_id += obj->lokalny_id.empty() ? 0 : 1;
        }
        by_gml_id.reserve(with_gml_id);
        by_local_id.reserve(with_local_id);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]->gml_id.empty()) {
            by_gml_id.push_back(static_cast<Position>(i));
        }
        if (!objects[i]->lokalny_id.empty()) {
            by_local_id.push_back(static_cast<Position>(i));
        }
    }
    sort_by_text(by_gml_id, gml_id_of);
    std::vector<Position> taken(by_gml_id.size(), 0);
    // Only a lokalnyId that one record alone has finds a record.
    sort_by_text(by_local_id, local_id_of);
    {
        std::size_t kept = 0;
        for (std::size_t first = 0; first < by_local_id.size();) {
            std::size_t last = first + 1;
            while (last < by_local_id.size() &&
                   local_id_of(by_local_id[last]) == local_id_of(by_local_id[first])) {
                ++last;
            }
            if (last == first + 1) {
                by_local_id[kept++] = by_local_id[first];
            }
            first = last;
        }
        by_local_id.resize(kept);
        by_local_id.shrink_to_fit();
    }

    PresentationsByTarget presentations(features);
    for (const auto& feature : features) {
        if (!feature.presentation) {
            presentations.mark_owned(feature.gml_id());
        }
    }
    importer.orphan_presentations.clear();
    for (const Position index : presentations.orphans()) {
        if (features[index].register_) {
            importer.orphan_presentations.push_back(
                {*features[index].register_, text_of(features[index].xml)});
        }
    }

    const std::string& feature_key = host::register_features::SOURCE_FEATURE_XML_ATTR;
    const std::string& presentation_key = host::register_features::SOURCE_PRESENTATION_XMLS_ATTR;
    for (const auto& source : features) {
        if (source.presentation) {
            continue;
        }
        const SourceFeature* feature = &source;
        GMLObjectPtr record;
        if (const auto [first, last] = run_of(by_gml_id, feature->gml_id(), gml_id_of);
            first != last) {
            Position& count = taken[first];
            if (count < last - first) {
                record = objects[by_gml_id[first + count]];
                ++count;
            }
        }
        if (!record && !feature->local_id().empty()) {
            const auto [first, last] = run_of(by_local_id, feature->local_id(), local_id_of);
            if (first != last &&
                objects[by_local_id[first]]->object_type == feature->object_type()) {
                const GMLObjectPtr& found = objects[by_local_id[first]];
                if (feature->version().empty() || feature->version() == found->wersja_id) {
                    record = found;
                }
            }
        }
        if (!record || record->object_type != feature->object_type()) {
            remember_unmodeled_source_feature(importer, *feature, features, presentations);
            continue;
        }

        if (!feature->operat_refs.empty()) {
            record->set_field("operat_techniczny2_refs",
                              Value::list(text_values(feature->operat_refs)));
            record->attributes.set("operat_techniczny2_refs",
                                   Value::list(text_values(feature->operat_refs)));
        }
        record->attributes.set(feature_key, feature->xml);
        const std::span<const Position> attached = presentations.take(feature->gml_id());
        if (!attached.empty()) {
            ValueList texts;
            texts.reserve(attached.size());
            for (const Position index : attached) {
                texts.push_back(features[index].xml);
            }
            record->attributes.set(presentation_key, Value::list(std::move(texts)));
        }
    }
}

void append_unmodeled_feature_passthrough(RORIZUImporter& importer,
                                          const std::vector<SourceFeature>& features) {
    // The records' identifiers as record positions sorted by them, and the
    // few that this pass adds as views of the features' own texts; both
    // stay where they are while the pass runs.
    const ObjectList& objects = importer.objects;
    const auto gml_id_of = [&objects](Position i) -> std::string_view {
        return objects[i]->gml_id;
    };
    const auto local_id_of = [&objects](Position i) -> std::string_view {
        return objects[i]->lokalny_id;
    };
    std::vector<Position> record_gml_ids;
    std::vector<Position> record_local_ids;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]->gml_id.empty()) {
            record_gml_ids.push_back(static_cast<Position>(i));
        }
        if (!objects[i]->lokalny_id.empty()) {
            record_local_ids.push_back(static_cast<Position>(i));
        }
    }
    sort_by_text(record_gml_ids, gml_id_of);
    sort_by_text(record_local_ids, local_id_of);
    std::unordered_set<std::string_view> added_gml_ids;
    std::unordered_set<std::string_view> added_local_ids;
    const auto imported = [](const std::vector<Position>& sorted, const auto& text,
                             const std::unordered_set<std::string_view>& added,
                             std::string_view id) {
        const auto [first, last] = run_of(sorted, id, text);
        return first != last || added.count(id) != 0;
    };
    for (const auto& feature : features) {
        if (feature.presentation || feature.has_geometry || !feature.register_) {
            continue;
        }
        const std::string_view gml_id = feature.gml_id();
        const std::string_view local_id = feature.local_id();
        if ((!gml_id.empty() && imported(record_gml_ids, gml_id_of, added_gml_ids, gml_id)) ||
            (!local_id.empty() &&
             imported(record_local_ids, local_id_of, added_local_ids, local_id))) {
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
            added_gml_ids.insert(gml_id);
        }
        if (!local_id.empty()) {
            added_local_ids.insert(local_id);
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
