#include "batch/batch_pace.h"

#include <algorithm>

#include "encode/app_state.h"

namespace qv {

namespace {

// A new measurement weighs this much against what was measured before: one
// slow clip (a busy moment of the machine) moves the batches little.
constexpr double NewSpeedWeight = 0.5;

}  // namespace

ClaimLimit BatchPace::NextLimit(bool shared) const {
    ClaimLimit limit;
    limit.records = SlotCount;
    // The first batch of a run is the local disk's: it measures the speed, and
    // a small queue is shared by the machines that start on it together.
    if (!shared || !measured_)
        return limit;
    const auto bytesIn = [this](std::chrono::milliseconds work) {
        return static_cast<int64_t>(bytesPerSecond_ * std::chrono::duration<double>(work).count());
    };
    limit.records = LargestBatchRecords;
    limit.sourceBytes = std::max<int64_t>(BatchSourceBytes, bytesIn(TargetBatchWork));
    const auto claimCost = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(ClaimCostShare * claimSeconds_));
    limit.leastSourceBytes = bytesIn(std::clamp(claimCost, LeastBatchWork, TargetBatchWork));
    limit.shareAmong = std::max(workersHere_, 1);
    limit.batchOfOthers = lastRecords_ > 0 ? lastRecords_ : LargestBatchRecords;
    return limit;
}

void BatchPace::Claimed(std::chrono::steady_clock::duration taken) {
    const double seconds = std::chrono::duration<double>(taken).count();
    claimSeconds_ = claimSeconds_ > 0
                        ? NewSpeedWeight * seconds + (1 - NewSpeedWeight) * claimSeconds_
                        : seconds;
}

void BatchPace::Encoded(int64_t sourceBytes, std::chrono::steady_clock::duration taken,
                        int32_t records) {
    lastRecords_ = records;
    const double seconds = std::chrono::duration<double>(taken).count();
    if (sourceBytes <= 0 || seconds <= 0)
        return;
    const double speed = static_cast<double>(sourceBytes) / seconds;
    bytesPerSecond_ =
        measured_ ? NewSpeedWeight * speed + (1 - NewSpeedWeight) * bytesPerSecond_ : speed;
    measured_ = true;
}

}  // namespace qv
