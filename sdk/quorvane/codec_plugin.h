/*
 * Quorvane Encoder plug-in codec interface.
 *
 * A plug-in codec is a shared library named qv32XXXX.so, where XXXX are four
 * characters of your choice: they become the codec id stored in every clip the
 * plug-in encodes. Put it in the folder of the encoder's executables.
 *
 * The encoder calls, for each clip: Compression_Name (to check the type code),
 * InitEncoder once, Encode once per frame, then FreeEncoder if the library has it.
 * Only one clip is encoded at a time by one process.
 */
#ifndef QUORVANE_CODEC_PLUGIN_H
#define QUORVANE_CODEC_PLUGIN_H

#include <stdint.h>

#if defined(__GNUC__)
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QV_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Prepares the codec for one clip. sampleRate is the input's rate in Hz;
 * bitsPerSample describes the input file (8 or 16; only its low 16 bits carry
 * meaning), the samples given to Encode are always 16-bit. On success store the
 * samples per frame and the bytes per frame (both non-zero) and return any value
 * other than -1. Return -1 when this codec cannot encode this input.
 */
QV_PLUGIN_EXPORT int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample,
                                     int32_t* samplesPerFrame, int32_t* bytesPerFrame);

/*
 * Encodes one frame: samples holds samplesPerFrame signed 16-bit samples in host
 * byte order (the last frame of a file is padded with zeros); write exactly
 * bytesPerFrame bytes to frame. The result is ignored.
 */
QV_PLUGIN_EXPORT int32_t Encode(const int16_t* samples, uint8_t* frame);

/* Optional: releases what InitEncoder set up. Called after the last Encode. */
QV_PLUGIN_EXPORT void FreeEncoder(void);

/*
 * Reports the codec's compression type code (2 or higher; 1 is the built-in codec)
 * and its display name, NUL-terminated, at most 255 characters, into a buffer of
 * 260 characters.
 */
QV_PLUGIN_EXPORT void Compression_Name(int32_t* typeCode, char* name);

typedef int32_t (*QvInitEncoderFn)(int32_t, int32_t, int32_t*, int32_t*);
typedef int32_t (*QvEncodeFn)(const int16_t*, uint8_t*);
typedef void (*QvFreeEncoderFn)(void);
typedef void (*QvCompressionNameFn)(int32_t*, char*);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_CODEC_PLUGIN_H */
