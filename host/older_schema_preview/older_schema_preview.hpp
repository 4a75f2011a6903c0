#pragma once

// Stand-in of the host's module `sketchboard.older_schema_preview`: the
// preview of register data written in the older 2015 data model.  The host
// recognises that model and draws a background from it; this stand-in finds
// no markers in any file and builds an empty preview ({"total": 0}).  Tests
// replace the functions to reproduce a file with markers or a failing
// preview.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::older_schema_preview {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.older_schema_preview";

using EntityList = std::vector<sheet_items::EntityPtr>;
/// The preview's entities and its report (a map with "total", the number of
/// objects shown).
using Preview = std::pair<EntityList, kal::Value>;

/// `has_model_2015_markers`: whether the file holds data of the 2015 model.
bool has_model_2015_markers(const std::string& path);
/// `build_model_2015_background`: the preview of the file at the drawing scale.
Preview build_model_2015_background(const std::string& path, int drawing_scale);

/// The module object registered under MODULE_NAME; a test may blank or
/// replace a function.
struct Api {
    std::function<bool(const std::string&)> has_model_2015_markers =
        older_schema_preview::has_model_2015_markers;
    std::function<Preview(const std::string&, int)> build_model_2015_background =
        older_schema_preview::build_model_2015_background;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::older_schema_preview
