#pragma once

// Small GML builders for the office intake tests.

#include <string>
#include <string_view>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace intake_test {

inline kal::xml::Document parse(std::string_view text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

/// A FeatureCollection with the given members; prefixes gml, xlink and g (any register).
inline std::string collection(const std::string& members) {
    return "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:g=\"urn:g\">\n" +
           members + "</gml:FeatureCollection>";
}

/// One feature member: class, gml:id, identifier block and extra content.
inline std::string feature(const std::string& cls, const std::string& gml_id,
                           const std::string& local_id, const std::string& ns,
                           const std::string& body = "", const std::string& version = "") {
    std::string out = "<gml:featureMember><g:" + cls;
    if (!gml_id.empty()) {
        out += " gml:id=\"" + gml_id + "\"";
    }
    out += "><g:idIIP><g:lokalnyId>" + local_id + "</g:lokalnyId><g:przestrzenNazw>" + ns +
           "</g:przestrzenNazw>";
    if (!version.empty()) {
        out += "<g:wersjaId>" + version + "</g:wersjaId>";
    }
    out += "</g:idIIP>" + body + "</g:" + cls + "></gml:featureMember>\n";
    return out;
}

} // namespace intake_test
