// The register objects of a drawing counted by export status and register.

#include <string>

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher {

// Tallies the drawing in one pass into two maps, by status and by register, and returns the first
// with the second under "bazy". Objects without a status are counted only under "brak_statusu", so
// they do not appear in the register totals.
Value podlicz_zmiany(const EntityList& entities) {
    using namespace detail;
    loaded_state();
    Value counts = Value::map();
    for (const char* key : {"nowe", "zmodyfikowane", "usuniete", "zweryfikowane", "brak_statusu"}) {
        counts.set(key, Value(std::int64_t{0}));
    }
    Value per_register = Value::map();
    for (const char* key : {"BDOT500", "GESUT", "EGIB"}) {
        per_register.set(key, Value(std::int64_t{0}));
    }
    // Reads the old count as a number, so each key must have been set to zero beforehand.
    const auto add = [](Value& map, const std::string& key) {
        map.set(key, Value(map.get_or(key).as_int() + 1));
    };
    for (const auto& ent : entities) {
        if (!ent || ent->gml_code.empty() || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT") {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        if (status == "missing_status") {
            add(counts, "brak_statusu");
            continue;
        }
        // Comes after the missing-status check, so a source-closed object without a status is
        // still counted there.
        if (is_source_closed_entity(*ent)) {
            continue;
        }
        const char* key = status == "new"        ? "nowe"
                          : status == "modified" ? "zmodyfikowane"
                          : status == "deleted"  ? "usuniete"
                          : status == "from_gml" ? "zweryfikowane"
                                                 : nullptr;
        if (!key) {
            continue;
        }
        add(counts, key);
        const std::string baza = code_baza(ent->gml_code);
        // An object of another register keeps its status count but adds to no register total.
        if (per_register.contains(baza)) {
            add(per_register, baza);
        }
    }
    counts.set("bazy", per_register);
    return counts;
}

} // namespace kal::sketchboard::delta_publisher
