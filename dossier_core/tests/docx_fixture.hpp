#pragma once

// Small hand-written Word packages for the tests of the document model:
// a body given as WordprocessingML text, wrapped in a package with the
// usual parts.

#include <string>
#include <vector>

#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/docx/docx.hpp"

namespace docx_fixture {

inline constexpr const char* kNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:v="urn:schemas-microsoft-com:vml")";

/// The main document part around `body` (the children of w:body).
inline std::string document_xml(const std::string& body) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
           "\n<w:document " + kNamespaces + "><w:body>" + body + "</w:body></w:document>";
}

/// A package whose main part holds `body`; `extra` parts are added as given.
inline std::string package(const std::string& body,
                           const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    kal::zip::Archive zip;
    zip.put(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/)"
        R"(vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
    zip.put(
        "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
        R"(relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
    zip.put("word/document.xml", document_xml(body));
    for (const auto& [name, bytes] : extra) {
        zip.put(name, bytes);
    }
    return zip.save();
}

inline kal::dossier_core::docx::Document open(const std::string& body) {
    return kal::dossier_core::docx::Document::open(package(body), "test.docx");
}

/// The local names of the element children, in order.
inline std::vector<std::string> child_names(const kal::xml::Element& element) {
    std::vector<std::string> out;
    for (const kal::xml::Element& child : element.element_children()) {
        out.push_back(child.local_name());
    }
    return out;
}

/// The element's text as canonical XML, for comparing a subtree before and after.
inline std::string canonical(const kal::xml::Element& element) {
    return kal::xml::c14n_exclusive(element);
}

/// The first body paragraph, table, etc. by index.
inline kal::dossier_core::docx::Paragraph paragraph(const kal::dossier_core::docx::Document& doc,
                                                    std::size_t i) {
    return doc.paragraphs().at(i);
}

/// A run with optional properties and text.
inline std::string run(const std::string& text, const std::string& properties = {}) {
    return "<w:r>" + (properties.empty() ? std::string() : "<w:rPr>" + properties + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

/// An inline picture (DrawingML) standing in a run.
inline std::string drawing(const std::string& name = "Obraz 1") {
    return R"(<w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="914400" cy="914400"/>)"
           R"(<wp:docPr id="1" name=")" +
           name +
           R"("/><a:graphic><a:graphicData )"
           R"(uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr>)"
           R"(<pic:cNvPr id="0" name="logo.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId9"/>)"
           R"(<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/>)"
           R"(<a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>)"
           R"(</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>)";
}

} // namespace docx_fixture
