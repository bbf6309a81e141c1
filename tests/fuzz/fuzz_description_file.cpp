// The description file reader of command-line runs.
#include "batch/command_line.h"
#include "encode/app_state.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::ClipDescription description;
    qv::ReadDescriptionFile(qv::fuzz::WriteInput("in.txt", data, size), description);
    return 0;
}
