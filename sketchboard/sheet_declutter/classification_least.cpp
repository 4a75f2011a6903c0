// Least forms of the object classification, until it is built.

#include "sketchboard/sheet_declutter/internal.hpp"

#include "common/core/errors.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

const CodeSet& SKIP_LABEL_CODES() {
    static const CodeSet codes{"EGOE", "EGJE"};
    return codes;
}

std::vector<ObjectInfo> classify_objects(const std::vector<EntityPtr>&, int, const std::vector<EntityPtr>&) {
    throw kal::NotImplementedError("classify_objects");
}

std::vector<ObjectInfo> deduplicate_objects(std::vector<ObjectInfo> objects) { return objects; }

} // namespace kal::sketchboard::sheet_declutter::detail
