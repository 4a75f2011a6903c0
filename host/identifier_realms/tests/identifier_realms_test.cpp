// The IIP namespaces the stand-in gives new objects, and its namespace check.

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/identifier_realms/identifier_realms.hpp"

namespace ir = kal::host::identifier_realms;

namespace {

kal::host::sheet_items::EntityPtr entity(const std::string& code, const std::string& status,
                                         const std::string& przestrzen = "", const std::string& type = "LINE") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_przestrzen_nazw = przestrzen;
    ent->entity_type = type;
    return ent;
}

} // namespace

TEST(identifier_realms, new_objects_take_the_requested_else_the_one_carried_namespace) {
    const auto carried = entity("OTOG", "from_gml", "PL.PZGiK.1.BDOT500");
    const auto fresh = entity("OTOG", "new");
    const auto label = entity("OTOG", "new", "", "TEXT");
    const auto parcel = entity("EGDE", "", "");
    ir::EntityList entities = {carried, fresh, label, parcel};
    EXPECT_EQ(ir::bind_new_iip_namespaces(entities, {"BDOT500"}, {}, ""), 1);
    EXPECT_EQ(fresh->gml_przestrzen_nazw, "PL.PZGiK.1.BDOT500");
    EXPECT_EQ(label->gml_przestrzen_nazw, "");
    EXPECT_EQ(parcel->gml_przestrzen_nazw, "");  // EGIB not selected
    // The requested namespace wins.
    EXPECT_EQ(ir::bind_new_iip_namespaces(entities, {"EGIB"}, {{"EGIB", " PL.PZGiK.7.EGiB "}}, ""), 1);
    EXPECT_EQ(parcel->gml_przestrzen_nazw, "PL.PZGiK.7.EGiB");
}

TEST(identifier_realms, two_carried_namespaces_ask_the_user) {
    ir::EntityList entities = {entity("OTOG", "from_gml", "A.BDOT500"), entity("OTOG", "modified", "B.BDOT500"),
                               entity("OTOG", "new")};
    try {
        ir::bind_new_iip_namespaces(entities, {"BDOT500"}, {}, "");
        FAIL();
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("BDOT500: ", 0), 0u);
    }
    // Without any carried namespace the object keeps none.
    ir::EntityList lone = {entity("OTOG", "new")};
    EXPECT_EQ(ir::bind_new_iip_namespaces(lone, {"BDOT500"}, {}, ""), 0);
}

TEST(identifier_realms, the_namespace_check_of_a_new_object) {
    EXPECT_NO_THROW(ir::validate_iip_namespace("GESUT", "PL.PZGiK.1004.GESUT"));
    for (const std::string bad : {"", "   ", "PL PZGiK", "PL.#1", "/PL", "PL/", "PL//X"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ir::validate_iip_namespace("GESUT", bad), kal::ValueError);
    }
}

TEST(identifier_realms, the_namespace_check_returns_the_checked_text_to_store) {
    EXPECT_EQ(ir::validate_iip_namespace("GESUT", "PL.PZGiK.1004.GESUT"), "PL.PZGiK.1004.GESUT");
    EXPECT_EQ(ir::validate_iip_namespace("EGIB", " \tPL.PZGiK.1004.EGIB\n"), "PL.PZGiK.1004.EGIB");
    ir::register_standin();
    const auto api = kal::plugin::require_module<ir::Api>(ir::MODULE_NAME);
    EXPECT_EQ(api->validate_iip_namespace("BDOT500", "  PL.PZGiK.1004.BDOT500 "), "PL.PZGiK.1004.BDOT500");
    try {
        api->validate_iip_namespace("BDOT500", "PL PZGiK");
        FAIL() << "accepted";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "BDOT500: niepoprawna przestrzen nazw IIP nowego obiektu: \"PL PZGiK\".");
    }
}
