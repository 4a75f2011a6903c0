#pragma once

// What the documentation benchmarks share: the stand-ins the documentation
// module and the register reader bind, with the project database over one
// file, the seconds since a start, and a ring as a point list.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"

namespace kal::bench {

/// Registers the stand-ins of the documentation module and the register
/// reader, and `database` over `database_path`; the database module.
inline std::shared_ptr<kal::host::database::Api>
register_dossier_standins(const std::string& database_path) {
    kal::host::shape_builders::register_standin();
    kal::host::ledger_timeline_reader::register_standin();
    kal::host::landuse_ordering::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::host::teryt::register_standin();
    kal::host::admin_boundary_checks::register_standin();
    kal::host::sheet_index::register_standin();
    kal::host::database::create_project_database(database_path);
    return kal::host::database::register_standin(database_path);
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The ring's corners as a list of [x, y] pairs.
inline kal::Value ring_points(const std::vector<kal::geom::Coord>& ring) {
    kal::Value points = kal::Value::list();
    for (const auto& c : ring) {
        points.push_back(kal::Value::list({c.x, c.y}));
    }
    return points;
}

} // namespace kal::bench
