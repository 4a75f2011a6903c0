// The IIP namespaces the stand-in gives new objects, and its namespace check.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/identifier_realms/identifier_realms.hpp"

namespace ir = kal::host::identifier_realms;

namespace {

// Sets just the four fields these tests vary. The defaults leave the namespace blank and the type
// LINE, so entity("OTOG", "new") is a new object still waiting for a namespace. The returned
// pointer is the same one a list holds, which lets a test read a change made through the list.
kal::host::sheet_items::EntityPtr entity(const std::string& code, const std::string& status,
                                         const std::string& przestrzen = "",
                                         const std::string& type = "LINE") {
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
    // Nothing is requested, so the single namespace carried in BDOT500 is used. The count is 1
    // because one object is not new, one is a TEXT label and the parcel belongs to a register that
    // is not selected.
    EXPECT_EQ(ir::bind_new_iip_namespaces(entities, {"BDOT500"}, {}, ""), 1);
    EXPECT_EQ(fresh->gml_przestrzen_nazw, "PL.PZGiK.1.BDOT500");
    EXPECT_EQ(label->gml_przestrzen_nazw, "");
    EXPECT_EQ(parcel->gml_przestrzen_nazw, ""); // EGIB not selected
    // The requested namespace wins.
    EXPECT_EQ(ir::bind_new_iip_namespaces(entities, {"EGIB"}, {{"EGIB", " PL.PZGiK.7.EGiB "}}, ""),
              1);
    // The request had a space at each end and the stored value has none, so binding trims it. The
    // parcel's empty status counts as new.
    EXPECT_EQ(parcel->gml_przestrzen_nazw, "PL.PZGiK.7.EGiB");
}

TEST(identifier_realms, two_carried_namespaces_ask_the_user) {
    // "modified" counts as a drawing object just as "from_gml" does, which leaves the new object
    // with two candidates, A.BDOT500 and B.BDOT500.
    ir::EntityList entities = {entity("OTOG", "from_gml", "A.BDOT500"),
                               entity("OTOG", "modified", "B.BDOT500"), entity("OTOG", "new")};
    try {
        ir::bind_new_iip_namespaces(entities, {"BDOT500"}, {}, "");
        FAIL();
    } catch (const kal::ValueError& error) {
        // A search with rfind from position 0 can match only at the start, so this pins the
        // register prefix and leaves the wording after it free.
        EXPECT_EQ(std::string(error.what()).rfind("BDOT500: ", 0), 0u);
    }
    // Without any carried namespace the object keeps none.
    ir::EntityList lone = {entity("OTOG", "new")};
    EXPECT_EQ(ir::bind_new_iip_namespaces(lone, {"BDOT500"}, {}, ""), 0);
}

TEST(identifier_realms, the_namespace_check_of_a_new_object) {
    EXPECT_NO_THROW(ir::validate_iip_namespace("GESUT", "PL.PZGiK.1004.GESUT"));
    // The cases are empty, blank, an inner space, a "#", and an empty part before, after and
    // between slashes.
    for (const std::string bad : {"", "   ", "PL PZGiK", "PL.#1", "/PL", "PL/", "PL//X"}) {
        // Names the text being tried when a check fails; otherwise failures from different rounds
        // of the loop would look alike.
        SCOPED_TRACE(bad);
        EXPECT_THROW(ir::validate_iip_namespace("GESUT", bad), kal::ValueError);
    }
}

TEST(identifier_realms, the_namespace_check_returns_the_checked_text_to_store) {
    EXPECT_EQ(ir::validate_iip_namespace("GESUT", "PL.PZGiK.1004.GESUT"), "PL.PZGiK.1004.GESUT");
    // White space at the ends, here a space, a tab and a newline, is removed rather than rejected;
    // inside the text it is an error, as "PL PZGiK" shows below.
    EXPECT_EQ(ir::validate_iip_namespace("EGIB", " \tPL.PZGiK.1004.EGIB\n"), "PL.PZGiK.1004.EGIB");
    // Registration has to come before the lookup. The checks after it go through the interface, so
    // they also cover the registered object's forwarding.
    ir::register_standin();
    const auto api = kal::plugin::require_module<ir::Api>(ir::MODULE_NAME);
    EXPECT_EQ(api->validate_iip_namespace("BDOT500", "  PL.PZGiK.1004.BDOT500 "),
              "PL.PZGiK.1004.BDOT500");
    try {
        api->validate_iip_namespace("BDOT500", "PL PZGiK");
        FAIL() << "accepted";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(),
                     "BDOT500: niepoprawna przestrzen nazw IIP nowego obiektu: \"PL PZGiK\".");
    }
}

TEST(identifier_realms, proposals_come_from_the_drawing_first_then_from_the_base_file) {
    // The namespace carried most often wins, the first met on a tie; labels
    // and new objects carry nothing that counts.
    const ir::EntityList drawing = {
        entity("OTBU", "modified", "PL.A.BDOT"), entity("OTBU", "from_gml", "PL.B.BDOT"),
        entity("OTBU", "from_gml", "PL.B.BDOT"), entity("SUWO", "modified", "PL.G1"),
        entity("SUWO", "modified", "PL.G2"),     entity("EGDE", "modified", "PL.LABEL", "TEXT"),
        entity("EGDE", "new", "PL.NEW")};
    // BDOT500 has PL.A.BDOT once and PL.B.BDOT twice, so the later but more frequent one wins.
    // GESUT has one of each, so the first, PL.G1, is taken. EGIB has only a label and a new
    // object, hence no key for it.
    EXPECT_EQ(
        ir::suggest_iip_namespaces(drawing),
        kal::Value::map({{"BDOT500", kal::Value("PL.B.BDOT")}, {"GESUT", kal::Value("PL.G1")}}));
    // A new parcel whose register the drawing does not settle takes the
    // namespace of the base file's parcels.
    const std::string sample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    // The file settles only EGIB, which has a new object and no counted namespace; the two
    // registers settled by the drawing keep their values and come first.
    EXPECT_EQ(ir::suggest_iip_namespaces(drawing, sample),
              kal::Value::map({{"BDOT500", kal::Value("PL.B.BDOT")},
                               {"GESUT", kal::Value("PL.G1")},
                               {"EGIB", kal::Value("PL.PZGiK.1004.EGiB")}}));
    // The sample holds no GESUT object: a new utility gets no proposal.
    EXPECT_EQ(ir::suggest_iip_namespaces({entity("SUWO", "new")}, sample), kal::Value::map());
}

TEST(identifier_realms, an_unusable_base_file_is_a_value_error) {
    const ir::EntityList drawing = {entity("EGDE", "new")};
    // A path of white space alone counts as no path, so the result is an empty map and not an
    // error.
    EXPECT_EQ(ir::suggest_iip_namespaces(drawing, "  "), kal::Value::map());
    EXPECT_THROW(ir::suggest_iip_namespaces(drawing, "/nonexistent/base.gml"), kal::ValueError);
    // This path exists but is a folder, which is refused like a missing file.
    EXPECT_THROW(ir::suggest_iip_namespaces(drawing, std::string(KAL_SAMPLES_DIR)),
                 kal::ValueError);
    // The path is checked even when the drawing settles every register.
    EXPECT_THROW(
        ir::suggest_iip_namespaces({entity("EGDE", "modified", "PL.X")}, "/nonexistent/base.gml"),
        kal::ValueError);
    const auto broken = std::filesystem::temp_directory_path() / "identifier_realms_broken.gml";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. Both elements stay open, which makes the file not well-formed.
    std::ofstream(broken) << "<a><b>";
    try {
        ir::suggest_iip_namespaces(drawing, broken.string());
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        // Only the start of the message, up to the opening bracket, is fixed; the reason that
        // follows may vary.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Nie mozna odczytac bazowego pliku GML " + broken.string() + " (", 0),
                  0U)
            << error.what();
    }
}
