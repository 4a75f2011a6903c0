#pragma once

// Private to drawing_loader (its sources and tests): the attribute readers
// that several register readers share (attributes.cpp).

#include <string>
#include <string_view>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// `parse_klasouzytki`: the land-use rows of a parcel element (a Value list of maps).
Value parse_klasouzytki(const xml::Element& elem);
/// `parse_common_bdot_attrs`.
void parse_common_bdot_attrs(const xml::Element& elem, GMLObject& obj);
/// `parse_common_gesut_attrs`.
void parse_common_gesut_attrs(const xml::Element& elem, GMLObject& obj);
/// `parse_common_prpog_attrs`.
void parse_common_prpog_attrs(const xml::Element& elem, GMLObject& obj);
/// `infer_prpog_code`.
std::string infer_prpog_code(std::string_view obj_type, std::string_view klasa = {});
/// `gesut_network_code_from_type`.
std::string gesut_network_code_from_type(std::string_view type_name);
/// `gesut_network_code_from_attr`.
std::string gesut_network_code_from_attr(const GMLObject& obj);

} // namespace kal::sketchboard::drawing_loader::detail
