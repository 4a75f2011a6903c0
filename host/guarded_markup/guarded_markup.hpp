#pragma once

// The host's hardened parser configuration.  Every XML reader of the system
// asks this module for the configuration it hands to kal::xml::parse, so
// that external entities, DTD loading and the network stay off everywhere.
//
// Stand-in of the host's module `guarded_markup`, reached otherwise than the
// other stand-ins: it is plain configuration, so every deliverable that
// reads XML links it (kal_host_guarded_markup) and calls safe_xml_parser()
// directly.  It is never looked up in kal::plugin::Registry and has no
// MODULE_NAME.

#include "common/xml/xml.hpp"

namespace kal::host::guarded_markup {

/// A fresh hardened configuration: no recovery, blank text kept, libxml2's
/// size limits on.
kal::xml::ParserConfig safe_xml_parser();

/// The keyword form used by the register reader.  The hardening stays the
/// same; a recovered parse reports it through Document::recovered().
kal::xml::ParserConfig safe_xml_parser(bool huge_tree, bool remove_blank_text, bool recover);

} // namespace kal::host::guarded_markup
