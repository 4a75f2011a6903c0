#include <string>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

kal::xml::Element parse_gml(const std::string& path) {
    // The handle keeps the parsed tree alive after the Document goes.
    const auto document = kal::xml::parse_file(path, guarded_markup::safe_xml_parser());
    return document.root();
}

} // namespace kal::host::schema_gate
