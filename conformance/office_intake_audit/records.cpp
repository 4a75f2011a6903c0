/*
 * Turns the elements of a GML document into flat feature records and holds the helpers that the
 * checks share. features() walks the feature members, derives the register from the class prefix
 * and drops classes without one, so the records cover only the three registers. base_context()
 * runs the same extraction on the base file and condenses it into lookup sets. changed_features()
 * then uses the version set to pick the records worth checking. issue() gives findings one common
 * line format.
 */
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/re.hpp"
#include "common/xml/element.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "conformance/office_intake_audit/detail/internal.hpp"

namespace kal::conformance::office_intake_audit::detail {

namespace la = kal::conformance::lineage_audit::detail;

namespace {

// One-element arrays, because the lookup helpers take a list of names rather than a single name.
constexpr std::array<std::string_view, 1> PRZESTRZEN_NAZW = {"przestrzenNazw"};
constexpr std::array<std::string_view, 1> LOKALNY_ID = {"lokalnyId"};
constexpr std::array<std::string_view, 1> WERSJA_ID = {"wersjaId"};

// Unlike the first-child rule of the history audit, every direct end element
// counts here: any filled one ends the version or the object.
bool has_filled_child(const kal::xml::Element& element, NameSpan names) {
    for (const auto& child : direct_children(element, names)) {
        if (!la::text_of(child.text()).empty()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Case-sensitive, unlike the two patterns below. PL.PZGiK.123.EGiB yields group 1 = 123 and group
// 2 = EGiB. The digits may be all zeros, so a match alone does not prove a real number.
const kal::re::Regex& NAMESPACE_RE() {
    static const kal::re::Regex pattern(R"(^PL\.PZGiK\.(\d+)\.(EGiB|GESUT|BDOT500)$)");
    return pattern;
}

// Matches a run of zeros or a run of X in either case, such as 000 or xx, but not a mix such as
// 0X.
const kal::re::Regex& PLACEHOLDER_NUMBER_RE() {
    static const kal::re::Regex pattern("^(0+|X+)$", kal::re::Flags::IgnoreCase);
    return pattern;
}

// Needs at least one character before the hyphen, then one or more register names joined by
// underscores: 123-EGiB_GESUT.gml matches, wynik.gml does not.
const kal::re::Regex& FILE_NAME_RE() {
    static const kal::re::Regex pattern(R"(^.+-(EGiB|GESUT|BDOT500)(_(EGiB|GESUT|BDOT500))*\.gml$)",
                                        kal::re::Flags::IgnoreCase);
    return pattern;
}

std::string gml_id(const kal::xml::Element& element) {
    // The names are tried in list order and the first non-empty value wins, so an empty attribute
    // does not hide a filled one.
    for (const auto name : la::GML_ID_NAMES) {
        auto value = la::text_of(element.get(name));
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

std::vector<kal::xml::Element> direct_children(const kal::xml::Element& element, NameSpan names) {
    std::vector<kal::xml::Element> children;
    for (const auto& child : element.element_children()) {
        if (la::name_in(la::node_local_name(child), names)) {
            children.push_back(child);
        }
    }
    return children;
}

std::vector<kal::xml::Element> direct_children(const kal::xml::Element& element,
                                               std::string_view name) {
    const std::array<std::string_view, 1> names = {name};
    return direct_children(element, NameSpan(names));
}

// An empty result means the class belongs to no register, which features() takes as the signal to
// skip the element.
std::string database(std::string_view feature_type) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> DATABASE_SUFFIX =
        {{{"EGB_", "EGiB"}, {"GES_", "GESUT"}, {"OT_", "BDOT500"}}};
    for (const auto& [prefix, suffix] : DATABASE_SUFFIX) {
        if (feature_type.starts_with(prefix)) {
            return std::string(suffix);
        }
    }
    return {};
}

Features features(const kal::xml::Element& root) {
    Features records;
    for (const auto& element : la::feature_members(root)) {
        auto feature_type = la::node_local_name(element);
        auto db = database(feature_type);
        if (db.empty()) {
            continue;
        }
        const bool end_version = has_filled_child(element, la::END_VERSION_NAMES);
        const bool end_object = has_filled_child(element, la::END_OBJECT_NAMES);
        auto ns = la::first_descendant_text(element, PRZESTRZEN_NAZW);
        auto local_id = la::first_descendant_text(element, LOKALNY_ID);
        // The identity is namespace, class and local id in that order; base_context() reads the
        // local id back by its position. The version id stays outside it, so two versions of one
        // object share an identity. Missing identifiers do not drop the record.
        Feature record{element,
                       feature_type,
                       std::move(db),
                       Identity{ns, feature_type, std::move(local_id)},
                       la::first_descendant_text(element, WERSJA_ID),
                       gml_id(element),
                       ns,
                       !end_version && !end_object,
                       end_object};
        records.push_back(std::move(record));
    }
    return records;
}

// Produces, for example, [BLAD] TAG code | detail | gml:id="B" | [Linia 2]. A null feature leaves
// out both location parts, an empty gml:id or a line number of 0 just its own part.
std::string issue(std::string_view severity, std::string_view code, std::string_view detail,
                  const Feature* feature) {
    std::string line = "[" + std::string(severity) + "] " + std::string(TAG) + " " +
                       std::string(code) + " | " + std::string(detail);
    if (feature != nullptr) {
        if (!feature->gml_id.empty()) {
            line += " | gml:id=\"" + feature->gml_id + "\"";
        }
        const long source_line = feature->element.line();
        if (source_line != 0) {
            line += " | [Linia " + std::to_string(source_line) + "]";
        }
    }
    return line;
}

Features changed_features(const Features& all, const std::set<VersionKey>* base_versions) {
    // A null set means there is no base file, so everything counts as changed. An empty set gives
    // the same result by way of the loop.
    if (base_versions == nullptr) {
        return all;
    }
    Features changed;
    for (const auto& feature : all) {
        // Only identity and version id are compared. A feature whose content differs under the
        // same version id counts as unchanged.
        if (base_versions->count({feature.identity, feature.version_id}) == 0) {
            changed.push_back(feature);
        }
    }
    return changed;
}

std::optional<BaseContext> base_context(const std::optional<kal::xml::Element>& base_root) {
    if (!base_root) {
        return std::nullopt;
    }
    BaseContext context;
    const auto base_features = features(*base_root);
    // Points into base_features, which must stay unmodified while the map is in use. A repeated
    // gml:id keeps the last feature.
    std::map<std::string, const Feature*> by_gml_id;
    for (const auto& feature : base_features) {
        context.base_versions.insert({feature.identity, feature.version_id});
        context.base_identities.insert(feature.identity);
        if (!feature.gml_id.empty()) {
            by_gml_id[feature.gml_id] = &feature;
        }
    }
    // A second pass is needed because a reference may come before the feature it points to. Ended
    // features are included, as no test of active is made.
    for (const auto& feature : base_features) {
        for (const auto& child : direct_children(feature.element, "rzednaObiektu")) {
            const auto href = la::text(child.get(XLINK_HREF).value_or(""));
            const auto start = href.find_first_not_of('#');
            // Strips every leading hash, so #R1 and ##R1 both become R1; a href made only of
            // hashes becomes empty and is skipped.
            auto target = start == std::string::npos ? std::string() : href.substr(start);
            if (target.empty()) {
                continue;
            }
            const auto found = by_gml_id.find(target);
            // Both keys are stored: a reference to R1 whose target has local id lr1 adds lr1 here
            // and R1 below. A point can then be recognised by either, and a target absent from the
            // base is still recorded by its raw id.
            if (found != by_gml_id.end()) {
                context.base_referenced.insert(std::get<2>(found->second->identity));
            }
            context.base_referenced.insert(std::move(target));
        }
    }
    return context;
}

} // namespace kal::conformance::office_intake_audit::detail
