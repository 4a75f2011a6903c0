#pragma once

// The index of a project's land-use and soil-class contours of the new
// state: the contours the land-use recalculation of the parcel change list
// overlays (the project's base contours overlaid by those of its new-state
// GML file, as `load_state_new_contours` merges them), one row per contour
// that gives a polygon, with the polygon's envelope, in the same project
// database.  A document then reads the contours that may meet its parcels
// by their envelopes instead of reading the county's GML file again and
// decoding every contour.
//
// The index names the digest of the new-state file it was made from and the
// stored path of that file; it is read only when the caller has checked the
// file against that digest in the same run.  Triggers of the database drop
// it whenever the contour texts, the new-state path or the new-state list
// are written, by this program or any other, and whenever the project row is
// inserted or deleted.  A project without the index reads the file whole.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"

namespace kal::sqlite {
class Connection;
} // namespace kal::sqlite

namespace kal::dossier_core::detail {

/// Makes the triggers that drop a project's rows of the index tables
/// `name` + "_zrodlo" (its header) and `name` whenever one of `columns` of
/// its project row is written and when the row is inserted or deleted.
void make_index_drop_triggers(sqlite::Connection& connection, std::string_view name,
                              const std::vector<std::string_view>& columns);

/// Deletes the project's rows of the index tables `name` + "_zrodlo" and `name`.
void drop_index_rows(sqlite::Connection& connection, std::string_view name,
                     std::int64_t projekt_id);

/// Writes the header row of the project's index `name` (the table `name` +
/// "_zrodlo"): the path and the stamp it names and the counts, each under
/// its column.
void write_index_header(sqlite::Connection& connection, std::string_view name,
                        std::int64_t projekt_id, const std::string& path, const std::string& stamp,
                        std::initializer_list<std::pair<std::string_view, std::size_t>> counts);

/// A record as one line of JSON, its letters as they are.
std::string one_line_json(const Value& value);

/// The stamp of the project's cached list `column` as its index holds it;
/// "" when the list has no index or no stamp.
std::string list_stamp(sqlite::Connection& connection, std::int64_t projekt_id,
                       std::string_view column);
/// list_stamp of the new-state list.
std::string new_state_stamp(sqlite::Connection& connection, std::int64_t projekt_id);

/// The project row's text `path_column` (one of the fixed path columns),
/// trimmed; "" when the row has none.
std::string source_path(sqlite::Connection& connection, std::int64_t projekt_id,
                        std::string_view path_column);
/// source_path of the new-state path.
std::string new_state_path(sqlite::Connection& connection, std::int64_t projekt_id);

/// The contours of the new state read through their index.
class IndexedContours {
public:
    /// The index of the project's contours in the database of `connection`,
    /// when it names `checked_sha256` (the digest of the new-state file the
    /// caller has checked in this run) and `source_path` (the trimmed path
    /// the contours are to come from) is the path it was made from; nothing
    /// otherwise.  The connection must outlive the index.
    static std::optional<IndexedContours> open(sqlite::Connection& connection,
                                               std::int64_t projekt_id,
                                               const std::string& checked_sha256,
                                               const std::string& source_path);

    /// The number of land-use contours with a polygon (all of the county).
    std::size_t land_use_count() const { return m_land_use_count; }
    /// (land-use records, soil-class records) whose envelopes meet one of
    /// `envelopes`, each list in the merged order.
    std::pair<Value, Value> meeting(const std::vector<geom::Bounds>& envelopes) const;

private:
    IndexedContours() = default;

    sqlite::Connection* m_connection = nullptr;
    std::int64_t m_projekt_id = 0;
    std::size_t m_land_use_count = 0;
};

} // namespace kal::dossier_core::detail
