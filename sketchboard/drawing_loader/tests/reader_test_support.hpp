#pragma once

// Shared set-up of the register readers' tests: a fixture that reads one
// feature element with one reader, one that imports a sample file of the
// shared data, the feature texts around a test's body, and the few BDOT500
// geometries that several readers' tests feed in.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::testing {

/// `<prefix:cls gml:id="id">inner</prefix:cls>`.
inline std::string feature_element(std::string_view prefix, std::string_view cls,
                                   std::string_view id, std::string_view inner) {
    const std::string name = std::string(prefix) + ":" + std::string(cls);
    return "<" + name + " gml:id=\"" + std::string(id) + "\">" + std::string(inner) + "</" + name +
           ">";
}

/// feature_element() inside a gml:featureMember.
inline std::string feature_member(std::string_view prefix, std::string_view cls,
                                  std::string_view id, std::string_view inner = {}) {
    return "<gml:featureMember>" + feature_element(prefix, cls, id, inner) + "</gml:featureMember>";
}

/// Runs the registered `pass` over a feature collection holding `body`.
inline void run_pass(RORIZUImporter& importer, detail::ReaderPass pass, std::string_view body) {
    const auto document = xml::parse(collection(body), host::guarded_markup::safe_xml_parser());
    const detail::ReaderPassFn fn = detail::registered_pass(pass);
    ASSERT_NE(fn, nullptr);
    fn(importer, document.root());
}

/// A field of the record, or the text "<no field>" when it has none.
inline Value field(const GMLObject& obj, std::string_view name) {
    return obj.get_field(name).value_or(Value("<no field>"));
}

/// A Value list of texts.
inline Value texts(std::initializer_list<const char*> items) {
    ValueList list;
    for (const char* item : items) {
        list.emplace_back(item);
    }
    return Value::list(std::move(list));
}

/// The tests of the per-element readers: the host stand-ins (the rounding
/// one at hand for tests that change it), the module loaded, and an importer.
class ReaderTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        m_rounding = host::coordinate_rounding::register_standin();
        load();
    }

    /// Runs `read` (called with the importer and the element) over the
    /// element `xml`, with the records and messages cleared first, and
    /// expects no message.  The last record, or null when none was appended.
    template <class Read> GMLObjectPtr read_element(Read&& read, std::string_view xml) {
        importer.objects.clear();
        importer.errors.clear();
        read(importer, element(xml));
        EXPECT_TRUE(importer.errors.empty()) << importer.errors.front();
        return importer.objects.empty() ? nullptr : importer.objects.back();
    }

    /// As read_element(), expecting exactly one record.
    template <class Read> const GMLObject& read_single(Read&& read, std::string_view xml) {
        read_element(std::forward<Read>(read), xml);
        EXPECT_EQ(importer.objects.size(), 1u);
        return *importer.objects.at(0);
    }

    RORIZUImporter importer;
    std::shared_ptr<host::coordinate_rounding::Api> m_rounding;
};

/// The tests of a whole sample file of the shared data, imported once per
/// test with the console muted.
class SampleTest : public StandinTest {
protected:
    /// `file` is a name in the shared samples folder.
    static std::string sample_path(std::string_view file) {
        return std::string(KAL_SAMPLES_DIR) + "/" + std::string(file);
    }

    void import_sample(std::string_view file) {
        const console::ConsoleMute mute;
        records = importer.import_file(sample_path(file));
        for (const auto& obj : records) {
            by_id[obj->gml_id] = obj;
        }
    }

    RORIZUImporter importer;
    ObjectList records;
    std::unordered_map<std::string, GMLObjectPtr> by_id;
};

/// The tests of the BDOT500 readers, with the feature texts and the
/// geometries that they share.
namespace bdot {

/// One feature read with the console muted (the land-development reader
/// reports every record it reads).
class ReaderTest : public testing::ReaderTest {
protected:
    const GMLObject& read(void (*reader)(RORIZUImporter&, const xml::Element&),
                          std::string_view xml) {
        const console::ConsoleMute mute;
        return read_single(reader, xml);
    }
};

/// A BDOT500 feature of class `cls` with the identifier "X".
inline std::string bdot_feature(std::string_view cls, std::string_view inner) {
    return feature_element("ot", cls, "X", inner);
}

/// A closed ring, a three-point line and a point.

inline constexpr std::string_view kPolygon =
    "<ot:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>"
    "0 0 0 10 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></ot:geometria>";
inline constexpr std::string_view kLine = "<ot:geometria><gml:LineString><gml:posList>1 1 2 2 3 "
                                          "1</gml:posList></gml:LineString></ot:geometria>";
inline constexpr std::string_view kPoint =
    "<ot:geometria><gml:Point><gml:pos>5.5 6.5</gml:pos></gml:Point></ot:geometria>";
/// The ring of kPolygon.
inline const CoordinateList kRing{{0, 0}, {0, 10}, {10, 10}, {0, 0}};

} // namespace bdot

} // namespace kal::sketchboard::drawing_loader::testing
