// The export namespace of an entity, as far as the cadastral identities read
// it: its own przestrzenNazw, else the export's default.

#include <string>

#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

std::string resolve_entity_export_przestrzen(const Entity& ent, std::string_view default_przestrzen) {
    if (!ent.gml_przestrzen_nazw.empty()) {
        return ent.gml_przestrzen_nazw;
    }
    return std::string(default_przestrzen);
}

} // namespace kal::sketchboard::delta_publisher::detail
