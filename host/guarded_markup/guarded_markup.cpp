/*
 * Builds parser configurations by value from ParserConfig's defaults. The keyword form overrides
 * three switches and leaves every other setting at its default.
 */
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::host::guarded_markup {

kal::xml::ParserConfig safe_xml_parser() { return kal::xml::ParserConfig{}; }

kal::xml::ParserConfig safe_xml_parser(bool huge_tree, bool remove_blank_text, bool recover) {
    kal::xml::ParserConfig config;
    config.huge_tree = huge_tree;
    config.remove_blank_text = remove_blank_text;
    config.recover = recover;
    return config;
}

} // namespace kal::host::guarded_markup
