// The settings reader and writer on an arbitrary file.
#include <cstdlib>
#include <string>

#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qv::fuzz::WriteInput("encoder.ini", data, size);
    const std::string section = "Defaulf Settings";
    qv::ReadIniString(path, section, "Title", "", 255);
    qv::ReadIniInt(path, section, "CopyByte", 0);
    // A written key reads back as written, whatever else the file holds.
    if (!qv::WriteIniString(path, section, "Author", "fuzz author"))
        return 0;
    if (qv::ReadIniString(path, section, "Author", "", 255) != "fuzz author")
        std::abort();
    return 0;
}
