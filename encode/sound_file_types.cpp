#include "encode/sound_file_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "encode/sound_libraries.h"

namespace qv {

namespace {

struct FormatName {
    int format;
    const char* name;
};

// Containers by libsndfile's major type; the rest are named as libsndfile names them.
constexpr std::array<FormatName, 11> ContainerNames{{
    {SF_FORMAT_WAV, "WAVE"},
    {SF_FORMAT_WAVEX, "WAVE"},
    {SF_FORMAT_RF64, "RF64"},
    {SF_FORMAT_W64, "W64"},
    {SF_FORMAT_AIFF, "AIFF"},
    {SF_FORMAT_AU, "AU"},
    {SF_FORMAT_CAF, "CAF"},
    {SF_FORMAT_FLAC, "FLAC"},
    {SF_FORMAT_OGG, "Ogg"},
    {SF_FORMAT_MPEG, ""},            // the layer names the file by itself: "MP3"
    {SF_FORMAT_RAW, "raw samples"},  // an input whose extension gave its format
}};

// Sample encodings by libsndfile's subtype.
constexpr std::array<FormatName, 22> EncodingNames{{
    {SF_FORMAT_PCM_S8, "8-bit"},        {SF_FORMAT_PCM_U8, "8-bit"},
    {SF_FORMAT_PCM_16, "16-bit"},       {SF_FORMAT_PCM_24, "24-bit"},
    {SF_FORMAT_PCM_32, "32-bit"},       {SF_FORMAT_FLOAT, "32-bit float"},
    {SF_FORMAT_DOUBLE, "64-bit float"}, {SF_FORMAT_ULAW, "mu-law"},
    {SF_FORMAT_ALAW, "A-law"},          {SF_FORMAT_IMA_ADPCM, "IMA ADPCM"},
    {SF_FORMAT_MS_ADPCM, "MS ADPCM"},   {SF_FORMAT_GSM610, "GSM 6.10"},
    {SF_FORMAT_G721_32, "G.721"},       {SF_FORMAT_VORBIS, "Vorbis"},
    {SF_FORMAT_OPUS, "Opus"},           {SF_FORMAT_ALAC_16, "16-bit ALAC"},
    {SF_FORMAT_ALAC_20, "20-bit ALAC"}, {SF_FORMAT_ALAC_24, "24-bit ALAC"},
    {SF_FORMAT_ALAC_32, "32-bit ALAC"}, {SF_FORMAT_MPEG_LAYER_I, "MP1"},
    {SF_FORMAT_MPEG_LAYER_II, "MP2"},   {SF_FORMAT_MPEG_LAYER_III, "MP3"},
}};

// Names these types also go by that libsndfile's table does not list.
constexpr std::array<const char*, 6> OtherExtensions{{"aif", "ogg", "opus", "mp3", "mp2", "snd"}};

// The encoder's own input types, which need no conversion.
constexpr std::array<const char*, 13> EncoderExtensions{
    {"wav", "pcm", "p11", "p22", "p44", "mu", "m11", "m22", "m44", "au", "a11", "a22", "a44"}};

template <std::size_t N>
std::string NameIn(const std::array<FormatName, N>& table, int format) {
    for (const FormatName& entry : table) {
        if (entry.format == format)
            return entry.name;
    }
    SF_FORMAT_INFO info{};
    info.format = format;
    std::string reason;
    const SndfileFunctions* sf = Sndfile(reason);
    if (sf && sf->command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    return "unknown";
}

}  // namespace

std::string DescribeSoundFormat(const SoundFormat& format) {
    const int container = format.format & SF_FORMAT_TYPEMASK;
    const int encoding = format.format & SF_FORMAT_SUBMASK;
    const std::string containerName = NameIn(ContainerNames, container);
    const std::string encodingName = NameIn(EncodingNames, encoding);
    std::string kind;
    if (containerName.empty())
        kind = encodingName;
    else if (container == SF_FORMAT_OGG)
        kind = containerName + " " + encodingName;
    else
        kind = encodingName + " " + containerName;
    return std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
           (format.channels == 1 ? " channel, " : " channels, ") + kind;
}

std::vector<std::string> ConvertibleExtensions() {
    std::set<std::string> extensions(OtherExtensions.begin(), OtherExtensions.end());
    std::string reason;
    const SndfileFunctions* sf = Sndfile(reason);
    int count = 0;
    if (sf)
        sf->command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf->command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension)
            continue;
        // Header-less files need their format stated; libsndfile cannot open them alone.
        if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW)
            extensions.insert(info.extension);
    }
    return {extensions.begin(), extensions.end()};
}

bool IsRecordingName(std::string_view name, bool withConversion) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(EncoderExtensions.begin(), EncoderExtensions.end(), extension) !=
        EncoderExtensions.end())
        return true;
    if (!withConversion)
        return false;
    const std::vector<std::string> convertible = ConvertibleExtensions();
    return std::find(convertible.begin(), convertible.end(), extension) != convertible.end();
}

FileFilter AllAudioFilesFilter() {
    std::set<std::string> extensions(EncoderExtensions.begin(), EncoderExtensions.end());
    for (const std::string& extension : ConvertibleExtensions())
        extensions.insert(extension);
    std::string patterns;
    for (const std::string& extension : extensions)
        patterns += (patterns.empty() ? "*." : " *.") + extension;
    return {"All audio files (" + patterns + ")", patterns};
}

}  // namespace qv
