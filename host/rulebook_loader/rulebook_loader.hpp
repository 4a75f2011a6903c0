#pragma once

// Stand-in of the host's template service `conformance.rulebook_loader`: finds
// the newest control template of a register in the template folder (a host
// setting) and reads a template file.
//
// Template format (JSON, UTF-8):
//
//   {
//     "version": "1.0",                     text or number, shown as text
//     "controls": [
//       {
//         "id": "gesut_k1",                 text, required
//         "name": "Przewod bez zrodla",     text
//         "gml_class": "GES_PrzewodWodociagowy",
//         "error_phrase": "brak zrodla danych",
//         "parameter": {
//           "typ": "QgsExpression",         pythonFunction, QgsExpression,
//                                           QgsExpressionWithJoin or PyExpression
//           "sql": "zrodlo IS NULL"         rule call or rule expression
//         }
//       }
//     ]
//   }
//
// Unknown members are ignored.  A template of a register lives in the template
// folder as "<TYPE>_<version>.json" (TYPE "BDOT500", "GESUT" or "EGIB" as
// written, version dot-separated whole numbers, e.g. "GESUT_1.2.json"); the
// newest is the one with the highest version, numbers compared part by part.
//
// Reference value of this stand-in: the folder "szablony", relative to the
// working folder.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kal::host::rulebook_loader {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "conformance.rulebook_loader";

/// The reference value of the TEMPLATE_DIR setting.
inline constexpr const char* REFERENCE_TEMPLATE_DIR = "szablony";

/// Largest template file read (templates are files a user chooses).
inline constexpr std::size_t MAX_TEMPLATE_BYTES = 16u * 1024u * 1024u;

struct Parameter {
    std::string typ;
    std::string sql;
    friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct Control {
    std::string id;
    std::string name;
    std::string gml_class;
    std::string error_phrase;
    Parameter parameter;
    friend bool operator==(const Control&, const Control&) = default;
};

struct ControlTemplate {
    std::string version;
    std::vector<Control> all_controls;
    friend bool operator==(const ControlTemplate&, const ControlTemplate&) = default;
};

/// `TemplateParser.get_template_path(type)`: a path, or "" when there is none.
using GetTemplatePath = std::function<std::string(const std::string& register_type)>;
/// `TemplateParser.parse(path)`.
using ParseTemplate = std::function<ControlTemplate(const std::string& path)>;

/// The class-level operations of the module's TemplateParser.  Empty
/// functions reproduce a host without the name.
struct TemplateParserApi {
    GetTemplatePath get_template_path;
    ParseTemplate parse;
};

/// The module object registered under MODULE_NAME.
struct Module {
    /// The folder of the templates (a host setting).
    std::optional<std::string> TEMPLATE_DIR;
    /// Bound to this module's settings by make_module().
    TemplateParserApi TemplateParser;
};

/// A module with the given template folder and the stand-in's operations.
std::shared_ptr<Module> make_module(const std::string& template_dir = REFERENCE_TEMPLATE_DIR);

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Module> register_standin(const std::string& template_dir = REFERENCE_TEMPLATE_DIR);

/// The newest template of `register_type` in `template_dir`; "" for a type
/// other than the three registers, a missing folder or no template.
std::string get_template_path(const std::string& template_dir, const std::string& register_type);

/// Reads a template file.  Throws kal::FileNotFoundError (or another
/// kal::OsError) when the file cannot be read and kal::ValueError "Niepoprawny
/// szablon kontroli <path>: <reason>" when it is not a template.
ControlTemplate parse_template(const std::string& path);

} // namespace kal::host::rulebook_loader
