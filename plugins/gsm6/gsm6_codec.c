/*
 * The GSM 06.10 full-rate plug-in codec: 160 samples at 8000 Hz (20 ms) become
 * one 33-byte frame, 13 kbit/s. It decodes its clips too.
 */
#include <gsm.h>
#include <quorvane/codec_plugin.h>
#include <string.h>

enum {
    Gsm6TypeCode = 2,
    Gsm6SampleRate = 8000,  /* Hz; the only rate GSM full rate is defined for */
    Gsm6FrameSamples = 160, /* 20 ms */
    Gsm6FrameBytes = 33,    /* sizeof(gsm_frame) */
    /* What the encoder stores as the clip's bytes per minute for 8000 Hz. */
    Gsm6BytesPerMinute = (Gsm6SampleRate * 60 / Gsm6FrameSamples) * Gsm6FrameBytes,
};

static const char Gsm6Name[] = "GSM 06.10 Full Rate (13 kbit/s)";

/* The coder states of the clips in work; NULL outside InitEncoder..FreeEncoder
 * and InitDecoder..FreeDecoder. */
static gsm encoder;
static gsm decoder;

/* A fresh coder state in place of *state, also of a clip that never reached its
 * Free call; NULL when none can be made. */
static gsm Renew(gsm* state) {
    if (*state)
        gsm_destroy(*state);
    *state = gsm_create();
    return *state;
}

int32_t InitEncoder(int32_t sampleRate, int32_t bitsPerSample, int32_t* samplesPerFrame,
                    int32_t* bytesPerFrame) {
    (void)bitsPerSample; /* samples always arrive as 16 bits */
    if (sampleRate != Gsm6SampleRate)
        return -1;
    if (!Renew(&encoder))
        return -1;
    *samplesPerFrame = Gsm6FrameSamples;
    *bytesPerFrame = Gsm6FrameBytes;
    return 0;
}

int32_t Encode(const int16_t* samples, uint8_t* frame) {
    if (!encoder) {
        memset(frame, 0, Gsm6FrameBytes);
        return -1;
    }
    /* libgsm takes a non-const buffer; give it a copy rather than cast. */
    gsm_signal block[Gsm6FrameSamples];
    memcpy(block, samples, sizeof block);
    gsm_encode(encoder, block, frame);
    return 0;
}

void FreeEncoder(void) {
    if (encoder)
        gsm_destroy(encoder);
    encoder = NULL;
}

int32_t InitDecoder(int32_t bytesPerMinute, int32_t* sampleRate, int32_t* samplesPerFrame,
                    int32_t* bytesPerFrame) {
    if (bytesPerMinute != Gsm6BytesPerMinute)
        return -1;
    if (!Renew(&decoder))
        return -1;
    *sampleRate = Gsm6SampleRate;
    *samplesPerFrame = Gsm6FrameSamples;
    *bytesPerFrame = Gsm6FrameBytes;
    return 0;
}

int32_t Decode(const uint8_t* frame, int16_t* samples) {
    if (!decoder)
        return -1;
    /* libgsm takes a non-const frame; give it a copy rather than cast. */
    gsm_frame bytes;
    memcpy(bytes, frame, sizeof bytes);
    return gsm_decode(decoder, bytes, samples) == 0 ? 0 : -1;
}

void FreeDecoder(void) {
    if (decoder)
        gsm_destroy(decoder);
    decoder = NULL;
}

void Compression_Name(int32_t* typeCode, char* name) {
    *typeCode = Gsm6TypeCode;
    memcpy(name, Gsm6Name, sizeof Gsm6Name);
}
