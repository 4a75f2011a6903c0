#pragma once

// The project's exception tree.  what() is the text a user sees: the full
// Polish sentence of the operation, or the library's message for the
// programming-level kinds.  Catch by const reference and only the kinds the
// caller is meant to handle; the catch-all is kal::Error, then std::exception.

#include <exception>
#include <stdexcept>
#include <string>

namespace kal {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    Error(const std::string& message, std::exception_ptr cause)
        : std::runtime_error(message), m_cause(std::move(cause)) {}

    /// The error this one was raised from, if any (may be null).
    const std::exception_ptr& cause() const noexcept { return m_cause; }

private:
    std::exception_ptr m_cause;
};

#define KAL_DEFINE_ERROR(Name, Base)                                                               \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

KAL_DEFINE_ERROR(ValueError, Error);
KAL_DEFINE_ERROR(UnicodeError, ValueError);
KAL_DEFINE_ERROR(JsonDecodeError, ValueError);
KAL_DEFINE_ERROR(BrakMapyPorownaniaDlaMdcpError, ValueError);
KAL_DEFINE_ERROR(TypeError, Error);
KAL_DEFINE_ERROR(LookupError, Error);
/// what() is the repr of the missing key, as the caller formed it.
KAL_DEFINE_ERROR(KeyError, LookupError);
KAL_DEFINE_ERROR(IndexError, LookupError);
KAL_DEFINE_ERROR(AttributeError, Error);
KAL_DEFINE_ERROR(ArithmeticError, Error);
KAL_DEFINE_ERROR(OverflowError, ArithmeticError);
KAL_DEFINE_ERROR(ZeroDivisionError, ArithmeticError);
KAL_DEFINE_ERROR(DecimalInvalidOperation, ArithmeticError);
KAL_DEFINE_ERROR(OsError, Error);
KAL_DEFINE_ERROR(FileNotFoundError, OsError);
KAL_DEFINE_ERROR(PermissionError, OsError);
KAL_DEFINE_ERROR(RuntimeError, Error);
KAL_DEFINE_ERROR(NotImplementedError, RuntimeError);
KAL_DEFINE_ERROR(GmlExportCancelled, RuntimeError);
KAL_DEFINE_ERROR(ClipCancelled, RuntimeError);
KAL_DEFINE_ERROR(ProjectDocumentStorageError, RuntimeError);
KAL_DEFINE_ERROR(SyntaxError, Error);
KAL_DEFINE_ERROR(ExpressionSyntaxError, SyntaxError);
/// A missing module or name (also "dialogs unavailable").
KAL_DEFINE_ERROR(ImportError, Error);
/// A failure of the geometry library; neither a value nor a type error.
KAL_DEFINE_ERROR(GeometryError, Error);

#undef KAL_DEFINE_ERROR

/// A malformed XML text; line() and column() are the 1-based position of the
/// fault (0 when unknown).
class XmlSyntaxError : public SyntaxError {
public:
    XmlSyntaxError(const std::string& message, long line, long column = 0)
        : SyntaxError(message), m_line(line), m_column(column) {}
    long line() const noexcept { return m_line; }
    long column() const noexcept { return m_column; }

private:
    long m_line;
    long m_column;
};

/// Raised by the full export when its source GML is gone.
class SourceGmlMissingError : public ValueError {
public:
    explicit SourceGmlMissingError(const std::string& message) : ValueError(message) {}
    /// Always "FULL_EXPORT_SOURCE_MISSING".
    std::string code() const { return "FULL_EXPORT_SOURCE_MISSING"; }
};

} // namespace kal
