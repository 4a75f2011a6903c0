// The utility objects to validate before an export, and the change lines of
// the modified objects chosen for it.

#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher {

// Picks the utility entities to validate before an export, and turns the change reports of
// modified objects into report lines and a single warning. The two functions share no state: the
// first returns entities in input order without altering them, the second only adds to the stats
// value it is given.
EntityList wybierz_gesut_do_walidacji_przed_eksportem(const EntityList& entities,
                                                      const Value& tryb) {
    // The mode is compared stripped and in lower case, so " MDCP " counts as "mdcp". A null or any
    // other text gives the ordinary choice, without unchanged objects.
    const std::string mode =
        tryb.is_none() ? std::string() : kal::text::lower(detail::strip(kal::py::py_str(tryb)));
    const bool mdcp = mode == "mdcp";
    EntityList chosen;
    for (const auto& ent : entities) {
        if (!ent || ent->gml_code.empty() || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT" || detail::code_baza(ent->gml_code) != "GESUT") {
            continue;
        }
        const std::string status = detail::base_entity_status_for_export(*ent);
        // This test applies in both modes, so a modification without effect is left out even under
        // "mdcp", where untouched from_gml objects are taken.
        if (detail::is_noop_modified_entity(*ent)) {
            continue;
        }
        if (status == "new" || status == "modified" || status == "deleted" ||
            (status == "from_gml" && mdcp)) {
            chosen.push_back(ent);
        }
    }
    return chosen;
}

namespace detail {

void append_modified_change_reports(
    Value& stats, const std::vector<std::pair<std::string, EntityList>>& export_entities) {
    std::vector<std::string> lines;
    std::vector<std::string> noops;
    for (const auto& [baza, list] : export_entities) {
        for (const auto& ent : list) {
            // An object whose no-op modification may not be suppressed is passed over entirely: it
            // gets no change line and is not counted in the warning.
            if (!ent || normalize_entity_status(ent->gml_status) != "modified" ||
                !can_suppress_noop_modified_entity(*ent)) {
                continue;
            }
            const auto report = modified_entity_change_report(*ent);
            if (report.changes.empty()) {
                noops.push_back(report.label);
                continue;
            }
            std::string line = report.label + ": ";
            for (std::size_t i = 0; i < report.changes.size(); ++i) {
                line += (i == 0 ? "" : "; ") + report.changes[i];
            }
            lines.push_back(std::move(line));
        }
    }
    // The key is created only when there are lines, and setdefault keeps lines already stored
    // there, so repeated calls add up.
    if (!lines.empty()) {
        Value& list = stats.setdefault("raport_zmian", Value::list());
        for (auto& line : lines) {
            list.push_back(Value(std::move(line)));
        }
    }
    if (!noops.empty()) {
        std::string examples;
        // The count in the warning is complete but the examples stop at eight: 12 such objects
        // give "12" and eight labels.
        for (std::size_t i = 0; i < noops.size() && i < 8; ++i) {
            examples += (i == 0 ? "" : "; ") + noops[i];
        }
        std::string warning =
            "Wykryto " + std::to_string(noops.size()) +
            " obiektow oznaczonych jako zmodyfikowane bez realnych zmian geometrii lub "
            "istotnych atrybutow.";
        if (!examples.empty()) {
            warning += " Przyklady: " + examples + ".";
        }
        stats.setdefault("ostrzezenia", Value::list()).push_back(Value(std::move(warning)));
    }
}

} // namespace detail
} // namespace kal::sketchboard::delta_publisher
