#pragma once

// What the reader's sources share: the bound host modules, name tests that
// ignore letter case, number texts and the console.

#if !defined(KAL_INSIDE_REGISTER_READER)
#error "for kal_register_reader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"

namespace kal::register_reader::detail {

inline constexpr std::string_view kGmlNamespace = "http://www.opengis.net/gml/3.2";
inline constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

struct Bindings {
    std::shared_ptr<host::shape_builders::Api> shape_builders;
    std::shared_ptr<host::ledger_timeline_reader::Api> ledger_timeline_reader;
    bool geometry = false;
};

/// The modules bound at load (loads the module on first use).
const Bindings& bindings();

/// The local name in lower case.
std::string lower_name(std::string_view local);
/// Whether the element's local name equals `lower` (already lower case), ignoring case.
bool name_is(const xml::Element& element, std::string_view lower);
/// Whether the element's lower-cased local name contains `lower`.
bool name_has(const xml::Element& element, std::string_view lower);

/// Every "#" removed.
std::string without_hashes(std::string_view text);

/// The text read as a number as Python's float() reads it; none when it is
/// not one (null, other kinds, a decimal comma).
std::optional<double> number_of(const Value& value);

/// "%.4f" and its kin.
std::string fixed(double value, int decimals);

/// The shortest text that reads back to the double, always with a point or exponent.
std::string shortest(double value);

/// The text of a lookup, or "".
inline std::string or_empty(const std::optional<std::string>& text) {
    return text ? *text : std::string();
}

/// Why the value `at` of a coordinate list is no number, quoting it and its
/// neighbours; a decimal comma in a posList is said so.
std::string coordinate_failure(const std::vector<std::string>& tokens, std::size_t at,
                               bool pos_list);

/// The pairs of a ring as tuples of texts.
Value pair_value(std::string first, std::string second);

/// The text the load phase parses: invalid UTF-8 dropped (a file declared in
/// Windows-1250 and not valid UTF-8 decoded from Windows-1250), control
/// characters and the whole numeric references to them removed.
std::string clean_register_text_for_tests(std::string_view bytes);

/// The same text as the load phase reads it from a file of valid UTF-8, a
/// block of `block` bytes at a time; nothing when the bytes are not valid
/// UTF-8 (the load phase then reads the file whole).
std::optional<std::string> streamed_register_text_for_tests(std::string_view bytes,
                                                            std::size_t block);

/// Whether a street name already begins with a street-type word.
bool street_type_prefix_matches(std::string_view street);

} // namespace kal::register_reader::detail
