#include <string>

#include "common/core/errors.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/detail/internal.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

namespace detail {

kal::xml::Document read_register_file(const std::string& path) {
    if (const auto line = kal::xml::file_document_type_line(path)) {
        throw XmlSyntaxError(std::string(kal::xml::DOCUMENT_TYPE_REFUSED), *line);
    }
    // A register file may hold a text node past libxml2's 10 MB.
    return kal::xml::parse_file(path, guarded_markup::safe_xml_parser(/*huge_tree=*/true,
                                                                      /*remove_blank_text=*/false,
                                                                      /*recover=*/false));
}

} // namespace detail

kal::xml::Element parse_gml(const std::string& path) {
    // The handle keeps the parsed tree alive after the Document goes.
    const auto document = detail::read_register_file(path);
    return document.root();
}

} // namespace kal::host::schema_gate
