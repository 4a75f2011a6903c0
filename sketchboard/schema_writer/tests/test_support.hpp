#pragma once

// Shared set-up of schema_writer's tests: the host stand-ins the module
// binds, a fresh module state, and a compact outline of built elements.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/config/config.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace schema_writer_test {

namespace sw = kal::sketchboard::schema_writer;
namespace swd = kal::sketchboard::schema_writer::detail;
namespace rf = kal::host::register_features;

inline constexpr const char* GML = "http://www.opengis.net/gml/3.2";
inline constexpr const char* SRS = "urn:ogc:def:crs:EPSG::2178";

/// Registers the stand-ins and loads the module afresh.  The drawing
/// reader, which the source restoration reads with, forgets its bindings
/// too: bound to an earlier test's stand-ins it would not see this test's.
class SchemaWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        kal::plugin::Registry::instance().reset_for_tests();
        rf::register_standin();
        kal::host::coordinate_rounding::register_standin();
        kal::host::config::register_standin();
        kal::host::feature_code_tables::register_standin();
        kal::sketchboard::drawing_loader::reset_for_tests();
        sw::reset_for_tests();
        sw::load();
    }
    void TearDown() override {
        sw::reset_for_tests();
        kal::sketchboard::drawing_loader::reset_for_tests();
        kal::plugin::Registry::instance().reset_for_tests();
    }
};

inline std::shared_ptr<rf::GMLObject> make(std::string_view class_name) {
    return rf::GMLObject::make(class_name);
}

inline rf::CoordinateList coords(std::initializer_list<rf::Coordinate> points) {
    return rf::CoordinateList(points);
}

/// A Value list of position lists.
inline kal::Value positions(std::initializer_list<rf::Coordinate> points) {
    kal::ValueList list;
    for (const auto& p : points) {
        list.push_back(kal::Value::list({p.first, p.second}));
    }
    return kal::Value::list(std::move(list));
}

/// The element's structure: "prefix:local[attr,attr]" with the local names
/// of its attributes in their order, its text in quotes, and its element
/// children in parentheses.  Identifier values are left out (see ids()).
inline std::string outline(const kal::xml::Element& element) {
    std::string out = element.local_name();
    const auto attributes = element.attributes();
    if (!attributes.empty()) {
        out += "[";
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            if (i > 0) {
                out += ",";
            }
            out += kal::xml::local_name_after_brace(attributes[i].first);
            if (attributes[i].first.find('{') == std::string::npos &&
                attributes[i].first != "srsName") {
                out += "=" + attributes[i].second;
            }
        }
        out += "]";
    }
    const auto text = element.text();
    if (text && text->find_first_not_of(" \n\t") != std::string::npos) {
        out += "'" + *text + "'";
    }
    const auto children = element.element_children();
    if (!children.empty()) {
        out += "(";
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i > 0) {
                out += " ";
            }
            out += outline(children[i]);
        }
        out += ")";
    }
    return out;
}

/// The gml:ids of the element and its descendants, in document order.
inline std::vector<std::string> ids(const kal::xml::Element& element) {
    std::vector<std::string> found;
    for (const auto& el : element.iter()) {
        if (const auto id = el.get(std::string("{") + GML + "}id")) {
            found.push_back(*id);
        }
    }
    return found;
}

} // namespace schema_writer_test
