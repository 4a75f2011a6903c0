#pragma once

// The schema writer's export state of one versioned register file, as the
// carry-forward tests set it up before merging a feature.

#include <vector>

#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::testing {

/// The export state of one register file holding `objects`: each indexed by
/// its gml:id and its lokalnyId, and registered with the writer.
inline void prepare_export_state(
    const std::vector<kal::sketchboard::schema_writer::shared::GMLObjectPtr>& objects) {
    namespace sws = kal::sketchboard::schema_writer::shared;
    sws::reset_export_state(sws::ExportReset::versioned_file);
    auto& state = sws::export_state();
    for (const auto& obj : objects) {
        if (!obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
            if (!obj->lokalny_id.empty()) {
                state.export_gml_id_by_local_id.set(obj->lokalny_id, obj->gml_id);
            }
        }
    }
    sws::register_export_objects(objects);
}

} // namespace kal::sketchboard::delta_publisher::testing
