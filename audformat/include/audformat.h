/* audformat: AUD sound files (16-bit mono sound in 4-bit IMA ADPCM chunks),
 * decoded and encoded in memory. The C interface of the library, for C and
 * for any language that calls C (Python's ctypes, C#, Rust).
 *
 * Every call takes pointers with their lengths and checks them; none reads or
 * writes outside what it is given. A call returns AUD_OK (0) or one of the
 * other aud_status codes, which aud_strerror names. What the library
 * allocates, the matching free function releases. The structs have fixed
 * layouts of fixed-width fields; a change to one is a new major version of
 * the library (its SONAME). */
#ifndef AUDFORMAT_H
#define AUDFORMAT_H

#include <stddef.h>
#include <stdint.h>

#include "audformat/audformat_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The status codes. 1 to 3 are those of the chunk calls; 10 to 20 say how
 * decoding or encoding a whole file ended. */
typedef int32_t aud_status;
enum {
    AUD_OK = 0,
    AUD_ERROR_INVALID_STATE = 1,       /* a state outside 0..88 / -32768..32767 */
    AUD_ERROR_BUFFER_TOO_SHORT = 2,    /* an output smaller than the call needs */
    AUD_ERROR_INVALID_ARGUMENT = 3,    /* a null pointer where one is needed */
    AUD_ERROR_NOT_AN_AUD_FILE = 10,    /* shorter than the 12-byte header */
    AUD_ERROR_WRONG_FILE_SIZE = 11,    /* the length is not 12 + the header's data size */
    AUD_ERROR_NOT_VALID_AUD_FILE = 12, /* flags other than 0 and 2, or a type other than 1 and 99 */
    AUD_ERROR_UNSUPPORTED_AUD_FILE = 13, /* a valid AUD file, but not 16-bit mono IMA ADPCM */
    AUD_ERROR_EMPTY_AUD = 14,            /* no room for even one chunk header */
    AUD_ERROR_WRONG_CHUNK_ID = 15,       /* a chunk's id is not 0x0000DEAF */
    AUD_ERROR_CHUNK_TOO_LARGE = 16,      /* a chunk's outSize is above 65520 */
    AUD_ERROR_TRUNCATED_CHUNK = 17,      /* a chunk header or its codes run past the end */
    AUD_ERROR_OUTPUT_TOO_LARGE = 18,     /* past the PCM limit, or past the AUD header's 32 bits */
    AUD_ERROR_NO_MEMORY = 19             /* the memory for the result could not be had */
};

/* A short English text for a status code; never null. */
AUDFORMAT_EXPORT const char* aud_strerror(aud_status status);

/* The running state of one coding direction, carried from chunk to chunk
 * through a whole file; a new file starts from all zeros. */
typedef struct aud_state {
    int16_t step_index; /* 0 .. 88 */
    int16_t reserved;   /* 0 */
    int32_t predictor;  /* -32768 .. 32767: the last sample */
} aud_state;

/* Decodes code_count code bytes into 2 * code_count samples through state.
 * sample_room: the samples that fit in samples. */
AUDFORMAT_EXPORT aud_status aud_decode_chunk(const uint8_t* codes, uint64_t code_count,
                                             aud_state* state, int16_t* samples,
                                             uint64_t sample_room);

/* Encodes sample_count samples into (sample_count + 1) / 2 code bytes through
 * state. code_room: the bytes that fit in codes. */
AUDFORMAT_EXPORT aud_status aud_encode_block(const int16_t* samples, uint64_t sample_count,
                                             aud_state* state, uint8_t* codes, uint64_t code_room);

/* A warning met while decoding a file; decoding goes on. */
enum {
    AUD_WARNING_WRONG_CHUNK_SIZE = 0, /* a chunk's outSize below 4 x compSize, or odd */
    AUD_WARNING_WRONG_OUTPUT_SIZE = 1 /* the PCM differs from the header's outSize */
};
typedef struct aud_warning {
    int32_t kind;       /* AUD_WARNING_... */
    uint16_t comp_size; /* WRONG_CHUNK_SIZE: the chunk's sizes */
    uint16_t out_size;
    uint64_t chunk_offset; /* WRONG_CHUNK_SIZE: where its header is in the file */
    uint64_t pcm_bytes;    /* WRONG_OUTPUT_SIZE: the PCM decoded */
} aud_warning;

/* A decoded file. The samples are the PCM, the concatenation of each chunk's
 * outSize bytes, read as little-endian samples; pcm_bytes may be odd, and the
 * last sample's high byte is then 0. Filled in by aud_decode_file, released
 * by aud_decoded_free. */
typedef struct aud_decoded {
    uint32_t sample_rate;
    uint32_t announced_pcm_bytes; /* the header's outSize */
    uint64_t pcm_bytes;
    uint64_t sample_count; /* (pcm_bytes + 1) / 2 */
    int16_t* samples;
    uint64_t warning_count;
    aud_warning* warnings;
} aud_decoded;

/* Decodes a whole AUD file of size bytes, exactly as tolvane does. Returns
 * AUD_OK when every chunk was decoded; a header refusal with nothing decoded;
 * a chunk ending (WRONG_CHUNK_ID, CHUNK_TOO_LARGE, TRUNCATED_CHUNK,
 * OUTPUT_TOO_LARGE) with the samples of every chunk before it in *out. A
 * chunk whose PCM would take it past max_pcm_bytes ends it with
 * AUD_ERROR_OUTPUT_TOO_LARGE; 0 means the largest PCM a WAV file can hold.
 * *out is always filled in (all zero on INVALID_ARGUMENT and NO_MEMORY), and
 * must be released with aud_decoded_free. */
AUDFORMAT_EXPORT aud_status aud_decode_file(const uint8_t* bytes, uint64_t size,
                                            uint64_t max_pcm_bytes, aud_decoded* out);
/* Releases what aud_decode_file allocated and zeroes *decoded; null is fine. */
AUDFORMAT_EXPORT void aud_decoded_free(aud_decoded* decoded);

/* Encodes sample_count samples into a whole AUD file, exactly as meristo
 * does: *file points to *file_size bytes allocated by the library, to be
 * released with aud_free. On an error *file is null and *file_size 0. */
AUDFORMAT_EXPORT aud_status aud_encode_file(const int16_t* samples, uint64_t sample_count,
                                            uint16_t sample_rate, uint8_t** file,
                                            uint64_t* file_size);
/* Releases a buffer the library allocated; null is fine. */
AUDFORMAT_EXPORT void aud_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* AUDFORMAT_H */
