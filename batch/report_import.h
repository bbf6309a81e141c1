// Importing a report file: one pending record per usable entry, appended to the
// current master file (created when empty or missing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct AppState;

// The report file is read through a window of at most this many bytes.
inline constexpr std::size_t ReportWindowSize = 30250;
// Accepted records are appended this many at a time.
inline constexpr int32_t ReportGroupSize = 29;

// 1 when the report file was read (also when it is empty), 0 when the master
// file or the report file cannot be opened, the master file is not one, memory
// runs out or the master file cannot be written. Entries whose source cannot be
// opened are reported and dropped; entries whose path already has a live
// record, in the file or earlier in the report, are dropped.
int32_t ImportReportFile(AppState& state, const std::string& reportPath);

}  // namespace qv
