// Rules on references between the register objects of one file.

#include <string>
#include <unordered_set>
#include <vector>

#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "conformance/linkage_audit/linkage_audit.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::predicate_library {

namespace {
// Checks references between objects of one document. The parcel rule first collects the ids of the
// boundary points, then compares each parcel's references with that set and joins its complaints
// into one text. The elevation rule does no checking of its own and only turns the issues of
// linkage_audit into ids. The constant is the attribute name in {namespace}local form, so the
// prefix used in the document does not matter.
constexpr const char* XLINK_HREF = "{http://www.w3.org/1999/xlink}href";
} // namespace

RuleResult kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny(const kal::xml::Element& root) {
    using namespace detail;
    const auto ns = build_ns(root);
    const auto parcels = find_objects_by_class(root, "EGB_DzialkaEwidencyjna", ns);
    std::unordered_set<std::string> punkt_graniczny_ids;
    for (const auto& point : find_objects_by_class(root, "EGB_PunktGraniczny", ns)) {
        punkt_graniczny_ids.insert(get_gml_id(point));
    }

    RuleResult result;
    for (const auto& parcel : parcels) {
        const auto id = get_gml_id(parcel);
        std::vector<std::string> references;
        parcel.walk([&](const kal::xml::Element& node) {
            // Matched by local name at any depth, whatever the namespace.
            if (node.local_name_view() == "punktGranicyDzialki") {
                const auto href = node.get(XLINK_HREF).value_or("");
                if (!href.empty()) {
                    // Only leading "#" signs are removed, so "#P1" becomes "P1", while
                    // "other.gml#P1" stays whole and is looked up as such. A bare "#" becomes an
                    // empty entry that still counts as a reference.
                    references.push_back(kal::text::py_lstrip(href, "#"));
                }
            }
            return true;
        });
        std::vector<std::string> error_parts;
        // Counts entries, not distinct points: three references to the same point reach the
        // minimum.
        if (references.size() < 3) {
            error_parts.push_back("brak min. 3 referencji na punkty graniczne (znaleziono " +
                                  std::to_string(references.size()) + ")");
        }
        for (const auto& reference : references) {
            // Empty entries are not looked up. A missing point that is referenced twice is named
            // twice.
            if (!reference.empty() && punkt_graniczny_ids.count(reference) == 0) {
                error_parts.push_back("referencja \"" + reference +
                                      "\" na punkt graniczny, ktorego nie ma w pliku");
            }
        }
        // Both checks feed one text. A parcel D1 with "#P1" and "#P2", where P2 is unknown, yields
        // "D1| " followed by the complaint about 2 references, "; " and the one about P2.
        if (!error_parts.empty()) {
            result.push_back(id + "| " + kal::text::join(error_parts, "; "));
        }
    }
    return result;
}

RuleResult kontrolaRelacjiGESRzedna(const kal::xml::Element& root) {
    // The relation-integrity check of linkage_audit judges the elevation
    // relations alone; one text per issue.
    RuleResult result;
    for (const auto& issue :
         kal::conformance::linkage_audit::find_relation_issues(root, "rzednaObiektu")) {
        if (issue.relation_name == "rzednaObiektu") {
            // Ids are not made unique, so an object with two faulty relations appears twice.
            result.push_back(issue.source_gml_id);
        }
    }
    return result;
}

} // namespace kal::conformance::predicate_library
