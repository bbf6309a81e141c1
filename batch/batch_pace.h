// How many records one claim of a batch run takes. On a local disk a hold of
// the master file costs next to nothing, and a claim takes 10 records or
// 65 500 bytes of sources. Where the master file is shared across machines
// every hold costs round trips to the server and keeps every other machine
// out, so a claim takes about TargetBatchWork of encoding, estimated from the
// sources' sizes and the speed measured on the run's first batch (which is the
// local disk's) and since, but no more than its share of the records still
// pending, so that the runs of all machines run out of work at about the same
// time. The share shrinks as the queue does, down to LeastBatchWork: a share
// counted in records would leave a few runs encoding long sources while the
// others have nothing left.
#pragma once

#include <chrono>
#include <cstdint>

namespace qv {

inline constexpr int32_t BatchSourceBytes = 65500;

// What one claim may take. The batch is full once it holds `records` records
// or its sources add up to `sourceBytes` (the record that reaches it is part of
// the batch). With shareAmong > 0, `records` shrinks, where the pending records
// divided among the runs at work come to less, to that share, once the
// sources add up to leastSourceBytes: at least shareAmong runs are at work,
// more when the claimed records of others add up to more batches of
// batchOfOthers records.
struct ClaimLimit {
    int32_t records = 10;
    int64_t sourceBytes = BatchSourceBytes;
    int32_t shareAmong = 0;
    int32_t batchOfOthers = 0;
    int64_t leastSourceBytes = 0;
};

// The largest batch, whatever the speed: the memory it takes stays small.
inline constexpr int32_t LargestBatchRecords = 400;
inline constexpr std::chrono::milliseconds TargetBatchWork{2000};
// The least work a shared claim takes while records are pending: a hold of the
// master file over the network stays a small part of the work it hands out.
// Where claiming costs more (the wait for the file behind the holds of other
// runs, and the hold itself), a claim takes ClaimCostShare times what its
// claims have cost, up to TargetBatchWork: the more runs meet at the file,
// the fewer times each one comes back.
inline constexpr std::chrono::milliseconds LeastBatchWork{250};
inline constexpr int ClaimCostShare = 4;

class BatchPace {
public:
    // workersHere: the batch runs of this machine that share the master file.
    explicit BatchPace(int32_t workersHere) : workersHere_(workersHere) {}

    // The limit of the next claim, for a master file shared across machines
    // or on a local disk.
    ClaimLimit NextLimit(bool shared) const;
    // One batch was encoded: its sources' bytes in that time.
    void Encoded(int64_t sourceBytes, std::chrono::steady_clock::duration taken, int32_t records);
    // One claim (with the write-back before it) took that long, its wait for
    // the master file included.
    void Claimed(std::chrono::steady_clock::duration taken);

private:
    int32_t workersHere_;
    double claimSeconds_ = 0;
    double bytesPerSecond_ = 0;
    bool measured_ = false;
    int32_t lastRecords_ = 0;
};

}  // namespace qv
