#pragma once

// The default argument values of the module's public entry points, one
// options struct per entry point whose defaults carry a decision.  An
// argument whose default is absent is a std::optional (or a null Value)
// left empty.  The entry points take these structs; a caller sets only what
// it passes.

#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

struct WykryjMapowanieDzialekPrzestrzennieOptions {
    double min_overlap_area_m2 = 0.01;
};

struct MapujZmienneProjektuOptions {
    bool strict_location = true;
    /// The caller's list the location warnings of the lenient road are
    /// appended to; null: they are dropped.
    std::vector<std::string>* ostrzezenia = nullptr;
};

struct PrecyzjaPowierzchniDzialkiOptions {
    Value dokladnosc_reprezentacji_pola = Value();
    int default_ = 2; // `default`
};

struct PrecyzjaPowierzchniKlasouzytkowOptions {
    int minimum = 2;
};

struct DopasujKonturBudynkuDoTxtOptions {
    double tolerancja = 10.0;
    Value pominiete = Value();
};

struct ZapiszDokumentOperatuOptions {
    Value metadane = Value();
    std::string wykonal = "kalviron";
    std::string powod = "ponowne wygenerowanie dokumentu";
};

struct ZastapDokumentOperatuPoIdOptions {
    Value metadane = Value();
    std::string wykonal = "kalviron_cad";
    std::string powod = "poprawka w KALVIRON-CAD";
};

struct UstawKategorieDokumentowOperatuOptions {
    std::string nazwa_inne;
};

struct ImportujPlikZewnetrznyDoOperatuOptions {
    Value nazwa = Value();
    Value kategoria_operatu = Value();
    std::string nazwa_inne;
    Value metadane = Value();
    Value po_dokumencie_id = Value();
};

struct UstawKolejnoscDokumentowOperatuOptions {
    bool zapisz = true;
};

struct PobierzSciezkeDokumentuZBazyOptions {
    bool repair = true;
    bool materialize_blob = true;
};

struct UsunDokumentOptions {
    bool usun_calkowicie = false;
};

struct FormatujWspolrzednaOptions {
    int precision = 2;
};

struct PunktySaTakieSameOptions {
    double tolerance = 0.1;
};

struct ZnajdzAnchorOptions {
    double tolerance = 0.1;
};

struct FiltrujPunktyPoObszarzeOptions {
    double margines = 10.0;
};

struct DopasujPunktyPoSekwencjiOptions {
    double tolerance_coords = 0.01;
    bool check_attrs = true;
    int lookahead = 5;
};

struct UstalTrybPodzialuMapowaniaPunktowOptions {
    std::string zrodlo_danych = "gml";
    bool tryb_podzialu = false;
};

struct UniewaznijMapowaniaWzdePoWczytaniuGmlOptions {
    bool wyczysc_gml_przed_podzialem = false;
};

struct WymagajAktualnegoZrodlaGmlOptions {
    bool przed_podzialem = false;
};

struct PunktNaOdcinkuOptions {
    double tolerancja = 0.02;
};

struct DopasujPunktyPodzialOptions {
    double tolerance = 0.01;
};

struct PokazBledyAtrybutowPunktowWzdeOptions {
    Value parent = Value();
    bool generowanie = true;
};

struct WykonajMapowaniePunktowOptions {
    std::string zrodlo_danych = "gml";
    bool tryb_podzialu = false;
    Value wstepne_mapowanie = Value();
};

struct WykonajAutomatyczneMapowaniePunktowOptions {
    std::string zrodlo_danych = "gml";
    bool tryb_podzialu = false;
};

struct GenerujWzdePunktowMultiOptions {
    std::string zrodlo_danych = "gml";
    bool tryb_podzialu = false;
    Value mapowanie_dane = Value();
    bool generuj_mimo_brakow = false;
    /// The mapping made now (without `mapowanie_dane`) takes the pairs the
    /// program proposes: see wykonaj_mapowanie_punktow.
    bool pary_automatyczne = false;
};

struct GenerujWzdePunktowOptions {
    std::string zrodlo_danych = "gml";
    bool tryb_podzialu = false;
    Value wydarzenia_gotowe = Value();
    Value punkty_nowe_gotowe = Value();
    bool generuj_mimo_brakow = false;
    /// The pairing dialog accepts the pairs the program proposes (no pairs
    /// of the surveyor's): with the field list as the source, a parcel with
    /// base points none of which the list pairs is refused, and the base
    /// points it leaves deleted are named in a warning.
    bool pary_automatyczne = false;
};

struct ZbierzPunktyDoWykazuEgibOptions {
    bool zezwol_na_mapowanie_tylko_przed_podzialem = false;
};

struct ZbierzPunktyDoWykazuEgibPerDzialkaOptions {
    bool zezwol_na_mapowanie_tylko_przed_podzialem = false;
};

struct ZdaniePomiaruKontrolnegoOsnowyOptions {
    bool bez_h = false;
};

} // namespace kal::dossier_core
