// The contour-description sub-check of the cadastral relation check: the
// label texts shown for a changed land-use or soil-class contour against
// its own attributes.

#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit::detail {

namespace {

// The text pieces standing directly inside every "tekst" element below the
// carrier, in document order.
void collect_label_texts(const kal::xml::Element& carrier, std::vector<std::string>& texts) {
    carrier.walk(
        [&](const kal::xml::Element& node) {
            if (node.local_name_view() != "tekst") {
                return true;
            }
            const auto keep = [&](const std::string& piece) {
                std::string text = EgibRelationCheck::normalize_label(piece);
                if (!text.empty()) {
                    texts.push_back(std::move(text));
                }
            };
            // In mixed content the text before the first child belongs to the node, and the text
            // after a child is that child's tail. For "a", a child element, then "c", the list
            // gets "a" and "c" as separate entries, and the child's own text is not taken here.
            keep(node.text_or_empty());
            for (const auto& child : node.children()) {
                keep(child.tail_or_empty());
            }
            return true;
        },
        false);
}

} // namespace

// Works in two passes: label texts are first grouped by the id of the object they present, then
// each live changed contour is looked up by its gml:id. A contour gets at most one warning, either
// for a missing label or for one that disagrees with its attributes.
void EgibRelationCheck::check_contour_descriptions() {
    namespace pl = kal::conformance::predicate_library::detail;
    std::vector<kal::xml::Element> examined;
    for (const auto& contour : m_contours) {
        if (!closed(contour) && is_changed_contour(contour)) {
            examined.push_back(contour);
        }
    }
    if (examined.empty()) {
        return; // no label text is read for nothing
    }
    std::map<std::string, std::vector<std::string>> texts_by_target;
    // The order matters for the message: texts from m_pgs come first in each list, and a mismatch
    // quotes the first entry.
    for (const auto* carriers : {&m_pgs, &m_carto_labels}) {
        for (const auto& carrier : *carriers) {
            const auto presented = carrier.first_child_by_local_name("obiektPrzedstawiany");
            if (!presented) {
                continue;
            }
            const std::string ref = href_id(presented->get(XLINK_HREF));
            if (ref.empty()) {
                continue;
            }
            std::vector<std::string> texts;
            collect_label_texts(carrier, texts);
            // A carrier with no usable text adds no entry, so a contour with only blank labels is
            // reported as having none, not as having a wrong one.
            if (texts.empty()) {
                continue;
            }
            // Several carriers may present the same contour, so their texts are appended and not
            // replaced.
            auto& list = texts_by_target[ref];
            list.insert(list.end(), texts.begin(), texts.end());
        }
    }
    for (const auto& contour : examined) {
        const std::string contour_type(contour.local_name_view());
        const std::string contour_id = pl::get_gml_id(contour);
        const std::string expected = contour_label(contour);
        // With no label derived from the attributes there is nothing to compare, so the contour is
        // passed over even if it has label texts.
        if (expected.empty()) {
            continue;
        }
        const auto entry = texts_by_target.find(contour_id);
        if (entry == texts_by_target.end() || entry->second.empty()) {
            auto e = finding(contour_id,
                             "Brak opisu konturu " + expected +
                                 ": PrezentacjaGraficzna/Etykieta/tekst dla " + contour_type,
                             "warning");
            e.location = centre(contour);
            add(std::move(e));
            continue;
        }
        // One matching text is enough; other texts on the same contour may differ without a
        // warning.
        bool matched = false;
        for (const auto& text : entry->second) {
            if (labels_match(contour_type, text, expected)) {
                matched = true;
                break;
            }
        }
        if (!matched) {
            auto e =
                finding(contour_id,
                        "Opis konturu " + contour_type + " niezgodny z atrybutami: oczekiwano " +
                            expected + ", jest " + entry->second.front(),
                        "warning");
            e.location = centre(contour);
            add(std::move(e));
        }
    }
}

} // namespace kal::conformance::adjacency_audit::detail
