// Source snapshots given back to register entities from the base GML.
//
// The file is read with the hardened parser a block at a time, as a stream
// of the root's children, so neither its text nor its whole tree ever stands
// in memory.  Only the features the
// entities can ask for (by their composed gml:id or by their lokalnyId and
// wersjaId) are serialised, and the presentations that point at them.  A
// presentation that stands before a feature reached only by identity cannot
// be known as wanted when it is read; its place is noted and a second pass
// serialises it.  Entities change only after every pass has read the whole
// file, so a fault late in the file leaves them as they were.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

Value exact_size_map(Value map) {
    if (!map.is_map()) {
        return map;
    }
    // A change of a shared map detaches it as an exactly sized copy.
    Value exact = map;
    exact.mutable_map();
    return exact;
}

std::string first_descendant_text_by_local_name(const kal::xml::Element& elem,
                                                std::string_view name) {
    std::string found;
    elem.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() != name) {
            return true;
        }
        found = strip(node.text_or_empty());
        return false;
    });
    return found;
}

namespace {

const std::unordered_set<std::string>& hydrated_statuses() {
    static const std::unordered_set<std::string> statuses{"from_gml", "modified", "deleted",
                                                          "supporting"};
    return statuses;
}

/// The GML class the entity's code names ("" for a code outside the table).
std::string hydration_class(const Entity& ent) {
    const auto& table = bound().code_tables->CODE_TO_OBJECT_TYPE();
    const auto it = table.find(ent.gml_code == "GES_Rzedna" ? std::string("SURZ") : ent.gml_code);
    return it == table.end() ? std::string() : it->second;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

struct IdentityPair {
    std::string local_id;
    std::string version_id;
    friend bool operator==(const IdentityPair&, const IdentityPair&) = default;
};

struct IdentityPairHash {
    std::size_t operator()(const IdentityPair& pair) const noexcept {
        const std::hash<std::string> h;
        return h(pair.local_id) ^ (h(pair.version_id) + 0x9e3779b97f4a7c15ULL);
    }
};

/// What the snapshot takes of one source feature, read while it was in the tree.
struct SourceFeature {
    std::string local_name;
    std::string formal_id;
    /// The serialised feature, one payload shared by every entity it hydrates.
    Value xml;
    std::vector<std::string> operat_refs;
    std::optional<std::string> jrg2_ref;
    std::vector<std::string> address_refs;
    std::optional<std::string> location_ref;
    std::string id_branzowy;
};
using FeaturePtr = std::shared_ptr<const SourceFeature>;

/// The presentations of one target in file order; a text not yet serialised
/// is None.  Each text is one payload shared by every snapshot that lists it.
using PresentationSlots = std::vector<std::pair<std::size_t, Value>>;

/// The names the pass compares, formed once.
struct XmlNames {
    std::string gml_id;
    std::string href;
};

std::string href_of(const kal::xml::Element& elem, const XmlNames& names) {
    return elem.get(names.href).value_or(std::string());
}

FeaturePtr read_feature(const kal::xml::Element& feature, const std::string& formal_id,
                        const XmlNames& names) {
    auto record = std::make_shared<SourceFeature>();
    record->local_name = feature.local_name();
    record->formal_id = formal_id;
    record->xml = Value(kal::xml::serialize_element(feature, false));
    feature.each_element_child([&](const kal::xml::Element& child) {
        const std::string_view local = child.local_name_view();
        if (local != "operatTechniczny2" && local != "JRG2" && local != "adresDzialki" &&
            local != "lokalizacjaDzialki") {
            return true;
        }
        const std::string href = href_of(child, names);
        if (href.empty()) {
            return true;
        }
        if (local == "operatTechniczny2") {
            record->operat_refs.push_back(href);
        } else if (local == "JRG2") {
            if (!record->jrg2_ref) {
                record->jrg2_ref = strip(href);
            }
        } else if (local == "adresDzialki") {
            record->address_refs.push_back(strip(href));
        } else if (!record->location_ref) {
            record->location_ref = strip(href);
        }
        return true;
    });
    record->id_branzowy = first_descendant_text_by_local_name(feature, "idBranzowy");
    return record;
}

/// The target of a presentation: the href of its first obiektPrzedstawiany
/// without its leading "#" characters ("" for none).
std::string presentation_target(const kal::xml::Element& presentation, const XmlNames& names) {
    std::string target;
    presentation.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() != "obiektPrzedstawiany") {
            return true;
        }
        const std::string href = href_of(node, names);
        const std::size_t first = href.find_first_not_of('#');
        target = first == std::string::npos ? std::string() : href.substr(first);
        return false;
    });
    return target;
}

/// The feature of a member: its one child node, when that is an element.
std::optional<kal::xml::Element> member_feature(const kal::xml::Element& member) {
    std::vector<kal::xml::Element> nodes = member.children();
    if (nodes.size() != 1 || !nodes.front().is_element()) {
        return std::nullopt;
    }
    return nodes.front();
}

/// The wanted identifiers, and what the passes found of them.
struct Index {
    std::unordered_set<std::string> wanted_ids;
    std::unordered_set<IdentityPair, IdentityPairHash> wanted_pairs;

    std::unordered_map<std::string, FeaturePtr> by_id;
    std::unordered_map<IdentityPair, FeaturePtr, IdentityPairHash> by_identity;
    std::unordered_set<IdentityPair, IdentityPairHash> ambiguous;
    /// The formal ids of the features met so far that an entity may reach by identity.
    std::unordered_set<std::string> identity_feature_ids;
    std::unordered_map<std::string, PresentationSlots> presentations;
};

/// Walks every featureMember of each child of the root, at any depth, in
/// document order.
class MemberReader : public kal::xml::StreamHandler {
public:
    MemberReader(Index& index, const XmlNames& names) : m_index(index), m_names(names) {}

    /// From now on only the noted presentations of these ordinals are read.
    void second_pass(std::unordered_set<std::size_t> ordinals) {
        m_second_pass = true;
        m_wanted_ordinals = std::move(ordinals);
        m_ordinal = 0;
    }

    void root(const kal::xml::Element&, std::size_t, const std::string&) override {}

    void child(const kal::xml::Element& child, std::size_t, std::size_t) override {
        // The walk's handle is reused: the member is copied before the nested walks.
        child.walk([&](const kal::xml::Element& node) {
            if (node.local_name_view() == "featureMember") {
                member(kal::xml::Element(node));
            }
            return true;
        });
    }

private:
    void member(const kal::xml::Element& member) {
        const auto feature = member_feature(member);
        if (!feature) {
            return;
        }
        if (feature->local_name_view() == "PrezentacjaGraficzna") {
            presentation(*feature);
            return;
        }
        if (m_second_pass) {
            return;
        }
        const std::string formal_id = feature->get(m_names.gml_id).value_or(std::string());
        FeaturePtr record;
        const auto record_of = [&]() {
            if (!record) {
                record = read_feature(*feature, formal_id, m_names);
            }
            return record;
        };
        if (!formal_id.empty() && m_index.wanted_ids.count(formal_id) != 0) {
            m_index.by_id[formal_id] = record_of();
        }
        IdentityPair pair{first_descendant_text_by_local_name(*feature, "lokalnyId"),
                          first_descendant_text_by_local_name(*feature, "wersjaId")};
        if (pair.local_id.empty() || pair.version_id.empty() ||
            m_index.wanted_pairs.count(pair) == 0) {
            return;
        }
        if (m_index.by_identity.count(pair) != 0) {
            m_index.ambiguous.insert(std::move(pair));
            return;
        }
        if (!formal_id.empty()) {
            m_index.identity_feature_ids.insert(formal_id);
        }
        m_index.by_identity.emplace(std::move(pair), record_of());
    }

    void presentation(const kal::xml::Element& feature) {
        const std::string target = presentation_target(feature, m_names);
        if (target.empty()) {
            return;
        }
        const std::size_t ordinal = m_ordinal++;
        if (m_second_pass) {
            if (m_wanted_ordinals.count(ordinal) != 0) {
                for (auto& slot : m_index.presentations[target]) {
                    if (slot.first == ordinal) {
                        slot.second = Value(kal::xml::serialize_element(feature, false));
                    }
                }
            }
            return;
        }
        Value text;
        if (m_index.wanted_ids.count(target) != 0 ||
            m_index.identity_feature_ids.count(target) != 0) {
            text = Value(kal::xml::serialize_element(feature, false));
        }
        m_index.presentations[target].emplace_back(ordinal, std::move(text));
    }

    Index& m_index;
    const XmlNames& m_names;
    bool m_second_pass = false;
    std::unordered_set<std::size_t> m_wanted_ordinals;
    std::size_t m_ordinal = 0;
};

Value text_list(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.push_back(Value(text));
    }
    return Value::list(std::move(items));
}

/// A non-empty map, or nullptr.
const Value* filled_map(const Value& value) {
    return value.is_map() && !value.empty() ? &value : nullptr;
}

using Additions = std::vector<std::pair<std::string, Value>>;

/// A new map of the entries of `base` (none for null) and then the
/// additions, each set in turn (or, with `keep_present`, only where the key
/// is still absent).  The entities keep their snapshots for the whole
/// export, so the map is left at its exact size rather than with the spare
/// room of its growth.
Value extended_map(const Value* base, Additions additions, bool keep_present) {
    Value built = Value::map();
    if (base != nullptr) {
        for (const auto& [key, value] : base->as_map()) {
            built.set(key, value);
        }
    }
    for (auto& [key, value] : additions) {
        if (!keep_present || !built.contains(key)) {
            built.set(std::move(key), std::move(value));
        }
    }
    return exact_size_map(std::move(built));
}

void hydrate_entity(Entity& ent, const std::string& object_class, const SourceFeature& feature,
                    const Index& index) {
    const Value* base = filled_map(ent.gml_original_attributes);
    if (base == nullptr) {
        base = filled_map(ent.gml_attributes);
    }
    Additions snapshot;
    Additions relations;

    snapshot.emplace_back(bound().SOURCE_FEATURE_XML_ATTR, feature.xml);
    if (!feature.formal_id.empty()) {
        snapshot.emplace_back("_formal_gml_id", Value(feature.formal_id));
    }
    if (starts_with(object_class, "EGB_")) {
        if (!feature.operat_refs.empty()) {
            relations.emplace_back("operat_techniczny2_refs", text_list(feature.operat_refs));
        }
        if (object_class == "EGB_DzialkaEwidencyjna") {
            if (feature.jrg2_ref) {
                relations.emplace_back("jrg2_ref", Value(*feature.jrg2_ref));
            }
            if (!feature.address_refs.empty()) {
                relations.emplace_back("adres_dzialki_refs", text_list(feature.address_refs));
            }
            if (feature.location_ref) {
                relations.emplace_back("lokalizacja_dzialki_ref", Value(*feature.location_ref));
            }
        }
        snapshot.insert(snapshot.end(), relations.begin(), relations.end());
    } else if (starts_with(object_class, "GES_") && !feature.id_branzowy.empty()) {
        snapshot.emplace_back("idBranzowy", Value(feature.id_branzowy));
    }
    if (!feature.formal_id.empty()) {
        const auto it = index.presentations.find(feature.formal_id);
        if (it != index.presentations.end() && !it->second.empty()) {
            ValueList texts;
            texts.reserve(it->second.size());
            for (const auto& slot : it->second) {
                texts.push_back(slot.second.is_none() ? Value("") : slot.second);
            }
            snapshot.emplace_back(bound().SOURCE_PRESENTATION_XMLS_ATTR,
                                  Value::list(std::move(texts)));
        }
    }
    Value original = extended_map(base, std::move(snapshot), false);

    if (!relations.empty()) {
        ent.gml_attributes =
            extended_map(filled_map(ent.gml_attributes), std::move(relations), true);
    }
    ent.gml_original_attributes = std::move(original);
}

/// The parser of the base file: a register file, read without libxml2's
/// size limits (a text node past 10 MB, such as a long coordinate list).
kal::xml::ParserConfig base_file_parser() {
    return kal::host::guarded_markup::safe_xml_parser(/*huge_tree=*/true,
                                                      /*remove_blank_text=*/false,
                                                      /*recover=*/false);
}

/// The base file opened for a streamed read.
std::ifstream open_base_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw kal::OsError("Nie można odczytać pliku " + path + ": " +
                           kal::fs::os_error_reason(errno));
    }
    return in;
}

/// One selected entity and what it looks for.
struct Wanted {
    Entity* entity;
    std::string candidate_id;
    IdentityPair pair;
};

} // namespace

HydrationResult hydrate_source_snapshots_from_gml(const EntityList& entities,
                                                  const std::string& source_gml_path) {
    const std::string& feature_key = bound().SOURCE_FEATURE_XML_ATTR;
    std::vector<Wanted> selected;
    for (const auto& ent : entities) {
        if (!ent || ent->gml_code.empty() || ent->is_decoration ||
            map_or_empty(ent->gml_original_attributes).contains(feature_key) ||
            hydrated_statuses().count(normalize_entity_status(ent->gml_status)) == 0) {
            continue;
        }
        Wanted wanted{ent.get(), {}, {strip(ent->gml_local_id), strip(ent->gml_version_id)}};
        wanted.candidate_id = compose_feature_gml_id(strip(ent->gml_przestrzen_nazw),
                                                     wanted.pair.local_id, wanted.pair.version_id);
        selected.push_back(std::move(wanted));
    }
    if (selected.empty() || source_gml_path.empty()) {
        return {};
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(source_gml_path), error)) {
        return {0, "Nie znaleziono bazowego GML: " + source_gml_path};
    }

    Index index;
    for (const auto& wanted : selected) {
        if (!wanted.candidate_id.empty()) {
            index.wanted_ids.insert(wanted.candidate_id);
        }
        if (!wanted.pair.local_id.empty() && !wanted.pair.version_id.empty()) {
            index.wanted_pairs.insert(wanted.pair);
        }
    }
    const XmlNames names{bound().schema_writer.ns("gml", "id"),
                         bound().schema_writer.ns("xlink", "href")};

    std::vector<std::pair<Wanted*, FeaturePtr>> matches;
    try {
        // The file is read a block at a time, never held whole.
        MemberReader reader(index, names);
        {
            std::ifstream in = open_base_file(source_gml_path);
            kal::xml::parse_streamed(in, base_file_parser(), reader, source_gml_path);
        }
        for (const auto& pair : index.ambiguous) {
            index.by_identity.erase(pair);
        }
        std::unordered_set<std::size_t> missing;
        for (auto& wanted : selected) {
            FeaturePtr feature;
            if (const auto it = index.by_id.find(wanted.candidate_id); it != index.by_id.end()) {
                feature = it->second;
            } else if (const auto by_pair = index.by_identity.find(wanted.pair);
                       by_pair != index.by_identity.end()) {
                feature = by_pair->second;
            }
            if (!feature) {
                continue;
            }
            matches.emplace_back(&wanted, feature);
            if (const auto it = index.presentations.find(feature->formal_id);
                it != index.presentations.end()) {
                for (const auto& slot : it->second) {
                    if (slot.second.is_none()) {
                        missing.insert(slot.first);
                    }
                }
            }
        }
        if (!missing.empty()) {
            reader.second_pass(std::move(missing));
            std::ifstream in = open_base_file(source_gml_path);
            kal::xml::parse_streamed(in, base_file_parser(), reader, source_gml_path);
        }
    } catch (const kal::OsError& exc) {
        return {0, "Nie mozna odczytac bazowego GML (" + source_gml_path + "): " + exc.what()};
    } catch (const kal::ValueError& exc) {
        return {0, "Nie mozna odczytac bazowego GML (" + source_gml_path + "): " + exc.what()};
    } catch (const kal::XmlSyntaxError& exc) {
        return {0, "Nie mozna odczytac bazowego GML (" + source_gml_path + "): " + exc.what()};
    }

    HydrationResult result;
    for (const auto& [wanted, feature] : matches) {
        const std::string object_class = hydration_class(*wanted->entity);
        if (!object_class.empty() && object_class != feature->local_name) {
            continue;
        }
        hydrate_entity(*wanted->entity, object_class, *feature, index);
        ++result.restored;
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
