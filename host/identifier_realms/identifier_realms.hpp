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
//   holds no white space, "/" only between non-empty parts, and no "#".

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual int bind_new_iip_namespaces(const EntityList& entities, const std::set<std::string>& selected_bazy,
                                        const std::map<std::string, std::string>& requested,
                                        const std::string& base_gml_path) const = 0;
    virtual std::string validate_iip_namespace(const std::string& baza,
                                               const std::string& przestrzen_nazw) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::identifier_realms
