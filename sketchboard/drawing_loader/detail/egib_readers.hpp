#pragma once

// Private to drawing_loader (its sources and tests): the per-element readers
// behind the egib pass and what they share (egib_*.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// Sets the four life-cycle fields of `obj` from the feature element `elem`.
void parse_egib_version_attrs(const xml::Element& elem, GMLObject& obj);
/// A superseded version: its version has ended while the object has not.
bool is_historical_egib(const GMLObject& obj);
/// A new record of the register class with its identity and life cycle read
/// from `elem`; null for a superseded version, which is skipped silently.
GMLObjectPtr start_egib_record(std::string_view class_name, const xml::Element& elem);
/// Sets `is_new` false and appends the record to `objects`.
void append_egib_record(RORIZUImporter& importer, const GMLObjectPtr& obj);
/// The first ".//egb:geometria" of the feature.
std::optional<xml::Element> egib_geometry(const xml::Element& elem);
/// The stripped href of the first direct child `egb:<name>`, else of the
/// first one at any depth; "" when neither gives one.
std::string child_or_descendant_href(const xml::Element& elem, std::string_view name);
/// The non-empty stripped hrefs of the direct children `egb:<name>`, else
/// of all such elements at any depth.
std::vector<std::string> child_or_descendant_hrefs(const xml::Element& elem, std::string_view name);
/// The stripped own texts of every match joined with "; " (elements without
/// text left out); nullopt when nothing matches.
std::optional<std::string> joined_texts(const xml::Element& elem, std::string_view path);
/// Sets `field` to joined_texts() when anything matches.
void set_joined_texts(GMLObject& obj, std::string_view field, const xml::Element& elem,
                      std::string_view path);
/// A register area or size as a floating-point number; nullopt for an empty
/// or unreadable text (a decimal comma included).
std::optional<double> parse_egib_float(std::string_view text);
/// A list of texts as a Value list.
Value egib_texts_to_value(const std::vector<std::string>& texts);

/// The vertices of the building records of a record list, filed in a grid,
/// so that the building nearest to an attached object is found without a
/// walk over every vertex of the file.  The result equals that walk's.
class BuildingVertexIndex {
public:
    explicit BuildingVertexIndex(const ObjectList& objects, double cell_size = 15.0);
    /// The `gml_id` of the building with the vertex nearest to any of the
    /// points, strictly closer than `max_dist`; of equally near buildings the
    /// first in the list; "" when none is that close.
    std::string nearest(const CoordinateList& obj_coords, double max_dist = 15.0) const;

private:
    struct Cell {
        std::int64_t ix;
        std::int64_t iy;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const noexcept;
    };
    struct Vertex {
        std::size_t building;
        Point point;
    };
    struct Best {
        double distance;
        std::optional<std::size_t> building;
    };

    std::optional<Cell> cell_of(const Point& point) const;
    void consider(const Point& point, std::size_t vertex, Best& best) const;

    double m_cell_size;
    /// Per building, in list order.
    std::vector<std::string> m_gml_ids;
    /// In (building, vertex) order, so every cell lists its vertices ascending.
    std::vector<Vertex> m_vertices;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> m_cells;
    /// Vertices too far out to be filed in a cell; every query looks at them.
    std::vector<std::size_t> m_everywhere;
};

/// `find_nearest_budynek_ref` over the buildings now in `importer.objects`.
std::string find_nearest_budynek_ref(const RORIZUImporter& importer,
                                     const CoordinateList& obj_coords, double max_dist = 15.0);

void import_jednostka_ewidencyjna(RORIZUImporter& importer, const xml::Element& elem);
void import_dzialka(RORIZUImporter& importer, const xml::Element& elem);
void import_budynek(RORIZUImporter& importer, const xml::Element& elem);
void import_punkt_graniczny(RORIZUImporter& importer, const xml::Element& elem);
void import_kontur_klasyfikacyjny(RORIZUImporter& importer, const xml::Element& elem);
void import_kontur_uzytku(RORIZUImporter& importer, const xml::Element& elem);
void import_obreb(RORIZUImporter& importer, const xml::Element& elem);
void import_blok_budynku(RORIZUImporter& importer, const xml::Element& elem);
/// `buildings` is the index of the buildings read so far; without one the
/// reader searches `objects` itself.  With `awaiting`, a record that needs
/// its nearest building gets an empty `budynek_ref` now and is listed there
/// for the lookup once every building is read.
void import_obiekt_trwale_zwiazany(RORIZUImporter& importer, const xml::Element& elem,
                                   const BuildingVertexIndex* buildings = nullptr,
                                   std::vector<GMLObjectPtr>* awaiting = nullptr);
void import_budowle_egib(RORIZUImporter& importer, const xml::Element& elem);
void import_adres_nieruchomosci(RORIZUImporter& importer, const xml::Element& elem);

} // namespace kal::sketchboard::drawing_loader::detail
