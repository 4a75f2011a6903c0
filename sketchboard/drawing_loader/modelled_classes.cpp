// Which feature classes the register readers model: the rows of the register
// pass tables, asked about an element of the class as they are asked during
// an import.

#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader {

namespace {

struct RegisterPass {
    std::string_view uri;
    detail::ReaderPass pass;
};

RegisterPass register_pass(GMLNamespace register_namespace) {
    switch (register_namespace) {
    case GMLNamespace::EGIB:
        return {EGB_NS, detail::ReaderPass::egib};
    case GMLNamespace::BDOT500:
        return {OT_NS, detail::ReaderPass::bdot500};
    case GMLNamespace::GESUT:
        return {GES_NS, detail::ReaderPass::gesut};
    case GMLNamespace::PRPOG:
        break;
    }
    return {OS_NS, detail::ReaderPass::prpog};
}

} // namespace

bool models_feature_class(GMLNamespace register_namespace, std::string_view local_name) {
    const auto [uri, pass] = register_pass(register_namespace);
    const detail::ReaderPassTable* table = detail::registered_entry(pass).table;
    if (table == nullptr || table->row_of == nullptr || local_name.empty()) {
        return false;
    }
    // The tables tell their rows from an element, so the question is put to
    // them as one: an empty element of the class in the register's namespace.
    try {
        const xml::Document probe =
            xml::Document::create("{" + std::string(uri) + "}" + std::string(local_name));
        return table->row_of(probe.root()) != detail::NO_ROW;
    } catch (const ValueError&) {
        // No element can have this name, so no feature of the file is of it.
        return false;
    }
}

} // namespace kal::sketchboard::drawing_loader
