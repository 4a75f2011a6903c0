/*
 * Keeps a package as its untouched source bytes plus an overlay of changes, and opens libzip
 * afresh for each operation, so no libzip handle lives between calls. Opening inflates every part
 * once to check it against the limits and records the names; put() only edits the overlay. read()
 * answers from the overlay first and reopens the source bytes for the rest, while save() replays
 * the overlay onto a writable copy of them. Failures reach the caller as exceptions, and ownership
 * moves between the smart pointers and libzip at fixed points that the order of calls must
 * respect.
 */
#include "common/zip/zip.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include <zip.h>

#include "common/core/errors.hpp"

namespace kal::zip {

namespace {

// Drops one reference to the source. A source that save() has kept survives the archive's own
// release and goes away only with this one.
struct SourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
// Closes without writing, which suits read-only use and every failure path. Only save() calls
// zip_close, and it then has to release this pointer.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

/// libzip's message for an error record, freed at once.
std::string error_text(zip_error_t* error) {
    // The text belongs to the error record, so it is copied before the record is finished.
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// The text for messages when the caller gave no name.
std::string display_name(const std::string& name) {
    return name.empty() ? std::string("(w pamięci)") : name;
}

/// A source over `bytes`, which must outlive it.
SourcePtr buffer_source(std::string_view bytes) {
    // The 0 passed below leaves the buffer with the caller: libzip neither copies nor frees it. On
    // failure error_text() finishes the record, on success the call below does, so it is finished
    // once on either path.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        throw ValueError("Nie można przygotować archiwum ZIP w pamięci (" + error_text(&error) +
                         ")");
    }
    zip_error_fini(&error);
    return SourcePtr(source);
}

/// A source that libzip may write into: it owns a malloc'd copy of `bytes`
/// (libzip frees the buffer it replaces after a write, whoever gave it).
SourcePtr writable_source(std::string_view bytes) {
    // Stays null for empty input, which libzip accepts together with a length of 0.
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        if (copy == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(copy, bytes.size(), 1, &error);
    if (source == nullptr) {
        // libzip takes over the copy only when it returns a source, so on failure it is still ours
        // to free.
        std::free(copy);
        throw ValueError("Nie można przygotować archiwum ZIP w pamięci (" + error_text(&error) +
                         ")");
    }
    zip_error_fini(&error);
    return SourcePtr(source);
}

/// The archive over `source`; the archive takes the source only when it opens.
ArchivePtr open_archive(SourcePtr& source, int flags, const std::string& name) {
    // After success the caller must either release `source`, as from_bytes() and read() do, or
    // take a further reference, as save() does. Otherwise the archive and the smart pointer would
    // both free the same reference. After failure the caller's pointer still owns it.
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source.get(), flags, &error);
    if (archive == nullptr) {
        throw ValueError("Plik " + display_name(name) + " nie jest poprawnym archiwum ZIP (" +
                         error_text(&error) + ")");
    }
    zip_error_fini(&error);
    return ArchivePtr(archive);
}

// Copies the text, which belongs to the archive, so it must be called while the archive is still
// open.
std::string archive_error(zip_t* archive) { return zip_strerror(archive); }

// Looks names up with the same encoding flag that from_bytes() lists them with, so a listed name
// is found again.
std::optional<zip_int64_t> index_of(zip_t* archive, const std::string& name) {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        return std::nullopt;
    }
    return index;
}

/// Hands `bytes` to libzip as the content of the entry (new or replaced).
/// libzip takes the source only when the call succeeds.
void stage_entry(zip_t* archive, const std::string& name, const std::string& bytes,
                 std::optional<zip_int64_t> index) {
    // The bytes are not copied here: libzip reads them at zip_close, so `bytes` must stay alive
    // and unchanged until then. save() passes values held in m_replaced, which it does not modify.
    zip_source_t* raw =
        zip_source_buffer(archive, bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0);
    if (raw == nullptr) {
        throw ValueError("Nie można zapisać części " + name + " archiwum ZIP (" +
                         archive_error(archive) + ")");
    }
    // Guards the source until libzip accepts it. Each success path below releases it, because from
    // then on the archive frees it.
    SourcePtr source(raw);
    if (index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The modification time is taken before the replacement, since the entry's data then comes
        // from the new source, and is set again afterwards.
        const bool has_mtime =
            zip_stat_index(archive, static_cast<zip_uint64_t>(*index), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_MTIME) != 0;
        if (zip_file_replace(archive, static_cast<zip_uint64_t>(*index), source.get(), 0) < 0) {
            throw ValueError("Nie można zapisać części " + name + " archiwum ZIP (" +
                             archive_error(archive) + ")");
        }
        static_cast<void>(source.release());
        if (has_mtime) {
            zip_file_set_mtime(archive, static_cast<zip_uint64_t>(*index), stat.mtime, 0);
        }
        return;
    }
    // Without the overwrite flag libzip refuses a name that is already in the archive, so this
    // path is for new names only.
    if (zip_file_add(archive, name.c_str(), source.get(), ZIP_FL_ENC_UTF_8) < 0) {
        throw ValueError("Nie można zapisać części " + name + " archiwum ZIP (" +
                         archive_error(archive) + ")");
    }
    static_cast<void>(source.release());
}

/// Everything the source holds after libzip wrote into it.
std::string source_bytes(zip_source_t* source) {
    // The source is opened anew for reading, so this works only after zip_close has finished
    // writing into it. Every exit after a successful open closes it again.
    if (zip_source_open(source) < 0) {
        throw ValueError("Nie można odczytać zapisanego archiwum ZIP");
    }
    std::string out;
    char buffer[65536];
    while (true) {
        const zip_int64_t got = zip_source_read(source, buffer, sizeof buffer);
        if (got < 0) {
            zip_source_close(source);
            throw ValueError("Nie można odczytać zapisanego archiwum ZIP");
        }
        if (got == 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    zip_source_close(source);
    return out;
}

/// Whether `size` inflated bytes of a part stored in `compressed` bytes pass the limits.
bool past_limits(std::uint64_t size, std::uint64_t compressed, const ReadLimits& limits) {
    // Both bounds are inclusive. With the defaults, 1048576 bytes pass whatever their compressed
    // size, because the ratio is not yet looked at; 1048577 bytes stored in 1000 are refused,
    // being more than 200 * 1000 = 200000. A `compressed` of 0 refuses everything past ratio_from.
    return size > limits.max_bytes ||
           (size > limits.ratio_from && size > limits.max_ratio * compressed);
}

// Whole mebibytes are shortened and all else is given in bytes: 67108864 becomes "64 MiB", 1048577
// stays "1048577 B", and 0 is "0 B".
std::string size_text(std::uint64_t bytes) {
    return bytes % (1ULL << 20) == 0 && bytes > 0 ? std::to_string(bytes >> 20) + " MiB"
                                                  : std::to_string(bytes) + " B";
}

// Does not return, so a caller must close its open part first; no smart pointer holds that handle.
// `archive` is expected to be a display name already.
[[noreturn]] void refuse_inflation(const std::string& entry, const std::string& archive,
                                   const ReadLimits& limits) {
    throw ValueError("Część " + entry + " archiwum " + archive +
                     " rozpakowuje się ponad dopuszczalny rozmiar (" + size_text(limits.max_bytes) +
                     " na część, a ponad " + size_text(limits.ratio_from) + " najwyżej " +
                     std::to_string(limits.max_ratio) +
                     " razy więcej niż po spakowaniu): nie odczytano jej");
}

/// Inflates the part at `index` into `out`, or into nothing when `out` is
/// null, refusing it past `limits` by its declared size before reading and by
/// what it actually gives while reading (nothing more is read then).
void inflate_part(zip_t* archive, zip_uint64_t index, const std::string& entry,
                  const std::string& archive_name, const ReadLimits& limits, std::string* out) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) {
        throw ValueError("Nie można odczytać części " + entry + " archiwum " + archive_name + " (" +
                         archive_error(archive) + ")");
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Stays 0 when libzip does not know the compressed size, and then any part larger than
    // ratio_from is refused.
    std::uint64_t compressed = 0;
    if (zip_stat_index(archive, index, 0, &stat) == 0) {
        if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
            compressed = stat.comp_size;
        }
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && past_limits(stat.size, compressed, limits)) {
            zip_fclose(file);
            refuse_inflation(entry, archive_name, limits);
        }
    }
    // Counted apart from `out`, which may be null.
    std::uint64_t total = 0;
    char buffer[65536];
    while (true) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            std::string detail = zip_file_strerror(file);
            zip_fclose(file);
            throw ValueError("Nie można odczytać części " + entry + " archiwum " + archive_name +
                             " (" + detail + ")");
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(got);
        if (out != nullptr) {
            out->append(buffer, static_cast<std::size_t>(got));
        }
        // Checked after every chunk, so `out` exceeds the limit by at most one buffer of 65536
        // bytes before the part is refused.
        if (past_limits(total, compressed, limits)) {
            zip_fclose(file);
            refuse_inflation(entry, archive_name, limits);
        }
    }
    // Closing can still report an error found in the data, so a part counts as read only once this
    // succeeds.
    if (zip_fclose(file) != 0) {
        throw ValueError("Nie można odczytać części " + entry + " archiwum " + archive_name +
                         " (błąd sumy kontrolnej)");
    }
}

} // namespace

// The bytes are moved into the result before the source is made, because the source points into
// m_source. The consistency check is asked for only here; later openings use these same bytes.
Archive Archive::from_bytes(std::string bytes, const std::string& name, const ReadLimits& limits) {
    Archive result;
    result.m_source = std::move(bytes);
    result.m_name = name;
    SourcePtr source = buffer_source(result.m_source);
    const ArchivePtr archive = open_archive(source, ZIP_RDONLY | ZIP_CHECKCONS, name);
    static_cast<void>(source.release());
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Compared before anything is inflated, so an overfull package costs no decompression. Indexes
    // start at 0, so with a limit of 10000 the entry at index 10000 is the 10001st, the first one
    // past it.
    if (count > 0 && static_cast<std::uint64_t>(count) > limits.max_entries) {
        const char* first_past = zip_get_name(archive.get(), limits.max_entries, ZIP_FL_ENC_GUESS);
        throw ValueError("Archiwum " + display_name(name) + " ma " + std::to_string(count) +
                         " części, więcej niż dopuszczalne " + std::to_string(limits.max_entries) +
                         " (pierwsza ponad granicę: " +
                         (first_past != nullptr ? std::string(first_past) : std::string("?")) +
                         "): nie otwarto go");
    }
    // An entry whose name libzip cannot give is still inflated and checked, under its position
    // counted from 1, but is left out of names().
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* entry = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        const std::string entry_name =
            entry != nullptr ? std::string(entry) : "nr " + std::to_string(i + 1);
        inflate_part(archive.get(), index, entry_name, display_name(name), limits, nullptr);
        if (entry != nullptr) {
            result.m_source_names.push_back(entry_name);
        }
    }
    return result;
}

std::vector<std::string> Archive::names() const {
    std::vector<std::string> out = m_source_names;
    out.insert(out.end(), m_added.begin(), m_added.end());
    return out;
}

// m_replaced holds added names as well as replaced ones, so m_added needs no search of its own.
bool Archive::contains(std::string_view name) const {
    if (m_replaced.find(name) != m_replaced.end()) {
        return true;
    }
    for (const std::string& entry : m_source_names) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

std::string Archive::read(std::string_view name, const ReadLimits& limits) const {
    // Bytes given to put() are returned as they are; `limits` apply only to what is inflated from
    // the source.
    if (const auto it = m_replaced.find(name); it != m_replaced.end()) {
        return it->second;
    }
    if (!contains(name)) {
        throw KeyError("'" + std::string(name) + "'");
    }
    SourcePtr source = buffer_source(m_source);
    const ArchivePtr archive = open_archive(source, ZIP_RDONLY, m_name);
    static_cast<void>(source.release());
    const std::string entry(name);
    const std::optional<zip_int64_t> index = index_of(archive.get(), entry);
    if (!index) {
        throw ValueError("Nie można odczytać części " + entry + " archiwum " +
                         display_name(m_name) + " (" + archive_error(archive.get()) + ")");
    }
    std::string out;
    inflate_part(archive.get(), static_cast<zip_uint64_t>(*index), entry, display_name(m_name),
                 limits, &out);
    return out;
}

void Archive::put(const std::string& name, std::string bytes) {
    // Must be asked before the assignment below. Once the name is in m_replaced, contains() is
    // true, and a new entry would never reach m_added, so neither names() nor save() would include
    // it. A second put() of the same new name only changes its bytes.
    if (!contains(name)) {
        m_added.push_back(name);
    }
    m_replaced[name] = std::move(bytes);
}

std::string Archive::save() const {
    if (m_source_names.empty() && m_added.empty()) {
        // libzip removes an archive left without entries; the empty package is
        // its end record alone.
        return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    }
    // libzip writes the new package into the source it was opened on; the
    // source is kept past zip_close so that its bytes can be read back.
    SourcePtr source = writable_source(m_source);
    // A new package has no source bytes to parse, so libzip is told to start an empty archive
    // instead.
    ArchivePtr archive =
        open_archive(source, m_source.empty() ? ZIP_CREATE | ZIP_TRUNCATE : 0, m_name);
    zip_source_keep(source.get());
    for (const std::string& name : m_source_names) {
        if (const auto it = m_replaced.find(name); it != m_replaced.end()) {
            stage_entry(archive.get(), name, it->second, index_of(archive.get(), name));
        }
    }
    // put() enters every added name in m_replaced too, so at() finds it.
    for (const std::string& name : m_added) {
        stage_entry(archive.get(), name, m_replaced.at(name), std::nullopt);
    }
    // On success zip_close frees the archive, hence the release after it; on failure the archive
    // remains ours, its error can still be read, and the pointer discards it.
    if (zip_close(archive.get()) < 0) {
        throw ValueError("Nie można zapisać archiwum ZIP " + display_name(m_name) + " (" +
                         archive_error(archive.get()) + ")");
    }
    static_cast<void>(archive.release());
    return source_bytes(source.get());
}

} // namespace kal::zip
