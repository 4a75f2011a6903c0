#pragma once

// The host's hardened parser configuration.  Every XML reader of the system
// asks this module for the configuration it hands to kal::xml::parse, so
// that external entities, DTD loading and the network stay off everywhere.

#include "common/xml/xml.hpp"

namespace kal::host::guarded_markup {

/// A fresh hardened configuration: no recovery, blank text kept, libxml2's
/// size limits on.
kal::xml::ParserConfig safe_xml_parser();

/// The keyword form used by the register reader.  The hardening stays the
/// same; a recovered parse reports it through Document::recovered().
kal::xml::ParserConfig safe_xml_parser(bool huge_tree, bool remove_blank_text, bool recover);

} // namespace kal::host::guarded_markup
