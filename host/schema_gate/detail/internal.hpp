#pragma once

// What the stand-in's reading, typing and schema check share.

#if !defined(KAL_INSIDE_HOST_SCHEMA_GATE)
#error "for kal_host_schema_gate and its tests only (docs/layout.md)"
#endif

#include <string>
#include <string_view>

#include "common/xml/xml.hpp"

namespace kal::host::schema_gate::detail {

/// The register a namespace URI belongs to, by the words inside it
/// ("BDOT500", "GESUT", "EGIB"); "" for any other namespace.
std::string register_of_uri(std::string_view uri);

/// The file at `path` read with the hardened parser.  Register files never
/// carry a document type declaration: a file whose prolog holds one is
/// refused before the parse (kal::XmlSyntaxError xml::DOCUMENT_TYPE_REFUSED with
/// the line of the declaration), so nothing it declares is ever read.
/// Otherwise throws as kal::xml::parse_file does.
kal::xml::Document read_register_file(const std::string& path);

} // namespace kal::host::schema_gate::detail
