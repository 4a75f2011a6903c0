#pragma once

// What the data preparation offers the module's other folders, one topic
// header each: the constant tables (tables.hpp), the module state
// (module_state.hpp), parcel and building identifiers (identifiers.hpp),
// file extensions (extensions.hpp), the layout of the boundary-point table
// (points_layout.hpp), the location of a project or parcel (location.hpp)
// and the value formatters of the placeholders (value_formatters.hpp).
// Including this header includes them all.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/extensions.hpp"
#include "dossier_core/preparation/identifiers.hpp"
#include "dossier_core/preparation/location.hpp"
#include "dossier_core/preparation/module_state.hpp"
#include "dossier_core/preparation/points_layout.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/tables.hpp"
#include "dossier_core/preparation/value_formatters.hpp"
#include "host/database/database.hpp"
#include "host/teryt/teryt.hpp"
