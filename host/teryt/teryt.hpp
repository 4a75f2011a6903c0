#pragma once

// Stand-in of the host's module `teryt`: official names and codes of the
// commune, cadastral unit and precinct from the territorial register.
//
// Reference rules of this stand-in (the host owns the real ones):
// - The register is a semicolon-separated UTF-8 table (a leading byte-order
//   mark skipped, double-quote quoting, the first line naming the columns
//   Jednostka_Kod, Gmina_Nazwa, Jednostka_Nazwa, Obreb_Kod, Obreb_Nazwa,
//   Pelny_TERYT, Powiat_Nazwa), one line per precinct.
// - A unit code is six digits, "_" and one digit; a precinct identifier is a
//   unit code, "." and four digits.  Values are read as text ("" for a value
//   that tests false) and searched for these forms.
// - A unit is known by its code (the code argument first, then the further
//   values in order) or by its written commune or unit name, compared after
//   trimming and case folding; a precinct by its identifier (the location
//   argument first, then the further values) or by its written name within
//   the unit the location names, else anywhere.
// - `short` left at its default gives the commune name, false the unit name.
// - A written name that matches nothing, or a code or identifier the table
//   lacks when no name is written, raises LocationValidationError with a
//   Polish sentence; nothing written and nothing carried gives "".

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::teryt {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "teryt";

/// What the stand-in reads of a project record.
struct ProjectRecord {
    /// One field by name; absent when the record lacks it.
    std::function<std::optional<Value>(std::string_view)> field;
    /// Hands the full identifiers of the project's parcels, in stored
    /// order, to `visit` until it returns false or they end; the record
    /// reads them only as far as that, so that a search which stops at its
    /// match leaves a county's other parcels unread.
    std::function<void(const std::function<bool(const Value&)>& visit)> visit_parcel_identifiers;
};

/// One precinct line of the register.
struct PrecinctRow {
    std::string unit_code;
    std::string commune_name;
    std::string unit_name;
    std::string precinct_code;
    std::string precinct_name;
    std::string precinct_id;
    std::string county_name;
};

/// The module's operations as the registry hands them out.
struct Api {
    /// `formalna_nazwa_jednostki`: the register's commune name (`short_name`)
    /// or unit name of the unit that `unit_code`, then `further`, carry, else
    /// of the unit or commune named `written`; "" when nothing is written or
    /// carried.  LocationValidationError (Polish) as said above.
    std::function<Value(const Value& written, const ValueList& further, const Value& unit_code,
                        bool short_name)>
        formalna_nazwa_jednostki;
    /// `formalna_nazwa_obrebu`: the register's name of the precinct that
    /// `location`, then `further`, carry, else of the precinct named `written`
    /// (within the unit of `location` first); "" when nothing is written or
    /// carried.  LocationValidationError (Polish) as said above.
    std::function<Value(const Value& written, const ValueList& further, const Value& location)>
        formalna_nazwa_obrebu;
    /// `identyfikator_lokalizacji_projektu(projekt)`: the precinct identifier
    /// the project names (zgl_id_obreb, then its parcels), else its unit
    /// code, else "".  The parcels' identifiers are visited only up to the
    /// first that holds a precinct identifier.
    std::function<Value(const ProjectRecord&)> identyfikator_lokalizacji_projektu;
    /// `kod_obrebu_z_teryt(value)`: "unit.precinct" the value carries, or "".
    std::function<Value(const Value&)> kod_obrebu_z_teryt;
    /// `kod_jednostki_z_teryt(value)`: the unit code the value carries, or "".
    std::function<Value(const Value&)> kod_jednostki_z_teryt;
    /// `nazwa_gminy_z_jednostki(text)`: the commune of a unit code or name;
    /// "" for a blank value, LocationValidationError for one that matches
    /// nothing.
    std::function<Value(const Value&)> nazwa_gminy_z_jednostki;
    /// `nazwa_powiatu_do_dokumentu(zgl_powiat)`: the county as the register
    /// spells it, else the trimmed text.
    std::function<Value(const Value&)> nazwa_powiatu_do_dokumentu;
};

/// The register's lines.  Throws FileNotFoundError or OsError when the file
/// cannot be read, ValueError (Polish) when its header lacks a column.
std::vector<PrecinctRow> read_table(const std::string& path);

/// The operations over the given lines.
std::shared_ptr<Api> make_api(std::vector<PrecinctRow> rows);

/// Registers (or replaces) the stand-in under MODULE_NAME over the table at
/// `table_path` (the table shipped beside the stand-in when empty).
std::shared_ptr<Api> register_standin(const std::string& table_path = {});

} // namespace kal::host::teryt
