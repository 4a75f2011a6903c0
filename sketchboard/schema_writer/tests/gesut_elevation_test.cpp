/*
 * Checks how GESUT elevation points are read and linked to the conduits they belong to, and when a
 * manhole cover gets its legacy relation to a chamber. The tests register a set of objects for
 * export, let a swd function append children to a scratch feature, and compare the hrefs found
 * there. Links resolve against the registered set, so registration has to come before writing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

constexpr const char* kNs = "PL.PZGIK.0000.GESUT";

// The helpers fix the namespace, so a point is told apart by its local id and by whether its
// version has ended. Two points may share a local id and differ in gml:id, which is how the
// ambiguous cases are made.
class gesut_elevation : public RelationsTest {
protected:
    ObjectPtr point(const char* gml_id, const char* local_id, bool ended = false) {
        auto p = object("GES_Rzedna", gml_id, local_id, "unchanged");
        p->przestrzen_nazw = kNs;
        if (ended) {
            p->koniec_wersja_obiekt = "2024-01-01T00:00:00";
        }
        return p;
    }
    ObjectPtr conduit() {
        auto c = object("GES_PrzewodWodociagowy", "C1", "LC", "modified");
        c->przestrzen_nazw = kNs;
        return c;
    }
    /// The hrefs of the rzednaObiektu children written for the owner.
    std::vector<std::string> written(const rf::GMLObject& owner) {
        const auto feature = scratch_feature("ges2021");
        swd::append_ges_rzedna_refs(feature, owner, "ges2021");
        // A child without an href still adds an empty string, so it shows up in the comparison
        // instead of vanishing.
        std::vector<std::string> hrefs;
        for (const auto& child : feature.element_children()) {
            EXPECT_EQ(child.local_name(), "rzednaObiektu");
            EXPECT_EQ(child.get(std::string("{") + XLINK_NS + "}type").value_or(""), "simple");
            hrefs.push_back(child.get(std::string("{") + XLINK_NS + "}href").value_or(""));
        }
        return hrefs;
    }
};

TEST_F(gesut_elevation, elevation_values_come_from_the_field_then_the_attributes) {
    auto p = point("R1", "L1");
    // The field rzedna_dna also answers for rzedna_dolu as long as rzedna_dolu itself is unset.
    p->set_field("rzedna_dna", Value(98.5));
    EXPECT_EQ(swd::resolve_ges_rzedna_value(*p, "rzedna_dolu"), std::optional<Value>(Value(98.5)));
    EXPECT_EQ(swd::resolve_ges_rzedna_value(*p, "rzedna_gory"), std::nullopt);
    // An empty attribute is returned as an empty value, which differs from nullopt, the answer
    // when nothing is stored.
    p->attributes.set("rzedna_gory", Value(""));
    EXPECT_EQ(swd::resolve_ges_rzedna_value(*p, "rzedna_gory"), std::optional<Value>(Value("")));
    // Zero counts as a value: it replaces the 98.5 from rzedna_dna and is not treated as missing.
    p->set_field("rzedna_dolu", Value(0));
    EXPECT_EQ(swd::resolve_ges_rzedna_value(*p, "rzedna_dolu"), std::optional<Value>(Value(0)));
}

TEST_F(gesut_elevation, links_resolve_to_the_one_active_exported_point_written_bare) {
    auto owner = conduit();
    owner->set_field("linked_rzedna_local_ids", Value::list({Value("L1"), Value("L2")}));
    register_export({owner, point("R1", "L1"), point("R2", "L2")});
    EXPECT_EQ(written(*owner), (std::vector<std::string>{"R1", "R2"}));
    // The identities take precedence over the local ids.
    owner->attributes.set("_linked_rzedna_identities",
                          Value::list({Value::tuple({Value(kNs), Value("L2")})}));
    EXPECT_EQ(written(*owner), (std::vector<std::string>{"R2"}));
    // A conduit without links writes nothing.
    EXPECT_TRUE(written(*conduit()).empty());
}

TEST_F(gesut_elevation, closed_points_serve_only_ended_owners_and_baseline_copies) {
    // This owner is active and its one candidate is closed, so the link stays unresolved and the
    // error prints the identity as a Python tuple. With _carry_baseline_state set, the same closed
    // point is accepted.
    auto owner = conduit();
    owner->attributes.set("_linked_rzedna_identities",
                          Value::list({Value::tuple({Value(kNs), Value("L1")})}));
    register_export({owner, point("R1_old", "L1", true)});
    EXPECT_EQ(error_message<kal::ValueError>([&] { written(*owner); }),
              "GES_RZEDNA_AMBIGUOUS_OR_MISSING_IDENTITY: ('PL.PZGIK.0000.GESUT', 'L1')");
    owner->attributes.set("_carry_baseline_state", Value(true));
    EXPECT_EQ(written(*owner), (std::vector<std::string>{"R1_old"}));

    auto ended = conduit();
    ended->koniec_obiekt = "2024-02-02T00:00:00";
    ended->attributes.set("_linked_rzedna_identities",
                          Value::list({Value::tuple({Value(kNs), Value("L1")})}));
    // The ended owner takes the closed version R1_old although the active R1_new has the same
    // identity.
    register_export({ended, point("R1_new", "L1"), point("R1_old", "L1", true)});
    EXPECT_EQ(written(*ended), (std::vector<std::string>{"R1_old"}));
    // Being closed is not enough: with two closed versions there is no single match, and the call
    // throws.
    register_export({ended, point("R1_a", "L1", true), point("R1_b", "L1", true)});
    EXPECT_THROW(written(*ended), kal::ValueError);
    // Two active versions are ambiguous for an active owner too.
    register_export({owner, point("R1_c", "L1"), point("R1_d", "L1")});
    // The owner still carries the baseline flag set above, so the flag does not settle a choice
    // between two active versions.
    EXPECT_THROW(written(*owner), kal::ValueError);
}

TEST_F(gesut_elevation, gml_id_references_must_name_an_exported_object) {
    auto owner = conduit();
    // A text item that starts with # is looked up by gml:id instead of by namespace and local id.
    // The href is still written without the #, and an id outside the export is an error, not a
    // skipped link.
    owner->attributes.set("_linked_rzedna_identities", Value::list({Value("#R1")}));
    register_export({owner, point("R1", "L1")});
    EXPECT_EQ(written(*owner), (std::vector<std::string>{"R1"}));
    owner->attributes.set("_linked_rzedna_identities", Value::list({Value("#R9")}));
    EXPECT_EQ(error_message<kal::ValueError>([&] { written(*owner); }),
              "GES_RZEDNA_UNRESOLVED_RELATION: #R9");
}

TEST_F(gesut_elevation, without_the_height_links_module_the_call_fails) {
    // Even a conduit without links fails once the module is gone, though with the module present
    // it writes nothing. A missing module therefore cannot pass for an owner with no elevations.
    kal::plugin::Registry::instance().remove(kal::host::height_links::MODULE_NAME);
    EXPECT_THROW(written(*conduit()), kal::ImportError);
}

TEST_F(gesut_elevation, the_legacy_manhole_relation_is_written_only_when_asked) {
    auto cover = object("GES_UrzadzeniaSiecKanalizacyjna", "W1", "LW");
    cover->gml_code = "SUPW";
    cover->set_field("linked_wlaz_parent_local_id", Value("LK"));
    auto chamber = object("GES_UrzadzeniaSiecKanalizacyjna", "K1", "LK");
    register_export({cover, chamber});
    // Each call writes to a fresh feature, so earlier children cannot leak in. An empty result
    // means no child was written, and "?" would mean a child without an href.
    const auto outline_of = [&](const rf::GMLObject& obj) {
        const auto feature = scratch_feature("ges2021");
        swd::append_gesut_legacy_wlaz_relation(feature, obj, "ges2021");
        const auto children = feature.element_children();
        return children.empty()
                   ? std::string()
                   : children[0].get(std::string("{") + XLINK_NS + "}href").value_or("?");
    };
    EXPECT_EQ(outline_of(*cover), "");
    // The same cover wrote nothing a moment ago, so the relation depends on this switch. Its href
    // has a leading #, unlike the elevation references.
    swd::export_state().export_gesut_legacy_relations = true;
    EXPECT_EQ(outline_of(*cover), "#K1");
    // A parent code of SUPS suppresses the relation although LK still names a registered chamber.
    cover->set_field("linked_wlaz_parent_code", Value("SUPS"));
    EXPECT_EQ(outline_of(*cover), "");
    cover->set_field("linked_wlaz_parent_code", Value("SUPK"));
    cover->gml_code = "SUKS";
    EXPECT_EQ(outline_of(*cover), "");
    cover->gml_code = "SUPW";
    // A parent that is not registered leaves the relation out silently, whereas an elevation link
    // without a match throws.
    cover->set_field("linked_wlaz_parent_local_id", Value("NIE_EKSPORTOWANA"));
    EXPECT_EQ(outline_of(*cover), "");
}

} // namespace
} // namespace schema_writer_test
