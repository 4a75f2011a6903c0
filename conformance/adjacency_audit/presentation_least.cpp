// The least form of the presentation reading the cadastral check needs until
// the presentation helpers of the toolkit are built.

#include "common/text/text.hpp"
#include "conformance/adjacency_audit/egib_internal.hpp"

namespace kal::conformance::adjacency_audit {

bool pg_has_active_graphics(const kal::xml::Element& pg) noexcept {
    try {
        for (const auto& child : pg.element_children()) {
            const auto local = child.local_name_view();
            if (local != "geometria" && local != "etykieta") {
                continue;
            }
            if (!child.element_children().empty()) {
                return true;
            }
            if (!kal::text::py_strip(child.text_or_empty()).empty()) {
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace kal::conformance::adjacency_audit
