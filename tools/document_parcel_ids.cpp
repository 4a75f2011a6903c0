// The parcel ids of a document command checked against the project.

#include "tools/document_parcel_ids.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/database/database.hpp"

namespace kal::tools {

namespace db = host::database;

void require_project_parcels(std::int64_t projekt_id, const kal::Value& ids) {
    // A single value, a missing list or an empty one returns here, before the database module is
    // asked for.
    if (!ids.is_sequence() || ids.empty()) {
        return;
    }
    const auto api = plugin::require_module<db::Api>(db::MODULE_NAME);
    db::DbSession session(api->engine);
    // Only whether the project is there: none of its columns is read.
    if (!session.query<db::Projekt>()
             .filter(db::col("id") == kal::Value(projekt_id))
             .options(db::load_only({"id"}))
             .first()) {
        return; // the generator names the missing project
    }
    std::vector<std::string> unknown;
    for (const kal::Value& id : ids.elements()) {
        // Both conditions must hold in one row, so a parcel that exists under another project
        // counts as unknown just like one that does not exist.
        const auto row = session.query<db::Dzialka>()
                             .filter(db::col("id") == id)
                             .filter(db::col("projekt_id") == kal::Value(projekt_id))
                             .first();
        const std::string text = py::py_str(id);
        // An id given twice is named once, in the order of first appearance: if neither 9 nor 7
        // belongs to the project, 9, 7, 9 is listed as "9, 7". The comparison is on the printed
        // text of the id.
        if (!row && std::find(unknown.begin(), unknown.end(), text) == unknown.end()) {
            unknown.push_back(text);
        }
    }
    if (unknown.empty()) {
        return;
    }
    std::string listed;
    for (const std::string& text : unknown) {
        listed += (listed.empty() ? "" : ", ") + text;
    }
    // The noun follows the number of distinct unknown ids, so 9, 9 still takes the singular.
    throw ValueError("Projekt o ID " + std::to_string(projekt_id) + " nie ma " +
                     (unknown.size() == 1 ? "działki o ID " : "działek o ID ") + listed);
}

} // namespace kal::tools
