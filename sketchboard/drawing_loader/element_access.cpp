// Element access and the identifier key rules that every reader and every
// linking pass of the reader shares.  Missing elements, attributes and texts
// are never failures: they give the documented defaults.

#include "sketchboard/drawing_loader/detail/element_access.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// The match is exact and case-sensitive, on the local name without its namespace.
bool in_name_set(const NameSet& names, std::string_view local) {
    for (const auto& name : names) {
        if (name == local) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string stripped_text(const xml::Element& elem) {
    std::string_view view;
    if (elem.text_in_place(view)) {
        return text::py_strip(view);
    }
    return text::py_strip(elem.text_or_empty());
}

std::string get_text(const xml::Element& elem, std::string_view path, std::string_view default_) {
    const auto match = elem.find(path, namespaces_nsmap());
    if (!match) {
        return std::string(default_);
    }
    // The default answers for a missing element and for an empty text, but not for blanks: a text
    // of one space is not empty before stripping, so it gives "" even when the caller passed a
    // default.
    if (std::string_view view; match->text_in_place(view)) {
        return view.empty() ? std::string(default_) : text::py_strip(view);
    }
    const auto text = match->text();
    if (!text || text->empty()) {
        return std::string(default_);
    }
    return text::py_strip(*text);
}

std::string get_gml_id(const xml::Element& elem) {
    return elem.get(GML_ID_ATTR).value_or(std::string());
}

std::string get_xlink_href(const xml::Element& elem, std::string_view path) {
    const auto match = elem.find(path, namespaces_nsmap());
    if (!match) {
        return {};
    }
    const auto href = match->get(XLINK_HREF_ATTR);
    if (!href) {
        return {};
    }
    return text::py_strip(*href);
}

std::vector<std::string> get_xlink_hrefs(const xml::Element& elem, std::string_view path) {
    std::vector<std::string> hrefs;
    for (const auto& match : elem.findall(path, namespaces_nsmap())) {
        const auto href = match.get(XLINK_HREF_ATTR);
        if (!href) {
            continue;
        }
        // A reference of blanks only is dropped, so no entry of the result is empty; duplicates
        // stay, in document order.
        std::string stripped = text::py_strip(*href);
        if (!stripped.empty()) {
            hrefs.push_back(std::move(stripped));
        }
    }
    return hrefs;
}

std::string get_text_by_local_names(const xml::Element& elem, const NameSet& names,
                                    std::string_view default_) {
    std::string found;
    bool hit = false;
    walk_descendants(elem, [&](const xml::Element& node) {
        if (!in_name_set(names, node.local_name_view())) {
            return true;
        }
        // An element without text does not end the search, and the walk goes on to the next one of
        // a listed name. A text of blanks does end it: `hit` is set and the result is "", not the
        // default.
        const auto text = node.text();
        if (!text || text->empty()) {
            return true;
        }
        found = text::py_strip(*text);
        hit = true;
        return false;
    });
    return hit ? found : std::string(default_);
}

std::vector<std::string> get_texts_by_local_names(const xml::Element& elem, const NameSet& names) {
    std::vector<std::string> texts;
    walk_descendants(elem, [&](const xml::Element& node) {
        if (in_name_set(names, node.local_name_view())) {
            std::string stripped = stripped_text(node);
            if (!stripped.empty()) {
                texts.push_back(std::move(stripped));
            }
        }
        return true;
    });
    return texts;
}

std::optional<xml::Element> find_first_by_local_name(const xml::Element& elem,
                                                     std::string_view name) {
    std::optional<xml::Element> found;
    walk_descendants(elem, [&](const xml::Element& node) {
        if (node.local_name_view() == name) {
            // Returning false stops the walk, so the first match in walk order is the one kept.
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

std::string local_name(std::string_view tag) { return kal::xml::local_name_after_brace(tag); }

std::string namespace_uri(std::string_view tag) {
    if (tag.empty() || tag.front() != '{') {
        return {};
    }
    // With "{urn:x}Name" the brace closes at 6, so the five characters from 1 give "urn:x". A tag
    // that never closes its brace gives everything after the opening one.
    const auto close = tag.find('}', 1);
    if (close == std::string_view::npos) {
        return std::string(tag.substr(1));
    }
    return std::string(tag.substr(1, close - 1));
}

std::string normalize_href_ref(std::optional<std::string_view> ref) {
    std::string value = text::py_strip(ref.value_or(std::string_view()));
    if (!value.empty() && value.front() == '#') {
        value.erase(0, 1);
    }
    // Stripped a second time because blanks may follow the hash: "# k1" gives "k1". A single
    // leading hash is removed.
    return text::py_strip(value);
}

std::string extract_local_id_from_ref(std::optional<std::string_view> ref) {
    const std::string normalized = normalize_href_ref(ref);
    if (normalized.empty()) {
        return {};
    }
    // With three or more parts the last is taken as the version and the one before it as the local
    // id: "NS_k7_v1" gives "k7", and "A_B_k7_v1" gives "k7" as well. Two parts are not enough, so
    // "NS_k7" goes on to the colon rule and, having no colon, comes back whole.
    const auto parts = text::py_split(normalized, "_");
    if (parts.size() >= 3) {
        return text::py_strip(parts[parts.size() - 2]);
    }
    const auto colon = normalized.rfind(':');
    if (colon != std::string::npos) {
        return text::py_strip(std::string_view(normalized).substr(colon + 1));
    }
    return normalized;
}

std::string norm_id_key(std::optional<std::string_view> value) {
    return text::lower(text::py_strip(value.value_or(std::string_view())));
}

std::string relation_id_key(const RORIZUImporter& importer, std::optional<std::string_view> value) {
    // With a source store the keys keep their case; without one they are lower-cased. Maps must be
    // filled and searched through this same function with the same importer, or equal identifiers
    // miss each other.
    if (importer.source_store) {
        return text::py_strip(value.value_or(std::string_view()));
    }
    return norm_id_key(value);
}

} // namespace kal::sketchboard::drawing_loader::detail
