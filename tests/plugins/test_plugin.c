/*
 * A small plug-in codec for the registry and bind tests, built several times with
 * different definitions to give good and broken plug-ins:
 *   TEST_TYPE_CODE           the type code it reports (default 5)
 *   TEST_TYPE_CODE_FROM_ENV  report the number in QV_TEST_TYPE_CODE instead (0 when unset)
 *   TEST_NAME                the display name it reports
 *   TEST_UNTERMINATED_NAME   fill the whole name buffer without a terminator
 *   TEST_NO_COMPRESSION_NAME, TEST_NO_INIT_ENCODER, TEST_NO_FREE_ENCODER
 *                            leave that entry point out
 *   TEST_DECODER             export InitDecoder, Decode and FreeDecoder
 * It takes 8000 Hz only and turns 4 samples into 2 bytes: the low bytes of the
 * first two samples. Its decoder gives back the two bytes as the first two
 * samples and zeros after them; it accepts only the bytes per minute of 8000 Hz
 * and refuses a frame of two FF bytes. When QV_TEST_PLUGIN_LOG names a file, every call appends
 * its name there, so tests can see the calls across loads of the library. When
 * QV_TEST_PLUGIN_SLEEP_US is set, InitEncoder sleeps that many microseconds, so
 * that process tests can catch an encoder in the middle of its work.
 */
#include <quorvane/codec_plugin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef TEST_TYPE_CODE
#define TEST_TYPE_CODE 5
#endif
#ifndef TEST_NAME
#define TEST_NAME "Test codec"
#endif

enum { FrameSamples = 4, FrameBytes = 2, NameBufferSize = 260 };

static void LogCall(const char* call) {
    const char* path = getenv("QV_TEST_PLUGIN_LOG");
    FILE* log = path ? fopen(path, "a") : NULL;
    if (!log)
        return;
    fprintf(log, "%s\n", call);
    fclose(log);
}

#ifndef TEST_NO_INIT_ENCODER
int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample, int32_t* samplesPerFrame,
                    int32_t* bytesPerFrame) {
    (void)bitsPerSample;
    LogCall("InitEncoder");
    const char* sleep = getenv("QV_TEST_PLUGIN_SLEEP_US");
    if (sleep)
        usleep((useconds_t)atoi(sleep));
    if (sampleRate != 8000)
        return -1;
    *samplesPerFrame = FrameSamples;
    *bytesPerFrame = FrameBytes;
    return 0;
}
#endif

int32_t Encode(const int16_t* samples, uint8_t* frame) {
    LogCall("Encode");
    frame[0] = (uint8_t)(samples[0] & 0xFF);
    frame[1] = (uint8_t)(samples[1] & 0xFF);
    return 0;
}

#ifndef TEST_NO_FREE_ENCODER
void FreeEncoder(void) {
    LogCall("FreeEncoder");
}
#endif

#ifdef TEST_DECODER
int32_t InitDecoder(int32_t bytesPerMinute, int32_t* sampleRate, int32_t* samplesPerFrame,
                    int32_t* bytesPerFrame) {
    LogCall("InitDecoder");
    if (bytesPerMinute != (8000 * 60 / FrameSamples) * FrameBytes)
        return -1;
    *sampleRate = 8000;
    *samplesPerFrame = FrameSamples;
    *bytesPerFrame = FrameBytes;
    return 0;
}

int32_t Decode(const uint8_t* frame, int16_t* samples) {
    LogCall("Decode");
    if (frame[0] == 0xFF && frame[1] == 0xFF)
        return -1;
    samples[0] = frame[0];
    samples[1] = frame[1];
    samples[2] = samples[3] = 0;
    return 0;
}

void FreeDecoder(void) {
    LogCall("FreeDecoder");
}
#endif

#ifndef TEST_NO_COMPRESSION_NAME
void Compression_Name(int32_t* typeCode, char* name) {
    LogCall("Compression_Name");
#ifdef TEST_TYPE_CODE_FROM_ENV
    const char* code = getenv("QV_TEST_TYPE_CODE");
    *typeCode = code ? (int32_t)strtol(code, NULL, 10) : 0;
#else
    *typeCode = TEST_TYPE_CODE;
#endif
#ifdef TEST_UNTERMINATED_NAME
    memset(name, 'N', NameBufferSize);
#else
    strcpy(name, TEST_NAME);
#endif
}
#endif
