// kalviron project init DB.sqlite --gml BASE.gml [...]: seeds one project of
// the documentation database from register GML and text point lists and
// prints its id.  See README.md for which column holds which part of the
// extract.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/memory.hpp"
#include "common/value/fields.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "host/database/database.hpp"
#include "host/storage/storage.hpp"
#include "point_list_reader/point_list_reader.hpp"
#include "register_reader/register_reader.hpp"
#include "tools/commands.hpp"
#include "tools/parcel_overlap_warnings.hpp"
#include "tools/project_show.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace stdfs = std::filesystem;

/// Bad input: exit 1 with the sentence.
struct InputError {
    std::string message;
};

struct InitArgs {
    std::string database;
    std::string gml;
    std::string stan_nowy;
    std::string przed_podzialem;
    std::vector<std::string> subject;
    std::string folder;
    std::string mapping;
    std::string min_overlap;
    double min_overlap_m2 = 0.01;
    std::string txt;
    std::string txt_teren;
    std::vector<std::pair<std::string, std::string>> sets;
};

std::vector<std::string> split_numbers(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (const char c : text + ",") {
        if (c == ',') {
            const std::string trimmed = py::trimmed_text(Value(current));
            if (!trimmed.empty()) {
                out.push_back(trimmed);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

/// A row of init: an empty value is refused as empty (not as missing),
/// before the row's own check.
OptionRow init_row(OptionRow row) {
    row.may_be_empty = true;
    row.check = [name = row.name, check = std::move(row.check)](
                    const std::string& value) -> std::optional<std::string> {
        if (value.empty()) {
            return "pusta wartość opcji " + name;
        }
        return check ? check(value) : std::nullopt;
    };
    return row;
}

const OptionTable kInitOptions{
    .before = "init DB.sqlite",
    .rows = {init_row({.name = "--gml",
                       .placeholder = "BASE.gml",
                       .description = "GML stanu bazowego (zasób): działki projektu (Dzialka), "
                                      "budynki i punkty graniczne",
                       .required = true}),
             init_row({.name = "--stan-nowy",
                       .placeholder = "NEW.gml",
                       .description =
                           "GML stanu nowego (wynik pracy, po podziale; domyślnie BASE.gml)"}),
             init_row(
                 {.name = "--przed-podzialem",
                  .placeholder = "OLD.gml",
                  .description = "GML przed podziałem (nie plik zasobu BASE.gml; zobacz wyżej)"}),
             init_row({.name = "--subject",
                       .placeholder = "NR,...",
                       .description = "numery działek przedmiotowych pracy, po przecinku"}),
             init_row({.name = "--folder",
                       .placeholder = "DIR",
                       .description = "folder projektu (domyślnie DB_operat obok bazy)"}),
             init_row({.name = "--mapping",
                       .placeholder = "auto|MAP.json",
                       .description = "mapowanie działek: auto (według pokrycia obrysów BASE i "
                                      "NEW) albo plik JSON"}),
             init_row({.name = "--min-overlap",
                       .placeholder = "M2",
                       .description = "z --mapping auto: najmniejsze pokrycie działki starej i "
                                      "nowej w m² (domyślnie 0.01)",
                       .check =
                           [](const std::string& value) {
                               double m2 = 0.0;
                               return read_min_overlap(value, m2);
                           }}),
             init_row({.name = "--txt",
                       .placeholder = "PTS.txt",
                       .description = "wykaz współrzędnych punktów pomiaru (TXT)"}),
             init_row({.name = "--txt-teren",
                       .placeholder = "DET.txt",
                       .description = "wykaz współrzędnych szczegółów terenowych (TXT)"}),
             init_row({.name = "--set",
                       .placeholder = "FIELD=VALUE",
                       .description = "wartość pola Projekt (oprócz id), ważniejsza niż to, co "
                                      "dają pliki; powtarzalna",
                       .repeatable = true,
                       .check = [](const std::string& value) -> std::optional<std::string> {
                           const auto eq = value.find('=');
                           if (eq == std::string::npos || eq == 0) {
                               return "--set oczekuje POLE=WARTOŚĆ, podano " + value;
                           }
                           const std::string field = value.substr(0, eq);
                           if (db::Projekt::info().find(field) == nullptr || field == "id") {
                               return "--set: Projekt nie ma pola " + field;
                           }
                           return std::nullopt;
                       }})},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
    .unknown = "nieznana opcja ",
    .single_dash_options = true,
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const std::vector<std::string>& args, InitArgs& out) {
    if (args.empty() || args.front() != "init") {
        return "podaj podpolecenie init, list albo show";
    }
    OptionValues values(kInitOptions);
    if (std::optional<std::string> problem = read_options(
            kInitOptions, std::vector<std::string>(args.begin() + 1, args.end()), values)) {
        return problem;
    }
    if (!values.positional().empty()) {
        out.database = values.positional().front();
    }
    out.gml = values.text("--gml");
    out.stan_nowy = values.text("--stan-nowy");
    out.przed_podzialem = values.text("--przed-podzialem");
    out.folder = values.text("--folder");
    out.mapping = values.text("--mapping");
    out.min_overlap = values.text("--min-overlap");
    if (!out.min_overlap.empty()) {
        read_min_overlap(out.min_overlap, out.min_overlap_m2);
    }
    out.txt = values.text("--txt");
    out.txt_teren = values.text("--txt-teren");
    out.subject = split_numbers(values.text("--subject"));
    for (const std::string& assignment : values.all("--set")) {
        const auto eq = assignment.find('=');
        const std::string field = assignment.substr(0, eq);
        // One value a field: the later one would win in silence.
        if (std::any_of(out.sets.begin(), out.sets.end(),
                        [&field](const auto& set) { return set.first == field; })) {
            return "--set: pole " + field + " podane dwa razy";
        }
        out.sets.emplace_back(field, assignment.substr(eq + 1));
    }
    if (out.database.empty()) {
        return "podaj plik bazy danych";
    }
    if (out.gml.empty()) {
        return "podaj --gml BASE.gml";
    }
    if (!out.min_overlap.empty() && out.mapping != "auto") {
        return "--min-overlap działa tylko z --mapping auto";
    }
    return std::nullopt;
}

/// What the states of init are and what list and show print.
constexpr const char* kDetails =
    "Stany projektu (init):\n"
    "  --gml BASE.gml: stan bazowy z zasobu; z niego są działki projektu (wiersze "
    "Dzialka, spośród nich\n"
    "      wykaz zmian danych działek bierze wybrane przez użytkownika), budynki i "
    "punkty graniczne.\n"
    "  --stan-nowy NEW.gml: GML stanu nowego, wynikowy GML projektu (po podziale). "
    "Wykaz zmian gruntowych\n"
    "      (wykaz-gruntowy) bierze z niego działki stanu nowego i stan "
    "dotychczasowy z jego historii;\n"
    "      wykaz zmian danych działek (wzde-dzialki) bierze z niego stan nowy, gdy "
    "projekt nie ma GML\n"
    "      przed podziałem.\n"
    "  --przed-podzialem OLD.gml: GML przed podziałem. Wykaz zmian gruntowych "
    "czyta z niego stan\n"
    "      dotychczasowy działki, której nie ma w historii GML stanu nowego; wykaz "
    "zmian danych działek,\n"
    "      gdy projekt go ma, bierze stan nowy z niego zamiast z NEW.gml (i pomija "
    "mapowanie działek).\n"
    "      Dlatego nie podaje się tu pliku zasobu BASE.gml: stan nowy wykazu byłby "
    "wtedy równy staremu.\n"
    "  Plik podany w kilku opcjach (np. NEW.gml równy OLD.gml) jest czytany raz.\n"
    "list wypisuje projekty bazy (id i nazwę), show pola projektu, jego działki "
    "(id wiersza, numer,\n"
    "identyfikator pełny, przedmiotowa, pole ewidencyjne, liczba punktów "
    "granicznych), budynki (id wiersza,\n"
    "identyfikator, id działek) i mapowanie działek; oba tylko czytają plik. "
    "Dokumenty projektu pokazuje\n"
    "kalviron catalogue, źródła GML kalviron gml-source.";

/// The whole command: init's rows, then those list and show add; one form
/// of the synopsis each.
OptionTable project_options() {
    OptionTable table{.rows = kInitOptions.rows,
                      .details = kDetails,
                      .forms = {kInitOptions.form(), project_list_options().form(),
                                project_show_options().form()}};
    for (const OptionTable* more : {&project_list_options(), &project_show_options()}) {
        for (const OptionRow& row : more->rows) {
            if (table.row(row.name) == nullptr) {
                table.rows.push_back(row);
            }
        }
    }
    return table;
}

const OptionTable kOptions = project_options();

/// A --set text as a value of the column's kind.
std::optional<Value> column_value(db::ColumnKind kind, const std::string& text) {
    switch (kind) {
    case db::ColumnKind::Text:
    case db::ColumnKind::Blob:
        return Value(text);
    case db::ColumnKind::Integer: {
        try {
            return py::py_int_value(text);
        } catch (const ValueError&) {
            return std::nullopt;
        }
    }
    case db::ColumnKind::Real: {
        const auto number = py::float_or_none(Value(text));
        return number ? std::optional<Value>(Value(*number)) : std::nullopt;
    }
    case db::ColumnKind::Boolean:
        if (text == "1" || text == "true" || text == "tak") {
            return Value(true);
        }
        if (text == "0" || text == "false" || text == "nie") {
            return Value(false);
        }
        return std::nullopt;
    case db::ColumnKind::Date: {
        // A day of the calendar, as every date field takes it.
        const std::optional<Date> day = fields::calendar_date(text);
        return day ? std::optional<Value>(Value(*day)) : std::nullopt;
    }
    case db::ColumnKind::DateTime: {
        const auto stamp = db::parse_iso_datetime(text);
        return stamp ? std::optional<Value>(Value(*stamp)) : std::nullopt;
    }
    }
    return std::nullopt;
}

std::string absolute_text(const std::string& path) {
    std::error_code error;
    const auto resolved = stdfs::weakly_canonical(stdfs::absolute(path), error);
    return error ? stdfs::absolute(path).string() : resolved.string();
}

/// Whether two paths name one existing file.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return stdfs::equivalent(a, b, error) && !error;
}

/// The register extract of a file; InputError when it cannot be read whole.
Value read_extract(const std::string& path) {
    std::error_code error;
    if (!stdfs::is_regular_file(path, error)) {
        throw InputError{"nie ma pliku GML " + path};
    }
    Value extract;
    {
        JsonOutput to_stderr;
        extract = register_reader::parse_gml(path, true);
    }
    if (extract.get_or("status_odczytu", Value("")) !=
        Value(std::string(register_reader::kReadOk))) {
        const Value reason = extract.get_or("blad_odczytu", Value());
        throw InputError{"nie odczytano pliku GML " + path +
                         (reason.is_str() ? " (" + reason.as_str() + ")" : "")};
    }
    return extract;
}

Value list_of(const Value& extract, const char* key) {
    const Value items = extract.get_or(key, Value::list());
    return items.is_list() ? items : Value::list();
}

std::string dumps(const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    return json::dumps(value, options);
}

/// A text of the extract as a text column: a text as it stands, null for
/// null, the text form of anything else.
Value text_or_null(const Value& value) {
    if (value.is_none() || value.is_str()) {
        return value;
    }
    return Value(py::py_str(value));
}

Value real_or_null(const Value& value) {
    const auto number = py::float_or_none(value);
    return number ? Value(*number) : Value();
}

Value int_or_null(const Value& value) {
    if (value.is_int()) {
        return value;
    }
    const auto number = py::float_or_none(value);
    return number ? Value(static_cast<std::int64_t>(*number)) : Value();
}

Value point_list_records(const std::string& path) {
    std::error_code error;
    if (!stdfs::is_regular_file(path, error)) {
        throw InputError{"nie ma pliku wykazu punktów " + path};
    }
    try {
        JsonOutput to_stderr;
        return point_list_reader::parse_txt_punkty(path).first;
    } catch (const Error& failure) {
        throw InputError{"nie można odczytać wykazu punktów " + path + " (" + failure.what() + ")"};
    }
}

/// What a project is seeded from: the register extracts, the subject parcels,
/// the parcel mapping and the point lists.
struct SeedInputs {
    Value base;
    std::string new_path;
    Value stan_nowy;
    std::optional<Value> przed_podzialem;
    Value parcels;
    std::set<std::string> subject;
    Value mapping;
    std::optional<Value> txt;
    std::optional<Value> txt_teren;
};

/// Positions of the parcels in parcel order per vertex identifier.
using ParcelPositions = std::unordered_map<std::string, std::vector<std::size_t>>;

/// The parcels whose boundary runs through a point, by its id and its full id.
struct ParcelsByVertex {
    ParcelPositions by_id;
    ParcelPositions by_full_id;
};

/// Reads the base register file, the new state and the state before the division.
void read_register_files(const InitArgs& args, SeedInputs& inputs) {
    inputs.base = read_extract(args.gml);
    inputs.new_path = args.stan_nowy.empty() ? args.gml : args.stan_nowy;
    // A file given twice is read once.
    inputs.stan_nowy =
        same_file(inputs.new_path, args.gml) ? inputs.base : read_extract(args.stan_nowy);
    if (!args.przed_podzialem.empty()) {
        inputs.przed_podzialem = same_file(args.przed_podzialem, args.gml) ? inputs.base
                                 : same_file(args.przed_podzialem, inputs.new_path)
                                     ? inputs.stan_nowy
                                     : read_extract(args.przed_podzialem);
    }
    // The old state every document states: the register's own rows of each
    // parcel (the new state keeps the reader's, with the recorded ones beside).
    JsonOutput to_stderr;
    inputs.parcels = dossier_core::klasouzytki_stanu_dotychczasowego(
        list_of(inputs.base, "parcels"), list_of(inputs.base, "kontury_uzytkow"),
        list_of(inputs.base, "kontury_klasyfikacyjne"));
}

/// Warns of a base file without parcels and checks that every subject parcel is in it.
void check_subject_parcels(const InitArgs& args, SeedInputs& inputs) {
    const Value& parcels = inputs.parcels;
    if (parcels.empty()) {
        // A file of another register (BDOT500, GESUT) makes a project that no
        // document can be made from.
        std::cerr << "kalviron project init: UWAGA: plik " << args.gml
                  << " nie zawiera działek ewidencyjnych EGiB; projekt powstaje bez działek i nie "
                     "można z niego "
                     "utworzyć dokumentów działek\n";
    }
    inputs.subject = std::set<std::string>(args.subject.begin(), args.subject.end());
    for (const auto& nr : args.subject) {
        bool found = false;
        for (const Value& parcel : parcels) {
            found = found || (parcel.is_map() && py::trimmed_text(parcel.get_or("nr")) == nr);
        }
        if (!found) {
            throw InputError{"--subject: w pliku " + args.gml + " nie ma działki " + nr};
        }
    }
}

/// A mapping file: an object from each old parcel to its new parcels (a
/// list of texts, or one text), every new parcel one of the new state.
void check_mapping(const InitArgs& args, const SeedInputs& inputs) {
    const Value& mapping = inputs.mapping;
    if (!mapping.is_map()) {
        throw InputError{"--mapping: plik " + args.mapping +
                         " musi zawierać obiekt JSON z numerów działek w listy ich działek "
                         "stanu nowego, a zawiera: " +
                         py::rodzaj_wartosci(mapping)};
    }
    for (const std::string& key : mapping.keys()) {
        const Value& listed = mapping[key];
        bool texts = listed.is_str() || listed.is_list();
        if (listed.is_list()) {
            for (const Value& item : listed.elements()) {
                texts = texts && item.is_str();
            }
        }
        if (!texts) {
            throw InputError{
                "--mapping: plik " + args.mapping + ": " +
                fields::field_refusal(key, "listą numerów działek stanu nowego", listed)};
        }
    }
    const std::vector<std::string> missing = dossier_core::detail::mapped_parcels_missing_from(
        mapping, list_of(inputs.stan_nowy, "parcels"));
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) {
            names += (names.empty() ? "" : ", ") + name;
        }
        throw InputError{"--mapping: plik " + args.mapping + " wskazuje działki stanu nowego " +
                         names + ", których nie ma w pliku stanu nowego " + inputs.new_path};
    }
}

/// Finds or reads the parcel mapping and reads the text point lists.
void read_mapping_and_point_lists(const InitArgs& args, SeedInputs& inputs) {
    if (args.mapping == "auto") {
        JsonOutput to_stderr;
        const Value threshold(args.min_overlap_m2);
        const Value nowe = list_of(inputs.stan_nowy, "parcels");
        inputs.mapping =
            dossier_core::wykryj_mapowanie_dzialek_przestrzennie(inputs.parcels, nowe, threshold);
        warn_of_parcel_overlaps(std::cerr, inputs.parcels, nowe, threshold);
    } else if (!args.mapping.empty()) {
        try {
            inputs.mapping = json::parse(kal::fs::read_file_bytes(args.mapping));
        } catch (const Error& failure) {
            throw InputError{"nie można odczytać mapowania działek " + args.mapping + " (" +
                             failure.what() + ")"};
        }
        check_mapping(args, inputs);
    }
    inputs.txt =
        args.txt.empty() ? std::nullopt : std::optional<Value>(point_list_records(args.txt));
    inputs.txt_teren = args.txt_teren.empty()
                           ? std::nullopt
                           : std::optional<Value>(point_list_records(args.txt_teren));
}

/// A list of the project row written after the row itself, one at a time,
/// so that a county's texts are never all in memory together: its column,
/// the list, and whether it is a cached parcel list with an index beside it.
struct WrittenList {
    std::string column;
    Value items;
    bool indexed = false;
    /// The indexed list written before whose text and index this one
    /// repeats ("" for none).
    std::string copy_of = {};
};

/// The project row: the extracts, the mapping, the point lists and the --set fields.
std::shared_ptr<db::Projekt> project_row(const InitArgs& args, const SeedInputs& inputs,
                                         std::vector<WrittenList>& written) {
    const Value& base = inputs.base;
    const Value& stan_nowy = inputs.stan_nowy;
    const std::optional<Value>& przed_podzialem = inputs.przed_podzialem;
    auto projekt = std::make_shared<db::Projekt>();
    projekt->set("folder_path", Value(absolute_text(args.folder)));
    projekt->set("epsg_kod", text_or_null(base.get_or("epsg_kod")));
    written.push_back({"gml_cache_json", inputs.parcels, true});
    written.push_back({"gml_kontury_uzytkow_json", list_of(base, "kontury_uzytkow")});
    written.push_back({"gml_kontury_klasyfikacyjne_json", list_of(base, "kontury_klasyfikacyjne")});
    projekt->set("gml_stan_nowy_path", Value(absolute_text(inputs.new_path)));
    written.push_back({"gml_stan_nowy_data",
                       dossier_core::oznacz_dane_gml_zrodlem(list_of(stan_nowy, "parcels"),
                                                             Value(inputs.new_path)),
                       true});
    written.push_back({"gml_stan_nowy_buildings", list_of(stan_nowy, "buildings")});
    if (przed_podzialem) {
        projekt->set("gml_przed_podzialem_path", Value(absolute_text(args.przed_podzialem)));
        if (same_file(args.przed_podzialem, inputs.new_path)) {
            // The new-state file again: its list, stamped by its digest, as
            // it stands, copied with its index by the database.
            written.push_back({"gml_przed_podzialem_data", Value(), true, "gml_stan_nowy_data"});
        } else {
            written.push_back(
                {"gml_przed_podzialem_data",
                 dossier_core::oznacz_dane_gml_zrodlem(list_of(*przed_podzialem, "parcels"),
                                                       Value(args.przed_podzialem)),
                 true});
        }
        written.push_back(
            {"gml_przed_podzialem_punkty", list_of(*przed_podzialem, "punkty_graniczne")});
    }
    if (!inputs.mapping.is_none()) {
        projekt->set("mapowanie_dzialek_json", Value(dumps(inputs.mapping)));
    }
    if (inputs.txt) {
        written.push_back({"txt_wspolrzedne_json", *inputs.txt});
    }
    if (inputs.txt_teren) {
        written.push_back({"txt_wspolrzedne_terenowe_json", *inputs.txt_teren});
    }
    for (const auto& [field, text] : args.sets) {
        const db::ColumnKind kind = db::Projekt::info().require(field).kind;
        const auto value = column_value(kind, text);
        if (!value) {
            throw InputError{
                "--set " + field + ": wartość " + text + " nie pasuje do pola" +
                (kind == db::ColumnKind::Date
                     ? " (data z kalendarza w postaci " + std::string(fields::DATE_FORMS) + ")"
                     : std::string())};
        }
        projekt->set(field, *value);
        // A field set by name wins over the list of the files.
        const std::string& column = field;
        std::erase_if(written,
                      [&column](const WrittenList& list) { return list.column == column; });
    }
    return projekt;
}

/// Adds the parcel rows, each flushed for its id; the ids by GML id.
std::map<std::string, std::int64_t> add_parcels(db::DbSession& session, std::int64_t projekt_id,
                                                const SeedInputs& inputs) {
    std::map<std::string, std::int64_t> parcel_ids_by_gml_id;
    for (const Value& parcel : inputs.parcels) {
        if (!parcel.is_map()) {
            continue;
        }
        auto dzialka = std::make_shared<db::Dzialka>();
        const std::string nr = py::trimmed_text(parcel.get_or("nr"));
        dzialka->set("projekt_id", Value(projekt_id));
        dzialka->set("czy_przedmiotowa", Value(inputs.subject.count(nr) != 0));
        dzialka->set("numer_dzialki", text_or_null(parcel.get_or("nr")));
        dzialka->set("identyfikator_pelny", text_or_null(parcel.get_or("id_full")));
        dzialka->set("powierzchnia", text_or_null(parcel.get_or("pow")));
        dzialka->set("klasouzytki_json", Value(dumps(parcel.get_or("klasouzytki", Value::list()))));
        dzialka->set("geometria_json", Value(dumps(parcel.get_or("geometry"))));
        dzialka->set("punkty_graniczne_json",
                     Value(dumps(parcel.get_or("_points", Value::list()))));
        dzialka->set("numer_kw", text_or_null(parcel.get_or("kw")));
        dzialka->set("jrg_nr", text_or_null(parcel.get_or("jrg_nr")));
        if (const Value* gml_id = parcel.find("gml_id")) {
            dzialka->set("gml_id", *gml_id);
        }
        session.add(dzialka);
        session.flush();
        // Written: the session need not keep the row (a county has many).
        session.expunge_all();
        if (const Value* gml_id = parcel.find("gml_id"); gml_id && gml_id->is_str()) {
            parcel_ids_by_gml_id.emplace(gml_id->as_str(), *dzialka->id());
        }
    }
    return parcel_ids_by_gml_id;
}

/// The database id of the parcel of a GML id, null when there is none.
Value parcel_id_of(const std::map<std::string, std::int64_t>& parcel_ids_by_gml_id,
                   const Value& gml_id) {
    if (!gml_id.is_str()) {
        return Value();
    }
    const auto it = parcel_ids_by_gml_id.find(gml_id.as_str());
    return it == parcel_ids_by_gml_id.end() ? Value() : Value(it->second);
}

/// Writes the rows added so far after every thousandth and lets the session
/// forget them, so that a county's rows are not all held until the commit.
void flush_now_and_then(db::DbSession& session, std::size_t added) {
    if (added % 1000 == 0) {
        session.flush();
        session.expunge_all();
    }
}

/// Adds the building rows, their parcels named by database id.  A building
/// the register ended (its last version carries koniecObiekt) stands no more:
/// it is no row of the base state; the new-state list keeps it, marked.
void add_buildings(db::DbSession& session, std::int64_t projekt_id, const Value& base,
                   const std::map<std::string, std::int64_t>& parcel_ids_by_gml_id) {
    std::size_t added = 0;
    for (const Value& building : list_of(base, "buildings")) {
        if (!building.is_map() || !py::trimmed_text(building.get_or("koniec_obiekt")).empty()) {
            continue;
        }
        auto budynek = std::make_shared<db::Budynek>();
        budynek->set("projekt_id", Value(projekt_id));
        budynek->set("identyfikator_budynku", text_or_null(building.get_or("id")));
        budynek->set("powierzchnia_zabudowy", real_or_null(building.get_or("powierzchnia")));
        budynek->set("liczba_kondygnacji_nadziemnych",
                     int_or_null(building.get_or("kondygnacje_nadziemne")));
        budynek->set("liczba_kondygnacji_podziemnych",
                     int_or_null(building.get_or("kondygnacje_podziemne")));
        budynek->set("rodzaj_budynku", text_or_null(building.get_or("rodzaj")));
        budynek->set("adres_json", Value(dumps(building.get_or("adres", Value::map()))));
        budynek->set("dzialka_id",
                     parcel_id_of(parcel_ids_by_gml_id, building.get_or("dzialka_gml_id")));
        Value ids = Value::list();
        const Value gml_ids = building.get_or("dzialki_gml_ids", Value::list());
        if (gml_ids.is_sequence()) {
            for (const Value& gml_id : gml_ids) {
                const Value id = parcel_id_of(parcel_ids_by_gml_id, gml_id);
                if (!id.is_none()) {
                    ids.push_back(id);
                }
            }
        }
        budynek->set("dzialki_ids_json", Value(dumps(ids)));
        budynek->set("geometria_json", Value(dumps(building.get_or("geometria", Value::list()))));
        for (const char* key : {"lokalny_id", "gml_id", "_gml_id"}) {
            if (const Value* value = building.find(key)) {
                budynek->set(key, *value);
            }
        }
        session.add(budynek);
        flush_now_and_then(session, ++added);
    }
}

/// The key of a vertex identifier in the parcel index.
std::string vertex_index_key(const Value& value) { return json::dumps(value); }

/// Notes a parcel position once per run of the same parcel.
void note_parcel_position(std::vector<std::size_t>& positions, std::size_t position) {
    if (positions.empty() || positions.back() != position) {
        positions.push_back(position);
    }
}

/// Indexes the parcels once by the identifiers of their vertices.
ParcelsByVertex index_parcels_by_vertex(const Value& parcels) {
    ParcelsByVertex index;
    for (std::size_t position = 0; position < parcels.size(); ++position) {
        const Value& parcel = parcels[position];
        if (!parcel.is_map()) {
            continue;
        }
        const Value points = parcel.get_or("_points", Value::list());
        if (!points.is_sequence()) {
            continue;
        }
        for (const Value& vertex : points) {
            if (!vertex.is_map()) {
                continue;
            }
            if (const Value* id = vertex.find("id_punktu")) {
                note_parcel_position(index.by_id[vertex_index_key(*id)], position);
            }
            if (const Value* full_id = vertex.find("full_id")) {
                note_parcel_position(index.by_full_id[vertex_index_key(*full_id)], position);
            }
        }
    }
    return index;
}

/// Adds to `holding` the positions of the parcels that the index holds under a set key.
void gather_parcel_positions(std::vector<std::size_t>& holding, const ParcelPositions& index,
                             const Value& key) {
    if (!py::truthy(key)) {
        return;
    }
    const auto found = index.find(vertex_index_key(key));
    if (found != index.end()) {
        holding.insert(holding.end(), found->second.begin(), found->second.end());
    }
}

/// Adds the boundary point rows, each with the numbers of the parcels it bounds.
void add_boundary_points(db::DbSession& session, std::int64_t projekt_id, const SeedInputs& inputs,
                         const ParcelsByVertex& index) {
    const Value& parcels = inputs.parcels;
    std::size_t added = 0;
    for (const Value& point : list_of(inputs.base, "punkty_graniczne")) {
        if (!point.is_map()) {
            continue;
        }
        const Value id = point.get_or("id");
        const Value full_id = point.get_or("full_id");
        std::vector<std::size_t> holding;
        gather_parcel_positions(holding, index.by_id, id);
        gather_parcel_positions(holding, index.by_full_id, full_id);
        std::sort(holding.begin(), holding.end());
        holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
        Value related = Value::list();
        for (const std::size_t position : holding) {
            related.push_back(parcels[position].get_or("nr"));
        }
        auto punkt = std::make_shared<db::PunktGraniczny>();
        punkt->set("projekt_id", Value(projekt_id));
        punkt->set("id_punktu", text_or_null(id));
        punkt->set("x", real_or_null(point.get_or("x")));
        punkt->set("y", real_or_null(point.get_or("y")));
        punkt->set("spd", text_or_null(point.get_or("spd")));
        punkt->set("isd", text_or_null(point.get_or("isd")));
        punkt->set("stb", text_or_null(point.get_or("stb")));
        punkt->set("dzialki_powiazane_json", Value(dumps(related)));
        punkt->set("pelne_dane_json", Value(dumps(point)));
        session.add(punkt);
        flush_now_and_then(session, ++added);
    }
}

/// The contours the new state's contour index is made of: the base file's
/// and the new-state file's, without the rest of their trees.
struct ContourLists {
    Value uzytki;
    Value klasyfikacyjne;
    Value stan_nowy = Value::map();
};

ContourLists contour_lists(const SeedInputs& inputs) {
    ContourLists lists{list_of(inputs.base, "kontury_uzytkow"),
                       list_of(inputs.base, "kontury_klasyfikacyjne")};
    if (inputs.stan_nowy.is_map()) {
        for (const char* key : {"kontury_uzytkow", "kontury_klasyfikacyjne"}) {
            if (const Value* items = inputs.stan_nowy.find(key)) {
                lists.stan_nowy.set(key, *items);
            }
        }
    }
    return lists;
}

/// Adds the parcel, building and boundary point rows of the register's tree.
void add_register_rows(db::DbSession& session, std::int64_t projekt_id, const SeedInputs& inputs) {
    // Parcels first: buildings name them by database id.
    const auto parcel_ids_by_gml_id = add_parcels(session, projekt_id, inputs);
    add_buildings(session, projekt_id, inputs.base, parcel_ids_by_gml_id);
    // The parcels whose boundary runs through a point, found through the
    // vertex identifiers of every parcel, indexed once: positions in parcel
    // order per identifier.
    add_boundary_points(session, projekt_id, inputs, index_parcels_by_vertex(inputs.parcels));
}

/// Seeds the project; `before_writing` is called once the inputs are read
/// whole and before anything is written (it takes the writer gate and
/// makes the project folder), and the session's transaction is the gate's.
std::int64_t seed_project(const InitArgs& args, const std::shared_ptr<db::Engine>& engine,
                          const std::function<void()>& before_writing) {
    // A file stamped as two lists, or fingerprinted again for the mapping
    // signature's state, is read for its fingerprint once.
    const dossier_core::FingerprintRun fingerprints;
    SeedInputs inputs;
    read_register_files(args, inputs);
    check_subject_parcels(args, inputs);
    read_mapping_and_point_lists(args, inputs);
    std::vector<WrittenList> written;
    auto projekt = project_row(args, inputs, written);

    before_writing();
    db::DbSession session(engine);
    const db::WriterGate gate = db::begin_synced_writing(session);
    session.add(projekt);
    session.flush();
    const std::int64_t projekt_id = *projekt->id();
    // The row's written: the session need not keep it.
    session.expunge_all();
    projekt.reset();
    // The folder as it was unless the commit succeeds.
    host::storage::FolderTaking taking = [&] {
        try {
            return host::storage::ProjectStorage::take_project_folder(session, projekt_id,
                                                                      stdfs::path(args.folder));
        } catch (const host::storage::ProjectFolderIdentityError& refused) {
            throw InputError{refused.what()};
        }
    }();
    if (taking.warning) {
        console::warning("kalviron project init: UWAGA: " + *taking.warning);
    }
    add_register_rows(session, projekt_id, inputs);
    // The last rows written and forgotten: they hold texts of the tree.
    session.flush();
    session.expunge_all();
    // The register's tree goes before the texts are written: each text's
    // update has the library hold the row as it was and the row as it
    // becomes, about twice the row by the last one.  Only the lists of the
    // texts and the contours stay.
    const ContourLists contours = contour_lists(inputs);
    inputs = SeedInputs();
    sys::hand_back_freed_memory();
    // The lists, one text at a time; beside each cached parcel list its
    // index by parcel (the documents read the parcels they name through it).
    for (WrittenList& list : written) {
        if (!list.copy_of.empty()) {
            dossier_core::kopiuj_liste_dzialek(session.connection(), projekt_id, list.copy_of,
                                               list.column);
            continue;
        }
        std::string text = dumps(list.items);
        const std::size_t bytes = text.size();
        db::QueryBase(session, db::Projekt::info())
            .filter_by({{"id", Value(projekt_id)}})
            .update({{list.column, Value(std::move(text))}});
        if (list.indexed) {
            dossier_core::zapisz_indeks_listy_dzialek(session.connection(), projekt_id, list.column,
                                                      bytes, list.items);
        }
        list.items = Value();
    }
    // Beside the contour texts, the new state's contours by their envelopes
    // (the land-use recalculation reads those near its parcels), unless a
    // field set by name holds other contours than the base file's.
    if (std::none_of(args.sets.begin(), args.sets.end(), [](const auto& set) {
            return set.first == "gml_kontury_uzytkow_json" ||
                   set.first == "gml_kontury_klasyfikacyjne_json";
        })) {
        dossier_core::zapisz_indeks_konturow(session.connection(), projekt_id, contours.uzytki,
                                             contours.klasyfikacyjne, contours.stan_nowy);
    }
    // The land-change list reads the parcel states it uses by key, of the
    // new state and of the state before division (the new state's index
    // serves both when the two files are one).
    dossier_core::zapisz_indeks_stanow_dzialek(session.connection(), projekt_id);
    if (!args.przed_podzialem.empty()) {
        dossier_core::zapisz_indeks_stanow_przed_podzialem(session.connection(), projekt_id);
    }
    // The point mapping's signature goes on from its state after the lists.
    dossier_core::zapisz_stan_podpisu_mapowania(session.connection(), projekt_id);
    taking.marker.ready();
    session.commit();
    if (const auto missed = taking.marker.done()) {
        console::warning("kalviron project init: UWAGA: " + *missed);
    }
    return projekt_id;
}

int run_project(const std::vector<std::string>& args) {
    if (!args.empty() && args.front() == "list") {
        return run_project_list(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (!args.empty() && args.front() == "show") {
        return run_project_show(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    InitArgs init;
    if (const auto problem = parse_args(args, init)) {
        std::cerr << "kalviron project: " << *problem << "\n"
                  << "użycie: kalviron project " << kInitOptions.usage() << "\n";
        return 2;
    }
    const stdfs::path database = stdfs::absolute(init.database);
    if (init.folder.empty()) {
        init.folder = (database.parent_path() / (database.stem().string() + "_operat")).string();
    }
    // Taken once the inputs are read, before anything is written, and held
    // until a failed run has taken back what it made: no other writer meets
    // a database this run is still making or removing.
    std::optional<db::WriterGate> gate;
    bool database_existed = true;
    bool folder_existed = true;
    auto before_writing = [&] {
        gate.emplace(db::WriterGate::take(database.string()));
        std::error_code error;
        database_existed = stdfs::exists(stdfs::symlink_status(database, error));
        folder_existed = stdfs::exists(init.folder, error);
        if (!stdfs::is_directory(init.folder, error)) {
            try {
                fs::make_folders(init.folder);
            } catch (const Error& failure) {
                throw InputError{"nie można utworzyć folderu projektu " + init.folder + " (" +
                                 failure.what() + ")"};
            }
        }
    };
    auto forget_partial = [&] {
        // A failed run leaves what the user had: a database it created goes
        // with every file beside it, an existing one keeps its content (the
        // session rolled back).
        if (!gate) {
            return;
        }
        std::error_code ignored;
        if (!database_existed) {
            stdfs::remove(database, ignored);
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                stdfs::remove(database.string() + suffix, ignored);
            }
        }
        if (!folder_existed) {
            stdfs::remove(init.folder, ignored);
        }
    };
    try {
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        auto engine = api && api->engine ? api->engine : std::make_shared<db::Engine>();
        engine->set_database_path(database.string(), db::OpenMode::Create);
        const std::int64_t id = seed_project(init, engine, before_writing);
        std::cout << id << "\n";
        return 0;
    } catch (const InputError& failure) {
        forget_partial();
        std::cerr << "kalviron project init: " << failure.message << "\n";
        return 1;
    } catch (const std::exception& failure) {
        forget_partial();
        std::cerr << "kalviron project init: nie utworzono projektu w " << database.string() << " ("
                  << failure.what() << ")\n";
        return 1;
    }
}

const CommandRegistration project_registration(
    Command{"project",
            "",
            "init zakłada projekt w bazie dokumentacji z plików GML i wykazów punktów i wypisuje "
            "jego id; "
            "list i show "
            "tylko czytają bazę: jej projekty, pola, działki, budynki i mapowanie działek projektu",
            run_project,
            {Writes{.database = true, .project_file = true, .when = "init"}}},
    kOptions);

} // namespace

} // namespace kal::tools
