// Rules on the geometry that a feature's class or kind requires.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::predicate_library {

namespace {

using kal::xml::Element;
using namespace detail;

// Reports features whose geometry does not fit their class or kind, giving one id for each
// offending feature. A rule first resolves its register namespace from the document's own prefix
// map, with a built-in URI as fallback, then selects features by class and, except in the arc
// rule, by a kind code. The three areal rules differ only in an ArealRule table that areal_rule()
// interprets, while the arc and stairs rules run their own loops. The small helpers answer
// yes-or-no questions about a subtree, and nothing is kept between calls except the constant
// tables.
std::string register_ns(const NamespaceMap& ns, const char* key, const char* fallback) {
    const auto found = ns.find(key);
    return found == ns.end() ? std::string(fallback) : found->second;
}

// A missing value is in no list, so a feature without a kind element is skipped by the areal rules
// rather than reported.
bool in_list(const std::optional<std::string>& value, const std::vector<std::string_view>& list) {
    return value && std::find(list.begin(), list.end(), std::string_view(*value)) != list.end();
}

// The direct children `name` in the register namespace; without any, the
// direct children of that local name in any namespace.
std::vector<Element> named_children(const Element& feature, std::string_view name,
                                    const std::string& uri) {
    std::vector<Element> exact;
    std::vector<Element> any;
    feature.each_element_child([&](const Element& child) {
        if (child.local_name_view() == name) {
            any.push_back(child);
            if (child.namespace_uri_view() == uri) {
                exact.push_back(child);
            }
        }
        return true;
    });
    // The fallback is all or nothing: one child in the register namespace is enough to drop those
    // of the same name from other namespaces.
    return exact.empty() ? any : exact;
}

// Whether a GML 3.2 element of one of the names lies below `property`.
bool is_areal(const Element& property, const std::vector<std::string_view>& names) {
    bool found = false;
    property.walk(
        [&](const Element& node) {
            if (node.namespace_uri_view() == NS_GML &&
                std::find(names.begin(), names.end(), node.local_name_view()) != names.end()) {
                found = true;
            }
            return !found;
        },
        false);
    return found;
}

// One row of settings for areal_rule(). The views and pointers do not own their text; the rules
// below fill them from string literals and constants, which outlive the static tables.
struct ArealRule {
    const char* ns_key;
    const char* ns_fallback;
    const char* klasa;
    const char* kind_element;
    std::vector<std::string_view> kinds;
    std::vector<std::string_view> areal_names;
};

RuleResult areal_rule(const Element& root, const ArealRule& rule) {
    const auto ns = build_ns(root);
    const auto uri = register_ns(ns, rule.ns_key, rule.ns_fallback);
    RuleResult bledy;
    for (const auto& feature : find_objects_by_class(root, rule.klasa, ns)) {
        if (!in_list(find_text(feature, rule.kind_element, uri), rule.kinds)) {
            continue;
        }
        auto id = get_gml_id(feature);
        // A feature may carry several geometry properties, and each must be areal: with one
        // Polygon and one Point the feature is still reported.
        const auto properties = named_children(feature, "geometria", uri);
        if (properties.empty()) {
            bledy.push_back(std::move(id));
            continue;
        }
        for (const auto& property : properties) {
            if (!is_areal(property, rule.areal_names)) {
                // The id is moved out here, so the loop has to end at once; going on could push
                // the emptied string for a second bad property.
                bledy.push_back(std::move(id));
                break;
            }
        }
    }
    return bledy;
}

// Matches by substring in any namespace, so ArcString and CircleByCenterPoint count as well as
// Arc, while LineStringSegment does not.
bool holds_arc(const Element& curve) {
    bool arc = false;
    curve.walk([&](const Element& node) {
        const auto local = node.local_name_view();
        // The flag is overwritten at every node, so the answer depends on the walk ending at the
        // first match; a later straight segment would otherwise reset it.
        arc = local.find("Arc") != std::string_view::npos ||
              local.find("Circle") != std::string_view::npos;
        return !arc;
    });
    return arc;
}

// Yields the first match only. If that element is blank, a later one of the same name is not
// looked at.
std::optional<Element> first_gml_below(const Element& element, std::string_view local) {
    std::optional<Element> found;
    element.walk(
        [&](const Element& node) {
            if (node.is(NS_GML, local)) {
                found = node;
            }
            return !found;
        },
        false);
    return found;
}

// An element holding nothing but whitespace counts as having no text.
bool has_text(const std::optional<Element>& element) {
    if (!element) {
        return false;
    }
    const auto text = element->text();
    return text && !kal::text::py_strip(*text).empty();
}

} // namespace

RuleResult kontrolaGeometriiGML_luki(const Element& root, const std::string& klasa) {
    const auto ns = build_ns(root);
    RuleResult bledy;
    for (const auto& feature : find_objects_by_class(root, klasa, ns)) {
        auto id = get_gml_id(feature);
        bool arc = false;
        feature.walk(
            [&](const Element& node) {
                // Arcs count only inside a GML Curve, but that curve may sit anywhere in the
                // feature, for instance in the boundary of a surface.
                if (node.is(NS_GML, "Curve") && holds_arc(node)) {
                    arc = true;
                }
                return !arc;
            },
            false);
        if (arc) {
            bledy.push_back(std::move(id));
        }
    }
    return bledy;
}

RuleResult kontrolaGeometriaOtWody(const Element& root) {
    // Built once, on the first call, and only read afterwards.
    static const ArealRule rule{"ot",
                                NS_OT,
                                "OT_Wody",
                                "rodzajObiektu",
                                {"p", "s", "j", "l", "z", "t", "o"},
                                {"Polygon", "Surface"}};
    return areal_rule(root, rule);
}

RuleResult kontrolaGeometriaOtWody2(const Element& root) {
    static const ArealRule rule{"ot",       NS_OT,
                                "OT_Wody",  "rodzajObiektu",
                                {"w", "g"}, {"Polygon", "Surface", "MultiSurface"}};
    return areal_rule(root, rule);
}

RuleResult KontrolaAtrybutuGeometriaBudynek(const Element& root) {
    static const ArealRule rule{"egb",
                                NS_EGB,
                                "EGB_ObiektTrwaleZwiazanyZBudynkiem",
                                "rodzajObiektuZwiazanegoZBudynkiem",
                                {"t", "w", "i", "s", "r", "j", "d"},
                                {"Polygon", "Surface"}};
    return areal_rule(root, rule);
}

RuleResult KontrolaGeometriaSchody(const Element& root) {
    const auto ns = build_ns(root);
    const auto uri = register_ns(ns, "egb", NS_EGB);
    RuleResult bledy;
    for (const auto& feature :
         find_objects_by_class(root, "EGB_ObiektTrwaleZwiazanyZBudynkiem", ns)) {
        const auto kind = find_text(feature, "rodzajObiektuZwiazanegoZBudynkiem", uri);
        // Kind "s" is also in the table of KontrolaAtrybutuGeometriaBudynek, so one object can be
        // reported by both rules, for different reasons.
        if (!kind || *kind != "s") {
            continue;
        }
        auto id = get_gml_id(feature);
        bool has_coords = false;
        // Unlike the areal rules, one good polyline is enough. With no polyline the loop does not
        // run and the object is reported.
        for (const auto& polyline : named_children(feature, "poliliniaKierunkowa", uri)) {
            if (has_text(first_gml_below(polyline, "posList")) ||
                has_text(first_gml_below(polyline, "pos"))) {
                has_coords = true;
                break;
            }
        }
        if (!has_coords) {
            bledy.push_back(std::move(id));
        }
    }
    return bledy;
}

} // namespace kal::conformance::predicate_library
