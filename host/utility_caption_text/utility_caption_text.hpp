#pragma once

// Stand-in of the host's module `sketchboard.utility_caption_text`: the
// label text that the drawing editor shows for a utility-network object.
//
// Rule of this stand-in (the host owns the real one): the diameter
// ("srednica", else "srednica_nominalna") written "DN " followed by the
// number (a whole number without decimals, a decimal comma read as a point),
// then the material ("material", else "rodzaj_materialu") after one blank;
// either part may be missing, and an object with neither has no label.  The
// code and the geometry do not change the text.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::utility_caption_text {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.utility_caption_text";

/// `gesut_label_text`: the label text, "" when the object has none.  A
/// null or non-map attribute value counts as an empty map.
std::string gesut_label_text(const std::string& code, const Value& attrs,
                             const std::optional<std::string>& geometry);

/// The module object registered under MODULE_NAME; a test may blank the
/// member to reproduce a host that lacks the name.
struct Api {
    std::function<std::string(const std::string&, const Value&, const std::optional<std::string>&)>
        gesut_label_text = utility_caption_text::gesut_label_text;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::utility_caption_text
