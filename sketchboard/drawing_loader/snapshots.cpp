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

#include "sketchboard/drawing_loader/detail/snapshots.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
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
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/import_scratch.hpp"
#include "sketchboard/drawing_loader/detail/source_features.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

/// A position in the record list or in the feature list; an import never
/// holds as many records or features as the type counts.
using Position = std::uint32_t;

/// Positions indexed by a text of theirs (`text(position)`, a view that
/// stays valid while the index lives): one flat array of (hash, position)
/// sorted by hash, then text, so that the positions of one text make one
/// run, in the order they were added.  A search compares hashes and looks
/// at a text only where its hash matches.
template <class Text> class TextIndex {
public:
    /// The index of the positions below `count` that `keep` takes.
    template <class Keep> static TextIndex of(Text text, std::size_t count, Keep&& keep) {
        TextIndex index(std::move(text));
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            kept += keep(i) ? 1 : 0;
        }
        index.m_entries.reserve(kept);
        for (std::size_t i = 0; i < count; ++i) {
            if (keep(i)) {
                const auto position = static_cast<Position>(i);
                index.m_entries.push_back({hash_of(index.m_text(position)), position});
            }
        }
        // Stable, so that the positions of one text stay ascending.
        std::stable_sort(index.m_entries.begin(), index.m_entries.end(),
                         [&index](const Entry& a, const Entry& b) {
                             return a.hash != b.hash
                                        ? a.hash < b.hash
                                        : index.m_text(a.position) < index.m_text(b.position);
                         });
        return index;
    }

    std::size_t size() const noexcept { return m_entries.size(); }
    Position position(std::size_t i) const noexcept { return m_entries[i].position; }
    std::string_view text(std::size_t i) const { return m_text(m_entries[i].position); }
    /// The end of the run that begins at `first`.
    std::size_t run_end(std::size_t first) const {
        std::size_t last = first + 1;
        while (last < m_entries.size() && m_entries[last].hash == m_entries[first].hash &&
               text(last) == text(first)) {
            ++last;
        }
        return last;
    }
    /// The run of `key`: [first, last).
    std::pair<std::size_t, std::size_t> run(std::string_view key) const {
        const Probe probe{hash_of(key), key};
        const auto [first, last] =
            std::equal_range(m_entries.begin(), m_entries.end(), probe, Compare{m_text});
        return {static_cast<std::size_t>(first - m_entries.begin()),
                static_cast<std::size_t>(last - m_entries.begin())};
    }
    /// Keeps only the runs of one position, in their order.
    void keep_single_runs() {
        std::size_t kept = 0;
        for (std::size_t first = 0; first < m_entries.size();) {
            const std::size_t last = run_end(first);
            if (last == first + 1) {
                m_entries[kept++] = m_entries[first];
            }
            first = last;
        }
        m_entries.resize(kept);
        m_entries.shrink_to_fit();
    }

private:
    explicit TextIndex(Text text) : m_text(std::move(text)) {}

    struct Entry {
        std::uint32_t hash;
        Position position;
    };
    struct Probe {
        std::uint32_t hash;
        std::string_view text;
    };
    struct Compare {
        const Text& text;
        bool operator()(const Entry& a, const Probe& b) const {
            return a.hash != b.hash ? a.hash < b.hash : text(a.position) < b.text;
        }
        bool operator()(const Probe& a, const Entry& b) const {
            return a.hash != b.hash ? a.hash < b.hash : a.text < text(b.position);
        }
    };
    static std::uint32_t hash_of(std::string_view text) noexcept {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
    }

    Text m_text;
    std::vector<Entry> m_entries;
};

/// The presentations of the features by their targets, each target's
/// presentations in document order.  The targets are views of the features'
/// own texts, which outlive the index.
class PresentationsByTarget {
public:
    explicit PresentationsByTarget(const std::vector<SourceFeature>& features)
        : m_index(TextIndex<Target>::of(Target{&features}, features.size(),
                                        [&](std::size_t i) { return features[i].presentation; })),
          m_state(m_index.size(), 0) {}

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
        const auto [blank, blank_end] = m_index.run(std::string_view());
        for (std::size_t i = blank; i < blank_end; ++i) {
            out.push_back(m_index.position(i));
        }
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t first = 0; first < m_index.size();) {
            const std::size_t last = m_index.run_end(first);
            if (!m_index.text(first).empty() && (m_state[first] & kOwned) == 0) {
                runs.emplace_back(first, last);
            }
            first = last;
        }
        std::sort(runs.begin(), runs.end(), [this](const auto& a, const auto& b) {
            return m_index.position(a.first) < m_index.position(b.first);
        });
        for (const auto& [first, last] : runs) {
            for (std::size_t i = first; i < last; ++i) {
                out.push_back(m_index.position(i));
            }
        }
        return out;
    }

    /// The presentations of `ref` in document order, taken: a second call
    /// for the same target gives none.
    std::vector<Position> take(std::string_view ref) {
        std::vector<Position> out;
        const auto [first, last] = run(ref);
        if (first == last || (m_state[first] & kTaken) != 0) {
            return out;
        }
        m_state[first] |= kTaken;
        out.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            out.push_back(m_index.position(i));
        }
        return out;
    }

private:
    struct Target {
        const std::vector<SourceFeature>* features;
        std::string_view operator()(Position i) const { return (*features)[i].target(); }
    };
    static constexpr std::uint8_t kOwned = 1;
    static constexpr std::uint8_t kTaken = 2;

    std::pair<std::size_t, std::size_t> run(std::string_view ref) const {
        if (ref.empty()) {
            return {0, 0}; // a presentation without a target is nobody's
        }
        return m_index.run(ref);
    }

    TextIndex<Target> m_index;
    /// kOwned and kTaken, set at the first entry of a target's run.
    std::vector<std::uint8_t> m_state;
};

/// A text of the records, by record position.
struct RecordText {
    const ObjectList* objects;
    std::string GMLObject::*field;
    std::string_view operator()(Position i) const { return (*(*objects)[i]).*field; }
};

/// The records with a non-empty `field`, indexed by it.
TextIndex<RecordText> records_by(const ObjectList& objects, std::string GMLObject::*field) {
    return TextIndex<RecordText>::of(
        RecordText{&objects, field}, objects.size(),
        [&](std::size_t i) { return !((*objects[i]).*field).empty(); });
}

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

namespace {

// A length in the block of a feature's texts: seven bits a byte, the low
// ones first, the high bit set on every byte but the last.  Nearly every
// text is shorter than 128 bytes and takes one.
std::size_t length_bytes(std::size_t length) noexcept {
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7) {
        ++bytes;
    }
    return bytes;
}

char* put_length(char* out, std::size_t length) noexcept {
    for (; length >= 0x80; length >>= 7) {
        *out++ = static_cast<char>((length & 0x7F) | 0x80);
    }
    *out++ = static_cast<char>(length);
    return out;
}

std::size_t take_length(const char*& in) noexcept {
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return length;
        }
    }
}

} // namespace

void SourceFeature::set_texts(const std::array<std::string_view, kTexts>& texts,
                              const std::vector<std::string>& operat_refs) {
    std::size_t size = length_bytes(operat_refs.size());
    for (const std::string_view text : texts) {
        size += length_bytes(text.size()) + text.size();
    }
    for (const std::string& ref : operat_refs) {
        size += length_bytes(ref.size()) + ref.size();
    }
    m_block = std::make_unique_for_overwrite<char[]>(size);
    char* out = m_block.get();
    for (const std::string_view text : texts) {
        out = put_length(out, text.size());
    }
    out = put_length(out, operat_refs.size());
    for (const std::string& ref : operat_refs) {
        out = put_length(out, ref.size());
    }
    for (const std::string_view text : texts) {
        out = std::copy(text.begin(), text.end(), out);
    }
    for (const std::string& ref : operat_refs) {
        out = std::copy(ref.begin(), ref.end(), out);
    }
}

template <class Visit> void SourceFeature::read_block(Visit&& visit) const {
    if (!m_block) {
        return;
    }
    const char* in = m_block.get();
    std::array<std::size_t, kTexts> lengths{};
    for (std::size_t& length : lengths) {
        length = take_length(in);
    }
    const std::size_t ref_count = take_length(in);
    const char* const ref_lengths = in;
    for (std::size_t i = 0; i < ref_count; ++i) {
        (void)take_length(in);
    }
    visit(lengths, in, ref_count, ref_lengths);
}

std::string_view SourceFeature::text(Text which) const noexcept {
    std::string_view found;
    read_block([&](const std::array<std::size_t, kTexts>& lengths, const char* texts, std::size_t,
                   const char*) {
        for (std::size_t i = 0; i < which; ++i) {
            texts += lengths[i];
        }
        found = std::string_view(texts, lengths[which]);
    });
    return found;
}

std::vector<std::string_view> SourceFeature::operat_refs() const {
    std::vector<std::string_view> refs;
    read_block([&](const std::array<std::size_t, kTexts>& lengths, const char* texts,
                   std::size_t ref_count, const char* ref_lengths) {
        for (const std::size_t length : lengths) {
            texts += length;
        }
        refs.reserve(ref_count);
        for (std::size_t i = 0; i < ref_count; ++i) {
            const std::size_t length = take_length(ref_lengths);
            refs.emplace_back(texts, length);
            texts += length;
        }
    });
    return refs;
}

namespace {

SourceFeature read_source_feature(const xml::Element& feature, bool plural) {
    SourceFeature entry;
    entry.plural = plural;
    entry.set_register(namespace_by_uri(feature.namespace_uri_view()));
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
    std::vector<std::string> operat_refs;
    feature.each_element_child([&operat_refs](const xml::Element& child) {
        if (child.local_name_view() != "operatTechniczny2") {
            return true;
        }
        std::string href = child.get(XLINK_HREF_ATTR).value_or(std::string());
        if (!href.empty()) {
            operat_refs.push_back(std::move(href));
        }
        return true;
    });
    entry.ended = first[kEnd] || first[kVersionEnd];
    if (entry.has_geometry) {
        entry.set_texts({object_type, gml_id, take(kLocalId), take(kVersion), {}, {}, {}, {}},
                        operat_refs);
    } else {
        entry.set_texts({object_type,
                         gml_id,
                         take(kLocalId),
                         take(kVersion),
                         {},
                         take(kNamespace),
                         take(kStart),
                         take(kVersionStart)},
                        operat_refs);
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
    const std::optional<GMLNamespace> register_ = feature.register_();
    if (!register_) {
        return;
    }
    UnmodeledSourceFeature entry;
    entry.namespace_ = *register_;
    entry.object_type = feature.object_type();
    entry.gml_id = feature.gml_id();
    entry.lokalny_id = feature.local_id();
    entry.ended = feature.ended;
    entry.xml = text_of(feature.xml);
    const std::vector<Position> shown = presentations.take(entry.gml_id);
    entry.presentations.reserve(shown.size());
    for (const Position index : shown) {
        const SourceFeature& presentation = features[index];
        entry.presentations.emplace_back(presentation.register_().value_or(*register_),
                                         text_of(presentation.xml));
    }
    importer.unmodeled_source_features.push_back(std::move(entry));
}

ValueList text_values(const std::vector<std::string_view>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const std::string_view text : texts) {
        items.emplace_back(std::string(text));
    }
    return items;
}

std::vector<SourceFeature>& tree_features(RORIZUImporter& importer, const xml::Element& root) {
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
                                      std::vector<SourceFeature>& features) {
    // The indexes are flat arrays of positions in the record list and in the
    // feature list, found by views of the records' and the features' own
    // texts (neither changes during the pass): no copy of any identifier, no
    // table nodes and no list per identifier.
    const ObjectList& objects = importer.objects;
    // Per gml:id the records sharing it in list order, each taken once in
    // turn: `taken` at a run's first entry counts the ones taken.
    const TextIndex<RecordText> by_gml_id = records_by(objects, &GMLObject::gml_id);
    std::vector<Position> taken(by_gml_id.size(), 0);
    // Only a lokalnyId that one record alone has finds a record.
    TextIndex<RecordText> by_local_id = records_by(objects, &GMLObject::lokalny_id);
    by_local_id.keep_single_runs();

    PresentationsByTarget presentations(features);
    for (const auto& feature : features) {
        if (!feature.presentation) {
            presentations.mark_owned(feature.gml_id());
        }
    }
    importer.orphan_presentations.clear();
    for (const Position index : presentations.orphans()) {
        if (const auto register_ = features[index].register_()) {
            importer.orphan_presentations.push_back({*register_, text_of(features[index].xml)});
        }
    }

    const std::string& feature_key = host::register_features::SOURCE_FEATURE_XML_ATTR;
    const std::string& presentation_key = host::register_features::SOURCE_PRESENTATION_XMLS_ATTR;
    for (auto& feature : features) {
        if (feature.presentation) {
            continue;
        }
        GMLObjectPtr record;
        if (const auto [first, last] = by_gml_id.run(feature.gml_id()); first != last) {
            Position& count = taken[first];
            if (count < last - first) {
                record = objects[by_gml_id.position(first + count)];
                ++count;
            }
        }
        if (!record && !feature.local_id().empty()) {
            const auto [first, last] = by_local_id.run(feature.local_id());
            if (first != last) {
                const GMLObjectPtr& found = objects[by_local_id.position(first)];
                if (found->object_type == feature.object_type() &&
                    (feature.version().empty() || feature.version() == found->wersja_id)) {
                    record = found;
                }
            }
        }
        if (!record || record->object_type != feature.object_type()) {
            remember_unmodeled_source_feature(importer, feature, features, presentations);
            continue;
        }

        const std::vector<std::string_view> refs = feature.operat_refs();
        const std::vector<Position> attached = presentations.take(feature.gml_id());
        if (record->attributes.is_map()) {
            // The record's attributes grow once, by the entries they lack,
            // rather than by the spare room of a growing table.
            std::vector<std::string_view> keys{feature_key};
            if (!refs.empty()) {
                keys.emplace_back("operat_techniczny2_refs");
            }
            if (!attached.empty()) {
                keys.emplace_back(presentation_key);
            }
            record->attributes.reserve_keys(keys);
        }
        if (!refs.empty()) {
            record->set_field("operat_techniczny2_refs", Value::list(text_values(refs)));
            record->attributes.set("operat_techniczny2_refs", Value::list(text_values(refs)));
        }
        record->attributes.set(feature_key, feature.xml);
        if (!attached.empty()) {
            ValueList texts;
            texts.reserve(attached.size());
            for (const Position index : attached) {
                texts.push_back(features[index].xml);
            }
            record->attributes.set(presentation_key, Value::list(std::move(texts)));
        }
        // Its texts go while the records' attributes grow.
        feature.mark_claimed();
    }
}

void append_unmodeled_feature_passthrough(RORIZUImporter& importer,
                                          const std::vector<SourceFeature>& features) {
    // The records' identifiers in flat indexes of record positions, and the
    // few that this pass adds as views of the features' own texts; both
    // stay where they are while the pass runs.
    const TextIndex<RecordText> record_gml_ids = records_by(importer.objects, &GMLObject::gml_id);
    const TextIndex<RecordText> record_local_ids =
        records_by(importer.objects, &GMLObject::lokalny_id);
    std::unordered_set<std::string_view> added_gml_ids;
    std::unordered_set<std::string_view> added_local_ids;
    const auto imported = [](const TextIndex<RecordText>& records,
                             const std::unordered_set<std::string_view>& added,
                             std::string_view id) {
        const auto [first, last] = records.run(id);
        return first != last || added.count(id) != 0;
    };
    for (const auto& feature : features) {
        if (feature.claimed() || feature.presentation || feature.has_geometry ||
            !feature.register_()) {
            continue;
        }
        const std::string_view gml_id = feature.gml_id();
        const std::string_view local_id = feature.local_id();
        if ((!gml_id.empty() && imported(record_gml_ids, added_gml_ids, gml_id)) ||
            (!local_id.empty() && imported(record_local_ids, added_local_ids, local_id))) {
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
        record->namespace_ = *feature.register_();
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
