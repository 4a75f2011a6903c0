#pragma once

// Stand-in of the host's module `sketchboard.topo_symbology`: the drawing
// style of BDOT500 objects by object code.  This stand-in gives every code
// the plain style (colour 7, line type "CONTINUOUS", line weight by layer);
// the host owns the real table.

#include <functional>
#include <memory>
#include <string>

namespace kal::host::topo_symbology {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.topo_symbology";

/// The AutoCAD colour index of objects of the BDOT500 object code `code` (here: 7).
int get_dxf_color_aci(const std::string& code);
/// The DXF line type name of objects of `code` (here: "CONTINUOUS").
std::string get_dxf_linetype(const std::string& code);
/// The DXF line weight of objects of `code`, in hundredths of a millimetre; -1
/// is "by layer" (here: always -1).
int get_dxf_lineweight(const std::string& code);

/// The module object registered under MODULE_NAME; a test may blank a
/// function to reproduce a host that lacks it.
struct Api {
    std::function<int(const std::string&)> get_dxf_color_aci = topo_symbology::get_dxf_color_aci;
    std::function<std::string(const std::string&)> get_dxf_linetype =
        topo_symbology::get_dxf_linetype;
    std::function<int(const std::string&)> get_dxf_lineweight = topo_symbology::get_dxf_lineweight;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::topo_symbology
