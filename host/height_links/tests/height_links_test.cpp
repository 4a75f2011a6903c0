/*
 * Checks the height-link functions on small hand-made entities, from single link values up to
 * whole entity lists. Link values are normalised under a fixed owner namespace and compared by
 * their Python-style repr, which shows tuples, lists and order in a single text. The entity tests
 * build their objects with one helper, and the later ones change them in place and look at the
 * same objects again. Rebinding depends on order: the snapshot must be taken before the identity
 * changes.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/height_links/height_links.hpp"

namespace hl = kal::host::height_links;
using kal::Value;

TEST(height_links, links_become_identity_pairs_or_gml_id_texts) {
    struct Case {
        const char* note;
        Value refs;
        const char* expected;
    };
    // The owner's namespace is NS.A in each case, so the pair ('', 'b') must come out as ('NS.A',
    // 'b'). In the repeats case the bare "e" becomes ('NS.A', 'e') and then equals the explicit
    // pair after it, leaving one.
    const Case cases[] = {
        {"none", Value(), "[]"},
        {"pairs stripped, empty namespace from the owner",
         Value::list(
             {Value::tuple({Value(" NS.B "), Value(" a ")}), Value::list({Value(""), Value("b")})}),
         "[('NS.B', 'a'), ('NS.A', 'b')]"},
        {"a bare lokalnyId takes the owner's namespace", Value::list({Value("c")}),
         "[('NS.A', 'c')]"},
        {"a gml:id reference stays a text", Value::list({Value(" #G1 ")}), "['#G1']"},
        {"maps under either spelling",
         Value::list({Value::map({{"przestrzen_nazw", Value("NS.C")}, {"lokalnyId", Value("d")}})}),
         "[('NS.C', 'd')]"},
        {"blanks, pairs without lokalnyId and repeats dropped",
         Value::list({Value(" "), Value::tuple({Value("NS.A"), Value("")}), Value("e"),
                      Value::tuple({Value("NS.A"), Value("e")})}),
         "[('NS.A', 'e')]"},
        {"a lone pair is one link", Value::tuple({Value("NS.D"), Value("f")}), "[('NS.D', 'f')]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::py_repr(hl::normalize_identity_refs("NS.A", c.refs)), c.expected);
    }
}

TEST(height_links, the_registered_module_answers_like_the_function) {
    // The registry is shared by the process, so it is cleared first to keep an Api left by another
    // test from answering, and cleared again at the end.
    kal::plugin::Registry::instance().reset_for_tests();
    hl::register_standin();
    const auto api = kal::plugin::Registry::instance().require<hl::Api>(hl::MODULE_NAME);
    EXPECT_EQ(kal::py::py_repr(api->normalize_identity_refs("NS", Value::list({Value("x")}))),
              "[('NS', 'x')]");
    kal::plugin::Registry::instance().reset_for_tests();
}

namespace {

using kal::host::sheet_items::DxfEntity;

// Objects count as existing ones unless "new" is passed as the status; the entity type stays at
// its default.
std::shared_ptr<DxfEntity> gesut(const char* code, const char* space, const char* local,
                                 const char* status = "from_gml") {
    auto ent = std::make_shared<DxfEntity>();
    ent->gml_code = code;
    ent->gml_przestrzen_nazw = space;
    ent->gml_local_id = local;
    ent->gml_status = status;
    return ent;
}

} // namespace

TEST(height_links, entity_operations_read_identity_kind_state_and_refs) {
    auto point = gesut("SURZ", " NS ", " r1 ");
    point->gml_attributes.set(hl::REVERSE, Value::list({Value("p1")}));
    EXPECT_EQ(kal::py::py_repr(hl::identity(*point)), "('NS', 'r1')");
    EXPECT_TRUE(hl::is_height(*point));
    EXPECT_TRUE(hl::is_height(*gesut("GES_Rzedna", "NS", "r2")));
    EXPECT_FALSE(hl::is_height(*gesut("SUGA", "NS", "p1")));
    EXPECT_EQ(kal::py::py_repr(hl::refs(*point, hl::REVERSE)), "['p1']");
    EXPECT_TRUE(hl::refs(*point, hl::FORWARD).is_none());
    EXPECT_TRUE(hl::active(*point));
    for (const char* status : {"deleted", "historical"}) {
        EXPECT_FALSE(hl::active(*gesut("SURZ", "NS", "r", status))) << status;
    }
    // The point was active just above, so visibility alone makes the difference here.
    point->visible = false;
    EXPECT_FALSE(hl::active(*point));
}

TEST(height_links, rebinding_follows_identities_bound_after_the_snapshot) {
    auto point = gesut("SURZ", "", "tmp", "new");
    auto parent = gesut("SUGA", "NS", "p1", "new");
    parent->gml_attributes.set(hl::FORWARD, Value::list({Value("tmp"), Value("other")}));
    parent->gml_attributes.set(hl::IDENTITIES().at(hl::FORWARD),
                               Value::list({Value::tuple({Value(""), Value("tmp")})}));
    const hl::EntityList entities = {point, parent};
    // The snapshot records ('', 'tmp') for the point. Entries are keyed by run-time serial, which
    // lets the rebind find the point again once its namespace and lokalnyId are both replaced.
    const Value pending = hl::pending_gesut_identities(entities);
    EXPECT_EQ(pending.size(), 2U);
    // This copy is read again at the end and must still show ('', 'tmp'), so the rebind may not
    // write into storage shared with earlier copies.
    const Value shared_before = parent->gml_attributes;
    point->gml_przestrzen_nazw = "NS";
    point->gml_local_id = "r9";
    hl::rebind_gesut_references(entities, pending);
    // The bare text named the point in the parent's namespace ("NS" != ""), so
    // only the identity pair follows.
    EXPECT_EQ(kal::py::py_repr(parent->gml_attributes.get_or(hl::FORWARD)), "['tmp', 'other']");
    EXPECT_EQ(kal::py::py_repr(parent->gml_attributes.get_or(hl::IDENTITIES().at(hl::FORWARD))),
              "[('NS', 'r9')]");
    EXPECT_EQ(kal::py::py_repr(shared_before.get_or(hl::IDENTITIES().at(hl::FORWARD))),
              "[('', 'tmp')]");
}

TEST(height_links, namespace_of_new_utility_objects_is_checked_and_bound) {
    auto old_point = gesut("SURZ", "PL.NS", "r1");
    auto fresh = gesut("SUGA", "", "", "new");
    auto named = gesut("SUGA", "PL.X", "", "new");
    auto parcel = gesut("EGDZ", "", "", "new");
    const hl::EntityList entities = {old_point, fresh, named, parcel};
    EXPECT_EQ(hl::validate_explicit_gesut_namespace(entities, " PL.A "), "PL.A");
    EXPECT_EQ(hl::validate_explicit_gesut_namespace(entities, ""), "PL.NS");
    EXPECT_THROW(hl::validate_explicit_gesut_namespace(entities, "PL A"), kal::ValueError);
    EXPECT_THROW(hl::validate_explicit_gesut_namespace(entities, "#PL"), kal::ValueError);
    // A second existing object with another namespace leaves no single candidate, so the result is
    // empty rather than PL.NS or PL.OTHER.
    auto other = gesut("SUGA", "PL.OTHER", "p2");
    EXPECT_EQ(hl::validate_explicit_gesut_namespace({old_point, other}, ""), "");
    // Three outcomes follow: fresh takes the namespace, named keeps PL.X because it already has
    // one, and parcel stays empty because EGDZ is no utility code.
    hl::bind_new_gesut_namespaces(entities, "PL.NS");
    EXPECT_EQ(fresh->gml_przestrzen_nazw, "PL.NS");
    EXPECT_EQ(named->gml_przestrzen_nazw, "PL.X");
    EXPECT_EQ(parcel->gml_przestrzen_nazw, "");
}
