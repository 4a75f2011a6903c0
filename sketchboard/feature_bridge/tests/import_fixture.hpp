#pragma once

// Shared set-up of the import tests: every host module the import binds,
// small register files written to the test's temporary folder, and
// conversion and label services that record what the import hands them.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {

using kal::Value;
using kal::host::register_features::GMLObject;

/// One progress report.
using Report = std::pair<int, std::string>;

class ImportTest : public BridgeTest {
protected:
    // The base set-up comes first and TearDown undoes it last. The loader and the publisher are
    // reset here as well as in TearDown, so a test starts from the reset even when a test outside
    // this fixture ran before it in the same process.
    void SetUp() override {
        BridgeTest::SetUp();
        kal::sketchboard::drawing_loader::reset_for_tests();
        kal::sketchboard::delta_publisher::reset_for_tests();
        kal::host::graphic_annotations::register_standin();
        kal::host::register_field_rules::register_standin();
        kal::host::zoning_plan_reader::register_standin();
        kal::host::register_palettes::register_standin();
        kal::host::height_caption_sharing::register_standin();
        kal::host::older_schema_preview::register_standin();
        // What the differential export's fixture builder (the least conversion) binds.
        kal::host::feature_code_tables::register_standin();
        kal::host::utility_height_merge::register_standin();
        kal::host::landuse_areas::register_standin();
        kal::host::lot_ledger::register_standin();
        kal::host::multipart_marks::register_standin();
        kal::host::utility_caption_text::register_standin();
        kal::host::caption_metrics::register_standin();
    }
    void TearDown() override {
        // Reverse of SetUp: the two resets run before the base class takes down its own part.
        kal::sketchboard::drawing_loader::reset_for_tests();
        kal::sketchboard::delta_publisher::reset_for_tests();
        BridgeTest::TearDown();
    }

    // The callback holds a pointer to this fixture, so it must not be called after the test has
    // ended.
    ProgressCallback recorder() {
        return [this](int percent, const std::string& message) {
            reports.emplace_back(percent, message);
        };
    }

    // Reports in the order they arrive, repeats included. Nothing here clears the list, so a
    // second import with the same recorder adds to the first one's reports; googletest makes a new
    // fixture object for each test, so it starts empty.
    std::vector<Report> reports;
};

/// A file in the test's temporary folder holding `bytes`.
inline std::string write_temp_file(const std::string& name, const std::string& bytes) {
    // The folder is the same for all callers, so the name alone tells files apart: writing a name
    // again replaces the earlier content.
    const auto dir = std::filesystem::temp_directory_path() / "kal_feature_bridge_tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    // Binary mode keeps the bytes exactly as given; text mode on Windows would turn each line feed
    // into two characters. The stream closes when the function returns, so the caller gets the
    // path of a file that is already flushed.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

/// One boundary point of a hand-written EGiB file.
struct PointSpec {
    // Written in every case, while each of the other four fields leaves its element out when it is
    // empty. The values are joined into the markup unescaped, so they must already be valid XML
    // text, without a bare ampersand, angle bracket or quote.
    std::string gml_id;
    std::string lokalny_id;
    std::string wersja_id;
    // Set without koniec_obiekt, this describes a superseded version; with koniec_obiekt set, the
    // object itself has ended.
    std::string koniec_wersja;
    std::string koniec_obiekt;
};

/// The feature members of EGiB boundary points.
inline std::string egib_point_members(const std::vector<PointSpec>& points) {
    std::string body;
    // Numbers the points by position, not by id, so two specs with the same gml_id still get
    // different coordinates and geometry ids.
    int i = 0;
    for (const PointSpec& p : points) {
        body += "<gml:featureMember><egb:EGB_PunktGraniczny gml:id=\"" + p.gml_id +
                "\"><egb:idIIP><egb:EGB_IdentyfikatorIIP>";
        if (!p.lokalny_id.empty()) {
            body += "<egb:lokalnyId>" + p.lokalny_id + "</egb:lokalnyId>";
        }
        // Not optional, so the identifier element has content even when both the local id and the
        // version id are left out.
        body += "<egb:przestrzenNazw>PL.TEST</egb:przestrzenNazw>";
        if (!p.wersja_id.empty()) {
            body += "<egb:wersjaId>" + p.wersja_id + "</egb:wersjaId>";
        }
        body += "</egb:EGB_IdentyfikatorIIP></egb:idIIP><egb:startObiekt>2020-01-01T00:00:00</"
                "egb:startObiekt>";
        if (!p.koniec_wersja.empty()) {
            body += "<egb:koniecWersjaObiekt>" + p.koniec_wersja + "</egb:koniecWersjaObiekt>";
        }
        if (!p.koniec_obiekt.empty()) {
            body += "<egb:koniecObiekt>" + p.koniec_obiekt + "</egb:koniecObiekt>";
        }
        // Joining an integer and a fixed fraction gives exact decimals with no floating-point
        // formatting. Point 0 lies at northing 5724000.25 and point 2 at 5724002.25, all on the
        // same easting, and their source labels are 100 and 102. The geometry ids P0, P1 use a
        // capital letter and so differ from the p0, p1 of live_points, since XML ids are
        // case-sensitive.
        const std::string north = std::to_string(5724000 + i) + ".25";
        body += "<egb:geometria><gml:Point gml:id=\"P" + std::to_string(i) +
                "\" srsName=\"urn:ogc:def:crs:EPSG::2179\"><gml:pos>" + north +
                " 8430700.50</gml:pos></gml:Point></egb:geometria><egb:oznWMaterialeZrodlowym>" +
                std::to_string(100 + i) +
                "</egb:oznWMaterialeZrodlowym></egb:EGB_PunktGraniczny></gml:featureMember>";
        ++i;
    }
    return body;
}

/// The feature members of BDOT500 fences (the register reader keeps their
/// superseded versions, which it leaves out for EGiB).
inline std::string bdot_fence_members(const std::vector<PointSpec>& fences) {
    std::string body;
    int i = 0;
    for (const PointSpec& p : fences) {
        body += "<gml:featureMember><ot:OT_Ogrodzenia gml:id=\"" + p.gml_id +
                "\"><ot:idIIP><ot:OT_IdentyfikatorIIP>";
        if (!p.lokalny_id.empty()) {
            body += "<ot:lokalnyId>" + p.lokalny_id + "</ot:lokalnyId>";
        }
        body += "<ot:przestrzenNazw>PL.TEST</ot:przestrzenNazw>";
        if (!p.wersja_id.empty()) {
            body += "<ot:wersjaId>" + p.wersja_id + "</ot:wersjaId>";
        }
        body += "</ot:OT_IdentyfikatorIIP></ot:idIIP><ot:startObiekt>2020-01-01T00:00:00</"
                "ot:startObiekt>";
        if (!p.koniec_wersja.empty()) {
            body += "<ot:koniecWersjaObiekt>" + p.koniec_wersja + "</ot:koniecWersjaObiekt>";
        }
        if (!p.koniec_obiekt.empty()) {
            body += "<ot:koniecObiekt>" + p.koniec_obiekt + "</ot:koniecObiekt>";
        }
        // Only the whole metres; the two ends add their own fraction. Fence 0 runs from 5723900.10
        // 8431146.17 to 5723900.90 8431150.53, and fence 1 lies one metre further north, so fences
        // never share a vertex. The C prefix keeps their geometry ids apart from the P ids of the
        // points in the same file.
        const std::string north = std::to_string(5723900 + i);
        body +=
            "<ot:geometria><gml:MultiCurve gml:id=\"C" + std::to_string(i) +
            "\" srsName=\"urn:ogc:def:crs:EPSG::2179\"><gml:curveMember><gml:Curve><gml:segments>"
            "<gml:LineStringSegment><gml:posList srsDimension=\"2\">" +
            north + ".10 8431146.17 " + north +
            ".90 8431150.53</gml:posList></gml:LineStringSegment>"
            "</gml:segments></gml:Curve></gml:curveMember></gml:MultiCurve></ot:geometria>"
            "<ot:rodzajOgrodzenia>o</ot:rodzajOgrodzenia></ot:OT_Ogrodzenia></gml:featureMember>";
        ++i;
    }
    return body;
}

/// A register file in EPSG 2179 of the given boundary points and fences.
inline std::string register_file(const std::vector<PointSpec>& points,
                                 const std::vector<PointSpec>& fences = {}) {
    // The root declares the gml, egb and ot prefixes because the member strings use them without
    // declaring them; a member string alone would not be namespace-well-formed. An empty list adds
    // nothing, so two empty lists give a valid collection without members.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
           "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\" "
           "xmlns:ot=\"bazaDanychObiektowTopograficznych500:1.0\">" +
           egib_point_members(points) + bdot_fence_members(fences) + "</gml:FeatureCollection>";
}

/// An EGiB file of boundary points.
inline std::string egib_points(const std::vector<PointSpec>& points) {
    return register_file(points);
}

/// `count` live boundary points "pN" with local ids "lokN".
inline std::vector<PointSpec> live_points(int count) {
    // For a count of 2 the specs are p0 with lok0 and p1 with lok1, both with the same version id.
    // They are live because both end fields stay empty. A count of zero or less gives an empty
    // list.
    std::vector<PointSpec> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(
            {"p" + std::to_string(i), "lok" + std::to_string(i), "2021-01-01T00:00:00", "", ""});
    }
    return points;
}

/// A conversion that makes what each test asks for and records the calls.
class FakeConversion : public FeatureConversion {
public:
    /// The entities of one object; by default one closed LWPOLYLINE on the
    /// layer "EGPG" carrying both source snapshot keys.
    std::function<EntityList(const GMLObjectPtr&)> make;
    // The answer for all objects alike. Changing it does not change main_entity, which writes its
    // own fixed code and layer.
    std::string code = "EGPG";
    // One log shared by three methods, so a test can check their relative order as well as their
    // arguments. For two objects it can read "convert p0", "convert p1", "addresses 2 2"; asking
    // for the code leaves no entry.
    std::vector<std::string> calls;

    std::string _get_gml_code(GmlFileImporter& /*importer*/, const GMLObject& /*obj*/) override {
        return code;
    }

    EntityList _convert_object(GmlFileImporter& importer, const GMLObjectPtr& obj,
                               const RegisterPalettes& palettes) override {
        // Logged before the hook runs, so the call is on record even if make throws.
        calls.push_back("convert " + obj->gml_id);
        // The importer has to set its edge context to the object before it converts that object.
        // These checks are EXPECT and not ASSERT because a googletest ASSERT can only be used in a
        // function that returns void.
        EXPECT_EQ(importer._edge_context_object, obj);
        EXPECT_FALSE(palettes.GESUT_COLORS.is_none());
        if (make) {
            return make(obj);
        }
        return {main_entity(*obj)};
    }

    void _resolve_address_refs(GmlFileImporter& /*importer*/, const ServiceObjectList& gml_objects,
                               const ServiceEntityList& entities) override {
        // The object count comes first and the entity count second, both as they stand at the
        // moment of the call.
        calls.push_back("addresses " + std::to_string(gml_objects.size()) + " " +
                        std::to_string(entities.size()));
    }

    void _match_egde_vertices_to_egpg(GmlFileImporter& /*importer*/,
                                      const ServiceObjectList& gml_objects,
                                      const ServiceEntityList& entities) override {
        calls.push_back("vertices " + std::to_string(gml_objects.size()) + " " +
                        std::to_string(entities.size()));
    }

    // Static and public, so a test's own make can start from this entity and change only what it
    // needs.
    static EntityPtr main_entity(const GMLObject& obj) {
        auto ent = kal::host::sheet_items::make_entity();
        ent->entity_type = "LWPOLYLINE";
        ent->layer = "EGPG";
        ent->gml_code = "EGPG";
        // Object coordinates hold the northing first, while drawing points take the easting as x.
        // The pair 5724000.25, 8430700.50 becomes the point 8430700.50, 5724000.25.
        for (const auto& [north, east] : obj.coordinates) {
            ent->points.emplace_back(east, north);
        }
        ent->gml_attributes.set(kal::host::register_features::SOURCE_FEATURE_XML_ATTR,
                                Value("<feature/>"));
        // A list even for a single fragment, unlike the feature snapshot above, which is one
        // string.
        ent->gml_attributes.set(kal::host::register_features::SOURCE_PRESENTATION_XMLS_ATTR,
                                Value::list({Value("<pg/>")}));
        return ent;
    }
};

/// Labels that make one TEXT per variant on the layer "EGPG_OPIS".
class FakeLabels : public LabelGeneration {
public:
    // Called on the finished label just before it is returned, so it can override any of the
    // defaults; left empty, the label goes out unchanged.
    std::function<void(DxfEntity&)> adjust;

    EntityList _generate_labels(GmlFileImporter& /*importer*/, const GMLObjectPtr& variant,
                                const RegisterPalettes& /*palettes*/) override {
        auto label = kal::host::sheet_items::make_entity();
        label->entity_type = "TEXT";
        label->layer = "EGPG_OPIS";
        // The variant's id as text lets a test tell from a label which variant it was made for.
        label->text_content = variant->gml_id;
        if (adjust) {
            adjust(*label);
        }
        return {label};
    }
};

/// A planning import that returns one entity and records its calls.
class FakePlanning : public PlanningImport {
public:
    std::vector<std::string> paths;
    // Runs in the middle of the import, after the path is recorded, and gets the importer by
    // non-const reference, so a test can inspect or change its state at that moment.
    std::function<void(GmlFileImporter&)> check;

    EntityList _import_mpzp(GmlFileImporter& importer, const std::string& path) override {
        paths.push_back(path);
        if (check) {
            check(importer);
        }
        auto ent = kal::host::sheet_items::make_entity();
        ent->entity_type = "LWPOLYLINE";
        ent->layer = "MPZP_GRANICA";
        return {ent};
    }
};

/// A store over a file's text, with the given records and document id.
class TestStore : public ImportSourceStore {
public:
    // Leaving the last argument out gives the id doc-1; a store without a document id needs an
    // explicit nullopt.
    TestStore(std::string bytes, Value records, std::optional<std::string> document_id = "doc-1")
        : m_bytes(std::move(bytes)), m_records(std::move(records)),
          m_document_id(std::move(document_id)) {}

    std::string original_bytes() const override { return m_bytes; }
    // Parses the text at each call instead of at construction, so a store can be built over
    // malformed text and the error only shows up when the root is asked for.
    kal::xml::Element interpretation_root() const override {
        return kal::xml::parse(m_bytes, kal::host::guarded_markup::safe_xml_parser()).root();
    }
    Value records() const override { return m_records; }
    std::optional<std::string> document_id() const override { return m_document_id; }

private:
    std::string m_bytes;
    Value m_records;
    std::optional<std::string> m_document_id;
};

/// A store record: "identity" with "gmlId" and "key", and "version" with "state".
inline Value store_record(const std::string& gml_id, const std::string& key,
                          const std::string& state = "current") {
    return Value::map({{"identity", Value::map({{"gmlId", Value(gml_id)}, {"key", Value(key)}})},
                       {"version", Value::map({{"state", Value(state)}})}});
}

} // namespace kal::sketchboard::feature_bridge::testing
