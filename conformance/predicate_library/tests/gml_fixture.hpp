/*
 * Builds whole GML documents in memory from string fragments. A test writes its features, puts
 * them into one of the container helpers and passes the text to collection, which adds the root
 * element and parses the result. Fragments are pasted in as they stand, without escaping, so
 * callers must supply well-formed XML.
 */
#pragma once

// Small hand-written GML documents for the rule tests.

#include <string>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace predicate_fixture {

// Each piece starts with a space because the string is pasted directly behind an element or
// attribute.
inline const std::string NAMESPACES =
    R"( xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink")"
    R"( xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0")"
    R"( xmlns:ot="urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:1.0")"
    R"( xmlns:ges="urn:gugik:specyfikacje:gmlas:geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0")";

/// A feature collection holding `body`, with the register namespaces (or only
/// GML and XLink when `register_namespaces` is false).
inline kal::xml::Document collection(const std::string& body, bool register_namespaces = true) {
    // With the register prefixes left out, a body that uses egb:, ot: or ges: has to declare them
    // itself.
    const std::string ns = register_namespaces
                               ? NAMESPACES
                               : std::string(R"( xmlns:gml="http://www.opengis.net/gml/3.2")"
                                             R"( xmlns:xlink="http://www.w3.org/1999/xlink")");
    return kal::xml::parse("<gml:FeatureCollection" + ns + ">" + body + "</gml:FeatureCollection>",
                           kal::host::guarded_markup::safe_xml_parser());
}

inline std::string member(const std::string& feature) {
    return "<gml:featureMember>" + feature + "</gml:featureMember>";
}

inline std::string gml32_member(const std::string& feature) {
    return "<gml:member>" + feature + "</gml:member>";
}

// The plural container takes several features in one element, so the argument may be a
// concatenation.
inline std::string members(const std::string& features) {
    return "<gml:featureMembers>" + features + "</gml:featureMembers>";
}

} // namespace predicate_fixture
