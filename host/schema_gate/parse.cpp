#include <cstddef>
#include <fstream>
#include <ios>
#include <iterator>
#include <new>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/detail/internal.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

namespace {

/// Whether the XML declaration of the file names Windows-1250.
bool declares_windows_1250(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const std::string encoding = kal::xml::declared_encoding(head);
    return encoding == "windows-1250" || encoding == "cp1250";
}

/// The bytes of the file.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw OsError("Nie można odczytać pliku: " + path);
    }
    return bytes;
}

} // namespace

namespace detail {

kal::xml::Document read_register_file(const std::string& path) {
    if (const auto line = kal::xml::file_document_type_line(path)) {
        throw XmlSyntaxError(std::string(kal::xml::DOCUMENT_TYPE_REFUSED), *line);
    }
    // A register file may hold a text node past libxml2's 10 MB.
    const auto config = guarded_markup::safe_xml_parser(/*huge_tree=*/true,
                                                        /*remove_blank_text=*/false,
                                                        /*recover=*/false);
    // A file declared in Windows-1250 is decoded by the one rule of the
    // register readers; any other must be the UTF-8 it declares (XML's
    // default), so that bytes that do not match it are a fault reported
    // with their line, column and bytes.
    try {
        if (declares_windows_1250(path)) {
            return kal::xml::parse(kal::xml::decode_register_bytes(file_bytes(path), path), config,
                                   path);
        }
        return kal::xml::parse_file(path, config);
    } catch (const std::bad_alloc&) {
        // Memory that ran out is no fault of the file.
        throw MemoryError(out_of_memory_text(path));
    }
}

} // namespace detail

kal::xml::Element parse_gml(const std::string& path) {
    // The handle keeps the parsed tree alive after the Document goes.
    const auto document = detail::read_register_file(path);
    return document.root();
}

} // namespace kal::host::schema_gate
