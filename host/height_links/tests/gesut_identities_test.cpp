// GESUT identities around the binding of namespaces to new objects.

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/height_links/height_links.hpp"

namespace hl = kal::host::height_links;

namespace {

// Status comes first and the lokalnyId may be left out, so a call with two arguments builds a LINE
// of code SUWO without a lokalnyId; passing MTEXT turns it into a label.
kal::host::sheet_items::EntityPtr gesut(const std::string& status, const std::string& przestrzen,
                                        const std::string& local_id = "", const std::string& type = "LINE") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->gml_code = "SUWO";
    ent->gml_status = status;
    ent->gml_przestrzen_nazw = przestrzen;
    ent->gml_local_id = local_id;
    ent->entity_type = type;
    return ent;
}

} // namespace

TEST(gesut_identities, the_explicit_namespace_is_checked_and_bound_to_new_objects) {
    const auto carried = gesut("from_gml", "PL.PZGiK.1.GESUT", "a1");
    const auto fresh = gesut("new", "");
    const auto label = gesut("new", "", "", "MTEXT");
    const hl::EntityList entities = {carried, fresh, label};
    // Of the three entities only carried holds a lokalnyId, and one recorded identity is expected.
    const auto pending = hl::pending_gesut_identities(entities);
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(hl::validate_explicit_gesut_namespace(entities, " PL.PZGiK.1.GESUT "), "PL.PZGiK.1.GESUT");
    EXPECT_THROW(hl::validate_explicit_gesut_namespace(entities, "PL.PZGiK.2.GESUT"), kal::ValueError);
    EXPECT_THROW(hl::validate_explicit_gesut_namespace(entities, "PL PZGiK"), kal::ValueError);
    EXPECT_EQ(hl::validate_explicit_gesut_namespace(entities, ""), "");
    // An empty namespace must leave fresh untouched, which keeps it eligible for the real binding
    // that follows.
    hl::bind_new_gesut_namespaces(entities, "");
    EXPECT_EQ(fresh->gml_przestrzen_nazw, "");
    hl::bind_new_gesut_namespaces(entities, "PL.PZGiK.1.GESUT");
    EXPECT_EQ(fresh->gml_przestrzen_nazw, "PL.PZGiK.1.GESUT");
    // The label is new and has no namespace either, so its MTEXT type alone keeps it from being
    // bound.
    EXPECT_EQ(label->gml_przestrzen_nazw, "");
}
