// The stored XML texts of one full export, read ahead of need: on the
// caller's thread, or on several threads when the caller has allowed them
// (set_worker_threads).
//
// A source snapshot is read three times in an export: its usability is
// checked in the preparation, its identifiers are reserved, and then it is
// written.  The first two only need a few facts of the text, kept here as
// outlines; the write needs the tree, parsed (and wrapped as a member)
// shortly before the writer reaches the object, so that only a window of
// trees is in memory at a time.  Everything done ahead is a pure function
// of the text, and whoever finds nothing here parses on the spot, so the
// result is the same as that of reading every text where it is needed,
// whatever the number of threads.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/sys/threads.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

constexpr std::size_t kMaxThreads = 8;
// Below this many texts read alone the threads cost more than they save.
constexpr std::size_t kParallelThreshold = 64;

thread_local StoredXmlStore* t_active_store = nullptr;

/// The identity of a stored text: the text object it shares with the record.
const void* identity_of(const kal::Value& text) {
    return text.is_str() ? static_cast<const void*>(&text.as_str()) : nullptr;
}

/// The threads the caller allows the reading ahead.
std::size_t allowed_threads() { return std::min(worker_threads(), kMaxThreads); }

/// Runs work(0) ... work(count - 1), spread over the allowed threads when
/// there are at least `enough` items.  `work` must not throw.
void run_spread(std::size_t count, std::size_t enough,
                const std::function<void(std::size_t)>& work) {
    kal::threads::parallel_for(count, count < enough ? 1 : allowed_threads(), work);
}

StoredXmlOutline outline_of(const Element& root) {
    StoredXmlOutline outline;
    outline.root_local_name = root.local_name();
    outline.root_id = gml_id_of(root);
    const std::string id_name = ns("gml", "id");
    for (const auto& element : root.iter()) {
        std::string id = element.get(id_name).value_or("");
        if (!id.empty()) {
            outline.element_ids.push_back(std::move(id));
        }
    }
    return outline;
}

// Texts parsed in one go: parsing many small texts one by one spends its
// time in libxml2's process-wide dictionary lock, not in the parse.
constexpr std::size_t kBatchTexts = 256;
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// The end of the element when the text is white space, one element and
/// white space, the element starting at the text's first '<' and ending at
/// its last '>'; nothing otherwise.
std::optional<std::size_t> element_end_of(const std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) {
        ++first;
    }
    if (first + 1 >= text.size() || text[first] != '<' || text[first + 1] == '!' ||
        text[first + 1] == '?' || text[first + 1] == '/') {
        return std::nullopt;
    }
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) {
        --last;
    }
    if (text[last - 1] != '>') {
        return std::nullopt;
    }
    return last;
}

/// A batch whose children did not fall exactly on its texts.
struct BatchMismatch : std::exception {
    const char* what() const noexcept override { return "batch mismatch"; }
};

/// Hands over the root children of a batch, each of which must end where
/// the element of the next text ends.
class BatchReader final : public kal::xml::StreamHandler {
public:
    BatchReader(const std::vector<std::size_t>& ends,
                const std::function<void(std::size_t, const Element&)>& take)
        : m_ends(ends), m_take(take) {}

    void root(const Element& /*root*/, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {}

    void child(const Element& child, std::size_t /*begin*/, std::size_t end) override {
        if (m_next >= m_ends.size() || end != m_ends[m_next]) {
            throw BatchMismatch();
        }
        m_take(m_next, child);
        ++m_next;
    }

    bool complete() const { return m_next == m_ends.size(); }

private:
    const std::vector<std::size_t>& m_ends;
    const std::function<void(std::size_t, const Element&)>& m_take;
    std::size_t m_next = 0;
};

/// Reads texts[first, last) as the root children of one document.  The
/// texts qualify by element_end_of(): white space is all that stands
/// between two of them, so a child ending where a text's element ends is
/// that element and nothing else; any fault of the whole fails the batch.
bool read_batch(const std::vector<const std::string*>& texts, std::size_t first, std::size_t last,
                const std::function<void(std::size_t, const Element&)>& take) {
    static const std::string open = "<batch>";
    static const std::string close = "</batch>";
    kal::xml::StreamInput input;
    input.pieces.reserve(last - first + 2);
    input.pieces.emplace_back(open);
    std::vector<std::size_t> ends;
    ends.reserve(last - first);
    std::size_t offset = open.size();
    for (std::size_t i = first; i < last; ++i) {
        const auto end = element_end_of(*texts[i]);
        if (!end) {
            return false;
        }
        input.pieces.emplace_back(*texts[i]);
        ends.push_back(offset + *end);
        offset += texts[i]->size();
    }
    input.pieces.emplace_back(close);
    const std::function<void(std::size_t, const Element&)> shifted =
        [&](std::size_t i, const Element& element) { take(first + i, element); };
    BatchReader reader(ends, shifted);
    try {
        kal::xml::parse_streamed(input, kal::host::guarded_markup::safe_xml_parser(), reader);
    } catch (const BatchMismatch&) {
        // A batch that does not read as one document is read text by text by read_texts().
        return false;
    } catch (const kal::Error&) {
        // As above: the batch's texts are then read one by one.
        return false;
    } catch (const std::exception&) {
        // As above: the batch's texts are then read one by one.
        return false;
    }
    return reader.complete();
}

/// Reads every text: in batches spread over the threads, a text of a batch
/// that fails alone.  `take` gets each element read in a batch; `alone`
/// reads one text by itself (and replaces whatever `take` left for it).
/// Neither may throw.
void read_texts(const std::vector<const std::string*>& texts,
                const std::function<void(std::size_t, const Element&)>& take,
                const std::function<void(std::size_t)>& alone) {
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    for (std::size_t first = 0; first < texts.size();) {
        std::size_t last = first;
        std::size_t bytes = 0;
        while (last < texts.size() && last - first < kBatchTexts && bytes < kBatchBytes) {
            bytes += texts[last]->size();
            ++last;
        }
        batches.emplace_back(first, last);
        first = last;
    }
    run_spread(batches.size(), 2, [&](std::size_t b) {
        const auto [first, last] = batches[b];
        if (!read_batch(texts, first, last, take)) {
            for (std::size_t i = first; i < last; ++i) {
                alone(i);
            }
        }
    });
}

} // namespace

struct StoredXmlStore::Outlined {
    kal::Value text; // keeps the identity alive
    bool read = false;
    std::optional<StoredXmlOutline> outline;
};

struct StoredXmlStore::ReadAhead {
    kal::Value text;
    bool as_member = false;
    bool taken = false;
    std::optional<kal::xml::Document> document;
    std::optional<Element> member;
};

StoredXmlStore::StoredXmlStore() : m_previous(t_active_store) {
    ensure_loaded();
    m_enabled = module_state().lxml_available;
    t_active_store = this;
}

StoredXmlStore::~StoredXmlStore() {
    wait_for_background();
    t_active_store = m_previous;
    // What was read for a large export takes a while to free: with threads
    // allowed it goes on one beside the rest of the export, which waits for
    // it at its end.
    if (m_outlines.size() < kParallelThreshold || !ExportRunGuard::active() ||
        kal::threads::usable_threads(allowed_threads()) <= 1) {
        return;
    }
    try {
        auto held = std::make_shared<std::tuple<decltype(m_outlines), Ahead, Ahead>>(
            std::move(m_outlines), std::move(m_current), std::move(m_background));
        ExportRunGuard::join_at_end(
            kal::threads::start_thread([gone = std::move(held)]() mutable { gone.reset(); }));
    } catch (const std::exception&) {
        // Freed here, by the members' own destructors.
    }
}

StoredXmlStore* StoredXmlStore::active() { return t_active_store; }

void StoredXmlStore::read_outlines(const std::vector<kal::Value>& texts) {
    if (!m_enabled) {
        return;
    }
    std::vector<Outlined*> fresh;
    for (const auto& text : texts) {
        const void* key = identity_of(text);
        if (!key || m_outlines.count(key) != 0) {
            continue;
        }
        auto& entry = m_outlines[key];
        entry = std::make_unique<Outlined>();
        entry->text = text;
        fresh.push_back(entry.get());
    }
    std::vector<const std::string*> texts_read;
    texts_read.reserve(fresh.size());
    for (const Outlined* entry : fresh) {
        texts_read.push_back(&entry->text.as_str());
    }
    read_texts(
        texts_read,
        [&](std::size_t i, const Element& element) {
            try {
                fresh[i]->outline = outline_of(element);
                fresh[i]->read = true;
            } catch (const std::exception&) {
                // Not outlined: outline() gives nothing and the caller reads the text itself.
                fresh[i]->read = false;
            }
        },
        [&](std::size_t i) {
            Outlined& entry = *fresh[i];
            entry.outline.reset();
            entry.read = false;
            try {
                if (const auto document = try_parse_stored_xml(*texts_read[i])) {
                    entry.outline = outline_of(document->root());
                }
                entry.read = true;
            } catch (const kal::Error&) {
                // Not outlined: outline() gives nothing and the caller reads the text itself.
                entry.outline.reset();
            } catch (const std::exception&) {
                // As above: the caller reads the text itself.
                entry.outline.reset();
            }
        });
}

const std::optional<StoredXmlOutline>* StoredXmlStore::outline(const kal::Value& text) const {
    const auto found = m_outlines.find(identity_of(text));
    if (found == m_outlines.end() || !found->second->read) {
        return nullptr;
    }
    return &found->second->outline;
}

void StoredXmlStore::read_ahead(const std::vector<std::pair<kal::Value, bool>>& texts) {
    wait_for_background();
    m_current = Ahead();
    m_background = Ahead();
    if (m_enabled) {
        fill(m_current, texts);
    }
}

void StoredXmlStore::read_ahead_in_background(std::vector<std::pair<kal::Value, bool>> texts) {
    wait_for_background();
    m_background = Ahead();
    if (!m_enabled) {
        return;
    }
    const auto read = [this](const std::vector<std::pair<kal::Value, bool>>& wanted) {
        try {
            fill(m_background, wanted);
        } catch (const std::exception&) {
            m_background = Ahead(); // read where needed instead
        }
    };
    if (kal::threads::usable_threads(allowed_threads()) <= 1) {
        // No other thread allowed: the next window is read here and now.
        read(texts);
        return;
    }
    try {
        m_thread = kal::threads::start_thread([read, wanted = std::move(texts)] { read(wanted); });
    } catch (const std::exception&) {
        // No thread to spare: the texts are read where they are needed.
    }
}

void StoredXmlStore::use_background() {
    wait_for_background();
    m_current = std::move(m_background);
    m_background = Ahead();
}

void StoredXmlStore::wait_for_background() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void StoredXmlStore::fill(Ahead& ahead, const std::vector<std::pair<kal::Value, bool>>& texts) {
    auto& entries = ahead.entries;
    entries.reserve(texts.size());
    for (const auto& [text, as_member] : texts) {
        const void* key = identity_of(text);
        if (!key) {
            continue;
        }
        auto entry = std::make_unique<ReadAhead>();
        entry->text = text;
        entry->as_member = as_member;
        ahead.index[{key, as_member}].push_back(entries.size());
        entries.push_back(std::move(entry));
    }
    const auto read_alone = [&](ReadAhead& entry) {
        entry.document.reset();
        entry.member.reset();
        try {
            auto document = try_parse_stored_xml(entry.text.as_str());
            if (document && entry.as_member) {
                entry.member = new_feature_member(document->root());
            } else {
                entry.document = std::move(document);
            }
        } catch (const kal::Error&) {
            // Nothing read ahead: whoever takes this text parses it on the spot.
            entry.document.reset();
            entry.member.reset();
        } catch (const std::exception&) {
            // As above: the text is parsed where it is needed.
            entry.document.reset();
            entry.member.reset();
        }
    };
    // A member copies the element out of the batch's tree; a tree to be
    // edited is parsed alone, as its own document.
    std::vector<ReadAhead*> wrapped;
    std::vector<ReadAhead*> unwrapped;
    for (const auto& entry : entries) {
        (entry->as_member ? wrapped : unwrapped).push_back(entry.get());
    }
    run_spread(unwrapped.size(), kParallelThreshold,
               [&](std::size_t i) { read_alone(*unwrapped[i]); });
    std::vector<const std::string*> texts_read;
    texts_read.reserve(wrapped.size());
    for (const ReadAhead* entry : wrapped) {
        texts_read.push_back(&entry->text.as_str());
    }
    read_texts(
        texts_read,
        [&](std::size_t i, const Element& element) {
            try {
                wrapped[i]->member = new_feature_member(element);
            } catch (const std::exception&) {
                // Nothing read ahead: whoever takes this text parses it on the spot.
                wrapped[i]->member.reset();
            }
        },
        [&](std::size_t i) { read_alone(*wrapped[i]); });
}

StoredXmlStore::ReadAhead* StoredXmlStore::next_ahead(const kal::Value& text, bool as_member) {
    const auto found = m_current.index.find({identity_of(text), as_member});
    if (found == m_current.index.end()) {
        return nullptr;
    }
    for (const std::size_t index : found->second) {
        ReadAhead& entry = *m_current.entries[index];
        if (!entry.taken) {
            entry.taken = true;
            return &entry;
        }
    }
    return nullptr;
}

std::optional<kal::xml::Document> StoredXmlStore::take_parsed(const kal::Value& text) {
    ReadAhead* entry = next_ahead(text, false);
    if (!entry || !entry->document) {
        return std::nullopt;
    }
    std::optional<kal::xml::Document> document = std::move(entry->document);
    entry->document.reset();
    return document;
}

std::optional<Element> StoredXmlStore::take_member(const kal::Value& text) {
    ReadAhead* entry = next_ahead(text, true);
    if (!entry || !entry->member) {
        return std::nullopt;
    }
    std::optional<Element> member = std::move(entry->member);
    entry->member.reset();
    return member;
}

std::optional<StoredXmlOutline> stored_xml_outline(const kal::Value& value) {
    if (const StoredXmlStore* store = StoredXmlStore::active()) {
        if (const auto* known = store->outline(value)) {
            return *known;
        }
    }
    const auto root = parse_stored_root(value);
    if (!root) {
        return std::nullopt;
    }
    return outline_of(*root);
}

} // namespace kal::sketchboard::schema_writer::detail
