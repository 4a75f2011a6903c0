// The simple attributes of every exported class: the key a register object
// holds the value under and the local name of the element that carries it.
// Irregular names ("RodzajObiektu" of sport objects, "wymiarPoziomy" under
// the key `wymiar_poprzeczny`) are the registers' own and stay as they are.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace {

using AttributeEntries = std::vector<std::pair<std::string, std::string>>;

// Lists that several classes carry unchanged, written once so that they
// cannot drift apart.

/// A GESUT line with a diameter (water, gas, heating and special lines).
AttributeEntries utility_line_with_diameter() {
    // The order of the pairs matters: mapped_attribute_values walks the list from front to back
    // and returns its values in that order. Sewer lines don't use this list, because their own
    // entry puts `rodzaj` before `srednica` and the two dimensions after it. A pair added here
    // reaches each of the four classes that call this function, and `idBranzowy` is spelled the
    // same on both sides, unlike the other multi-word keys.
    return {{"status", "status"},       {"eksploatacja", "eksploatacja"}, {"funkcja", "funkcja"},
            {"przebieg", "przebieg"},   {"typ_przewodu", "typPrzewodu"},  {"srednica", "srednica"},
            {"wladajacy", "wladajacy"}, {"idBranzowy", "idBranzowy"}};
}

/// A GESUT device of one network.
AttributeEntries utility_device() {
    // Nine table rows share this list, among them the unidentified device and the technical
    // devices of special networks. A class that needs one more attribute, as
    // GES_InneUrzadzeniaTowarzyszace does with its shape and network kind, has to spell out its
    // own list, since a pair added here would be looked up for all nine.
    return {{"status", "status"},
            {"eksploatacja", "eksploatacja"},
            {"rodzaj_urzadzenia", "rodzajUrzadzenia"},
            {"wladajacy", "wladajacy"},
            {"idBranzowy", "idBranzowy"}};
}

/// A horizontal or levelling control point.
AttributeEntries control_point_with_height() {
    // The height `wys_pkt` stands in the middle, between `typ_zab` and `rodzaj_pkt`. Building this
    // list by appending the height to the one without it would therefore change the order in which
    // the values come out.
    return {{"nr_pkt", "nrPkt"},
            {"nazwa_pkt", "nazwaPkt"},
            {"data_ostatniej_akt", "dataOstatniejAkt"},
            {"wazny_od", "waznyOd"},
            {"met_fi_la", "metFiLa"},
            {"stan_pkt", "stanPkt"},
            {"typ_pkt", "typPkt"},
            {"typ_stab", "typStab"},
            {"typ_zab", "typZab"},
            {"wys_pkt", "wysPkt"},
            {"rodzaj_pkt", "rodzajPkt"},
            {"klasa_osn", "klasaOsn"}};
}

/// A gravimetric or magnetic control point.
AttributeEntries control_point_without_height() {
    // Apart from the missing `wys_pkt`, this repeats the list above pair for pair and in the same
    // order. The two are independent copies, so a changed key or element name that concerns all
    // control points has to be entered in both.
    return {{"nr_pkt", "nrPkt"},
            {"nazwa_pkt", "nazwaPkt"},
            {"data_ostatniej_akt", "dataOstatniejAkt"},
            {"wazny_od", "waznyOd"},
            {"met_fi_la", "metFiLa"},
            {"stan_pkt", "stanPkt"},
            {"typ_pkt", "typPkt"},
            {"typ_stab", "typStab"},
            {"typ_zab", "typZab"},
            {"rodzaj_pkt", "rodzajPkt"},
            {"klasa_osn", "klasaOsn"}};
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may hold on to
// the reference. Being a local static, it is also ready when another static initialiser asks for
// it, whatever the order of the source files. Class names are matched letter for letter, and in
// each pair the stored key comes first and the element name second. Swapping them would still
// compile, as both are strings, but lookups would then use the element name.
const AttributeMappingTable& ATTRIBUTE_MAPPING() {
    // The unidentified device is the register's GES_UrzadzenieNiezidentyfikowane,
    // the class the GESUT reader builds; keying it by another spelling would
    // leave such a device without its attributes.
    static const AttributeMappingTable table = {
        {"OT_Komunikacja",
         {{"rodzaj_obiektu", "rodzajObiektu"},
          {"rodzaj_nawierzchni", "rodzajNawierzchni"},
          {"polozenie", "polozenie"}}},
        {"OT_Skarpa", {{"rodzaj_skarpy", "rodzajSkarpy"}}},
        {"OT_Rzedna", {{"rodzaj_rzednej", "rodzajRzednej"}, {"rzedna", "rzedna"}}},
        {"OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "rodzajObiektu"}}},
        {"OT_Budowle", {{"rodzaj_budowli", "rodzajBudowli"}}},
        {"OT_Ogrodzenia", {{"rodzaj_ogrodzenia", "rodzajOgrodzenia"}}},
        {"OT_BudynekNiewykazanyWEGIB",
         {{"rodzaj_kst", "rodzajKST"},
          {"status", "status"},
          {"liczba_kondygnacji_nadziemnych", "liczbaKondygnacjiNadziemnych"},
          {"liczba_kondygnacji_podziemnych", "liczbaKondygnacjiPodziemnych"}}},
        {"OT_BlokBudynku",
         {{"rodzaj_bloku", "rodzajBloku"},
          {"oznaczenie_bloku", "oznaczenieBloku"},
          {"numer_najwyzszej_kondygnacji", "numerNajwyzszejKondygnacji"},
          {"numer_najnizszej_kondygnacji", "numerNajnizszejKondygnacji"}}},
        {"OT_ObiektTrwaleZwiazanyZBudynkami", {{"rodzaj_obiektu", "rodzajObiektu"}}},
        {"OT_SportIRekreacja", {{"rodzaj_obiektu", "RodzajObiektu"}}},
        {"OT_Wody", {{"rodzaj_obiektu", "rodzajObiektu"}, {"nazwa_wlasna", "nazwaWlasna"}}},
        {"GES_PrzewodWodociagowy", utility_line_with_diameter()},
        {"GES_PrzewodKanalizacyjny",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"funkcja", "funkcja"},
          {"przebieg", "przebieg"},
          {"typ_przewodu", "typPrzewodu"},
          {"rodzaj", "rodzaj"},
          {"srednica", "srednica"},
          {"wymiar_poprzeczny", "wymiarPoziomy"},
          {"wymiar_pionowy", "wymiarPionowy"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_PrzewodElektroenergetyczny",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"funkcja", "funkcja"},
          {"przebieg", "przebieg"},
          {"typ_przewodu", "typPrzewodu"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_PrzewodGazowy", utility_line_with_diameter()},
        {"GES_PrzewodCieplowniczy", utility_line_with_diameter()},
        {"GES_PrzewodTelekomunikacyjny",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"funkcja", "funkcja"},
          {"przebieg", "przebieg"},
          {"typ_przewodu", "typPrzewodu"},
          {"wiazka", "wiazka"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_PrzewodSpecjalny", utility_line_with_diameter()},
        {"GES_PrzewodNiezidentyfikowany",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"funkcja", "funkcja"},
          {"przebieg", "przebieg"},
          {"srednica", "srednica"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_UrzadzeniaSiecWodociagowa", utility_device()},
        {"GES_UrzadzeniaSiecKanalizacyjna", utility_device()},
        {"GES_UrzadzeniaSiecElektroenergetyczna", utility_device()},
        {"GES_UrzadzeniaSiecGazowa", utility_device()},
        {"GES_UrzadzeniaSiecCieplownicza", utility_device()},
        {"GES_UrzadzeniaSiecTelekomunikacyjna", utility_device()},
        {"GES_UrzadzeniaSiecSpecjalna", utility_device()},
        {"GES_UrzadzenieNiezidentyfikowane", utility_device()},
        {"GES_InneUrzadzeniaTowarzyszace",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"rodzaj_urzadzenia", "rodzajUrzadzenia"},
          {"ksztalt_urzadzenia", "ksztaltUrzadzenia"},
          {"rodzaj_sieci", "rodzajSieci"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"rodzaj_urzadzenia", "rodzajUrzadzenia"},
          {"rodzaj_sieci", "rodzajSieci"},
          {"srednica", "srednica"},
          {"wymiar_poprzeczny", "wymiarPoziomy"},
          {"wymiar_pionowy", "wymiarPionowy"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_UrzadzeniaTechniczneSieciSpecjalnej", utility_device()},
        {"GES_BudowlaPodziemna",
         {{"status", "status"},
          {"eksploatacja", "eksploatacja"},
          {"rodzaj_budowli", "rodzajBudowli"},
          {"wladajacy", "wladajacy"},
          {"idBranzowy", "idBranzowy"}}},
        {"GES_Rzedna",
         {{"rzedna_gory", "rzednaGory"}, {"rzedna_dolu", "rzednaDolu"}, {"rzedna", "rzedna"}}},
        {"EGB_DzialkaEwidencyjna",
         {{"numer_dzialki", "idDzialki"},
          {"dokumenty_wlasnosci", "dokumentWlasnosci"},
          {"numer_kw", "numerKW"},
          {"pole_ewidencyjne", "poleEwidencyjne"},
          {"dokladnosc_reprezentacji_pola", "dokladnoscReprezentacjiPola"},
          {"dodatkowe_informacje", "dodatkoweInformacje"}}},
        {"EGB_Budynek",
         {{"id_budynku", "idBudynku"},
          {"rodzaj_budynku", "rodzajWgKST"},
          {"liczba_kondygnacji", "liczbaKondygnacjiNadziemnych"},
          {"liczba_kondygnacji_podziemnych", "liczbaKondygnacjiPodziemnych"},
          {"powierzchnia_zabudowy", "powZabudowy"},
          {"laczna_pow_lokali_wyodrebnionych", "lacznaPowUzytkowaLokaliWyodrebnionych"},
          {"laczna_pow_lokali_niewyodrebnionych", "lacznaPowUzytkowaLokaliNiewyodrebnionych"},
          {"laczna_pow_pomieszczen_przynaleznych", "lacznaPowUzytkowaPomieszczenPrzynaleznych"},
          {"dokumenty_wlasnosci", "dokumentWlasnosci"},
          {"numer_kw", "numerKW"},
          {"dodatkowe_informacje", "dodatkoweInformacje"}}},
        {"EGB_PunktGraniczny",
         {{"id_punktu", "idPunktu"},
          {"spd", "sposobPozyskania"},
          {"isd", "spelnienieWarunkowDokl"},
          {"stb", "rodzajStabilizacji"},
          {"ozn_w_materiale_zrodlowym", "oznWMaterialeZrodlowym"},
          {"numer_operatu_technicznego", "numerOperatuTechnicznego"},
          {"dodatkowe_informacje", "dodatkoweInformacje"}}},
        {"EGB_AdresNieruchomosci",
         {{"miejscowosc", "nazwaMiejscowosci"},
          {"id_miejscowosci", "idMiejscowosci"},
          {"ulica", "nazwaUlicy"},
          {"id_nazwy_ulicy", "idNazwyUlicy"},
          {"numer_porzadkowy", "numerPorzadkowy"},
          {"numer_lokalu", "numerLokalu"}}},
        {"EGB_KonturKlasyfikacyjny", {{"id_konturu", "idKonturu"}, {"ozu", "OZU"}, {"ozk", "OZK"}}},
        {"EGB_KonturUzytkuGruntowego", {{"id_uzytku", "idUzytku"}, {"ofu", "OFU"}}},
        {"EGB_ObrebEwidencyjny", {{"numer_obrebu", "idObrebu"}, {"nazwa_obrebu", "nazwaWlasna"}}},
        {"EGB_JednostkaEwidencyjna",
         {{"id_jednostki_ewid", "idJednostkiEwid"}, {"nazwa_wlasna", "nazwaWlasna"}}},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem",
         {{"rodzaj_obiektu", "rodzajObiektuZwiazanegoZBudynkiem"}}},
        {"EGB_BlokBudynku",
         {{"rodzaj_bloku", "rodzajBloku"},
          {"oznaczenie_bloku", "oznaczenieBloku"},
          {"numer_najwyzszej_kondygnacji", "numerNajwyzszejKondygnacji"},
          {"numer_najnizszej_kondygnacji", "numerNajnizszejKondygnacji"}}},
        {"EGB_Budowle", {{"rodzaj_budowli", "rodzajBudowli"}}},
        {"OS_PunktOsnowyPoziomej", control_point_with_height()},
        {"OS_PunktOsnowyWysokosciowej", control_point_with_height()},
        {"OS_PunktOsnowyGrawimetrycznej", control_point_without_height()},
        {"OS_PunktOsnowyMagnetycznej", control_point_without_height()},
    };
    return table;
}

namespace detail {

namespace {

// Picks the namespace prefix from the start of the class name, so GES_Rzedna gives `ges2021` and
// EGB_Budynek gives `egb`. The three tests exclude one another, so their order has no effect on
// the result.
std::string element_prefix_of_class(const std::string& object_type) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test. An "OT_" further inside a name does not count.
    if (object_type.rfind("OT_", 0) == 0) {
        return "ot2021";
    }
    if (object_type.rfind("GES_", 0) == 0) {
        return "ges2021";
    }
    if (object_type.rfind("EGB_", 0) == 0) {
        return "egb";
    }
    // Whatever matched none of the three prefixes ends here, unknown names included. The caller
    // below asks only for classes found in the table, and the ones left there are the OS_ control
    // points. A table row with a new kind of prefix would need its own branch above, or its
    // elements would get `os`.
    return "os";
}

} // namespace

} // namespace detail

namespace shared {

// Finds the attribute list of one class through a hash index made from the table on the first
// call. The returned reference points into static storage, so it stays valid after the call and
// nothing is copied for the caller.
const std::vector<MappedAttribute>& mapped_attributes(std::string_view object_type) {
    // The lambda runs once, when the static is initialised, and C++ makes that initialisation
    // thread-safe. Afterwards the index is const and can be read from several threads without a
    // lock.
    static const auto index = [] {
        std::unordered_map<std::string, std::vector<MappedAttribute>> built;
        for (const auto& [name, entries] : ATTRIBUTE_MAPPING()) {
            // The bracket operator creates the class's list on first sight, and the inner loop
            // then appends to it in table order. Hashing rearranges the classes, but the
            // attributes within one class keep their sequence.
            auto& list = built[name];
            for (const auto& [key, element] : entries) {
                list.push_back(MappedAttribute{key, element});
            }
        }
        return built;
    }();
    // An unknown class also needs something to return by reference. This empty list is static
    // because a local one would be gone by the time the caller read it.
    static const std::vector<MappedAttribute> none;
    // The map is keyed by std::string and has no lookup by string_view, hence the temporary copy.
    // It is needed only during the search.
    const auto found = index.find(std::string(object_type));
    return found == index.end() ? none : found->second;
}

// Collects the mapped attributes that one object really has, each with its stored key, its
// qualified element name and its value. An OT_Rzedna with `rzedna` but no `rodzaj_rzednej` gives a
// single entry, named by the prefix `ot2021` and the local name `rzedna`.
std::vector<MappedValue> mapped_attribute_values(const GMLObject& obj) {
    std::vector<MappedValue> values;
    const auto& entries = mapped_attributes(obj.object_type);
    // A class without a mapping is no error and yields an empty result. Leaving here also keeps
    // unmapped classes away from the prefix choice, whose last branch would label them `os`.
    if (entries.empty()) {
        return values;
    }
    const std::string prefix = element_prefix_of_class(obj.object_type);
    for (const auto& entry : entries) {
        // The lookup goes by the stored key, never by the element name. For a sewer line it asks
        // for `wymiar_poprzeczny`, although the element is then called `wymiarPoziomy`.
        auto value =
            obj.value_of(entry.key, kal::host::register_features::Fallback::IfAbsentOrNull);
        // Attributes without a value are left out, so the result can be shorter than the mapping
        // and its positions don't line up with it. Entries have to be told apart by key or name,
        // not by index.
        if (!value) {
            continue;
        }
        values.push_back(MappedValue{entry.key, ns(prefix, entry.element), *value});
    }
    return values;
}

} // namespace shared

} // namespace kal::sketchboard::schema_writer
