// The life-cycle status of every object of a file, from the file alone.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/predicate_library/predicate_library.hpp"

namespace kal::conformance::conformance_runner {

namespace {

// Collects one record for each object that has a non-empty gml:id, then turns the records into
// pairs of gml:id and status in file order. The public function hands a fresh child store and no
// index to the detail overload, which does the work in a single pass over the tree and can fill an
// index by element name on the way. The statuses need the complete list of records first: whether
// the file holds an end of life at all, and which lokalnyId values had a version closed, decide
// the status of other objects too.
struct Entry {
    std::string gml_id;
    // Falls back to the gml:id when no lokalnyId has text, so a stored entry does not have an
    // empty one.
    std::string lokalny_id;
    bool koniec_obiekt = false;
    bool koniec_wersja = false;
};

bool has_text(const kal::xml::Element& element) {
    const auto text = element.text();
    return text && !text->empty();
}

/// The first non-empty lokalnyId of the object's subtree, the object first.
std::string first_local_id(const kal::xml::Element& object) {
    std::string found;
    // Returning false ends the walk, so a later lokalnyId deeper in the object cannot replace the
    // first.
    object.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() != "lokalnyId") {
            return true;
        }
        auto text = node.text();
        if (text && !text->empty()) {
            found = std::move(*text);
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

std::vector<std::pair<std::string, std::string>>
build_object_status_map(const kal::xml::Element& root) {
    // The store lives only for this call. The null index selects the shorter search that stops at
    // the first lokalnyId.
    formula_evaluator::FeatureChildren children;
    return detail::build_object_status_map(root, children, nullptr);
}

std::vector<std::pair<std::string, std::string>>
detail::build_object_status_map(const kal::xml::Element& root,
                                formula_evaluator::FeatureChildren& children,
                                predicate_library::ElementsByName* index) {
    const std::string id_attribute = std::string("{") + NS_GML_32 + "}id";
    // With an index to fill, the one pass reads every element of the tree,
    // in document order, root first.
    const auto note = [&](const kal::xml::Element& element) {
        if (index != nullptr) {
            (*index)[element.local_name_view()].push_back(element);
        }
    };
    note(root);
    std::vector<Entry> entries;
    root.each_element_child([&](const kal::xml::Element& member) {
        note(member);
        member.each_element_child([&](const kal::xml::Element& object) {
            note(object);
            Entry entry;
            // A missing gml:id and an empty one are treated alike: the object gets no status.
            entry.gml_id = object.get(id_attribute).value_or(std::string());
            const bool listed = !entry.gml_id.empty();
            if (listed) {
                // The object's children are read into the run's store here,
                // once for the status and the controls alike.
                const auto [first, last] = children.add(object);
                // The store also holds the children of earlier objects, so only the half-open
                // range just added belongs to this one.
                for (std::size_t i = first; i < last; ++i) {
                    const auto& child = children.children()[i];
                    // An end element without text does not count as an end and leaves its flag
                    // false.
                    if (child.local_name == "koniecObiekt" && has_text(child.element)) {
                        entry.koniec_obiekt = true;
                    } else if (child.local_name == "koniecWersjaObiekt" &&
                               has_text(child.element)) {
                        entry.koniec_wersja = true;
                    }
                }
            }
            if (index != nullptr) {
                // The first lokalnyId comes out of the same walk.
                bool found = false;
                object.walk([&](const kal::xml::Element& node) {
                    // The walk starts at the object, which was noted above; without this test it
                    // would enter the index twice.
                    if (!(node == object)) {
                        note(node);
                    }
                    // This walk must reach the end of the subtree to fill the index, so a flag
                    // keeps the first lokalnyId instead of an early stop.
                    if (listed && !found && node.local_name_view() == "lokalnyId") {
                        auto text = node.text();
                        if (text && !text->empty()) {
                            entry.lokalny_id = std::move(*text);
                            found = true;
                        }
                    }
                    return true;
                });
            } else if (listed) {
                entry.lokalny_id = first_local_id(object);
            }
            if (!listed) {
                return true;
            }
            // Without this, objects lacking a lokalnyId would share the empty key, and one closed
            // version would mark them all as modified.
            if (entry.lokalny_id.empty()) {
                entry.lokalny_id = entry.gml_id;
            }
            entries.push_back(std::move(entry));
            return true;
        });
        return true;
    });

    std::vector<std::pair<std::string, std::string>> status_map;
    status_map.reserve(entries.size());
    // Keys view the texts of `entries`, which stay in place from here on.
    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(entries.size());
    // Pass only strings that live in `entries`: the key is a view, and a temporary would leave it
    // dangling.
    const auto assign = [&](const std::string& gml_id, const char* status) {
        // A later object of the same gml:id decides; the entry keeps its place.
        const auto found = position.find(gml_id);
        if (found != position.end()) {
            status_map[found->second].second = status;
            return;
        }
        // The size must be read before the pair is appended, as it is the index the new pair will
        // get.
        position.emplace(gml_id, status_map.size());
        status_map.emplace_back(gml_id, status);
    };

    bool has_lifecycle_end = false;
    for (const auto& entry : entries) {
        if (entry.koniec_obiekt || entry.koniec_wersja) {
            has_lifecycle_end = true;
            break;
        }
    }
    // With no end in the file nothing can be told apart as new, so each object simply exists.
    if (!has_lifecycle_end) {
        for (const auto& entry : entries) {
            assign(entry.gml_id, "istniejacy");
        }
        return status_map;
    }
    std::unordered_set<std::string_view> modified_lokal_ids;
    for (const auto& entry : entries) {
        if (entry.koniec_wersja && !entry.koniec_obiekt) {
            modified_lokal_ids.insert(entry.lokalny_id);
        }
    }
    // The object's end outranks the version's end. For example, A (lokalnyId 1, version ended), B
    // (1, no end), C (2, no end) and D (3, object ended) give zmodyfikowany, zmodyfikowany, nowy
    // and usuniety.
    for (const auto& entry : entries) {
        if (entry.koniec_obiekt) {
            assign(entry.gml_id, "usuniety");
        } else if (entry.koniec_wersja || modified_lokal_ids.count(entry.lokalny_id) != 0) {
            assign(entry.gml_id, "zmodyfikowany");
        } else {
            assign(entry.gml_id, "nowy");
        }
    }
    return status_map;
}

} // namespace kal::conformance::conformance_runner
