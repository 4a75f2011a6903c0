#pragma once

// Stand-in of the host's module `sketchboard.old_datum_model`: the
// country-wide model between PUWG 1965 plane coordinates and ETRF89 /
// ETRF2000 geographic coordinates.  This stand-in is a thin model over PROJ
// (PUWG 1965 zone <-> EPSG 4258, ETRF89 and ETRF2000 taken as equal); it has
// no correction data of its own.  Switches let a test make it unavailable or
// make it report points as uncorrected, a hook lets a test replace the values
// of an operation or make it fail, and every call is recorded in order.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kal::host::old_datum_model {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.old_datum_model";

/// One recorded call: the operation's name and its numeric arguments.
struct Call {
    std::string op;
    std::vector<double> args;
};

class Api {
public:
    /// What is_available answers.
    bool available = true;
    /// The corrected flag of puwg1965_to_etrf89 and etrf89_to_1965.
    bool corrected = true;
    /// Called with the operation's name before it computes anything; it may
    /// throw (a failing operation) or return values that are given back in
    /// place of the computed ones (of any count).
    std::function<std::optional<std::vector<double>>(const std::string& op)> hook;

    /// Whether the correction model is there (`available`).
    bool is_available();
    /// (latitude, longitude, corrected) in ETRF89 of a PUWG 1965 point of the zone `epsg`.
    std::vector<double> puwg1965_to_etrf89(double north, double east, int epsg);
    /// (north, east, corrected) in the PUWG 1965 zone `epsg` of an ETRF89 point.
    std::vector<double> etrf89_to_1965(double lat, double lon, int epsg);
    /// (latitude, longitude) in ETRF2000 of an ETRF89 point.
    std::vector<double> etrf89_to_etrf2000(double lat, double lon);
    /// (latitude, longitude) in ETRF89 of an ETRF2000 point.
    std::vector<double> etrf2000_to_etrf89(double lat, double lon);

    /// The operations called so far (is_available among them), in call order.
    std::vector<Call> calls() const;
    /// Forgets the recorded calls.
    void clear_calls();

private:
    std::optional<std::vector<double>> record(const std::string& op, std::vector<double> args);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::old_datum_model
