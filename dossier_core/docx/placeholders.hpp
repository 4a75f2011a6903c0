#pragma once

// The placeholder dictionary of the documentation templates: the exact text
// of each placeholder a template may carry, mapped to the project's value.

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// `PlaceholderMap`: an insertion-ordered, text-keyed map (a Value map) from
/// the exact placeholder text, braces and spaces included, to its value.
/// The order is the order in which the replacement tries the keys; setting
/// a key already present keeps its place.  Callers may add keys and
/// replace values.
using PlaceholderMap = Value;

/// `mapuj_zmienne_projektu`: the 73 placeholders of the project record, in
/// their fixed order.  The location (commune, cadastral unit, location
/// identifier, precinct) is checked strictly by default: the first check the
/// register does not confirm ends the call with its LocationValidationError
/// and no map.  With `strict_location` false each failed check becomes a
/// warning in `*ostrzezenia` (when given) and its written value is used.
/// The map sheet is asked of the optional `sheet_index` and a failure there
/// leaves it empty with a console line; every other error ends the call.
/// The record (a `Projekt` row or a map) is only read; a row must still be
/// attached to the caller's open session.
PlaceholderMap mapuj_zmienne_projektu(const RecordRef& projekt,
                                      const MapujZmienneProjektuOptions& options = {});

} // namespace kal::dossier_core
