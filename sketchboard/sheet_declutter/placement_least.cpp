// Least forms of the label placement, until it is built.

#include "sketchboard/sheet_declutter/internal.hpp"

#include "common/core/errors.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

// Throws before looking at any argument, so a caller never sees the empty optional that would mean
// no position.
std::optional<std::tuple<double, double, bool>> find_label_pos_in_polygon(const kal::geom::Geometry&,
                                                                         const std::string&, double, double,
                                                                         LabelCollisionIndex&) {
    throw kal::NotImplementedError("find_label_pos_in_polygon");
}

// Throws rather than answering false, so it cannot be mistaken for a footprint that does not fit.
bool footprint_fits_in_polygon(double, double, const std::string&, double, double, const kal::geom::Geometry&) {
    throw kal::NotImplementedError("footprint_fits_in_polygon");
}

double longest_edge_angle(const kal::geom::Geometry&) { throw kal::NotImplementedError("longest_edge_angle"); }

// Hands back the same list by reference, untouched: no object is marked as placed here and nothing
// is registered in the index.
std::vector<ObjectInfo>& place_labels_vector(std::vector<ObjectInfo>& objects, LabelCollisionIndex&) {
    return objects;
}

} // namespace kal::sketchboard::sheet_declutter::detail
