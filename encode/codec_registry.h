// The codec registry and the default settings: the plug-in codecs found beside
// the executable, and the default description kept in encoder.ini.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

struct AppState;

inline constexpr std::string_view SettingsFileName = "encoder.ini";
// The section name existing settings files use; it stays spelled this way.
inline constexpr std::string_view SettingsSection = "Defaulf Settings";
inline constexpr std::size_t PluginCodecLimit = 100;  // plug-in files examined at most
inline constexpr std::size_t SettingsTextLimit = 255;

// Whether name has the form qv32????.so ("qv32" and ".so" in any case).
bool IsPluginFileName(std::string_view name);

// The codec id of a plug-in: the four characters its file name has for ????.
std::string CodecIdOfPath(std::string_view path);

// Sets SettingsPath to settingsPath, or when that is empty to the file that
// ChooseSettingsPath picks for executableFolder (encoder.ini there, or in the
// user's settings folder when the program's folder cannot be written), and reads
// Defaults from it; then fills Codecs with the usable
// plug-ins in executableFolder, in name order. Plug-ins are looked for only in an
// absolute folder, never through the current directory or a search path. An empty
// executableFolder means the executable could not be found: no plug-ins.
void DiscoverCodecs(AppState& state, std::string_view executableFolder,
                    std::string_view settingsPath = {});

// Reads the five default keys from SettingsPath into Defaults; missing keys (or
// a missing file) give the initial defaults.
void LoadDefaults(AppState& state);

// Writes Defaults to SettingsPath. A file that cannot be written is left alone
// without a message. Codecs are not touched: this may run during an encode.
void SaveDefaults(const AppState& state);

}  // namespace qv
