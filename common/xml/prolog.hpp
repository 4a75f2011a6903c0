#pragma once

// What a reader of register files looks at before its parse: a document
// type declaration in the prolog, and bytes of two encodings mixed.

#include <optional>
#include <string>
#include <string_view>

namespace kal::xml {

/// The refusal of a register file whose prolog declares a document type.
/// Register files never carry one; every reader of them refuses such a file
/// before its parse, so that no entity or external subset it declares is
/// ever looked at.
inline constexpr std::string_view DOCUMENT_TYPE_REFUSED =
    "Plik GML zawiera deklaracje typu dokumentu (<!DOCTYPE>); KALVIRON nie wczytuje takich plikow "
    "ze wzgledow bezpieczenstwa";

/// The 1-based line of a document type declaration in the prolog of the
/// text (before the root element: the byte order mark, blanks, the XML
/// declaration, instructions and comments); nothing when it holds none.
std::optional<long> document_type_line(std::string_view text);

/// The same of the file at `path`, of which only the prolog is read;
/// nothing also when the file cannot be opened (its parse then tells why).
std::optional<long> file_document_type_line(const std::string& path);

/// Refuses bytes of two encodings: not UTF-8 as a whole, yet holding a
/// Polish letter written in UTF-8 (which Windows-1250 text never holds), so
/// that no decoding of the whole file gives its text.  Throws XmlSyntaxError
/// with the sentence, line, column and bytes parse() gives the first byte
/// that is not UTF-8, whatever else the text holds; returns for any other
/// bytes.
void refuse_mixed_encodings(std::string_view bytes, const std::string& url = {});

/// The value of the encoding pseudo-attribute of the XML declaration at the
/// start of the bytes (after a byte order mark), lower-cased; "" without one.
std::string declared_encoding(std::string_view bytes);

/// The text of a register file's bytes, by the one rule every reader of
/// register files decodes with: UTF-8 as it stands; else bytes of two
/// encodings mixed are refused (refuse_mixed_encodings); else the whole of
/// them is Windows-1250, each byte the code page does not define becoming
/// U+FFFD.  No letter is ever dropped, and the encoding the XML declaration
/// names is never consulted: the text is UTF-8, which parse() reads whatever
/// the declaration says.
std::string decode_register_bytes(std::string bytes, const std::string& url = {});

} // namespace kal::xml
