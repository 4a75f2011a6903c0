#pragma once

// Shared set-up of the tests of identifiers, source preservation and value
// normalisation: the module's stand-ins plus the land-use area module, and
// small builders of stored source texts.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace schema_writer_test {

inline constexpr const char* XLINK = "http://www.w3.org/1999/xlink";
inline constexpr const char* EGB = "ewidencjaGruntowIBudynkow:1.0";
inline constexpr const char* OT = "bazaDanychObiektowTopograficznych500:1.0";

/// The namespace declarations a stored source text carries.
inline constexpr const char* SOURCE_NS =
    R"(xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:ot="bazaDanychObiektowTopograficznych500:1.0")";

class SourceTest : public SchemaWriterTest {
protected:
    void SetUp() override {
        SchemaWriterTest::SetUp();
        kal::host::landuse_areas::register_standin();
    }
};

/// Replaces "NS" in a stored text by the source namespace declarations.
inline std::string with_ns(std::string text) {
    const auto at = text.find("NS");
    if (at != std::string::npos) {
        text.replace(at, 2, SOURCE_NS);
    }
    return text;
}

inline kal::xml::Element parse_root(const std::string& text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser()).root();
}

/// The first child of a member (its feature).
inline kal::xml::Element feature_of(const kal::xml::Element& member) {
    return member.element_children().at(0);
}

inline std::string gml_id(const kal::xml::Element& element) {
    return element.get(std::string("{") + GML + "}id").value_or("");
}

inline std::string href(const kal::xml::Element& element) {
    return element.get(std::string("{") + XLINK + "}href").value_or("");
}

/// Local names of the element children, joined by blanks.
inline std::string child_names(const kal::xml::Element& element) {
    std::string out;
    for (const auto& child : element.element_children()) {
        out += (out.empty() ? "" : " ") + child.local_name();
    }
    return out;
}

} // namespace schema_writer_test
