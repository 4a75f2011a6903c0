/*
 * Checks how is_mpzp_gml tells planning files from other GML by the root element alone: its own
 * namespace, or the namespaces declared on a gml:FeatureCollection. A table of small files covers
 * the accepted and rejected roots, and files that cannot be read must give false, not an
 * exception.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/zoning_plan_reader/zoning_plan_reader.hpp"

namespace zpr = kal::host::zoning_plan_reader;

namespace {

// Uses a directory of its own, so its files never meet those of the content tests.
std::string write_file(const std::string& name, const std::string& bytes) {
    const auto dir = std::filesystem::temp_directory_path() / "kal_zoning_plan_reader_tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Holds both parts the namespace check looks for, "zagospodarowanieprzestrzenne" and "/app".
constexpr const char* kApp =
    "https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0";

} // namespace

TEST(zoning_plan_reader, planning_files_are_told_by_the_root) {
    // Longer than the 64 KiB read at first (71680 characters against 65536), so the root of the
    // padded file appears only once the rest has been read.
    const std::string padding = "<!--" + std::string(70 * 1024, 'x') + "-->";
    const struct {
        const char* name;
        std::string text;
        bool planning;
    } cases[] = {
        {"act.gml", std::string("<app:AktPlanowaniaPrzestrzennego xmlns:app=\"") + kApp + "\"/>",
         true},
        {"upper.gml",
         "<a:Akt "
         "xmlns:a=\"HTTPS://WWW.GOV.PL/static/ZagospodarowaniePrzestrzenne/schemas/APP/2.0\"/>",
         true},
        {"collection.gml",
         std::string(
             "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:app=\"") +
             kApp + "\"><gml:featureMember/></gml:FeatureCollection>",
         true},
        // The root's start tag only after the first stretch read.
        {"late_root.gml", padding + "<app:Akt xmlns:app=\"" + kApp + "\"/>", true},
        {"register.gml",
         "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
         "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\"/>",
         false},
        // A planning namespace declared on a root that is no feature collection.
        {"other_root.gml", std::string("<x:Root xmlns:x=\"urn:x\" xmlns:app=\"") + kApp + "\"/>",
         false},
        {"other_schema.gml",
         "<a:Akt xmlns:a=\"https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/\"/>",
         false},
        {"broken.gml", "<app:Akt xmlns:app=", false},
        {"empty.gml", "", false},
        {"entity.gml",
         "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r xmlns=\"urn:x\">&e;</r>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zpr::MPZPRegisterReader::is_mpzp_gml(write_file(c.name, c.text)), c.planning);
    }
    // A path that cannot be opened answers false as well.
    EXPECT_FALSE(zpr::MPZPRegisterReader::is_mpzp_gml("/nonexistent/plan.gml"));
}

TEST(zoning_plan_reader, the_shared_register_samples_are_no_planning_files) {
    // These register exports must be left to other readers, so none may be claimed here.
    for (const char* sample : {"dane-EGiB.gml", "dane-BDOT500.gml", "dane-GESUT.gml"}) {
        EXPECT_FALSE(
            zpr::MPZPRegisterReader::is_mpzp_gml(std::string(KAL_SAMPLES_DIR) + "/" + sample))
            << sample;
    }
}
