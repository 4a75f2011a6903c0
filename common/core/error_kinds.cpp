/*
 * Names an error by trying a fixed table of type tests from top to bottom and taking the first
 * that matches. Each test also accepts derived classes, so the order of the table decides the
 * result. A kind without a row of its own gets the name of its nearest listed base.
 */
#include "common/core/error_kinds.hpp"

#include <filesystem>
#include <new>

#include "common/core/errors.hpp"

namespace kal {

namespace {

// The pointer form of dynamic_cast gives null on a mismatch, where the reference form would throw.
template <typename Kind> bool is(const std::exception& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

struct Named {
    bool (*test)(const std::exception&);
    const char* name;
};

// Derived kinds before their bases: the first match names the error.
constexpr Named kKinds[] = {
    {is<XmlSyntaxError>, "XmlSyntaxError"},
    {is<ExpressionSyntaxError>, "ExpressionSyntaxError"},
    {is<SyntaxError>, "SyntaxError"},
    {is<SourceGmlMissingError>, "SourceGmlMissingError"},
    {is<UnicodeError>, "UnicodeError"},
    {is<JsonDecodeError>, "JSONDecodeError"},
    {is<BrakMapyPorownaniaDlaMdcpError>, "BrakMapyPorownaniaDlaMdcpError"},
    {is<ValueError>, "ValueError"},
    {is<TypeError>, "TypeError"},
    {is<KeyError>, "KeyError"},
    {is<IndexError>, "IndexError"},
    {is<LookupError>, "LookupError"},
    {is<AttributeError>, "AttributeError"},
    {is<OverflowError>, "OverflowError"},
    {is<ZeroDivisionError>, "ZeroDivisionError"},
    {is<DecimalInvalidOperation>, "InvalidOperation"},
    {is<ArithmeticError>, "ArithmeticError"},
    {is<FileNotFoundError>, "FileNotFoundError"},
    {is<PermissionError>, "PermissionError"},
    {is<OsError>, "OSError"},
    {is<std::filesystem::filesystem_error>, "OSError"},
    {is<NotImplementedError>, "NotImplementedError"},
    {is<GmlExportCancelled>, "GmlExportCancelled"},
    {is<ClipCancelled>, "ClipCancelled"},
    {is<ProjectDocumentStorageError>, "ProjectDocumentStorageError"},
    {is<RuntimeError>, "RuntimeError"},
    {is<ImportError>, "ImportError"},
    {is<GeometryError>, "GeometryError"},
    {is<Error>, "Error"},
    {is<std::bad_alloc>, "MemoryError"},
};

} // namespace

std::string error_kind_name(const std::exception& error) {
    // A KeyError fails the rows above its own and stops there; were LookupError listed first, it
    // would be reported as that. A std::out_of_range matches no row and falls through to
    // "Exception".
    for (const Named& kind : kKinds) {
        if (kind.test(error)) {
            return kind.name;
        }
    }
    return "Exception";
}

} // namespace kal
