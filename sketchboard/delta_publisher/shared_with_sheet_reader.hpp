#pragma once

// Included by delta_publisher and the sheet reader stand-in (and tools/, bench/, the tests that
// use delta_publisher's fixtures) only; not part of the public API.
//
// Drawing entities made from the register records of drawing_loader, as the
// drawing import makes them, and their JSON form.
//
// Until the drawing import is built, entities_from_register_objects stands
// in for it: one entity per record, in record order, its state at import
// equal to its current one.  A superseded version (an end of version without
// an end of object) is left out, as the import's history filter does.  A record that the register
// has closed (a non-empty koniecObiekt) becomes a "deleted" entity that records the closing date
// under SOURCE_CLOSED_OBJECT_ATTR; every other record is "from_gml".
//
// The JSON form (described in the README, section "Entity files") is an
// object {"format": "kalviron-entities", "version": 1, "entities": [...]}
// with one object per entity holding every field of DxfEntity under its
// own name; `decoration_of` is the index of the parent in the list (or
// null), `children` nested entity objects.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH) &&                                    \
    !defined(KAL_INSIDE_HOST_SHEET_READER)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/, bench/ and kal_host_sheet_reader only (docs/layout.md)"
#endif

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher {

/// The object code the drawing import gives a record: by its class and, for
/// classes that hold several codes, by its kind attribute; "" for a class
/// without a code.
std::string register_code_for_object(const kal::host::register_features::GMLObject& obj);

/// One entity per record (see the header comment).
EntityList entities_from_register_objects(
    const std::vector<kal::host::register_features::GMLObjectPtr>& objects);

/// The JSON document of the entities.
Value entities_to_json(const EntityList& entities);

/// Writes the text of json::dumps(entities_to_json(entities)) with the given
/// indent (at least 1) and non-ASCII characters as they are, followed by a
/// line end, one entity at a time, so that the whole document is never held.
void write_entities_json(std::ostream& out, const EntityList& entities, int indent);

/// A malformed or incomplete entity file; what() names the entity and the field.
class EntityFileError : public kal::ValueError {
public:
    using kal::ValueError::ValueError;
};

/// The entities of a JSON document.  A missing field takes its default; a
/// field of the wrong kind, an unknown field or a broken link throws
/// EntityFileError.
EntityList entities_from_json(const Value& document);

/// entities_from_json(json::parse(text)) of the rest of `in`, with the same
/// failures in the same order (a text that is no JSON, the document's own
/// fields, then the entities in turn and their links), each entity read as
/// soon as the parser has its object, so that neither the parsed document nor
/// (from a file) its text stands in memory whole.  With `strict` the text is
/// read by the rule of json::parse_strict (for files from outside), in the
/// same one reading.
EntityList entities_from_json_stream(std::istream& in, bool strict = false);

} // namespace kal::sketchboard::delta_publisher
