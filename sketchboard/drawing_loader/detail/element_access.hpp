#pragma once

// Private to drawing_loader (its sources and tests): walks over an element's
// tree, the texts and references read from elements, and the keys
// references are matched by (element_access.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// Visits `elem` and its descendant elements in document order until
/// `visit` returns false; returns false when the walk was stopped.
/// The handle given to `visit` is reused for the next node: copy it to keep it.
template <class Visit> bool walk_subtree(const xml::Element& elem, Visit&& visit) {
    return elem.walk(visit, true);
}

/// As walk_subtree, without `elem` itself.
template <class Visit> bool walk_descendants(const xml::Element& elem, Visit&& visit) {
    return elem.walk(visit, false);
}

/// One walk below `root` (not `root` itself), collecting the elements of each
/// Clark tag of `clark_tags` in document order: bucket i holds the matches of
/// tag i, so bucket i equals root.findall(".//" + tag i).
std::vector<std::vector<xml::Element>>
find_descendants_by_tags(const xml::Element& root, const std::vector<std::string>& clark_tags);

/// A set of local names.
using NameSet = std::vector<std::string_view>;

/// `get_text`: the stripped text of the first match, `default_` when none or
/// when its text is absent or empty.
std::string get_text(const xml::Element& elem, std::string_view path,
                     std::string_view default_ = {});
/// The stripped text of the element itself ("" without one), copied once.
std::string stripped_text(const xml::Element& elem);

/// `get_gml_id`: the gml:id attribute unchanged, or "".
std::string get_gml_id(const xml::Element& elem);
/// `get_xlink_href`: the stripped xlink:href of the first match, or "".
std::string get_xlink_href(const xml::Element& elem, std::string_view path);
/// `get_xlink_hrefs`: the non-empty stripped hrefs of all matches.
std::vector<std::string> get_xlink_hrefs(const xml::Element& elem, std::string_view path);
/// `get_text_by_local_names`: the stripped text of the first descendant
/// (never `elem` itself) whose local name is in the set and whose text is non-empty.
std::string get_text_by_local_names(const xml::Element& elem, const NameSet& names,
                                    std::string_view default_ = {});
/// The non-empty stripped texts of every descendant (never `elem` itself)
/// whose local name is in the set, in document order.
std::vector<std::string> get_texts_by_local_names(const xml::Element& elem, const NameSet& names);
/// The first descendant (never `elem` itself) of that local name, in
/// document order, or nullopt.
std::optional<xml::Element> find_first_by_local_name(const xml::Element& elem,
                                                     std::string_view name);
/// `local_name` of a tag text: after the last "}".
std::string local_name(std::string_view tag);
/// `namespace_uri` of a tag text: between a leading "{" and the next "}".
std::string namespace_uri(std::string_view tag);
/// `normalize_href_ref`: stripped, one leading "#" removed, stripped again.
std::string normalize_href_ref(std::optional<std::string_view> ref);
/// The lokalnyId a reference names: of the normalised reference split at "_",
/// the last part but one when there are three or more, else what follows its
/// last ":", else the whole; "" for an empty reference.
std::string extract_local_id_from_ref(std::optional<std::string_view> ref);
/// `norm_id_key`: stripped and lower-cased.
std::string norm_id_key(std::optional<std::string_view> value);
/// `relation_id_key`: case kept with a source store, else norm_id_key.
std::string relation_id_key(const RORIZUImporter& importer, std::optional<std::string_view> value);

} // namespace kal::sketchboard::drawing_loader::detail
