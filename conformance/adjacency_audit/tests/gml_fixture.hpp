#pragma once

// Small hand-written GML documents for the toolkit tests.

#include <string>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace adjacency_fixture {

inline const std::string NAMESPACES =
    R"( xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink")"
    R"( xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0")"
    R"( xmlns:ot="urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:1.0")";

inline kal::xml::Document parse(const std::string& text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

/// A feature collection holding `body`.
inline kal::xml::Document collection(const std::string& body) {
    return parse("<gml:FeatureCollection" + NAMESPACES + ">" + body + "</gml:FeatureCollection>");
}

/// A lone element written with the register namespaces declared on it.
inline kal::xml::Document element(const std::string& name, const std::string& body,
                                  const std::string& attributes = "") {
    return parse("<" + name + NAMESPACES + attributes + ">" + body + "</" + name + ">");
}

} // namespace adjacency_fixture
