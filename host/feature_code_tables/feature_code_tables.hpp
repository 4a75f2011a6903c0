#pragma once

// Stand-in of the host's symbology module `sketchboard.feature_code_tables`:
// for now the surface labels of BDOT500 transport objects, which the GML
// export writes into the label of a road's graphic presentation.
//
// The rule is this stand-in's own (the host owns the real one): a surface
// kind of the BDOT500 schema ("mb", "kb", "pb", "bt", "zw", "gr") is labelled
// with the road-part prefix followed by the kind code ("j.mb" for a roadway
// of bituminous mass); the kind "i" (other) and unknown kinds have no label.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kal::host::feature_code_tables {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.feature_code_tables";

/// The surface label of a transport object: `prefix` ("j.", "ch." or "") followed
/// by the surface kind, or "" when the kind has no label.
std::string bdot500_nawierzchnia_label(std::string_view prefix, std::string_view surface_kind);

/// The label text to write for a BDOT500 presentation.  For a roadway, a
/// footway or a surface road ("OTKJ", "OTKC", "OTKU") whose label is a
/// surface label of its kind in any spelling (the kind code alone, or with a
/// prefix, blanks or case aside) the canonical surface label is returned;
/// every other label is returned unchanged.
std::string normalize_bdot500_nawierzchnia_text(std::string_view code, std::string_view label,
                                                std::string_view surface_kind);

/// Object code -> GML class name (`CODE_TO_OBJECT_TYPE`).  The codes of this
/// stand-in (its own choice; the host owns the real table) are listed in
/// code_tables.cpp: the EGiB codes "EG.." (and "EGB_ADRES"), the BDOT500 codes
/// "OT..", the GESUT codes "SU.." (the elevation point "SURZ"), the control
/// points "OS..", among them every code the drawing import gives a register
/// object by its class and kind.
const std::unordered_map<std::string, std::string>& CODE_TO_OBJECT_TYPE();
/// Object code -> register key "EGIB", "BDOT500", "GESUT" or "PRPOG" (`CODE_TO_BAZA`).
const std::unordered_map<std::string, std::string>& CODE_TO_BAZA();
/// Object code -> geometry kind "point", "line" or "polygon" (`CODE_TO_GEOMETRY`).
const std::unordered_map<std::string, std::string>& CODE_TO_GEOMETRY();
/// Codes whose geometry kind depends on what was drawn (`MULTI_GEOMETRY_CODES`).
const std::unordered_set<std::string>& MULTI_GEOMETRY_CODES();

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual const std::unordered_map<std::string, std::string>& CODE_TO_OBJECT_TYPE() const {
        return feature_code_tables::CODE_TO_OBJECT_TYPE();
    }
    virtual const std::unordered_map<std::string, std::string>& CODE_TO_BAZA() const {
        return feature_code_tables::CODE_TO_BAZA();
    }
    virtual const std::unordered_map<std::string, std::string>& CODE_TO_GEOMETRY() const {
        return feature_code_tables::CODE_TO_GEOMETRY();
    }
    virtual const std::unordered_set<std::string>& MULTI_GEOMETRY_CODES() const {
        return feature_code_tables::MULTI_GEOMETRY_CODES();
    }
    virtual std::string bdot500_nawierzchnia_label(std::string_view prefix,
                                                   std::string_view surface_kind) const = 0;
    virtual std::string
    normalize_bdot500_nawierzchnia_text(std::string_view code, std::string_view label,
                                        std::string_view surface_kind) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::feature_code_tables
