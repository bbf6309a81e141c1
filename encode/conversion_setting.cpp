#include "encode/conversion_setting.h"

#include <string_view>

#include "platform/ini_file.h"

namespace qv {

namespace {

constexpr std::string_view Section = "Conversion";
constexpr std::string_view Key = "ConvertOtherRecordings";

}  // namespace

bool ReadConversionSetting(const std::string& settingsPath) {
    return !settingsPath.empty() && ReadIniInt(settingsPath, Section, Key, 0) != 0;
}

bool WriteConversionSetting(const std::string& settingsPath, bool convert) {
    return !settingsPath.empty() && WriteIniString(settingsPath, Section, Key, convert ? "1" : "0");
}

}  // namespace qv
