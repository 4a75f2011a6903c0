#pragma once

// Private to drawing_loader (its sources and tests): the cleaning of a
// source text before it is parsed (source_text.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kal::sketchboard::drawing_loader::detail {

/// Deletes every byte of XML_INVALID_CONTROL_BYTES in place.
void delete_invalid_control_bytes(std::string& bytes);
/// The length of a match of "&#[xX]?[0-9a-fA-F]+;" at `pos`, if any.
std::optional<std::size_t> match_char_ref(std::string_view text, std::size_t pos) noexcept;
/// Whether the rule `remove_invalid_char_ref` keeps a whole matched reference.
bool char_ref_is_kept(std::string_view reference) noexcept;
/// Removes the numeric character references the rule does not keep and the
/// raw characters U+FFFE and U+FFFF, and writes the hexadecimal mark of a
/// kept reference in lower case ("&#X41;" becomes "&#x41;"), so that the
/// parser accepts what is left.
std::string remove_invalid_char_refs(std::string&& text);
/// The text with every spelling of the egb, ges and ot namespaces that differs
/// only in case (CASE_NORMALIZED_NAMESPACES) written in the canonical case.
std::string normalize_application_namespace_case(std::string&& text);
/// `detect_unsupported_schema`: the message, or "".
std::string detect_unsupported_schema(std::string_view text);

} // namespace kal::sketchboard::drawing_loader::detail
