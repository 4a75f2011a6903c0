/*
 * Holds the catalogue of register feature classes: each one's parent, object type, namespace,
 * default geometry and the fields a record starts with. class_rows lists only what a class adds;
 * the ClassTable constructor walks those rows once, copies each parent's fields into the child and
 * builds a ready map of defaults. The table is built on the first lookup and is constant from then
 * on, so the lookup functions hand out pointers and references into it. Row order matters: the
 * root comes first, and a parent comes before its children. The functions at the end turn the two
 * enumerations into text and back.
 */
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/register_features/register_features.hpp"

namespace kal::host::register_features {

namespace {

using FieldList = std::vector<FieldDefault>;

Value text() { return Value(""); }
Value none() { return Value(); }
Value empty_list() { return Value::list(); }

// Concatenates the groups in the order given and does not look for repeated names. The result
// fixes the order of a class's fields.
FieldList join(std::initializer_list<FieldList> groups) {
    FieldList joined;
    for (const FieldList& group : groups) {
        joined.insert(joined.end(), group.begin(), group.end());
    }
    return joined;
}

// Like nones and lists below, gives every name the same kind of starting value, so a row shows the
// type of its fields by the helper it uses.
FieldList texts(std::initializer_list<const char*> names) {
    FieldList fields;
    for (const char* name : names) {
        fields.push_back({name, text()});
    }
    return fields;
}

FieldList nones(std::initializer_list<const char*> names) {
    FieldList fields;
    for (const char* name : names) {
        fields.push_back({name, none()});
    }
    return fields;
}

FieldList lists(std::initializer_list<const char*> names) {
    FieldList fields;
    for (const char* name : names) {
        fields.push_back({name, empty_list()});
    }
    return fields;
}

// The record fields each reader sets, with the value a record carries before
// the reader touches it: texts empty, lists empty, numbers and pairs none.

FieldList bdot_common() {
    // Joined into each BDOT500 row separately. Those classes have no common parent but GMLObject,
    // so is_a cannot single them out as a group.
    return texts({"zrodlo", "data_przyjecia_do_zasobu", "informacja_dodatkowa", "numer_operatu"});
}

FieldList gesut_common() {
    // Used by the two GESUT base classes, GES_Przewod and GES_Urzadzenie, whose children inherit
    // it. GES_Rzedna lists its own four texts, since it has no status, eksploatacja, wladajacy or
    // idBranzowy.
    return texts({"zrodlo", "data_przyjecia_do_zasobu", "numer_operatu", "status", "eksploatacja",
                  "wladajacy", "idBranzowy", "informacja_dodatkowa"});
}

FieldList control_point_fields() {
    // The switching between texts and lists keeps one fixed field order. Note the pair
    // stan_pkt_values, a list, and stan_pkt, a text: they are separate fields with different
    // starting values.
    return join({texts({"zrodlo", "informacja_dodatkowa", "data_przyjecia_do_zasobu",
                        "numer_operatu", "nr_pkt", "numer_punktu", "nazwa_pkt", "klasa_osn"}),
                 lists({"stan_pkt_values"}),
                 texts({"stan_pkt", "typ_pkt", "typ_stab", "typ_zab", "met_fi_la", "wazny_od",
                        "data_ostatniej_akt", "wys_pkt", "rodzaj_pkt", "rodzaj_osn", "cel_h",
                        "nr_glow", "typ_pom"}),
                 lists({"uklad_geod"}), texts({"uwagi", "etykieta_osnowy", "m_p", "m_h"}),
                 lists({"h_values"}), texts({"status_weryfikacji"}), lists({"u_h"}),
                 texts({"kod_obiektu"})});
}

// What the elevation-point linking of the reader sets.  On a conduit or
// device: the local ids of its linked points.  On a device also the heights
// carried up from them.  On an elevation point: its parents' local ids, the
// centre of the nearest parent and the network codes of its parents.
FieldList elevation_parent_links() { return lists({"linked_rzedna_local_ids"}); }

// Starts as none, which keeps a height that was never set apart from a real height of 0.
FieldList device_heights() { return nones({"rzedna", "rzedna_gory", "rzedna_dolu"}); }

FieldList elevation_point_links() {
    return join({lists({"linked_parent_local_ids"}), nones({"linked_parent_center"}),
                 lists({"linked_parent_network_codes"})});
}

// One line of the catalogue before inheritance is worked out. The names are string literals, so
// the pointers need no owner.
struct ClassRow {
    const char* name;
    // Null for the root alone. Otherwise it must name an earlier row, because the constructor
    // looks it up while the table is still growing.
    const char* parent;
    // Same as the name except in two rows: the root has an empty one, and EGB_Dzialka has
    // "EGB_DzialkaEwidencyjna". Code that needs the object type should therefore not use the class
    // name for it.
    const char* object_type;
    // Empty for GMLObject and PrezentacjaGraficzna, which belong to no single register.
    std::optional<GMLNamespace> ns;
    // Empty for the root only.
    std::optional<GeometryType> geometry;
    // Only what the class adds to its parent; a field the parent already has must not be listed
    // again, or it would appear twice in the finished field list.
    FieldList own_fields;
};

// To add a class, place its row after its parent's row and never before GMLObject, which
// root_class takes from the front of the table.
std::vector<ClassRow> class_rows() {
    using G = GeometryType;
    using N = GMLNamespace;
    const auto egib = N::EGIB;
    const auto bdot = N::BDOT500;
    const auto gesut = N::GESUT;
    const auto prpog = N::PRPOG;
    // The diameter sits on the individual conduit classes and not on GES_Przewod, because the
    // power and telecommunication conduits do not declare it. Devices differ: GES_Urzadzenie
    // declares srednica itself, so all of its children have it.
    const FieldList conduit_with_diameter = nones({"srednica"});
    // Two starting values need care. kat_obrotu of OT_ZagospodarowanieTerenu is the one number
    // that starts at 0.0 and not at none. The field rzedna is an empty text on OT_Rzedna, but none
    // on GES_Rzedna and on the device classes, so a test for "not set" has to suit the class.
    std::vector<ClassRow> rows = {
        {"GMLObject", nullptr, "", std::nullopt, std::nullopt, texts({"label_text"})},

        {"EGB_Dzialka", "GMLObject", "EGB_DzialkaEwidencyjna", egib, G::POLYGON,
         join({texts({"numer_dzialki", "identyfikator_dzialki"}), nones({"pole_ewidencyjne"}),
               texts({"dokladnosc_reprezentacji_pola", "dokumenty_wlasnosci", "numer_kw",
                      "dodatkowe_informacje"}),
               lists({"klasouzytki"}), texts({"jrg2_ref"}), lists({"adres_dzialki_refs"}),
               lists({"punkt_granicy_dzialki_refs"}),
               texts({"lokalizacja_dzialki_ref", "podstawa_utworzenia_wersji_obiektu_ref"})})},
        {"EGB_Budynek", "GMLObject", "EGB_Budynek", egib, G::POLYGON,
         join({texts({"id_budynku", "rodzaj_budynku"}),
               nones({"liczba_kondygnacji", "liczba_kondygnacji_podziemnych",
                      "powierzchnia_zabudowy"}),
               texts({"dokumenty_wlasnosci", "numer_kw", "dodatkowe_informacje"}),
               nones({"laczna_pow_lokali_wyodrebnionych", "laczna_pow_lokali_niewyodrebnionych",
                      "laczna_pow_pomieszczen_przynaleznych"}),
               texts({"dzialka_zabudowana_ref"}), lists({"dzialki_zabudowane_refs"}),
               texts({"adres_budynku_ref"})})},
        {"EGB_PunktGraniczny", "GMLObject", "EGB_PunktGraniczny", egib, G::POINT,
         texts({"id_punktu", "spd", "isd", "stb", "ozn_w_materiale_zrodlowym",
                "numer_operatu_technicznego", "dodatkowe_informacje"})},
        {"EGB_KonturKlasyfikacyjny", "GMLObject", "EGB_KonturKlasyfikacyjny", egib, G::POLYGON,
         texts({"id_konturu", "ozu", "ozk", "lokalizacja_konturu_ref"})},
        {"EGB_KonturUzytkuGruntowego", "GMLObject", "EGB_KonturUzytkuGruntowego", egib, G::POLYGON,
         texts({"id_uzytku", "ofu", "lokalizacja_uzytku_ref"})},
        {"EGB_ObrebEwidencyjny", "GMLObject", "EGB_ObrebEwidencyjny", egib, G::POLYGON,
         join({texts({"numer_obrebu", "nazwa_obrebu"}), lists({"punkt_granicy_obrebu_refs"}),
               texts({"lokalizacja_obrebu_ref"})})},
        {"EGB_BlokBudynku", "GMLObject", "EGB_BlokBudynku", egib, G::POLYGON,
         join({texts({"rodzaj_bloku", "oznaczenie_bloku"}),
               nones({"numer_najwyzszej_kondygnacji", "numer_najnizszej_kondygnacji"}),
               texts({"budynek_ref"})})},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem", "GMLObject", "EGB_ObiektTrwaleZwiazanyZBudynkiem",
         egib, G::POLYGON,
         join({lists({"polilinia_kierunkowa"}), texts({"rodzaj_obiektu", "budynek_ref"})})},
        {"EGB_JednostkaEwidencyjna", "GMLObject", "EGB_JednostkaEwidencyjna", egib, G::POLYGON,
         join({texts({"id_jednostki_ewid", "nazwa_wlasna"}),
               lists({"punkt_granicy_jednostki_refs"})})},
        {"EGB_Budowle", "GMLObject", "EGB_Budowle", egib, G::POLYGON, texts({"rodzaj_budowli"})},
        {"EGB_AdresNieruchomosci", "GMLObject", "EGB_AdresNieruchomosci", egib, G::POINT,
         texts({"miejscowosc", "id_miejscowosci", "ulica", "id_nazwy_ulicy", "numer_porzadkowy",
                "numer_lokalu"})},

        {"OT_Komunikacja", "GMLObject", "OT_Komunikacja", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_obiektu"}), lists({"polilinia_kierunkowa"}),
               texts({"rodzaj_nawierzchni"}), nones({"polozenie"})})},
        {"OT_Skarpa", "GMLObject", "OT_Skarpa", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_skarpy"}),
               nones({"poczatek_gory_skarpy", "koniec_gory_skarpy"})})},
        {"OT_Rzedna", "GMLObject", "OT_Rzedna", bdot, G::POINT,
         join({bdot_common(), texts({"rodzaj_rzednej", "rzedna"})})},
        {"OT_BudynekNiewykazanyWEGIB", "GMLObject", "OT_BudynekNiewykazanyWEGIB", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_budynku", "rodzaj_kst", "status"}),
               nones({"liczba_kondygnacji_nadziemnych", "liczba_kondygnacji_podziemnych"})})},
        {"OT_ZagospodarowanieTerenu", "GMLObject", "OT_ZagospodarowanieTerenu", bdot, G::POINT,
         join({bdot_common(), texts({"rodzaj_obiektu"}), FieldList{{"kat_obrotu", Value(0.0)}}})},
        {"OT_Budowle", "GMLObject", "OT_Budowle", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_budowli"}), lists({"polilinia_kierunkowa"})})},
        {"OT_Ogrodzenia", "GMLObject", "OT_Ogrodzenia", bdot, G::CURVE,
         join({bdot_common(), texts({"rodzaj_ogrodzenia"})})},
        {"OT_BlokBudynku", "GMLObject", "OT_BlokBudynku", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_bloku", "oznaczenie_bloku"}),
               nones({"numer_najwyzszej_kondygnacji", "numer_najnizszej_kondygnacji"})})},
        {"OT_ObiektTrwaleZwiazanyZBudynkami", "GMLObject", "OT_ObiektTrwaleZwiazanyZBudynkami",
         bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_obiektu"}), lists({"polilinia_kierunkowa"})})},
        {"OT_SportIRekreacja", "GMLObject", "OT_SportIRekreacja", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_obiektu"})})},
        {"OT_Wody", "GMLObject", "OT_Wody", bdot, G::POLYGON,
         join({bdot_common(), texts({"rodzaj_obiektu", "nazwa_wlasna"}),
               nones({"poczatek_gory_skarpy", "koniec_gory_skarpy"})})},

        {"GES_Przewod", "GMLObject", "GES_Przewod", gesut, G::CURVE,
         join({gesut_common(),
               nones({"funkcja", "przebieg", "typ_przewodu", "wiazka", "wymiar_pionowy",
                      "wymiar_poprzeczny"}),
               elevation_parent_links()})},
        {"GES_PrzewodWodociagowy", "GES_Przewod", "GES_PrzewodWodociagowy", gesut, G::CURVE,
         conduit_with_diameter},
        {"GES_PrzewodKanalizacyjny", "GES_Przewod", "GES_PrzewodKanalizacyjny", gesut, G::CURVE,
         join({conduit_with_diameter, nones({"rodzaj"})})},
        {"GES_PrzewodElektroenergetyczny",
         "GES_Przewod",
         "GES_PrzewodElektroenergetyczny",
         gesut,
         G::CURVE,
         {}},
        {"GES_PrzewodGazowy", "GES_Przewod", "GES_PrzewodGazowy", gesut, G::CURVE,
         conduit_with_diameter},
        {"GES_PrzewodCieplowniczy", "GES_Przewod", "GES_PrzewodCieplowniczy", gesut, G::CURVE,
         conduit_with_diameter},
        {"GES_PrzewodTelekomunikacyjny",
         "GES_Przewod",
         "GES_PrzewodTelekomunikacyjny",
         gesut,
         G::CURVE,
         {}},
        {"GES_PrzewodNiezidentyfikowany", "GES_Przewod", "GES_PrzewodNiezidentyfikowany", gesut,
         G::CURVE, conduit_with_diameter},
        {"GES_PrzewodSpecjalny", "GES_Przewod", "GES_PrzewodSpecjalny", gesut, G::CURVE,
         conduit_with_diameter},

        {"GES_Urzadzenie", "GMLObject", "GES_Urzadzenie", gesut, G::POINT,
         join({gesut_common(),
               nones({"ksztalt_urzadzenia", "rodzaj_urzadzenia", "rodzaj_sieci", "srednica",
                      "wymiar_poprzeczny", "wymiar_pionowy"}),
               elevation_parent_links(), device_heights()})},
        {"GES_UrzadzeniaSiecWodociagowa",
         "GES_Urzadzenie",
         "GES_UrzadzeniaSiecWodociagowa",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaSiecKanalizacyjna",
         "GES_Urzadzenie",
         "GES_UrzadzeniaSiecKanalizacyjna",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaSiecElektroenergetyczna",
         "GES_Urzadzenie",
         "GES_UrzadzeniaSiecElektroenergetyczna",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaSiecGazowa",
         "GES_Urzadzenie",
         "GES_UrzadzeniaSiecGazowa",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaSiecCieplownicza",
         "GES_Urzadzenie",
         "GES_UrzadzeniaSiecCieplownicza",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaSiecTelekomunikacyjna",
         "GES_Urzadzenie",
         "GES_UrzadzeniaSiecTelekomunikacyjna",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaTechniczneSieciSpecjalnej",
         "GES_Urzadzenie",
         "GES_UrzadzeniaTechniczneSieciSpecjalnej",
         gesut,
         G::POINT,
         {}},
        // The register spells these three exactly so: singular "Urzadzenie",
        // "Towarzyszczace" with "cz" beside "Towarzyszace".
        {"GES_UrzadzenieNiezidentyfikowane",
         "GES_Urzadzenie",
         "GES_UrzadzenieNiezidentyfikowane",
         gesut,
         G::POINT,
         {}},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe",
         "GES_Urzadzenie",
         "GES_UrzadzeniaTowarzyszczaceLiniowe",
         gesut,
         G::POINT,
         {}},
        {"GES_InneUrzadzeniaTowarzyszace",
         "GES_Urzadzenie",
         "GES_InneUrzadzeniaTowarzyszace",
         gesut,
         G::POINT,
         {}},
        {"GES_Rzedna", "GMLObject", "GES_Rzedna", gesut, G::POINT,
         join({texts(
                   {"zrodlo", "data_przyjecia_do_zasobu", "numer_operatu", "informacja_dodatkowa"}),
               nones({"rzedna_dolu", "rzedna_dna", "rzedna_gory", "rzedna"}),
               elevation_point_links()})},

        {"OS_OgolnyPunktOsnowy", "GMLObject", "OS_OgolnyPunktOsnowy", prpog, G::POINT,
         control_point_fields()},
        {"OS_PunktOsnowyPoziomej", "GMLObject", "OS_PunktOsnowyPoziomej", prpog, G::POINT,
         control_point_fields()},
        {"OS_PunktOsnowyWysokosciowej", "GMLObject", "OS_PunktOsnowyWysokosciowej", prpog, G::POINT,
         control_point_fields()},
        {"OS_PunktOsnowyGrawimetrycznej", "GMLObject", "OS_PunktOsnowyGrawimetrycznej", prpog,
         G::POINT, control_point_fields()},
        {"OS_PunktOsnowyMagnetycznej", "GMLObject", "OS_PunktOsnowyMagnetycznej", prpog, G::POINT,
         control_point_fields()},

        {"PrezentacjaGraficzna", "GMLObject", "PrezentacjaGraficzna", std::nullopt, G::POINT, {}},
    };
    return rows;
}

// The parent pointers, ordered and by_name all point into storage. A copied table would still
// point into the one it was copied from, so there should be just the single instance that table()
// holds.
struct ClassTable {
    // A deque keeps every entry at its address while the table grows, so the
    // parent pointers stay valid.
    std::deque<ClassInfo> storage;
    // In row order, so the root is at the front and parents come before their children.
    std::vector<const ClassInfo*> ordered;
    // The transparent comparison std::less<> lets find_class search with a string_view without
    // building a std::string first.
    std::map<std::string, const ClassInfo*, std::less<>> by_name;

    // Resolves inheritance in a single pass. It works because a parent's row has been completed,
    // with its own inherited fields, by the time a child refers to it.
    ClassTable() {
        // The row list is a temporary that lives until the loop ends; the non-const reference
        // allows its fields to be moved out.
        for (ClassRow& row : class_rows()) {
            ClassInfo& info = storage.emplace_back();
            info.name = row.name;
            info.object_type = row.object_type;
            info.namespace_ = row.ns;
            info.default_geometry = row.geometry;
            if (row.parent != nullptr) {
                // Throws std::out_of_range when the parent's name is misspelled or its row comes
                // later, so such a mistake shows at the first lookup and not as a class without a
                // parent.
                info.parent = by_name.at(row.parent);
                // Copies the full list, so no later lookup has to climb to the parent. GES_Przewod
                // has 16 fields: label_text, eight common texts, six of its own and one list of
                // links. GES_PrzewodKanalizacyjny starts from those 16 and adds srednica and
                // rodzaj, which makes 18.
                info.fields = info.parent->fields;
            }
            for (FieldDefault& field : row.own_fields) {
                // Own fields go after the inherited ones, so a child's list begins with its
                // parent's list unchanged.
                info.fields.push_back(std::move(field));
            }
            // Built only once the field list is complete, so the map covers inherited and own
            // fields alike.
            ValueMap defaults;
            for (const FieldDefault& field : info.fields) {
                defaults.set(field.name, field.value);
            }
            info.default_fields = Value(std::move(defaults));
            ordered.push_back(&info);
            // emplace does not overwrite: if two rows shared a name, lookups would find the first
            // while ordered held both. Class names therefore have to be unique.
            by_name.emplace(info.name, &info);
        }
    }
};

// The local static is built on the first call, with the language guarding against two threads
// building it at once. It lasts until the program ends, so pointers from find_class and
// all_classes can be kept without owning anything.
const ClassTable& table() {
    static const ClassTable instance;
    return instance;
}

} // namespace

// Climbs from the class itself to the root, comparing names. A GES_PrzewodGazowy is a
// GES_PrzewodGazowy, a GES_Przewod and a GMLObject, but not a GES_Urzadzenie. A name that is not
// in the table simply gives false.
bool ClassInfo::is_a(std::string_view class_name) const {
    for (const ClassInfo* info = this; info != nullptr; info = info->parent) {
        if (info->name == class_name) {
            return true;
        }
    }
    return false;
}

// Needs no climb, because the field list already includes inherited fields: GES_PrzewodGazowy
// declares funkcja through its parent and srednica by itself, but not rodzaj.
bool ClassInfo::declares(std::string_view field) const {
    for (const FieldDefault& declared : fields) {
        if (declared.name == field) {
            return true;
        }
    }
    return false;
}

// Takes the class name, not the object type: "EGB_Dzialka" is found, while
// "EGB_DzialkaEwidencyjna" gives null. The match is exact, including upper and lower case, and
// callers have to check for null.
const ClassInfo* find_class(std::string_view name) {
    const auto& by_name = table().by_name;
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
}

// Relies on GMLObject being the first row; front() on an empty table would be undefined, so that
// row has to stay.
const ClassInfo& root_class() { return *table().ordered.front(); }

const std::vector<const ClassInfo*>& all_classes() { return table().ordered; }

// These spellings are also what geometry_type_from_value accepts, so changing one changes both
// directions.
std::string_view value(GeometryType type) {
    switch (type) {
    case GeometryType::POINT:
        return "Point";
    case GeometryType::CURVE:
        return "Curve";
    case GeometryType::POLYGON:
        return "Polygon";
    }
    // Reached only by a number cast to the enumeration that matches no enumerator.
    return "";
}

std::string_view value(GMLNamespace ns) {
    switch (ns) {
    case GMLNamespace::EGIB:
        return "EGIB";
    case GMLNamespace::BDOT500:
        return "BDOT500";
    case GMLNamespace::GESUT:
        return "GESUT";
    case GMLNamespace::PRPOG:
        return "PRPOG";
    }
    return "";
}

// Searches by calling value() on each enumerator, so the spellings live in one place. "Polygon"
// gives POLYGON, while "POLYGON" and an empty text give nothing. A new enumerator has to be added
// to this list as well as to the switch, or its text would not be read back.
std::optional<GeometryType> geometry_type_from_value(std::string_view text) {
    for (const GeometryType type :
         {GeometryType::POINT, GeometryType::CURVE, GeometryType::POLYGON}) {
        if (value(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

// Works like geometry_type_from_value, with its own list to extend. Here the texts are spelled
// like the enumerators, so "GESUT" is found and "gesut" is not.
std::optional<GMLNamespace> namespace_from_value(std::string_view text) {
    for (const GMLNamespace ns :
         {GMLNamespace::EGIB, GMLNamespace::BDOT500, GMLNamespace::GESUT, GMLNamespace::PRPOG}) {
        if (value(ns) == text) {
            return ns;
        }
    }
    return std::nullopt;
}

} // namespace kal::host::register_features
