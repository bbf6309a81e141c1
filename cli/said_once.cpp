#include "cli/said_once.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

namespace qv::cli {

namespace {

// Far more distinct lines than a run prints about its sources and waits; once
// full, further lines are said every time rather than lost.
constexpr std::size_t EntryCount = 4096;

// 64-bit FNV-1a: distinct lines whose keys meet are far too rare to matter.
uint64_t KeyOf(std::string_view text) {
    uint64_t key = 14695981039346656037ull;
    for (const char c : text) {
        key ^= static_cast<unsigned char>(c);
        key *= 1099511628211ull;
    }
    return key == 0 ? 1 : key;  // 0 marks a free entry
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Lock-free atomics work across processes on shared memory.
struct LinesSaidOnce::Entry {
    std::atomic<uint64_t> key;
    std::atomic<int64_t> saidAtMs;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

LinesSaidOnce::LinesSaidOnce() {
    void* memory = ::mmap(nullptr, EntryCount * sizeof(Entry), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    entries_ = static_cast<Entry*>(memory);
    for (std::size_t i = 0; i < EntryCount; ++i)
        new (&entries_[i]) Entry{{0}, {0}};
}

LinesSaidOnce::~LinesSaidOnce() {
    if (entries_)
        ::munmap(entries_, EntryCount * sizeof(Entry));
}

LinesSaidOnce::Entry* LinesSaidOnce::EntryOf(uint64_t key, bool& isNew) {
    isNew = false;
    if (!entries_)
        return nullptr;
    // Open addressing: an entry, once taken, keeps its key for good.
    for (std::size_t probe = 0; probe < EntryCount; ++probe) {
        Entry& entry = entries_[(key + probe) % EntryCount];
        uint64_t found = entry.key.load();
        if (found == 0 && entry.key.compare_exchange_strong(found, key)) {
            isNew = true;
            return &entry;
        }
        if (found == key)
            return &entry;
    }
    return nullptr;
}

bool LinesSaidOnce::First(std::string_view line) {
    bool isNew = false;
    return EntryOf(KeyOf(line), isNew) == nullptr || isNew;
}

bool LinesSaidOnce::Due(std::string_view kind, std::chrono::milliseconds quiet) {
    bool isNew = false;
    Entry* entry = EntryOf(KeyOf(kind), isNew);
    if (!entry)
        return true;
    const int64_t now = NowMs();
    int64_t said = entry->saidAtMs.load();
    while (isNew || said == 0 || now - said >= quiet.count()) {
        if (entry->saidAtMs.compare_exchange_weak(said, now))
            return true;
        isNew = false;  // another process said it meanwhile: look at its time
    }
    return false;
}

}  // namespace qv::cli
