/*
 * Checks the static class table through the records made from it, using GoogleTest. One expected
 * table, written out by hand, is compared row by row with what the lookup and the by-name factory
 * return; the later cases cover ancestry, field defaults, elevation link fields, refused names,
 * the bare root record and the enum texts. The cases share no mutable state and can run in any
 * order. Adding, removing or re-parenting a class means changing the expected rows together with
 * the totals asserted beside them.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"

namespace rf = kal::host::register_features;
using rf::GeometryType;
using rf::GMLNamespace;

namespace {

// One expected class, in the column order of the initialisers below. The root has no row, because
// it lacks the parent, register and geometry kind that a row describes.
struct ClassRow {
    const char* name;
    // The immediate base, not just some ancestor: a gas conduit row must say "GES_Przewod",
    // although "GMLObject" is also above it.
    const char* parent;
    // Equal to the class name in every row but one: "EGB_Dzialka" models the element
    // "EGB_DzialkaEwidencyjna".
    const char* object_type;
    // Empty for "PrezentacjaGraficzna" alone, since that class is tied to no single register.
    std::optional<GMLNamespace> ns;
    GeometryType geometry;
};

// Short names keep each row of the table readable; they are local to this translation unit through
// the unnamed namespace.
const GMLNamespace E = GMLNamespace::EGIB;
const GMLNamespace B = GMLNamespace::BDOT500;
const GMLNamespace G = GMLNamespace::GESUT;
const GMLNamespace P = GMLNamespace::PRPOG;
const GeometryType PT = GeometryType::POINT;
const GeometryType CU = GeometryType::CURVE;
const GeometryType PO = GeometryType::POLYGON;

// The rows are built on the first call and live until the program ends, so the returned reference
// stays valid for any caller.
const std::vector<ClassRow>& class_rows() {
    static const std::vector<ClassRow> rows = {
        {"EGB_Dzialka", "GMLObject", "EGB_DzialkaEwidencyjna", E, PO},
        {"EGB_Budynek", "GMLObject", "EGB_Budynek", E, PO},
        {"EGB_PunktGraniczny", "GMLObject", "EGB_PunktGraniczny", E, PT},
        {"EGB_KonturKlasyfikacyjny", "GMLObject", "EGB_KonturKlasyfikacyjny", E, PO},
        {"EGB_KonturUzytkuGruntowego", "GMLObject", "EGB_KonturUzytkuGruntowego", E, PO},
        {"EGB_ObrebEwidencyjny", "GMLObject", "EGB_ObrebEwidencyjny", E, PO},
        {"EGB_BlokBudynku", "GMLObject", "EGB_BlokBudynku", E, PO},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem", "GMLObject", "EGB_ObiektTrwaleZwiazanyZBudynkiem", E,
         PO},
        {"EGB_JednostkaEwidencyjna", "GMLObject", "EGB_JednostkaEwidencyjna", E, PO},
        {"EGB_Budowle", "GMLObject", "EGB_Budowle", E, PO},
        {"EGB_AdresNieruchomosci", "GMLObject", "EGB_AdresNieruchomosci", E, PT},
        {"OT_Komunikacja", "GMLObject", "OT_Komunikacja", B, PO},
        {"OT_Skarpa", "GMLObject", "OT_Skarpa", B, PO},
        {"OT_Rzedna", "GMLObject", "OT_Rzedna", B, PT},
        {"OT_BudynekNiewykazanyWEGIB", "GMLObject", "OT_BudynekNiewykazanyWEGIB", B, PO},
        {"OT_ZagospodarowanieTerenu", "GMLObject", "OT_ZagospodarowanieTerenu", B, PT},
        {"OT_Budowle", "GMLObject", "OT_Budowle", B, PO},
        {"OT_Ogrodzenia", "GMLObject", "OT_Ogrodzenia", B, CU},
        {"OT_BlokBudynku", "GMLObject", "OT_BlokBudynku", B, PO},
        {"OT_ObiektTrwaleZwiazanyZBudynkami", "GMLObject", "OT_ObiektTrwaleZwiazanyZBudynkami", B,
         PO},
        {"OT_SportIRekreacja", "GMLObject", "OT_SportIRekreacja", B, PO},
        {"OT_Wody", "GMLObject", "OT_Wody", B, PO},
        {"GES_Przewod", "GMLObject", "GES_Przewod", G, CU},
        {"GES_PrzewodWodociagowy", "GES_Przewod", "GES_PrzewodWodociagowy", G, CU},
        {"GES_PrzewodKanalizacyjny", "GES_Przewod", "GES_PrzewodKanalizacyjny", G, CU},
        {"GES_PrzewodElektroenergetyczny", "GES_Przewod", "GES_PrzewodElektroenergetyczny", G, CU},
        {"GES_PrzewodGazowy", "GES_Przewod", "GES_PrzewodGazowy", G, CU},
        {"GES_PrzewodCieplowniczy", "GES_Przewod", "GES_PrzewodCieplowniczy", G, CU},
        {"GES_PrzewodTelekomunikacyjny", "GES_Przewod", "GES_PrzewodTelekomunikacyjny", G, CU},
        {"GES_PrzewodNiezidentyfikowany", "GES_Przewod", "GES_PrzewodNiezidentyfikowany", G, CU},
        {"GES_PrzewodSpecjalny", "GES_Przewod", "GES_PrzewodSpecjalny", G, CU},
        {"GES_Urzadzenie", "GMLObject", "GES_Urzadzenie", G, PT},
        {"GES_UrzadzeniaSiecWodociagowa", "GES_Urzadzenie", "GES_UrzadzeniaSiecWodociagowa", G, PT},
        {"GES_UrzadzeniaSiecKanalizacyjna", "GES_Urzadzenie", "GES_UrzadzeniaSiecKanalizacyjna", G,
         PT},
        {"GES_UrzadzeniaSiecElektroenergetyczna", "GES_Urzadzenie",
         "GES_UrzadzeniaSiecElektroenergetyczna", G, PT},
        {"GES_UrzadzeniaSiecGazowa", "GES_Urzadzenie", "GES_UrzadzeniaSiecGazowa", G, PT},
        {"GES_UrzadzeniaSiecCieplownicza", "GES_Urzadzenie", "GES_UrzadzeniaSiecCieplownicza", G,
         PT},
        {"GES_UrzadzeniaSiecTelekomunikacyjna", "GES_Urzadzenie",
         "GES_UrzadzeniaSiecTelekomunikacyjna", G, PT},
        {"GES_UrzadzeniaTechniczneSieciSpecjalnej", "GES_Urzadzenie",
         "GES_UrzadzeniaTechniczneSieciSpecjalnej", G, PT},
        {"GES_UrzadzenieNiezidentyfikowane", "GES_Urzadzenie", "GES_UrzadzenieNiezidentyfikowane",
         G, PT},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe", "GES_Urzadzenie",
         "GES_UrzadzeniaTowarzyszczaceLiniowe", G, PT},
        {"GES_InneUrzadzeniaTowarzyszace", "GES_Urzadzenie", "GES_InneUrzadzeniaTowarzyszace", G,
         PT},
        {"GES_Rzedna", "GMLObject", "GES_Rzedna", G, PT},
        {"OS_OgolnyPunktOsnowy", "GMLObject", "OS_OgolnyPunktOsnowy", P, PT},
        {"OS_PunktOsnowyPoziomej", "GMLObject", "OS_PunktOsnowyPoziomej", P, PT},
        {"OS_PunktOsnowyWysokosciowej", "GMLObject", "OS_PunktOsnowyWysokosciowej", P, PT},
        {"OS_PunktOsnowyGrawimetrycznej", "GMLObject", "OS_PunktOsnowyGrawimetrycznej", P, PT},
        {"OS_PunktOsnowyMagnetycznej", "GMLObject", "OS_PunktOsnowyMagnetycznej", P, PT},
        {"PrezentacjaGraficzna", "GMLObject", "PrezentacjaGraficzna", std::nullopt, PT},
    };
    return rows;
}

/// The what() of the E that `action` raises; a marker text when it raises none.
template <class E, class F> std::string message_of(F action) {
    // Inside this template E means the exception type and hides the register constant of the same
    // name. An exception of an unrelated type is not caught here and reaches the test framework,
    // which reports it as a failure.
    try {
        action();
    } catch (const E& error) {
        // The text is copied into the returned string while the exception still exists; a bare
        // pointer from what() would dangle once the handler ends.
        return error.what();
    }
    // Returning a marker instead of an empty text makes a missing exception visible in the failed
    // comparison.
    return "<no exception>";
}

} // namespace

TEST(class_table, holds_every_register_class_with_its_register_object_type_and_geometry) {
    // The two totals complete the loop below. The loop proves that each row is in the table; with
    // distinct row names, 49 rows plus the root make 50, so a class added to the table without a
    // row also fails.
    ASSERT_EQ(class_rows().size(), 49u);
    // The root plus the 46 bound classes, the two bases and the presentation class.
    EXPECT_EQ(rf::all_classes().size(), 50u);
    // Rows are looked up by name, so their order here is not compared with the order of the class
    // table.
    for (const ClassRow& row : class_rows()) {
        SCOPED_TRACE(row.name);
        const rf::ClassInfo* info = rf::find_class(row.name);
        // Both pointers are asserted rather than expected because the next check dereferences
        // them. A failed assertion ends the whole test, so the remaining rows then go unchecked.
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->parent, nullptr);
        EXPECT_EQ(info->parent->name, row.parent);

        const rf::GMLObjectPtr obj = rf::GMLObject::make(row.name);
        EXPECT_EQ(obj->class_name(), row.name);
        EXPECT_EQ(obj->object_type, row.object_type);
        // For "PrezentacjaGraficzna" this compares two empty optionals, which are equal; a record
        // that wrongly carried a register would differ.
        EXPECT_EQ(obj->namespace_, row.ns);
        EXPECT_EQ(obj->geometry_type, row.geometry);
        EXPECT_TRUE(obj->is_new);
        EXPECT_FALSE(obj->is_modified);
        // The member is a general Value that may hold something other than a map, so its kind is
        // settled before its emptiness is checked.
        ASSERT_TRUE(obj->attributes.is_map());
        EXPECT_TRUE(obj->attributes.empty());
        EXPECT_TRUE(obj->coordinates.empty());
        EXPECT_EQ(obj->gml_code, "");
    }
}

// Membership follows the parent links, not likeness of names. "GES_UrzadzeniaSiecWodociagowa"
// answers for itself, then "GES_Urzadzenie", then "GMLObject"; the conduit base is on another
// branch and gives false.
TEST(class_table, class_tests_answer_for_every_ancestor) {
    struct Case {
        const char* made;
        const char* asked;
        bool expected;
    };
    const Case cases[] = {
        {"GES_UrzadzeniaSiecWodociagowa", "GES_Urzadzenie", true},
        {"GES_UrzadzeniaSiecWodociagowa", "GES_UrzadzeniaSiecWodociagowa", true},
        {"GES_UrzadzeniaSiecWodociagowa", "GMLObject", true},
        {"GES_UrzadzeniaSiecWodociagowa", "GES_Przewod", false},
        {"GES_InneUrzadzeniaTowarzyszace", "GES_Urzadzenie", true},
        {"GES_PrzewodGazowy", "GES_Przewod", true},
        {"GES_PrzewodGazowy", "GES_Urzadzenie", false},
        {"GES_Rzedna", "GES_Urzadzenie", false},
        {"GES_Rzedna", "GES_Rzedna", true},
        {"EGB_Budynek", "EGB_Budynek", true},
        {"EGB_BlokBudynku", "EGB_Budynek", false},
        // The class is not its object type: the parcel is no "EGB_DzialkaEwidencyjna".
        {"EGB_Dzialka", "EGB_DzialkaEwidencyjna", false},
        {"OT_Wody", "OT_Skarpa", false},
    };
    for (const Case& c : cases) {
        // The explicit std::string is needed because two C string pointers cannot be joined with
        // +.
        SCOPED_TRACE(std::string(c.made) + " is_a " + c.asked);
        EXPECT_EQ(rf::GMLObject::make(c.made)->is_a(c.asked), c.expected);
    }
}

TEST(class_table, new_records_carry_the_declared_fields_at_their_defaults) {
    const rf::GMLObjectPtr parcel = rf::GMLObject::make("EGB_Dzialka");
    // get_field gives an optional, so comparing it with a Value fails both for a wrong default and
    // for a field the record lacks.
    EXPECT_EQ(parcel->get_field("numer_dzialki"), kal::Value(""));
    EXPECT_EQ(parcel->get_field("klasouzytki"), kal::Value::list());
    EXPECT_EQ(parcel->get_field("adres_dzialki_refs"), kal::Value::list());
    // A declared field without a value holds a null Value, while an unknown field gives nullopt.
    // Presence is asserted first because an empty optional must not be dereferenced.
    ASSERT_TRUE(parcel->get_field("pole_ewidencyjne").has_value());
    EXPECT_TRUE(parcel->get_field("pole_ewidencyjne")->is_none());
    // Every record has a label text, empty by default, ahead of its class fields.
    const std::vector<std::string> keys = parcel->fields().keys();
    // Guards the three index accesses that follow.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "label_text");
    EXPECT_EQ(keys[1], "numer_dzialki");
    EXPECT_EQ(keys[2], "identyfikator_dzialki");

    const rf::GMLObjectPtr attached = rf::GMLObject::make("EGB_ObiektTrwaleZwiazanyZBudynkiem");
    EXPECT_EQ(attached->get_field("budynek_ref"), kal::Value(""));
    EXPECT_EQ(attached->get_field("polilinia_kierunkowa"), kal::Value::list());

    // The rotation default is the number 0.0 and not null, unlike "pole_ewidencyjne" above.
    EXPECT_EQ(rf::GMLObject::make("OT_ZagospodarowanieTerenu")->get_field("kat_obrotu"),
              kal::Value(0.0));
    EXPECT_TRUE(rf::GMLObject::make("OT_Wody")->get_field("poczatek_gory_skarpy")->is_none());
    EXPECT_TRUE(
        rf::GMLObject::make("GES_UrzadzeniaSiecGazowa")->get_field("rodzaj_urzadzenia")->is_none());
    EXPECT_EQ(rf::GMLObject::make("GES_PrzewodGazowy")->get_field("idBranzowy"), kal::Value(""));
    EXPECT_EQ(rf::GMLObject::make("OS_PunktOsnowyPoziomej")->get_field("h_values"),
              kal::Value::list());

    struct Declared {
        const char* class_name;
        const char* field;
        bool expected;
    };
    // These rows pair classes that have a field with near relatives that do not: "rodzaj" is on
    // the sewer conduit but not on the water one. "label_text" is inherited from the root, and
    // "gml_id" gives false because core fields do not count as declared register fields.
    const Declared declared[] = {
        {"GES_PrzewodWodociagowy", "srednica", true},
        {"GES_PrzewodKanalizacyjny", "srednica", true},
        {"GES_PrzewodKanalizacyjny", "rodzaj", true},
        {"GES_PrzewodWodociagowy", "rodzaj", false},
        {"GES_PrzewodElektroenergetyczny", "srednica", false},
        {"GES_PrzewodTelekomunikacyjny", "srednica", false},
        {"GES_UrzadzeniaSiecElektroenergetyczna", "srednica", true},
        {"GES_UrzadzeniaSiecWodociagowa", "wymiar_pionowy", true},
        {"EGB_ObrebEwidencyjny", "nazwa_obrebu", true},
        {"EGB_ObrebEwidencyjny", "nazwa_wlasna", false},
        {"EGB_JednostkaEwidencyjna", "nazwa_wlasna", true},
        {"PrezentacjaGraficzna", "label_text", true},
        {"EGB_Dzialka", "gml_id", false},
    };
    for (const Declared& d : declared) {
        SCOPED_TRACE(std::string(d.class_name) + "." + d.field);
        EXPECT_EQ(rf::GMLObject::make(d.class_name)->is_declared_field(d.field), d.expected);
    }
}

TEST(class_table, utility_records_declare_the_fields_their_elevation_links_set) {
    int points = 0;
    int conduits = 0;
    int devices = 0;
    // Walking the table itself, and not the expected rows, brings the root and both bases under
    // the same rules; the root takes the branch for neither device nor conduit.
    for (const rf::ClassInfo* info : rf::all_classes()) {
        SCOPED_TRACE(info->name);
        const rf::GMLObjectPtr obj = rf::GMLObject::make(info->name);
        // The elevation point is handled first and skipped, because it descends from neither base
        // and would otherwise be held to the rule that unrelated classes lack the parent links.
        if (info->is_a("GES_Rzedna")) {
            ++points;
            EXPECT_EQ(obj->get_field("linked_parent_local_ids"), kal::Value::list());
            EXPECT_EQ(obj->get_field("linked_parent_network_codes"), kal::Value::list());
            ASSERT_TRUE(obj->get_field("linked_parent_center").has_value());
            EXPECT_TRUE(obj->get_field("linked_parent_center")->is_none());
            EXPECT_FALSE(obj->is_declared_field("linked_rzedna_local_ids"));
            continue;
        }
        const bool device = info->is_a("GES_Urzadzenie");
        const bool conduit = info->is_a("GES_Przewod");
        if (!device && !conduit) {
            EXPECT_FALSE(obj->is_declared_field("linked_rzedna_local_ids"));
            EXPECT_FALSE(obj->is_declared_field("linked_parent_local_ids"));
            continue;
        }
        // Both operands are int variables, so the conditional yields the variable itself and the
        // increment lands in the chosen counter. At this point a record that is not a device must
        // be a conduit.
        ++(device ? devices : conduits);
        EXPECT_EQ(obj->get_field("linked_rzedna_local_ids"), kal::Value::list());
        EXPECT_FALSE(obj->is_declared_field("linked_parent_local_ids"));
        // Heights are carried up to devices only.
        for (const char* height : {"rzedna", "rzedna_gory", "rzedna_dolu"}) {
            SCOPED_TRACE(height);
            // The expected answer is the device flag itself: true for "GES_UrzadzeniaSiecGazowa",
            // false for "GES_PrzewodGazowy".
            EXPECT_EQ(obj->is_declared_field(height), device);
            if (device) {
                EXPECT_TRUE(obj->get_field(height)->is_none());
            }
        }
    }
    // The bases count with their classes: nine conduits, eleven devices.
    EXPECT_EQ(points, 1);
    // The totals keep the loop from passing vacuously: if is_a stopped recognising a base, the
    // checks for its classes would be skipped, but the count would fall short.
    EXPECT_EQ(conduits, 9);
    EXPECT_EQ(devices, 11);
}

TEST(class_table, make_refuses_a_name_the_table_does_not_hold) {
    // The first name is a valid object type but not a class name, and the last differs from a
    // class only in letter case; the factory matches class names exactly.
    for (const char* name : {"EGB_DzialkaEwidencyjna", "", "egb_dzialka"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(rf::GMLObject::make(name), kal::ValueError);
        // The expected text quotes the name through the shared Python-style helper, so the quoting
        // rules are not repeated here. The factory is called a second time because EXPECT_THROW
        // checks the type but does not hand over the message.
        EXPECT_EQ(message_of<kal::ValueError>([&] { rf::GMLObject::make(name); }),
                  "Nieznana klasa obiektu rejestru: " + kal::py::py_repr_text(name));
    }
}

TEST(class_table, a_bare_record_has_no_register_and_no_geometry_kind) {
    const rf::GMLObject bare;
    EXPECT_EQ(bare.class_name(), "GMLObject");
    EXPECT_EQ(bare.object_type, "");
    EXPECT_FALSE(bare.namespace_.has_value());
    EXPECT_FALSE(bare.geometry_type.has_value());
    EXPECT_TRUE(bare.is_a("GMLObject"));
    EXPECT_FALSE(bare.is_a("EGB_Budynek"));
    // The root itself declares this field, which is why it comes first in the field order of a
    // derived class such as "EGB_Dzialka".
    EXPECT_EQ(bare.get_field("label_text"), kal::Value(""));
    // The by-name factory accepts the root name too, so both ways of making a bare record lead to
    // the same class.
    EXPECT_EQ(rf::GMLObject::make("GMLObject")->class_name(), "GMLObject");
}

TEST(class_table, enum_values_read_back_to_their_members) {
    const std::pair<GeometryType, const char*> kinds[] = {{GeometryType::POINT, "Point"},
                                                          {GeometryType::CURVE, "Curve"},
                                                          {GeometryType::POLYGON, "Polygon"}};
    // Each pair is checked in both directions, so a text changed on one side alone cannot pass.
    for (const auto& [kind, text] : kinds) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rf::value(kind), text);
        EXPECT_EQ(rf::geometry_type_from_value(text), kind);
    }
    const std::pair<GMLNamespace, const char*> registers[] = {{GMLNamespace::EGIB, "EGIB"},
                                                              {GMLNamespace::BDOT500, "BDOT500"},
                                                              {GMLNamespace::GESUT, "GESUT"},
                                                              {GMLNamespace::PRPOG, "PRPOG"}};
    for (const auto& [ns, text] : registers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rf::value(ns), text);
        EXPECT_EQ(rf::namespace_from_value(text), ns);
    }
    // Reading back is case-sensitive: "Point" names a member, "point" gives nullopt and not an
    // exception.
    EXPECT_FALSE(rf::geometry_type_from_value("point").has_value());
    EXPECT_FALSE(rf::namespace_from_value("egib").has_value());
}
