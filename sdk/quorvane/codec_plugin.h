/*
 * Quorvane Encoder plug-in codec interface.
 *
 * A plug-in codec is a shared library that exports the four C functions below.
 * The encoder lists it among its compression types and encodes clips with it.
 * A plug-in may also export the three decoder entry points (see "Decoding"
 * below); its clips can then be decoded to WAVE files and played.
 *
 * Naming and placement
 *
 *   The file must be named qv32XXXX.so, where XXXX are exactly four characters
 *   of your choice ("qv32" and ".so" may be in any case, XXXX keeps its case).
 *   XXXX becomes the codec id stored in every clip the plug-in encodes, so keep
 *   it stable once clips exist. Put the file in the folder that holds the
 *   encoder's executables; no other folder is searched, and no search path is
 *   used. At most 100 such files are examined, in the byte order of their names.
 *
 * Type code
 *
 *   Every plug-in reports a compression type code between 2 and 65535; 1 is the
 *   built-in codec and 0 means none. The encoder keeps the low 16 bits of the
 *   code it reports, so 65543 is taken as 7. The code is stored in each clip's header
 *   and in the settings, so pick one that no other plug-in uses and never change
 *   it. When two plug-ins report the same code, the one whose file name sorts
 *   first encodes the clips.
 *
 * Call order
 *
 *   At start-up the encoder loads each library, calls Compression_Name once and
 *   unloads it again. For every clip encoded with the plug-in it then:
 *     1. loads the library and calls Compression_Name; the clip is refused when
 *        the type code is not the one reported at start-up;
 *     2. calls InitEncoder once;
 *     3. calls Encode once per frame, from the first frame to the last;
 *     4. calls FreeEncoder when the library exports it, after the last Encode
 *        (also when the user stopped the run or a write failed), but not when
 *        InitEncoder failed;
 *     5. unloads the library.
 *   Calls come from one thread, one clip at a time. Do not keep state between
 *   clips: the library is unloaded after each one.
 *
 * Decoding (optional)
 *
 *   A plug-in that exports InitDecoder and Decode can decode its own clips;
 *   FreeDecoder is optional. A plug-in without them keeps working as before: its
 *   clips are encoded, but "qv decode" and the player refuse them. A clip is
 *   decoded by the plug-in whose file name gave the clip's codec id and whose
 *   type code is the clip's. For every clip decoded the encoder:
 *     1. loads the library and calls Compression_Name; the clip is refused when
 *        the type code is not the clip's;
 *     2. calls InitDecoder once;
 *     3. calls Decode once per frame, from the first frame onwards (a player that
 *        is stopped does not reach the last one);
 *     4. calls FreeDecoder when the library exports it, when the clip is done
 *        with (also when it was not decoded to its end), but not when
 *        InitDecoder returned -1;
 *     5. unloads the library.
 *   One clip is decoded at a time. The encoder never encodes and decodes at once
 *   in one process, but keep the decoder's state apart from the encoder's anyway.
 *
 * Build the library with -fvisibility=hidden: the functions below carry
 * QV_PLUGIN_EXPORT, so only they are exported.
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
 * Prepares the codec for one clip.
 *
 *   sampleRate       the input's rate in Hz: for WAVE files 8000, 11025, 22050
 *                    or 44100; Sun AU files may carry any rate. Refuse the
 *                    rates the codec cannot handle.
 *   bitsPerSample    8 or 16: the sample size of the input file (only its low
 *                    16 bits carry meaning). It describes the file, not what
 *                    Encode receives: Encode always gets 16-bit samples.
 *   samplesPerFrame  out: how many samples each Encode call takes; not 0.
 *   bytesPerFrame    out: how many bytes each Encode call writes; not 0.
 *
 * Returns -1 when this codec cannot encode this input (for example a rate it
 * does not support): the clip then fails. Any other value means ready. Leaving
 * either frame size at 0 also fails the clip, without FreeEncoder being called.
 */
QV_PLUGIN_EXPORT int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample,
                                     int32_t* samplesPerFrame, int32_t* bytesPerFrame);

/*
 * Encodes one frame.
 *
 *   samples  samplesPerFrame signed 16-bit samples in host byte order. 8-bit and
 *            mu-law inputs are expanded to 16 bits before they get here. The last
 *            frame of a clip is completed with zeros (silence).
 *   frame    a buffer of bytesPerFrame bytes: write exactly one compressed frame,
 *            every byte of it. The encoder writes the whole buffer to the clip.
 *
 * The result is ignored.
 */
QV_PLUGIN_EXPORT int32_t Encode(const int16_t* samples, uint8_t* frame);

/* Optional: releases what InitEncoder set up. Called once after the last Encode. */
QV_PLUGIN_EXPORT void FreeEncoder(void);

/*
 * Reports what the plug-in is.
 *
 *   typeCode  out: the compression type code (see "Type code" above). Only its
 *             low 16 bits are kept; when they are 0 or 1 the encoder ignores the
 *             library.
 *   name      out: the display name shown to users, NUL-terminated, at most 255
 *             characters, into a buffer of 260 characters. An empty name makes the
 *             encoder ignore the library; a longer one is cut to 255 characters.
 *
 * It must not depend on InitEncoder having been called.
 */
QV_PLUGIN_EXPORT void Compression_Name(int32_t* typeCode, char* name);

/*
 * Optional: prepares the decoder for one clip.
 *
 *   bytesPerMinute   the clip header's bytes per minute, as the encoder stored it
 *                    from what InitEncoder reported: (sampleRate * 60 /
 *                    samplesPerFrame) * bytesPerFrame, the division truncated. A
 *                    codec that takes several rates tells them apart by it.
 *   sampleRate       out: the rate of the decoded samples in Hz; not 0.
 *   samplesPerFrame  out: how many samples each Decode call writes; not 0.
 *   bytesPerFrame    out: how many bytes each Decode call reads; not 0. The
 *                    clip's data part is cut into frames of this size.
 *
 * Returns -1 when this clip cannot be decoded (for example a rate the decoder
 * does not know): the clip is then refused. Any other value means ready.
 * Leaving the rate or a size at 0, or setting one above 1048576, also refuses
 * the clip; FreeDecoder is then called as usual.
 */
QV_PLUGIN_EXPORT int32_t InitDecoder(int32_t bytesPerMinute, int32_t* sampleRate,
                                     int32_t* samplesPerFrame, int32_t* bytesPerFrame);

/*
 * Optional: decodes one frame.
 *
 *   frame    bytesPerFrame bytes of the clip's data part: one frame Encode wrote.
 *   samples  a buffer of samplesPerFrame signed 16-bit samples in host byte order:
 *            write every one of them.
 *
 * Returns -1 when the frame is not one this codec can decode (the clip is
 * damaged); decoding then stops with an error naming the frame. Any other value
 * means the samples are written.
 */
QV_PLUGIN_EXPORT int32_t Decode(const uint8_t* frame, int16_t* samples);

/* Optional: releases what InitDecoder set up. Called once, after the last Decode. */
QV_PLUGIN_EXPORT void FreeDecoder(void);

/* The entry points as the encoder looks them up. */
typedef int32_t (*QvInitEncoderFn)(int32_t, int32_t, int32_t*, int32_t*);
typedef int32_t (*QvEncodeFn)(const int16_t*, uint8_t*);
typedef void (*QvFreeEncoderFn)(void);
typedef void (*QvCompressionNameFn)(int32_t*, char*);
typedef int32_t (*QvInitDecoderFn)(int32_t, int32_t*, int32_t*, int32_t*);
typedef int32_t (*QvDecodeFn)(const uint8_t*, int16_t*);
typedef void (*QvFreeDecoderFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_CODEC_PLUGIN_H */
