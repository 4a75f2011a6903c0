#pragma once

// Stand-in of the host's module `sketchboard.zoning_plan_reader`: the
// planning-zone reader.  It answers whether a file is planning-zone GML
// (`MPZPRegisterReader.is_mpzp_gml`, asked on the reader type) and reads a
// subset of such a file (`import_file`, see below).  The answer is this stand-in's own rule: the
// root element lies in a namespace of the planning act schema (APP), one whose name holds
// "zagospodarowanieprzestrzenne" and "/app" (letter case ignored), or the
// root is a GML feature collection that declares such a namespace.  Only the
// beginning of the file up to the root's start tag is read, through the
// project's hardened parser; a file that cannot be read or is not
// well-formed there is no planning file.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::zoning_plan_reader {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.zoning_plan_reader";

/// Whether a namespace name is one of the planning act schema.
bool is_planning_namespace(std::string_view uri);

// `import_file` reads, through the host's hardened parser (no DTD, no
// entity expansion, no network), the features found anywhere in the file by
// local name: acts (AktPlanowaniaPrzestrzennego: tytul, typPlanu, status,
// obowiazujeOd, rysunek and dokument links, zasiegPrzestrzenny), drawings
// (RysunekAktuPlanowaniaPrzestrzennego: lacze), zones (StrefaPlanistyczna:
// oznaczenie, symbol, profiles, nazwa, status, charakterUstalenia, plan,
// poczatekWersjiObiektu, obowiazujeOd, the five indicators with their uom,
// geometria) and the three area regulations (ObszarZabudowySrodmiejskiej,
// ObszarUzupelnieniaZabudowy, ObszarStandardowDostepnosciInfrastrukturySpolecznej).
// Geometry: every gml:Polygon under the geometry element, rings of
// (northing, easting) pairs as the file's axis order gives them, each
// position read by its srsDimension (on the posList or pos, or the nearest
// element around it; 2 when none says) and its height left out; the EPSG
// code is the trailing number of the first srsName.  Links are kept as texts
// and never followed.

class MPZPRegisterReader {
public:
    /// `is_mpzp_gml`: whether the file at `path` is planning-zone GML.  Never throws for a bad
    /// file.
    static bool is_mpzp_gml(const std::string& path);

    /// `import_file`: the planning-zone GML file at `path` read into a map of
    /// "epsg_code", "schema_version", "rysunki", "akty", "akt" (the first of
    /// "akty", only when there is one), "strefy" and "regulacje".  kal::ValueError
    /// (its message also in `errors`) for a file that cannot be read or is
    /// not well-formed XML, and for a coordinate that is no finite number
    /// ("nan", "inf") or a srsDimension that is no integer of 2 or more,
    /// naming the feature.  Notes on skipped content go to `errors`.
    kal::Value import_file(const std::string& path);

    /// `errors`: the messages of the last import_file.
    std::vector<std::string> errors;
};

/// The module object registered under MODULE_NAME; a test may blank or
/// replace a function.
struct Api {
    /// `MPZPRegisterReader.is_mpzp_gml`
    std::function<bool(const std::string&)> is_mpzp_gml = MPZPRegisterReader::is_mpzp_gml;
    /// A fresh reader's `import_file` (path, the reader's `errors` to fill).
    std::function<kal::Value(const std::string&, std::vector<std::string>&)> import_file =
        [](const std::string& path, std::vector<std::string>& errors) {
            MPZPRegisterReader reader;
            try {
                kal::Value result = reader.import_file(path);
                errors = reader.errors;
                return result;
            } catch (...) {
                errors = reader.errors;
                throw;
            }
        };
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::zoning_plan_reader
