#pragma once

// Stand-in of the host's module `sketchboard.identifier_realms`: the IIP
// namespaces (przestrzenNazw) that new register objects of an export take,
// and the check of a namespace written for a new object.
//
// Rules of this stand-in (the host owns the real ones):
// - a new object (status "new" or empty) of a selected register without a
//   namespace takes the namespace requested for its register; without one,
//   the one namespace that the register's own objects of the drawing (any
//   other status) carry; when they carry several, kal::ValueError
//   "<register>: ..." asks the user to name one; when they carry none, the
//   object keeps no namespace (the base GML path is not read here);
// - labels (TEXT, MTEXT) and decorations take none;
// - a namespace is acceptable for a new object when it is not blank and
//   holds no white space, "/" only between non-empty parts, and no "#";
// - the namespace proposed for the new objects of a register is the one its
//   objects of the drawing (not new) carry most often, the first met on a
//   tie; a register whose drawing objects carry none takes the one carried
//   most often by its objects in the base GML file, when a file is given.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::identifier_realms {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.identifier_realms";

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

/// `bind_new_iip_namespaces`: sets `gml_przestrzen_nazw` of the new objects
/// of `selected_bazy` as the rules above say; the number of objects given one.
int bind_new_iip_namespaces(const EntityList& entities, const std::set<std::string>& selected_bazy,
                            const std::map<std::string, std::string>& requested,
                            const std::string& base_gml_path);

/// `validate_iip_namespace`: the value to store, the checked namespace
/// (`przestrzen_nazw` with the surrounding white space removed), when it is
/// acceptable for a new object of register `baza`; kal::ValueError with the
/// user's message otherwise.  The export only checks and ignores the value.
std::string validate_iip_namespace(const std::string& baza, const std::string& przestrzen_nazw);

/// `suggest_iip_namespaces`: register key -> the namespace proposed for its
/// new objects, by the rules above, in the order the registers are first
/// met (the drawing first, then the file).  The file is read (through the
/// hardened XML parser, a block at a time) only for registers that have new
/// objects and whose drawing objects carry no namespace.  `base_gml_path`
/// empty: the drawing alone.  kal::ValueError when a given path is no
/// readable GML file (missing, a folder, unreadable, not well-formed).
Value suggest_iip_namespaces(const EntityList& entities, const std::string& base_gml_path = {});

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual int bind_new_iip_namespaces(const EntityList& entities,
                                        const std::set<std::string>& selected_bazy,
                                        const std::map<std::string, std::string>& requested,
                                        const std::string& base_gml_path) const = 0;
    virtual std::string validate_iip_namespace(const std::string& baza,
                                               const std::string& przestrzen_nazw) const = 0;
    virtual Value suggest_iip_namespaces(const EntityList& entities) const = 0;
    virtual Value suggest_iip_namespaces(const EntityList& entities,
                                         const std::string& base_gml_path) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::identifier_realms
