// Every object the register reader takes from the sample files becomes its
// feature element with relations and presentation members, and each
// register's set of features is valid against that register's schema.  A
// test executable of its own, built when the register reader is part of the
// build.  Schema errors are reported by the feature they fall in.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/catalog.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include "common/xml/detail/internal.hpp"
#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/relations.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

const std::string kSamples = KAL_SAMPLES_DIR;
const std::string kSchemas = KAL_SCHEMAS_DIR;

/// The register schemas, read by libxml2's schema parser with the OGC and
/// W3C schemas they import resolved through the local catalog.  The network
/// is never used: a reference the catalog cannot resolve to a file fails.
class RegisterSchema {
public:
    explicit RegisterSchema(const std::string& xsd_path) {
        static const bool catalog_loaded = [] {
            xmlInitializeCatalog();
            const std::string catalog = kSchemas + "/ogc/catalog.xml";
            const bool loaded = xmlLoadCatalog(catalog.c_str()) == 0;
            xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
            return loaded;
        }();
        EXPECT_TRUE(catalog_loaded);
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsd_path.c_str());
        m_schema = parser ? xmlSchemaParse(parser) : nullptr;
        if (parser) {
            xmlSchemaFreeParserCtxt(parser);
        }
    }
    RegisterSchema(const RegisterSchema&) = delete;
    RegisterSchema& operator=(const RegisterSchema&) = delete;
    ~RegisterSchema() {
        if (m_schema) {
            xmlSchemaFree(m_schema);
        }
    }
    bool loaded() const { return m_schema != nullptr; }

    /// The validation errors of the document as (line, message) pairs.
    std::vector<std::pair<long, std::string>> validate(const kal::xml::Document& document) const {
        std::vector<std::pair<long, std::string>> errors;
        xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(m_schema);
        xmlSchemaSetValidStructuredErrors(
            context,
            [](void* sink, xmlErrorPtr error) {
                auto* found = static_cast<std::vector<std::pair<long, std::string>>*>(sink);
                found->emplace_back(error->line, error->message ? error->message : "?");
            },
            &errors);
        const int result =
            xmlSchemaValidateDoc(context, kal::xml::detail::Access::data(document)->doc);
        xmlSchemaFreeValidCtxt(context);
        if (result != 0 && errors.empty()) {
            errors.emplace_back(0,
                                "walidacja nie powiodla sie (kod " + std::to_string(result) + ")");
        }
        return errors;
    }

private:
    xmlSchemaPtr m_schema = nullptr;
};

class register_sets : public RelationsTest {
protected:
    void SetUp() override {
        RelationsTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }

    /// Reads a sample and makes every modelled object a modified version,
    /// so that the feature builder writes it from its record (the source
    /// snapshot stays for the rules that keep the register's own gaps).
    std::vector<ObjectPtr> read_sample(const std::string& file) {
        kal::sketchboard::drawing_loader::RORIZUImporter reader;
        const auto read = reader.import_file(kSamples + "/" + file);
        EXPECT_TRUE(reader.errors.empty()) << (reader.errors.empty() ? "" : reader.errors.front());
        std::vector<ObjectPtr> objects;
        for (const auto& obj : read) {
            if (swd::is_raw_passthrough(*obj)) {
                continue;
            }
            obj->change_type = "modified";
            obj->is_new = false;
            obj->is_modified = true;
            objects.push_back(obj);
        }
        return objects;
    }

    /// Fills the export state as an export entry point does before its first feature.
    void prepare(const std::vector<ObjectPtr>& objects) {
        std::vector<swd::GMLObjectPtr> list(objects.begin(), objects.end());
        swd::reset_export_state(swd::ExportReset::schema_writer_export);
        swd::reserve_source_snapshot_ids(list);
        swd::prepare_objects_for_export(list);
        register_export(objects);
    }

    /// The export document of the members, read back through the hardened
    /// parser so that every element knows its line.
    kal::xml::Document document_of(const std::vector<kal::xml::Element>& members) {
        kal::xml::NsBindings bindings;
        for (const auto& [prefix, uri] : sw::NAMESPACES()) {
            bindings.emplace_back(prefix, uri);
        }
        auto built =
            kal::xml::Document::create(std::string("{") + GML + "}FeatureCollection", bindings);
        built.root().set(std::string("{") + GML + "}id", "KALVIRON_TEST");
        for (const auto& member : members) {
            kal::xml::append(built.root(), member);
        }
        return kal::xml::parse(kal::xml::write_document(built),
                               kal::host::guarded_markup::safe_xml_parser());
    }

    /// "gml:id: message" per error, the feature found by the error's line.
    static std::vector<std::string>
    by_feature(const kal::xml::Document& document,
               const std::vector<std::pair<long, std::string>>& errors) {
        std::vector<std::pair<long, std::string>> starts;
        for (const auto& member : document.root().element_children()) {
            const auto children = member.element_children();
            const std::string id =
                children.empty() ? "?"
                                 : children[0].get(std::string("{") + GML + "}id").value_or("?");
            starts.emplace_back(member.line(),
                                children.empty() ? "?" : children[0].local_name() + " " + id);
        }
        std::vector<std::string> report;
        for (const auto& [line, message] : errors) {
            std::string owner = "(poza obiektami)";
            for (const auto& [start, id] : starts) {
                if (start <= line) {
                    owner = id;
                }
            }
            report.push_back(owner + " [linia " + std::to_string(line) + "]: " + message);
        }
        return report;
    }

    void export_and_validate(const std::string& sample, const char* prefix,
                             const std::string& xsd) {
        const auto objects = read_sample(sample);
        ASSERT_FALSE(objects.empty());
        prepare(objects);

        std::vector<kal::xml::Element> members;
        std::set<std::string> classes;
        std::vector<std::string> refused;
        std::size_t presentations = 0;
        const auto build = [&](const ObjectPtr& obj) {
            swd::ensure_label_position(*obj);
            members.push_back(swd::build_feature_element(*obj, prefix, SRS));
            // Each object also carries its graphic presentation, generated or,
            // where the export would keep the register's own, built afresh,
            // so that every class is checked with one.
            auto presentation = swd::build_generated_presentation_member(*obj, prefix, SRS);
            if (!presentation) {
                presentation = swd::build_prezentacja_graficzna(*obj, prefix, SRS);
            }
            members.push_back(*presentation);
            ++presentations;
        };
        std::size_t without_source = 0;
        std::set<std::string> verbatim;
        for (const auto& obj : objects) {
            classes.insert(obj->object_type);
            try {
                build(obj);
            } catch (const kal::ValueError& error) {
                // A new version needs the source attribute, which the writer
                // never makes up; a register feature without it can only go
                // back as it stands.
                const std::string message = error.what();
                if (message.find(": brak wymaganego atrybutu zrodlo dla ") == std::string::npos) {
                    refused.push_back(obj->object_type + " " + obj->gml_id + ": " + message);
                    continue;
                }
                ++without_source;
                obj->change_type = "unchanged";
                verbatim.insert(obj->gml_id);
                build(obj);
            }
        }
        EXPECT_TRUE(refused.empty())
            << refused.size()
            << " obiektow odrzuconych, pierwszy: " << (refused.empty() ? "" : refused.front());
        RecordProperty("without_source_attribute", static_cast<int>(without_source));
        RecordProperty("features", static_cast<int>(objects.size()));
        RecordProperty("presentations", static_cast<int>(presentations));

        const RegisterSchema schema(kSchemas + "/registers/" + xsd);
        ASSERT_TRUE(schema.loaded()) << xsd;
        const auto document = document_of(members);
        // Errors inside features written back verbatim are the register's own
        // (reported to the documentation centre), not the writer's.
        std::vector<std::string> report;
        std::size_t source_errors = 0;
        for (const auto& line : by_feature(document, schema.validate(document))) {
            bool in_verbatim = false;
            for (const auto& id : verbatim) {
                in_verbatim = in_verbatim || line.find(" " + id + " [linia") != std::string::npos;
            }
            if (in_verbatim) {
                ++source_errors;
            } else {
                report.push_back(line);
            }
        }
        RecordProperty("source_errors", static_cast<int>(source_errors));
        std::string listed;
        for (std::size_t i = 0; i < report.size() && i < 20; ++i) {
            listed += "\n  " + report[i];
        }
        EXPECT_TRUE(report.empty()) << report.size() << " bledow schematu " << xsd << ":" << listed;
        // Every class the reader read is written.
        std::set<std::string> written;
        std::size_t labels = 0;
        for (const auto& member : document.root().element_children()) {
            const auto feature = member.element_children().at(0);
            written.insert(feature.local_name());
            labels += feature.local_name() == "PrezentacjaGraficzna" &&
                      feature.find("{" + swd::namespace_of(prefix) + "}etykieta").has_value();
        }
        EXPECT_EQ(presentations, objects.size());
        EXPECT_GT(labels, 0u);
        for (const auto& name : classes) {
            EXPECT_TRUE(written.count(name) != 0) << name;
        }
    }
};

TEST_F(register_sets, a_feature_the_schema_rejects_is_reported_by_its_gml_id) {
    // The check itself must see faults: a fence without its source
    // attribute breaks the BDOT500 sequence.
    auto fence = object("OT_Ogrodzenia", "PL.PZGIK.0000.BDOT500_F1_2024", "F1", "unchanged");
    fence->przestrzen_nazw = "PL.PZGIK.0000.BDOT500";
    fence->start_obiekt = fence->start_wersja_obiekt = "2024-01-01T00:00:00";
    fence->coordinates = {{0, 0}, {1, 1}};
    fence->set_field("rodzaj_ogrodzenia", kal::Value("m"));
    fence->attributes.set("zrodlo", kal::Value("O"));
    register_export({fence});
    const auto member = swd::build_feature_element(*fence, "ot2021", SRS);
    const auto feature = member.element_children().at(0);
    kal::xml::remove(*feature.find("{" + swd::namespace_of("ot2021") + "}zrodlo"));
    const RegisterSchema schema(kSchemas + "/registers/BDOT500.XSD");
    ASSERT_TRUE(schema.loaded());
    const auto document = document_of({member});
    const auto report = by_feature(document, schema.validate(document));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front().rfind("OT_Ogrodzenia PL.PZGIK.0000.BDOT500_F1_2024 [linia ", 0), 0u)
        << report.front();
}

TEST_F(register_sets, the_egib_sample_is_written_as_schema_valid_features) {
    export_and_validate("dane-EGiB.gml", "egb", "EGIB.XSD");
}

TEST_F(register_sets, the_bdot500_sample_is_written_as_schema_valid_features) {
    export_and_validate("dane-BDOT500.gml", "ot2021", "BDOT500.XSD");
}

TEST_F(register_sets, the_gesut_sample_is_written_as_schema_valid_features) {
    export_and_validate("dane-GESUT.gml", "ges2021", "GESUT.XSD");
}

} // namespace
} // namespace schema_writer_test
