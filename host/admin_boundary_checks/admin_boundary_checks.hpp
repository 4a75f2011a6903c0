#pragma once

// Stand-in of the host's module `admin_boundary_checks`: the error kind of a
// location (commune, cadastral unit, precinct) that the official register
// does not confirm.  Its text is the sentence shown to the user.

#include <memory>
#include <string>

#include "common/core/errors.hpp"

namespace kal::host::admin_boundary_checks {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "admin_boundary_checks";

/// `LocationValidationError`: a written location name or identifier that the
/// territorial register does not know.
class LocationValidationError : public kal::Error {
public:
    using kal::Error::Error;
};

/// The module object: what a deliverable binds of it is the error kind,
/// which is a C++ type, so the object only marks the module as present.
struct Api {
    /// The name of the error kind the module offers.
    std::string location_validation_error = "LocationValidationError";
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::admin_boundary_checks
