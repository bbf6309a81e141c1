#include "encode/codec_registry.h"

#include <new>
#include <optional>
#include <vector>

#include "encode/app_state.h"
#include "encode/plugin_codec.h"
#include "encode/report_error.h"
#include "encode/settings_location.h"
#include "platform/dynamic_library.h"
#include "platform/folder_search.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace qv {

namespace {

constexpr std::string_view PluginPrefix = "qv32";
constexpr std::string_view PluginSuffix = ".so";
constexpr std::size_t PluginNameLength = 11;  // qv32, four characters, .so
constexpr std::size_t CodecIdLength = 4;

// Type codes a plug-in may use: the low 16 bits, which are what a clip header
// stores, are neither 0 (no codec) nor 1 (the built-in one).
bool IsPluginTypeCode(int32_t typeCode) {
    return StoredTypeCode(typeCode) >= 2;
}

// Loads one plug-in just long enough to ask for its type code and name; the row
// it would get, or nothing when it is not a usable codec.
std::optional<CodecEntry> ExaminePlugin(const std::string& folder, const std::string& name) {
    CodecEntry row;
    DynamicLibrary library;
    if (!JoinPath(folder, name, row.Path) || !library.Load(row.Path))
        return std::nullopt;
    const std::optional<PluginIdentity> identity = AskPluginIdentity(library);
    library.Release();
    if (!identity || !IsPluginTypeCode(identity->typeCode) || identity->name.empty())
        return std::nullopt;
    row.DisplayName = identity->name;
    row.TypeCode = StoredTypeCode(identity->typeCode);
    return row;
}

void FindPluginCodecs(AppState& state, const std::string& folder) {
    std::vector<std::string> names = FindFilesInFolder(folder, IsPluginFileName);
    if (names.size() > PluginCodecLimit)
        names.resize(PluginCodecLimit);
    if (names.empty())
        return;
    std::vector<CodecEntry> rows;
    try {
        rows.reserve(names.size());
    } catch (const std::bad_alloc&) {
        ReportError(state, "Insufficient memory to support multiple encoders.");
        return;
    }
    for (const std::string& name : names) {
        if (std::optional<CodecEntry> row = ExaminePlugin(folder, name))
            rows.push_back(std::move(*row));
    }
    state.Codecs = std::move(rows);
}

}  // namespace

bool IsPluginFileName(std::string_view name) {
    return name.size() == PluginNameLength &&
           EqualsIgnoringCase(name.substr(0, PluginPrefix.size()), PluginPrefix) &&
           EqualsIgnoringCase(name.substr(name.size() - PluginSuffix.size()), PluginSuffix);
}

std::string CodecIdOfPath(std::string_view path) {
    const std::string name = FileNameOfPath(path);
    if (name.size() < PluginPrefix.size() + CodecIdLength)
        return {};
    return name.substr(PluginPrefix.size(), CodecIdLength);
}

void DiscoverCodecs(AppState& state, std::string_view executableFolder,
                    std::string_view settingsPath) {
    const std::string folder(executableFolder);
    state.SettingsPath = ChooseSettingsPath(folder, settingsPath, SettingsEnvironment::OfProcess());
    if (!state.SettingsPath.empty())
        LoadDefaults(state);
    if (!folder.empty() && folder.front() == PathSeparator)
        FindPluginCodecs(state, folder);
}

void LoadDefaults(AppState& state) {
    const std::string& path = state.SettingsPath;
    const std::string_view section = SettingsSection;
    ClipDescription& defaults = state.Defaults;
    defaults.Title = ReadIniString(path, section, "Title", "", SettingsTextLimit);
    defaults.Author = ReadIniString(path, section, "Author", "", SettingsTextLimit);
    defaults.Copyright = ReadIniString(path, section, "Copyright", "", SettingsTextLimit);
    defaults.CopyByte = static_cast<uint8_t>(ReadIniInt(path, section, "CopyByte", 0));
    defaults.CompressionType = ReadIniInt(path, section, "CompressionType", 1);
}

void SaveDefaults(const AppState& state) {
    const std::string& path = state.SettingsPath;
    const std::string_view section = SettingsSection;
    const ClipDescription& defaults = state.Defaults;
    if (path.empty())
        return;
    // Each key is written on its own; a key that fails is not reported.
    WriteIniString(path, section, "Title", defaults.Title);
    WriteIniString(path, section, "Author", defaults.Author);
    WriteIniString(path, section, "Copyright", defaults.Copyright);
    WriteIniString(path, section, "CopyByte", std::to_string(defaults.CopyByte));
    WriteIniString(path, section, "CompressionType", std::to_string(defaults.CompressionType));
}

}  // namespace qv
