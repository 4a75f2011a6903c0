#pragma once

// Stand-in of the host's module `landuse_ordering`: the order of land-use
// rows in the documents and the pairing of old and new rows by label.
//
// Rules of this stand-in (the host owns the real ones): a row's codes are
// read under `ofu`/`OFU`, `ozu`/`OZU`, `ozk`/`OZK` (the lower-case key
// first), trimmed.  Land uses follow the register's order of kinds (R, S,
// Ł, Ps, Br, Wsr, W, Lzr, Ls, Lz, B, Ba, Bi, Bp, Bz, K, dr, Tk, Ti, Tp, Wm,
// Wp, Ws, Tr, N, then unknown codes by text), soil classes the order I, II,
// IIIa, IIIb, III, IVa, IVb, IV, V, VI, VIz (unknown ones after, by text).
// The label of a row is OFU alone, OFU and OZK when OZU is empty or equals
// OFU, else OFU-OZU followed by OZK ("RIIIa", "B", "W-RIVa").  Pairing: the
// labels of both lists in key order; within one label the k-th old row with
// the k-th new row, leftovers with absent.  Rows that are not maps are
// TypeError.

#include <functional>
#include <memory>

#include "common/value/value.hpp"

namespace kal::host::landuse_ordering {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "landuse_ordering";

/// `klasouzytek_sort_key`: a hashable tuple that orders rows as the tables
/// show them; equal for rows of the same land use (OFU, OZU, OZK).
Value klasouzytek_sort_key(const Value& row);

/// `align_klasouzytki_by_label`: a list of two-element tuples (old row or
/// null, new row or null) in table order; null lists count as empty.
Value align_klasouzytki_by_label(const Value& old_rows, const Value& new_rows);

/// The label of a row ("RIIIa").
std::string label_of(const Value& row);

/// The module's operations as the registry hands them out; a test may blank
/// a member to reproduce a host that lacks the name.
struct Api {
    std::function<Value(const Value&, const Value&)> align_klasouzytki_by_label =
        landuse_ordering::align_klasouzytki_by_label;
    std::function<Value(const Value&)> klasouzytek_sort_key =
        landuse_ordering::klasouzytek_sort_key;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::landuse_ordering
