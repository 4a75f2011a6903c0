// The fingerprint of a GML source file and the stamp of cached parcel lists.

#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core {

namespace {

namespace stdfs = std::filesystem;

Value fingerprint(std::string path, bool exists, std::int64_t size, std::int64_t mtime_ns,
                  std::string sha256) {
    Value record = Value::map();
    record.set("path", Value(std::move(path)));
    record.set("exists", Value(exists));
    record.set("size", Value(size));
    record.set("mtime_ns", Value(mtime_ns));
    record.set("sha256", Value(std::move(sha256)));
    return record;
}

/// The path as the platform normalises it without looking at the disk:
/// "a//b/./c/.." is "a/b", a trailing separator goes.
std::string normal_form(const std::string& path) {
    std::string text = stdfs::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text.empty() ? std::string(".") : text;
}

/// What tells that a path still names the file a fingerprint was taken of.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;

    bool operator==(const FileIdentity&) const = default;
};

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(time.tv_nsec);
}

FileIdentity identity_of(const struct stat& status) {
    return {status.st_dev, status.st_ino, static_cast<std::int64_t>(status.st_size),
            nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

/// The digests of the open FingerprintRun by device and inode, each with
/// the identity of the file it was taken of; null while none is open.
using KeptDigests = std::map<std::pair<dev_t, ino_t>, std::pair<FileIdentity, std::string>>;
thread_local std::unique_ptr<KeptDigests> kept_digests;

} // namespace

FingerprintRun::FingerprintRun() {
    if (kept_digests == nullptr) {
        kept_digests = std::make_unique<KeptDigests>();
        m_outermost = true;
    }
}

FingerprintRun::~FingerprintRun() {
    if (m_outermost) {
        kept_digests.reset();
    }
}

namespace detail {

Value odcisk_pliku_gml(const Value& path_value) {
    const std::string path = py::trimmed_text(path_value);
    if (path.empty()) {
        return fingerprint("", false, 0, 0, "");
    }
    std::error_code error;
    if (!stdfs::is_regular_file(stdfs::path(path), error)) {
        return fingerprint(normal_form(path), false, 0, 0, "");
    }
    struct stat status {};
    const auto take_status = [&] {
        if (::stat(path.c_str(), &status) != 0) {
            const int code = errno;
            throw OsError("Nie można odczytać stanu pliku " + path + ": " +
                          fs::os_error_reason(code));
        }
    };
    const auto fingerprint_of = [&](std::string digest) {
        return fingerprint(fs::resolved_path(path).string(), true,
                           static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                           std::move(digest));
    };
    if (kept_digests != nullptr) {
        // Within a run a file read once stands for itself, by whichever
        // path it is named, while it is the same file, unchanged.
        take_status();
        const auto kept = kept_digests->find({status.st_dev, status.st_ino});
        if (kept != kept_digests->end() && kept->second.first == identity_of(status)) {
            return fingerprint_of(kept->second.second);
        }
    }
    // The whole content: size and time never stand in for it.
    std::string digest = hash::sha256_file_hex(path);
    take_status();
    if (kept_digests != nullptr) {
        kept_digests->insert_or_assign(std::pair(status.st_dev, status.st_ino),
                                       std::pair(identity_of(status), digest));
    }
    return fingerprint_of(std::move(digest));
}

std::pair<Value, std::string> odcisk_z_cache_gml(const Value& data_json) {
    std::string_view text = "[]";
    if (data_json.is_str()) {
        if (!data_json.as_str().empty()) {
            text = data_json.as_str();
        }
    } else if (!data_json.is_none()) {
        throw ValueError("Dane GML zapisane w projekcie sa uszkodzone.");
    }
    Value items;
    try {
        items = json::parse(text);
    } catch (const JsonDecodeError&) {
        throw ValueError("Dane GML zapisane w projekcie sa uszkodzone.", std::current_exception());
    }
    if (!items.is_list()) {
        throw ValueError("Dane GML zapisane w projekcie nie sa lista dzialek.");
    }
    std::string stamp = stamp_of_items(items);
    return {std::move(items), std::move(stamp)};
}

} // namespace detail

Value oznacz_dane_gml_zrodlem(const Value& items, const Value& path) {
    const Value source = detail::odcisk_pliku_gml(path);
    if (!source.get_or("exists").as_bool()) {
        throw ValueError("Plik GML nie istnieje. Wczytaj ponownie plik GML do projektu.");
    }
    const Value& sha256 = source["sha256"];
    Value stamped = Value::list();
    if (py::truthy(items)) {
        for (const Value& item : items.elements()) {
            if (!item.is_map()) {
                continue;
            }
            Value copy = item;
            copy.set(std::string(detail::OPERAT_GML_SOURCE_SHA256), sha256);
            stamped.push_back(std::move(copy));
        }
    }
    return stamped;
}

} // namespace kal::dossier_core
