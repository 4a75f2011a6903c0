// Source snapshots pinned where a changed order or a dropped exclusion would
// slip through: the feature found by its gml:id before the one found by its
// identity, and elevation-point context keys that are ambiguous.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

constexpr const char* kFeatureKey = kal::host::register_features::SOURCE_FEATURE_XML_ATTR;

class snapshot_rules : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::height_links::register_standin();
        m_dir.emplace(kal::fs::make_temp_dir_beside(
            std::filesystem::path(::testing::TempDir()) / "x", "snap"));
    }

    std::string write(const std::string& members) {
        const std::string path =
            (m_dir->path() / ("f" + std::to_string(m_files++) + ".gml")).string();
        kal::fs::write_file_bytes(path, std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )") +
                                            R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="C">
)" + members + "</gml:FeatureCollection>\n");
        return path;
    }

    std::optional<kal::fs::TempDir> m_dir;
    int m_files = 0;
};

std::string parcel_member(const std::string& gml_id, const std::string& local_id) {
    return "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"" + gml_id +
           "\"><egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>" + local_id +
           "</egb:lokalnyId><egb:wersjaId>2024-01-01T10:00:00</egb:wersjaId></"
           "egb:EGB_IdentyfikatorIIP>"
           "</egb:idIIP></egb:EGB_DzialkaEwidencyjna></gml:featureMember>\n";
}

/// The gml:id of the snapshot an entity received, "" without one.
std::string snapshot_id(const EntityPtr& ent) {
    const Value* text = ent->gml_original_attributes.find(kFeatureKey);
    if (text == nullptr || !text->is_str()) {
        return "";
    }
    const auto doc = kal::xml::parse(text->as_str(), kal::host::guarded_markup::safe_xml_parser());
    return doc.root().get("{http://www.opengis.net/gml/3.2}id").value_or("");
}

} // namespace

// --- the order of the two feature indexes ------------------------------------------------

TEST_F(snapshot_rules, the_feature_of_the_composed_gml_id_wins_over_the_one_of_the_identity) {
    // By gml:id the entity names the first feature (whose own lokalnyId is another);
    // by lokalnyId and wersjaId it names the second, which is unique in the file.
    const std::string by_id = parcel_member(gml_id_of("h"), "h-renumbered");
    const std::string by_identity = parcel_member("OTHER-ID", "h");
    for (const bool identity_first : {false, true}) {
        SCOPED_TRACE(identity_first ? "identity feature first in the file"
                                    : "gml:id feature first in the file");
        const std::string path = write(identity_first ? by_identity + by_id : by_id + by_identity);
        auto named = egib("EGDE", "h");
        auto elsewhere = egib("EGDE", "h");
        elsewhere->gml_przestrzen_nazw = "OTHER.NS"; // its composed id is not in the file
        const auto result = dpd::hydrate_source_snapshots_from_gml({named, elsewhere}, path);
        ASSERT_EQ(result.message, "");
        EXPECT_EQ(result.restored, 2);
        EXPECT_EQ(snapshot_id(named), gml_id_of("h"));
        EXPECT_EQ(named->gml_original_attributes["_formal_gml_id"], Value(gml_id_of("h")));
        EXPECT_EQ(snapshot_id(elsewhere), "OTHER-ID");
    }
}

// --- ambiguous identities of the elevation-point context ---------------------------------

namespace {

EntityPtr height_point(const char* local, const char* space, const char* status = "from_gml") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "POINT";
    ent->gml_code = "SURZ";
    ent->gml_local_id = local;
    ent->gml_przestrzen_nazw = space;
    ent->gml_status = status;
    return ent;
}

} // namespace

TEST_F(snapshot_rules, a_lokalny_id_of_several_active_points_names_none_of_them) {
    struct Case {
        const char* note;
        EntityList points;
        std::size_t identities;
        bool bare; // "r1" names a point by itself
    };
    const auto single = height_point("r1", "NS");
    const Case cases[] = {
        {"one point", {single}, 1, true},
        {"the same entity listed twice", {single, single}, 1, true},
        {"two namespaces", {height_point("r1", "NS"), height_point("r1", "OTHER")}, 2, false},
        {"three namespaces",
         {height_point("r1", "A"), height_point("r1", "B"), height_point("r1", "C")},
         3,
         false},
        // The ended twin is not active: the active one is named alone.
        {"an ended twin",
         {height_point("r1", "NS"), height_point("r1", "OTHER", "historical")},
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto context = dpd::build_existing_rzedna_context(c.points);
        EXPECT_EQ(context.by_identity.size(), c.identities);
        EXPECT_EQ(context.by_local_id.count("r1"), c.bare ? 1u : 0u);
        if (c.bare) {
            EXPECT_EQ(context.by_local_id.at("r1"), c.points.front());
        }
    }
    // Blanks round the namespace give the same identity: two active points claim it.
    EXPECT_THROW(
        dpd::build_existing_rzedna_context({height_point("r1", "NS"), height_point(" r1", " NS ")}),
        kal::ValueError);
}
