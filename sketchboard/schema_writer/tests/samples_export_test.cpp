// The register samples go through read -> full export -> schema check:
// every source feature comes out with its identifiers, and the only schema
// findings are the register's own defects, reported as such.

#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/threads.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;
namespace dl = kal::sketchboard::drawing_loader;

struct Sample {
    const char* file;
    rf::GMLNamespace register_namespace;
    const char* schema_type;
    // Name of the output file, made of the base name praca given to the export and a register
    // suffix.
    const char* written;
    /// The register's own schema findings (the GESUT sample has empty zrodlo and status).
    std::vector<std::string> defects;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case shows the sample's file
// name instead of the raw bytes of the struct.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.file; }

/// The gml:ids of the features (and the lokalnyIds inside them) of a file.
std::pair<std::multiset<std::string>, std::multiset<std::string>>
identifiers(const std::string& file) {
    const auto document = kal::xml::parse_file(file, kal::host::guarded_markup::safe_xml_parser());
    std::multiset<std::string> gml_ids;
    std::multiset<std::string> local_ids;
    // Multisets keep repeats, so an identifier written twice or lost once shows up in the
    // comparison. A feature without gml:id is counted as an empty text rather than skipped.
    for (const auto& member : document.root().element_children()) {
        if (member.local_name() != "featureMember") {
            continue;
        }
        for (const auto& feature : member.element_children()) {
            gml_ids.insert(feature.get(std::string("{") + GML + "}id").value_or(""));
            // Walks the whole subtree, since lokalnyId sits deeper inside a feature, not among its
            // direct children.
            for (const auto& element : feature.iter()) {
                if (element.local_name() == "lokalnyId") {
                    local_ids.insert(element.text_or_empty());
                }
            }
        }
    }
    return {gml_ids, local_ids};
}

class samples_export : public DriverTest, public ::testing::WithParamInterface<Sample> {
protected:
};

TEST_P(samples_export, every_source_feature_comes_out_with_its_identifiers) {
    const Sample& sample = GetParam();
    const std::string source = samples_dir() + "/" + sample.file;
    dl::RORIZUImporter reader;
    auto records = reader.import_file(source);
    ASSERT_TRUE(reader.errors.empty());
    for (const auto& obj : records) {
        // Nothing is edited in this round trip; every record is declared unchanged so that
        // remaining schema findings belong to the register's data and not to an edit.
        obj->change_type = "unchanged";
    }
    // The restored list, not the records as read, is what gets exported and compared with the
    // source.
    const auto objects = swd::restore_source_passthrough_features(records, source);

    sw::ExportAllOptions options;
    options.srs_name = "urn:ogc:def:crs:EPSG::2179";
    options.protected_paths = {source};
    const auto written = sw::export_all_gml(objects, path("wynik"), "praca", options);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, path("wynik") + "/" + sample.written);

    // The two lists separate blame: findings caused by the program must be none, while those
    // inherited from the register must match the sample's list in number and order.
    EXPECT_TRUE(sw::pop_program_xsd_warnings().empty());
    const auto defects = sw::pop_source_defect_warnings();
    ASSERT_EQ(defects.size(), sample.defects.size());
    for (std::size_t i = 0; i < defects.size(); ++i) {
        // Only the beginning is compared, because the rest of the message quotes an example from
        // the data.
        EXPECT_EQ(defects[i].rfind(sample.defects[i], 0), 0u) << defects[i];
    }

    const auto [source_ids, source_local_ids] = identifiers(source);
    const auto [output_ids, output_local_ids] = identifiers(written[0].first);
    EXPECT_EQ(output_ids, source_ids);
    EXPECT_EQ(output_local_ids, source_local_ids);

    // The written file against the register schema, as xmllint would check it.
    const auto check = sg::validate_xsd(*m_gate, written[0].first, sample.schema_type);
    // A sample with known defects must fail validation: a valid result would mean the export had
    // altered the faulty values.
    EXPECT_EQ(check.valid, sample.defects.empty());
    for (const auto& error : check.errors) {
        const std::string text = error.as_str();
        // The brace before the name ends the namespace part, so only elements called exactly
        // zrodlo or status match.
        EXPECT_TRUE(text.find("}zrodlo'") != std::string::npos ||
                    text.find("}status'") != std::string::npos)
            << text;
    }
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The signature carries the time of writing.
    std::string whole = text.str();
    // Cuts from each Data: label up to the next opening angle bracket, which stays, or to the end
    // of the text if there is none. Two runs then differ only where the exported content differs.
    for (std::size_t at = whole.find(" Data: "); at != std::string::npos;
         at = whole.find(" Data: ", at + 1)) {
        const std::size_t end = whole.find('<', at);
        whole.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return whole;
}

TEST_P(samples_export, one_thread_starts_none_and_more_threads_write_the_same_file) {
    const Sample& sample = GetParam();
    const std::string source = samples_dir() + "/" + sample.file;
    // Each run reads the source again, so the second export cannot be affected by objects the
    // first one handled.
    const auto export_into = [&](const std::string& folder) {
        dl::RORIZUImporter reader;
        auto records = reader.import_file(source);
        for (const auto& obj : records) {
            obj->change_type = "unchanged";
        }
        const auto objects = swd::restore_source_passthrough_features(records, source);
        sw::ExportAllOptions options;
        options.srs_name = "urn:ogc:def:crs:EPSG::2179";
        options.protected_paths = {source};
        const auto written = sw::export_all_gml(objects, path(folder), "praca", options);
        // Drained so that no warnings pass from one run to the next; their content is checked in
        // the test above.
        sw::pop_program_xsd_warnings();
        sw::pop_source_defect_warnings();
        return written.empty() ? std::string() : file_text(written[0].first);
    };
    const std::size_t started = kal::threads::threads_started();
    const std::string one = export_into("jeden");
    EXPECT_EQ(kal::threads::threads_started(), started);
    // An export that wrote nothing yields an empty text, and two such runs would compare equal, so
    // the first result must have content.
    ASSERT_FALSE(one.empty());

    sw::set_worker_threads(4);
    EXPECT_EQ(export_into("wiele"), one);
    if (kal::threads::hardware_threads() > 1) {
        // At least the written tree is freed on a thread of its own.
        EXPECT_GT(kal::threads::threads_started(), started);
    }
}

// The GESUT text stops after Linia because an object's own identification follows. The schema type
// names each case, as GoogleTest needs unique names of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    registers, samples_export,
    ::testing::Values(
        Sample{"dane-EGiB.gml", rf::GMLNamespace::EGIB, "EGIB", "praca-EGiB.gml", {}},
        Sample{"dane-BDOT500.gml", rf::GMLNamespace::BDOT500, "BDOT500", "praca-BDOT500.gml", {}},
        Sample{"dane-GESUT.gml",
               rf::GMLNamespace::GESUT,
               "GESUT",
               "praca-GESUT.gml",
               {"GESUT: 2 bledow XSD w obiektach, ktorych nie edytowano - sa juz w pliku z zasobu "
                "(np. [Linia "}}),
    [](const ::testing::TestParamInfo<Sample>& param_info) {
        return std::string(param_info.param.schema_type);
    });

} // namespace
