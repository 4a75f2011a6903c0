#pragma once

// Private to drawing_loader (its sources and tests): the attribute readers
// that several register readers share (attributes.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <string>
#include <string_view>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// `parse_klasouzytki`: the land-use rows of a parcel element (a Value list of maps).
Value parse_klasouzytki(const xml::Element& elem);
/// Sets the identity, life cycle, source and operat fields of a BDOT500 record
/// from the "ot:" elements of the feature.
void parse_common_bdot_attrs(const xml::Element& elem, GMLObject& obj);
void parse_common_gesut_attrs(const xml::Element& elem, GMLObject& obj);
void parse_common_prpog_attrs(const xml::Element& elem, GMLObject& obj);
/// Stores the control-point fields of `obj` in its attribute map under
/// kal::control_points::ATTRIBUTE_KEYS: the number ("nr_pkt") under both of
/// its keys when it is not empty, then each other field whose value is a
/// non-empty text or a non-empty list.  Other keys are left as they are.
void store_control_point_attributes(GMLObject& obj);
/// The control-point code of an object type (levelling, height, gravimetric
/// or magnetic) and class "1", "2", "3" or other; "OSPF" for any other type.
std::string infer_prpog_code(std::string_view obj_type, std::string_view klasa = {});
/// The network letter a GESUT type name names ("w", "k", "e", "g", "c", "t",
/// "s", "x"), or "i" for none.
std::string gesut_network_code_from_type(std::string_view type_name);
/// The network letter of the record's "rodzaj_sieci" (field, else attribute,
/// else "rodzajSieci"), or "" when it is no known letter.
std::string gesut_network_code_from_attr(const GMLObject& obj);

} // namespace kal::sketchboard::drawing_loader::detail
