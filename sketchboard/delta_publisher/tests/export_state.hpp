#pragma once

// The schema writer's export state of one versioned register file, as the
// carry-forward tests set it up before merging a feature.

#include <vector>

#include "sketchboard/schema_writer/internal_api.hpp"

namespace kal::sketchboard::delta_publisher::testing {

/// The export state of one register file holding `objects`: each indexed by
/// its gml:id and its lokalnyId, and registered with the writer.
inline void prepare_export_state(const std::vector<kal::sketchboard::schema_writer::detail::GMLObjectPtr>& objects) {
    namespace swd = kal::sketchboard::schema_writer::detail;
    swd::reset_export_state(swd::ExportReset::versioned_file);
    auto& state = swd::export_state();
    for (const auto& obj : objects) {
        if (!obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
            if (!obj->lokalny_id.empty()) {
                state.export_gml_id_by_local_id.set(obj->lokalny_id, obj->gml_id);
            }
        }
    }
    swd::register_export_objects(objects);
}

} // namespace kal::sketchboard::delta_publisher::testing
