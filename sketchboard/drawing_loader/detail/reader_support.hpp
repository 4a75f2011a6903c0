#pragma once

// Private to drawing_loader (its sources and tests): the guard of one
// feature's reading and the small steps that the EGiB, BDOT500, GESUT,
// control-point and presentation readers all take the same way
// (reader_support.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// The message of a feature that holds coordinate text that is not a number.
std::string coordinate_failure_message(const xml::Element& feature,
                                       const CoordinateTextError& error);

/// Runs `read` on the element `feature` and turns any failure into one
/// `errors` entry: `prefix` followed by the failure's message (for coordinate
/// text that is not a number, the feature's gml:id first).  Returns false
/// when it failed.
template <class Read>
bool guard_feature(RORIZUImporter& importer, std::string_view prefix, const xml::Element& feature,
                   Read&& read) {
    try {
        read();
        return true;
    } catch (const CoordinateTextError& error) {
        importer.errors.push_back(std::string(prefix) + coordinate_failure_message(feature, error));
    } catch (const Error& error) {
        importer.errors.push_back(std::string(prefix) + error.what());
    } catch (const std::exception& error) {
        importer.errors.push_back(std::string(prefix) + error.what());
    }
    return false;
}

/// A Clark tag: "{" + uri + "}" + local.
std::string clark_tag(std::string_view uri, std::string_view local);
/// Sets `is_new` false and appends the record to `objects`.
void append_record(RORIZUImporter& importer, const GMLObjectPtr& obj);
/// A list of texts as a Value list.
Value texts_to_value(const std::vector<std::string>& texts);
/// The text as a Value, or None for the empty text.
Value text_or_none(std::string text);
/// The text of a record field; "" when the record lacks it or holds a false value.
std::string record_field_text(const GMLObject& obj, std::string_view name);
/// A decimal number read as Python's float() reads it; nullopt for a text
/// it refuses (a decimal comma and the empty text included).
std::optional<double> parse_decimal(std::string_view text);
/// The value Python's float() gives a plain decimal text: an optional sign,
/// digits with at most one point among them, an optional exponent of one or
/// two digits, nothing else, at most kPlainDecimalBytes bytes.  nullopt for
/// any other text (which float() may still read).  A plain text never
/// overflows nor underflows, so the value is the correctly rounded one
/// float() gives, without its temporary texts.
std::optional<double> plain_decimal(std::string_view text) noexcept;
inline constexpr std::size_t kPlainDecimalBytes = 40;
/// The xlink:href of the first match exactly as written (neither trimmed nor
/// normalised); "" when nothing matches or the match has none.
std::string raw_href(const xml::Element& elem, std::string_view path);

/// Sets `field` to get_text() of `path`, the empty text included.
void set_text_field(GMLObject& obj, std::string_view field, const xml::Element& elem,
                    std::string_view path);
/// Sets `field` to the whole number of `path`; an empty or unreadable text
/// ("2.5", "II", a number beyond the record's integers) leaves it alone.
void set_whole_number(GMLObject& obj, std::string_view field, const xml::Element& elem,
                      std::string_view path);

/// Stores every readable point of `multipoint` as the record's outline,
/// marked as a multipoint; a multipoint none of whose points reads leaves
/// the record's geometry alone.
void set_multipoint_geometry(GMLObject& obj, const xml::Element& multipoint);

/// The first ".//ot:geometria" of a BDOT500 feature.
std::optional<xml::Element> bdot_geometry(const xml::Element& elem);
/// The BDOT500 choice of an areal geometry, else a line, else a point.
void read_bdot_area_line_or_point(GMLObject& obj, const xml::Element& elem);
/// Stores ".//ot:poliliniaKierunkowa" as `polilinia_kierunkowa` when its
/// reading yields a pair; true when it was stored.
bool read_bdot_direction_polyline(GMLObject& obj, const xml::Element& elem);

/// The first ".//ges:geometria" of a GESUT feature.
std::optional<xml::Element> gesut_geometry(const xml::Element& elem);

/// The outline of an EGiB feature's geometry, read into `obj` with the given rounding.
void read_egib_outline(GMLObject& obj, const xml::Element& elem, Decimals decimals = 2);

/// A control point's object code: upper-cased into `gml_code`, the
/// `kod_obiektu` field and the `kod_obiektu` attribute.
void set_control_point_code(GMLObject& obj, std::string_view code);

} // namespace kal::sketchboard::drawing_loader::detail
