#pragma once

// `WfsSourceConfig`: the host's record of one web feature service of
// planning data, as the web-feature planning import reads it.  A field the
// host's record lacks is nothing here; the import fails with a message when
// its run reaches such a field.

#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"

namespace kal::sketchboard::feature_bridge {

struct WfsSourceConfig {
    /// EPSG code of the answer's coordinates; null, empty or 0 means none.
    kal::Value response_epsg;
    /// Property holding a zone's designation.
    std::optional<std::string> oznaczenie_field;
    /// Property holding a zone's plan name and a plan's title.
    std::optional<std::string> nazwa_field;
    /// Property holding the link to a plan's raster drawing.
    std::optional<std::string> rysunek_field;
    /// Property holding the link to a plan's GML set; empty: none configured.
    std::optional<std::string> gml_link_field;
    /// Name of the source (any value, written in its text form).
    std::optional<kal::Value> name;

    /// The record from a map with the six keys (a missing key stays nothing).
    /// kal::ValueError with a message for a value that is not a map or a
    /// field of the wrong kind.
    static WfsSourceConfig from_value(const kal::Value& map);
};

/// A position of a web-feature geometry whose coordinate is NaN or an
/// infinity: no drawing point can stand there.
class WfsCoordinateError : public kal::ValueError {
public:
    using kal::ValueError::ValueError;
};

} // namespace kal::sketchboard::feature_bridge
