/* audformat: AUD sound files (16-bit mono sound in 4-bit IMA ADPCM chunks),
 * read and written as streams or as whole files in memory. The C interface of
 * the library, for C and for any language that calls C (Python's ctypes, C#,
 * Rust).
 *
 * Every call takes pointers with their lengths and checks them; none reads or
 * writes outside what it is given. A call returns AUD_OK (0) or one of the
 * other aud_status codes, which aud_strerror names. What the library
 * allocates, the matching free function releases. The structs have fixed
 * layouts of fixed-width fields; a change to one is a new major version of
 * the library (its SONAME). Samples (int16_t) must be 2-byte aligned, as C
 * requires of them; byte buffers may start anywhere.
 *
 * Reading a file in pieces (any size, a pipe too):
 *
 *     aud_reader* r;
 *     aud_reader_create(AUD_LENGTH_UNKNOWN, 0, &r);   // or the file's length
 *     aud_event e;
 *     for (;;) {
 *         aud_reader_next(r, NULL, 0, &e);             // or your room for the PCM
 *         if (e.kind == AUD_EVENT_NEED_INPUT) {
 *             size_t n = fread(buf, 1, sizeof buf, f); // buf stays until the next NEED_INPUT
 *             if (n == 0) aud_reader_end_input(r); else aud_reader_feed(r, buf, n);
 *         } else if (e.kind == AUD_EVENT_PCM) {
 *             fwrite(e.pcm, 1, e.pcm_bytes, out);      // little-endian samples
 *         } else if (e.kind == AUD_EVENT_END) {
 *             break;                                   // e.status: AUD_OK or why
 *         }                                            // AUD_EVENT_HEADER, _WARNING: see below
 *     }
 *     aud_reader_free(r);
 *
 * Writing one: aud_writer_create, then aud_writer_add the samples in pieces
 * and aud_writer_take the chunks as they come (add takes fewer samples than
 * given while chunks wait to be taken), aud_writer_finish, take the rest, and
 * put the bytes of aud_writer_header at offset 0 (12 bytes: write them first
 * with sizes 0, or keep the chunks until the end). */
#ifndef AUDFORMAT_H
#define AUDFORMAT_H

#include <stddef.h>
#include <stdint.h>

#include "audformat/audformat_export.h"
#include "audformat/audformat_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The status codes: the checks of a call's arguments, the refusals of an
 * AUD header, the early endings of a chunk walk (and OUTPUT_TOO_LARGE the
 * limits of a file written), no memory; aud_status_category_of tells which. */
typedef int32_t aud_status;
enum {
    AUD_OK = 0,
    AUD_ERROR_INVALID_STATE = 1,    /* a state outside 0..88 / -32768..32767, or reserved not 0 */
    AUD_ERROR_BUFFER_TOO_SHORT = 2, /* an output smaller than the call needs */
    AUD_ERROR_INVALID_ARGUMENT = 3, /* a null pointer where one is needed, a value out of range */
    AUD_ERROR_NOT_AN_AUD_FILE = 10, /* shorter than the 12-byte header */
    AUD_ERROR_WRONG_FILE_SIZE = 11, /* the length is not 12 + the header's data size */
    AUD_ERROR_NOT_VALID_AUD_FILE = 12, /* flags other than 0 and 2, or a type other than 1 and 99 */
    AUD_ERROR_UNSUPPORTED_AUD_FILE = 13, /* a valid AUD file, but not 16-bit mono IMA ADPCM */
    AUD_ERROR_EMPTY_AUD = 14,            /* no room for even one chunk header */
    AUD_ERROR_WRONG_CHUNK_ID = 15,       /* a chunk's id is not 0x0000DEAF */
    AUD_ERROR_CHUNK_TOO_LARGE = 16,      /* a chunk's outSize is above 65520 */
    AUD_ERROR_TRUNCATED_CHUNK = 17,      /* a chunk header or its codes run past the end */
    AUD_ERROR_OUTPUT_TOO_LARGE = 18,     /* past the PCM limit, or past the AUD header's 32 bits */
    AUD_ERROR_NO_MEMORY = 19             /* the memory for the result could not be had */
};

/* Every rate of 0 to AUD_MAX_SAMPLE_RATE is valid, 0 included (a WAV file may
 * declare it and stored files hold it); a reader gives no duration for 0.
 * aud_sample_rate_valid: 1 for a valid rate, else 0. */
#define AUD_MAX_SAMPLE_RATE 65535
AUDFORMAT_EXPORT int32_t aud_sample_rate_valid(uint64_t rate);

/* A short English text for a status code; never null. */
AUDFORMAT_EXPORT const char* aud_strerror(aud_status status);

/* What kind of result a status code is: a caller tells the kinds apart by
 * this call, never by ranges of the codes. */
typedef int32_t aud_status_category;
enum {
    AUD_CATEGORY_UNKNOWN = -1,       /* not a status code of this library */
    AUD_CATEGORY_OK = 0,             /* AUD_OK */
    AUD_CATEGORY_ARGUMENT = 1,       /* a call's arguments refused; nothing written */
    AUD_CATEGORY_HEADER_REFUSAL = 2, /* an AUD header refused; nothing decoded */
    AUD_CATEGORY_CHUNK_ENDING = 3,   /* a chunk walk or a file written ended early */
    AUD_CATEGORY_NO_RESOURCES = 4    /* the memory a call needs could not be had */
};
AUDFORMAT_EXPORT aud_status_category aud_status_category_of(aud_status status);

/* The version of the library running, as "major.minor.patch" and as
 * major * 10000 + minor * 100 + patch; AUDFORMAT_VERSION_MAJOR, _MINOR,
 * _PATCH and _NUMBER give that of the header built with. */
AUDFORMAT_EXPORT const char* aud_version_string(void);
AUDFORMAT_EXPORT uint32_t aud_version_number(void);

/* The running state of one coding direction, carried from chunk to chunk
 * through a whole file; a new file starts from all zeros. */
typedef struct aud_state {
    int16_t step_index; /* 0 .. 88 */
    int16_t reserved;   /* 0: a state with any other value is refused */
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
 * released with aud_free. A sample rate of 0 is refused (INVALID_ARGUMENT).
 * On an error *file is null and *file_size 0. */
AUDFORMAT_EXPORT aud_status aud_encode_file(const int16_t* samples, uint64_t sample_count,
                                            uint16_t sample_rate, uint8_t** file,
                                            uint64_t* file_size);
/* Releases a buffer the library allocated; null is fine. */
AUDFORMAT_EXPORT void aud_free(void* buffer);

/* ---- Streams -------------------------------------------------------------
 * The header of an AUD file, as read. */
typedef struct aud_header {
    uint16_t sample_rate;
    uint8_t flags;      /* 2 in the files this library reads and writes */
    uint8_t type;       /* 99: IMA ADPCM */
    uint32_t data_size; /* the bytes after the header: chunk headers and codes */
    uint32_t out_size;  /* the PCM bytes the file announces */
} aud_header;

/* A length or count not known. */
#define AUD_LENGTH_UNKNOWN UINT64_MAX
/* Room that holds the PCM of any chunk. */
#define AUD_MAX_CHUNK_PCM_ROOM 262140u
/* The largest chunk a writer gives: a full block of 1024 samples. */
#define AUD_MAX_WRITER_CHUNK_BYTES 520u

/* A reader of one AUD file: bytes in, in any pieces, each chunk's PCM out.
 * It applies every rule of the file in the order tolvane does (header sizes,
 * flags and type, then per chunk: id, size, warning, codes, PCM bound),
 * prints nothing and does no I/O. */
typedef struct aud_reader aud_reader;

enum {
    AUD_EVENT_NEED_INPUT = 0, /* every byte fed is taken: feed more, or end the input */
    AUD_EVENT_HEADER = 1,     /* the header passed its checks (aud_reader_header) */
    AUD_EVENT_WARNING = 2,    /* event.warning; the stream goes on */
    AUD_EVENT_PCM = 3,        /* event.pcm: one chunk's PCM */
    AUD_EVENT_NEED_ROOM = 4,  /* the room given is below event.room_needed; nothing taken */
    AUD_EVENT_END = 5         /* event.status: how it ended; later calls give it again */
};

typedef struct aud_event {
    int32_t kind;      /* AUD_EVENT_... */
    aud_status status; /* END: AUD_OK, a header refusal or a chunk ending */
    /* PCM and the chunk endings: the file offset of the chunk's header;
     * header refusals: 0; WRONG_FILE_SIZE found at the end of a stream of
     * unknown length: the stream's length or 12 + data_size, whichever is
     * less; AUD_OK: 12 + data_size. */
    uint64_t offset;
    uint16_t comp_size; /* PCM, and the chunk endings: the chunk header read */
    uint16_t out_size;
    uint32_t chunk_id;
    aud_warning warning;  /* WARNING */
    uint64_t pcm_bytes;   /* PCM: the chunk's outSize, the bytes at pcm */
    uint64_t room_needed; /* NEED_ROOM */
    /* PCM: in the room given, or the reader's own until the next call; an odd
     * pcm_bytes is followed there by a zero byte. */
    const uint8_t* pcm;
} aud_event;

/* A new reader for a file of file_length bytes (AUD_LENGTH_UNKNOWN: a stream
 * whose length its end will tell, checked against the header then) whose PCM
 * may reach max_pcm_bytes (0: the largest a WAV file can hold). */
AUDFORMAT_EXPORT aud_status aud_reader_create(uint64_t file_length, uint64_t max_pcm_bytes,
                                              aud_reader** reader);
/* Releases the reader; null is fine. */
AUDFORMAT_EXPORT void aud_reader_free(aud_reader* reader);
/* The next size bytes of the file. They must stay unchanged until
 * aud_reader_next gives AUD_EVENT_NEED_INPUT. INVALID_ARGUMENT, with nothing
 * taken, while bytes fed before are untaken or after the input ended. */
AUDFORMAT_EXPORT aud_status aud_reader_feed(aud_reader* reader, const uint8_t* bytes,
                                            uint64_t size);
/* No byte follows those fed. */
AUDFORMAT_EXPORT aud_status aud_reader_end_input(aud_reader* reader);
/* Goes on to the next event, decoding a chunk's PCM into room (at least the
 * chunk's need; AUD_MAX_CHUNK_PCM_ROOM holds any), or with a null room into
 * the reader's own. Returns AUD_OK, or INVALID_ARGUMENT for a null reader or
 * event; the stream's own ending is event->status. */
AUDFORMAT_EXPORT aud_status aud_reader_next(aud_reader* reader, uint8_t* room, uint64_t room_size,
                                            aud_event* event);
/* The header: valid from AUD_EVENT_HEADER on, and at an END that refused it
 * (as read; all zero when the file is shorter than it). */
AUDFORMAT_EXPORT aud_status aud_reader_header(const aud_reader* reader, aud_header* header);
/* The PCM bytes given so far. */
AUDFORMAT_EXPORT uint64_t aud_reader_pcm_bytes(const aud_reader* reader);
/* The chunks whose PCM has been decoded so far. */
AUDFORMAT_EXPORT uint64_t aud_reader_chunks(const aud_reader* reader);

/* The forms in which aud_reader_read gives samples. */
enum {
    AUD_SAMPLES_SKIP = 0,    /* decoded and counted, not kept: out may be null */
    AUD_SAMPLES_INT16 = 1,   /* int16_t: the samples */
    AUD_SAMPLES_INT32 = 2,   /* int32_t: the samples x 65536, the full 32-bit scale */
    AUD_SAMPLES_FLOAT32 = 3, /* float: the samples / 32768, -1.0 to 1.0 - 1/32768 */
    AUD_SAMPLES_FLOAT64 = 4  /* double: the same */
};
/* Goes on through the stream as aud_reader_next does, many chunks a call,
 * and gives their PCM as whole samples (those aud_sample_count counts) in
 * form to out, which has room for max_samples of them; *samples says how
 * many were given. It returns at the first event that is not a chunk's PCM
 * (NEED_INPUT, HEADER, WARNING or END, in *event as aud_reader_next gives
 * it), or once out is full (*event is then AUD_EVENT_PCM and nothing else).
 * What a chunk had past a full out, and the odd byte a chunk of odd outSize
 * leaves, wait in the reader and come first on the next call; a byte still
 * waiting at the END is no sample. With max_samples 0 it stops at the first
 * event or chunk with a whole sample, which then waits for the next call.
 * out is written only where samples are given.
 * INVALID_ARGUMENT for a null reader, samples or event, an unknown form, or a
 * null out with room (not SKIP); NO_MEMORY, with nothing taken (the call may
 * be made again), when the reader cannot have the room for what waits. While
 * something waits, aud_reader_next refuses (INVALID_ARGUMENT): a stream read
 * by samples is read by samples. */
AUDFORMAT_EXPORT aud_status aud_reader_read(aud_reader* reader, int32_t form, void* out,
                                            uint64_t max_samples, uint64_t* samples,
                                            aud_event* event);

/* The length of a file of pcm_bytes of PCM, in samples: whole 16-bit
 * samples, pcm_bytes / 2. The odd last byte of a PCM that a chunk of odd
 * outSize leaves is no sample, as in the WAV file tolvane writes of it;
 * tolvane, audkit info and the Python package tell this length. */
AUDFORMAT_EXPORT uint64_t aud_sample_count(uint64_t pcm_bytes);

/* A writer of one AUD file: samples in, in any pieces, chunks out, then the
 * header with the final sizes. The bytes are meristo's. */
typedef struct aud_writer aud_writer;

/* A new writer. sample_rate: any 16-bit rate, 0 included (the header keeps
 * what the sound gives; see aud_sample_rate_valid). threads: 1 encodes on
 * the caller's thread; 2 or more on that many, with the same bytes, but at
 * most 16 and no more than the writer's window has blocks of 1024 samples;
 * 0 as many as pay for expected_samples on the cores the process may use (1
 * below 512K samples, at most 16; for AUD_LENGTH_UNKNOWN as for a long
 * sound).
 * expected_samples: the samples to come, where known (AUD_LENGTH_UNKNOWN
 * otherwise); the writer takes no more than those. */
AUDFORMAT_EXPORT aud_status aud_writer_create(uint16_t sample_rate, uint32_t threads,
                                              uint64_t expected_samples, aud_writer** writer);
/* Releases the writer; null is fine. */
AUDFORMAT_EXPORT void aud_writer_free(aud_writer* writer);
/* Copies up to count samples into the writer; *taken says how many it took:
 * fewer while encoded chunks wait to be taken (take them and add the rest),
 * and none past expected_samples or after finish. */
AUDFORMAT_EXPORT aud_status aud_writer_add(aud_writer* writer, const int16_t* samples,
                                           uint64_t count, uint64_t* taken);
/* Writes the chunks ready, whole and in order, as many as fit in room
 * bytes; *written says how many bytes (0: none ready, or room for none).
 * Returns OUTPUT_TOO_LARGE, and no chunk more, once the next chunk would take
 * the header's 32-bit sizes past their limit. */
AUDFORMAT_EXPORT aud_status aud_writer_take(aud_writer* writer, uint8_t* out, uint64_t room,
                                            uint64_t* written);
/* No more samples: the last block (an odd one made even by a copy of its
 * last sample) is encoded, ready to take. */
AUDFORMAT_EXPORT aud_status aud_writer_finish(aud_writer* writer);
/* The input ended early: the complete blocks added are encoded, ready to
 * take; the samples of an incomplete last block are dropped. */
AUDFORMAT_EXPORT aud_status aud_writer_stop(aud_writer* writer);
/* The 12 bytes of the AUD header for the chunks taken so far. */
AUDFORMAT_EXPORT aud_status aud_writer_header(const aud_writer* writer, uint8_t* bytes,
                                              uint64_t size);

/* ---- Repair ----------------------------------------------------------------
 * What a repair keeps of a damaged or cut AUD file, a chunk at a time: the
 * one set of rules that every tool which mends a file applies. The walk goes
 * from the header through the chunks as the file holds them, whatever the
 * header's sizes say, and decides for each:
 *
 * - KEEP: a whole chunk with a well-formed header (id 0x0000DEAF, outSize at
 *   most 65520, its codes within the file), kept as it is;
 * - MEND: a chunk header with a wrong id, or an outSize above 65520, whose
 *   compSize leads to the end of the file or to a well-formed chunk header:
 *   the id becomes 0x0000DEAF and an outSize above the limit 4 x compSize.
 *   Its codes are kept, so that the decoding state of the chunks after it
 *   runs as the encoder's did;
 * - DROP: such a chunk whose 4 x compSize is above the limit too: left out,
 *   codes and all, and the walk goes on after it;
 * - SHORTEN: the last chunk of a file cut inside its codes: the code bytes
 *   there are, as a chunk of that compSize and of outSize 4 x as many (or
 *   its own outSize where that is smaller);
 * - END: nothing more is kept; the bytes from offset to the file's end are
 *   dropped. reason: AUD_OK at the exact end; TRUNCATED_CHUNK for a chunk
 *   header cut by the end; WRONG_CHUNK_ID or CHUNK_TOO_LARGE for a damaged
 *   header whose sizes lead nowhere; OUTPUT_TOO_LARGE where the next chunk
 *   would take the header's 32-bit sizes past their limit; from
 *   aud_repair_start, the header's refusal (NOT_AN_AUD_FILE, NOT_VALID_AUD_FILE,
 *   UNSUPPORTED_AUD_FILE), with nothing to keep.
 *
 * The repaired file is file_header, then for each chunk kept chunk_header
 * and the comp_size code bytes at chunk_offset + 8 of the file:
 *
 *     aud_repair r;
 *     aud_repair_start(bytes, n, file_length, &r);    // bytes from offset 0
 *     while (r.action != AUD_REPAIR_END) {
 *         // the file's bytes from r.offset on: AUD_REPAIR_WINDOW of them, or all to the end
 *         aud_repair_next(bytes, n, file_length, &r);
 *         if (r.action == AUD_REPAIR_KEEP || r.action == AUD_REPAIR_MEND ||
 *             r.action == AUD_REPAIR_SHORTEN)
 *             ... write r.chunk_header, then the codes ...
 *     }
 *     ... write r.file_header (12 bytes) at offset 0 ...
 *
 * A file that is its whole chunks under a header that says so gives KEEP
 * alone, then END with AUD_OK and a file_header equal to its own. */
enum {
    AUD_REPAIR_KEEP = 0,
    AUD_REPAIR_MEND = 1,
    AUD_REPAIR_DROP = 2,
    AUD_REPAIR_SHORTEN = 3,
    AUD_REPAIR_END = 4
};
/* The bytes of the file from a chunk header on that decide it: the header,
 * the largest compSize and the header after it. */
#define AUD_REPAIR_WINDOW 65551u

typedef struct aud_repair {
    /* The walk: set by aud_repair_start, carried by each aud_repair_next. */
    uint64_t offset;    /* where the next chunk header is in the file */
    uint64_t data_size; /* the chunks kept so far: their headers and codes */
    uint64_t pcm_bytes; /* their outSize */
    /* What the last call decided. */
    int32_t action;        /* AUD_REPAIR_... */
    aud_status reason;     /* MEND, DROP: the fault; SHORTEN: TRUNCATED_CHUNK; END: see above */
    uint64_t chunk_offset; /* KEEP, MEND, DROP, SHORTEN: the chunk's header in the file */
    uint16_t comp_size;    /* the chunk as kept (DROP: as read) */
    uint16_t out_size;
    uint8_t chunk_header[8]; /* the chunk's header as kept */
    uint8_t file_header[12]; /* the header of the chunks kept so far, the rate the file's */
} aud_repair;

/* Reads the header from bytes (the file's first size bytes: 12, or all of a
 * shorter file) of a file of file_length bytes, and starts the walk at its
 * first chunk (action KEEP, nothing to write yet); a header refused ends it
 * (action END). INVALID_ARGUMENT for a null repair, or bytes too few. */
AUDFORMAT_EXPORT aud_status aud_repair_start(const uint8_t* bytes, uint64_t size,
                                             uint64_t file_length, aud_repair* repair);
/* Decides the chunk at repair->offset from bytes, the file's size bytes from
 * there on (AUD_REPAIR_WINDOW, or all to the file's end), and moves the walk
 * past it. After END it gives END again. INVALID_ARGUMENT, with nothing
 * changed, for a null repair, bytes too few, or an offset past the file. */
AUDFORMAT_EXPORT aud_status aud_repair_next(const uint8_t* bytes, uint64_t size,
                                            uint64_t file_length, aud_repair* repair);

#ifdef __cplusplus
}
#endif

#endif /* AUDFORMAT_H */
