#pragma once

// Private to drawing_loader (its sources and tests): the per-element readers
// behind the bdot500, gesut and prpog passes (each appends one record to
// `objects` or one message to `errors`), and the few helpers their files
// share (bdot500_*.cpp, gesut_*.cpp, control_points.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// Whether `elem` has a descendant gml element of one of the local names,
/// tested in the order given.
bool has_gml_descendant(const xml::Element& elem,
                        std::initializer_list<std::string_view> local_names);
/// The points of every gml:Point below `multipoint`, in document order, read
/// for `obj` (unreadable points left out).
CoordinateList read_multipoint_points(const xml::Element& multipoint, GMLObject& obj);
/// A decimal integer with an optional sign, or nullopt for any other text.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

void import_komunikacja(RORIZUImporter& importer, const xml::Element& elem);
void import_skarpa(RORIZUImporter& importer, const xml::Element& elem);
void import_rzedna_bdot(RORIZUImporter& importer, const xml::Element& elem);
void import_budynek_niewykazany(RORIZUImporter& importer, const xml::Element& elem);
void import_zagospodarowanie_terenu(RORIZUImporter& importer, const xml::Element& elem);
void import_budowle(RORIZUImporter& importer, const xml::Element& elem);
void import_ogrodzenia(RORIZUImporter& importer, const xml::Element& elem);
void import_blok_budynku_bdot(RORIZUImporter& importer, const xml::Element& elem);
void import_obiekt_trwale_bdot(RORIZUImporter& importer, const xml::Element& elem);
void import_sport_i_rekreacja(RORIZUImporter& importer, const xml::Element& elem);
void import_wody(RORIZUImporter& importer, const xml::Element& elem);

/// `cls` is the register class name of the element's table row.
/// The GESUT dimension rule for the first `path` below `elem`: its text read as
/// a decimal floating-point number and truncated toward zero to an int of any
/// size (Python's int(float(text))); nullopt for a missing or empty element, no
/// number or not a number.  OverflowError for an infinite value, which fails
/// the whole element.
std::optional<Value> gesut_dimension_at(const xml::Element& elem, std::string_view path);
void import_przewod(RORIZUImporter& importer, const xml::Element& elem, std::string_view cls);
void import_urzadzenie(RORIZUImporter& importer, const xml::Element& elem, std::string_view cls);
void import_rzedna_gesut(RORIZUImporter& importer, const xml::Element& elem);

} // namespace kal::sketchboard::drawing_loader::detail
