// Lines that the worker processes of one qv batch would each print for the
// same cause (a source this machine cannot see, a wait for the master file):
// said by one of them and not again. The record of what was said lives in
// memory that the workers share with the process that forked them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace qv::cli {

class LinesSaidOnce {
public:
    // Maps the shared record; without it (no memory to be had) every line is said.
    LinesSaidOnce();
    ~LinesSaidOnce();
    LinesSaidOnce(const LinesSaidOnce&) = delete;
    LinesSaidOnce& operator=(const LinesSaidOnce&) = delete;

    // True the first time any process of the run asks about line.
    bool First(std::string_view line);
    // True unless a line of this kind was said less than quiet ago; a true
    // answer counts as saying it now.
    bool Due(std::string_view kind, std::chrono::milliseconds quiet);

private:
    struct Entry;
    // The entry of key, taken for it when it has none; nullptr when the
    // record is full or missing.
    Entry* EntryOf(uint64_t key, bool& isNew);

    Entry* entries_ = nullptr;
};

}  // namespace qv::cli
