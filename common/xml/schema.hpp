#pragma once

// XML Schema (XSD) validation over libxml2.  A schema is compiled from local
// files only: its imports and includes are resolved through the XML catalogs
// the caller names (and those of XML_CATALOG_FILES), and a location that is
// still remote after the catalogs is refused, never fetched.  The document
// to validate is one parsed by kal::xml::parse (the hardened parser), so the
// findings carry the source lines of exactly the bytes that were read.

#include <string>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::xml {

/// One schema finding: the 1-based line of the element it concerns (0 when
/// libxml2 names none) and libxml2's message without its trailing newline.
struct SchemaFinding {
    long line = 0;
    std::string message;
};

/// Compiles the XSD at `xsd_path` and validates `document` against it.
/// Every catalog file of `catalog_files` is loaded into libxml2's catalog
/// once per process.  The elements of `left_out` (nodes of `document`, none
/// inside another, none the root) are left out of the check: they stand
/// outside the tree while it runs and are back in their places when the
/// call returns, the document then as it was (the ID registrations the
/// check made undone too, so that a later check of the same tree finds what
/// a check of a fresh reading finds).  Returns the findings in the
/// order libxml2 reports them (empty when the document is valid).  Throws
/// FileNotFoundError when the XSD file does not exist and ValueError "Nie
/// mozna wczytac schematu XSD ..." (with libxml2's first complaint) when it
/// cannot be compiled, for example because an import would need the network.
std::vector<SchemaFinding> validate_against_xsd(const Document& document,
                                                const std::string& xsd_path,
                                                const std::vector<std::string>& catalog_files,
                                                const std::vector<Element>& left_out = {});

} // namespace kal::xml
