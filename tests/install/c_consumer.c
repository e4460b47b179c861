/* A C11 program of someone else's that uses the installed shared audformat
 * through pkg-config alone: it decodes an AUD file and compares the samples
 * with the WAV file tolvane made of it, and checks that the chunk calls
 * refuse what they must.
 *   c_consumer FILE.AUD FILE.WAV */
#include <audformat.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

static uint8_t* readAll(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    const long length = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* bytes = malloc(length > 0 ? (size_t)length : 1);
    *size = fread(bytes, 1, (size_t)length, f);
    fclose(f);
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    size_t audSize = 0, wavSize = 0;
    uint8_t* aud = readAll(argv[1], &audSize);
    uint8_t* wav = readAll(argv[2], &wavSize);
    if (aud == NULL || wav == NULL) return 2;

    aud_decoded d;
    check(aud_decode_file(aud, audSize, 0, &d) == AUD_OK, "the file decodes");
    check(d.pcm_bytes == wavSize - 44, "as many PCM bytes as the WAV holds");
    int same = d.sample_count * 2 == d.pcm_bytes;
    for (uint64_t i = 0; same && i < d.sample_count; ++i) {
        const uint8_t* p = wav + 44 + 2 * i;
        same = d.samples[i] == (int16_t)(uint16_t)(p[0] | p[1] << 8);
    }
    check(same, "the samples are the WAV's");
    aud_decoded_free(&d);

    /* The reader, fed pieces of 100 bytes, gives the same PCM. */
    aud_reader* reader = NULL;
    check(aud_reader_create(audSize, 0, &reader) == AUD_OK, "a reader");
    aud_event e;
    uint64_t fed = 0, pcm = 0;
    same = 1;
    for (;;) {
        aud_reader_next(reader, NULL, 0, &e);
        if (e.kind == AUD_EVENT_NEED_INPUT) {
            const uint64_t n = audSize - fed < 100 ? audSize - fed : 100;
            if (n == 0)
                aud_reader_end_input(reader);
            else
                aud_reader_feed(reader, aud + fed, n);
            fed += n;
        } else if (e.kind == AUD_EVENT_PCM) {
            same = same && pcm + e.pcm_bytes <= wavSize - 44 &&
                   memcmp(e.pcm, wav + 44 + pcm, e.pcm_bytes) == 0;
            pcm += e.pcm_bytes;
        } else if (e.kind == AUD_EVENT_END) {
            break;
        }
    }
    check(e.status == AUD_OK && same && pcm == wavSize - 44, "the reader gives the WAV's PCM");
    aud_reader_free(reader);

    /* A cut file keeps its earlier chunks and says why it stopped. */
    check(aud_decode_file(aud, audSize - 1, 0, &d) == AUD_ERROR_WRONG_FILE_SIZE,
          "a file one byte short is of the wrong size");
    check(strcmp(aud_strerror(AUD_ERROR_WRONG_FILE_SIZE), "wrong file size") == 0, "aud_strerror");
    aud_decoded_free(&d);

    /* The chunk calls refuse a state out of range and an output too short. */
    const uint8_t codes[2] = {0x77, 0x77};
    int16_t samples[4] = {0, 0, 0, 0};
    aud_state bad = {200, 0, 0};
    check(aud_decode_chunk(codes, 2, &bad, samples, 4) == AUD_ERROR_INVALID_STATE, "state 200");
    aud_state state = {0, 0, 0};
    check(aud_decode_chunk(codes, 2, &state, samples, 3) == AUD_ERROR_BUFFER_TOO_SHORT, "room 3");
    check(aud_decode_chunk(codes, 2, &state, samples, 4) == AUD_OK, "room 4");
    check(samples[0] == 11 && samples[1] == 41 && samples[2] == 104 && samples[3] == 240 &&
              state.step_index == 32 && state.predictor == 240,
          "0x77 0x77 decoded");

    /* Encoding and decoding again gives a file of as many samples. */
    uint8_t* encoded = NULL;
    uint64_t encodedSize = 0;
    const int16_t tone[5] = {0, 1000, 2000, 1000, 0};
    check(aud_encode_file(tone, 5, 8000, &encoded, &encodedSize) == AUD_OK, "encode");
    check(encodedSize == 12 + 8 + 3, "one chunk of 3 code bytes");
    check(aud_decode_file(encoded, encodedSize, 0, &d) == AUD_OK && d.sample_count == 6 &&
              d.sample_rate == 8000,
          "the encoded file decodes");
    aud_decoded_free(&d);

    /* The writer, given the samples one at a time, writes the same file. */
    aud_writer* writer = NULL;
    check(aud_writer_create(8000, 1, AUD_LENGTH_UNKNOWN, &writer) == AUD_OK, "a writer");
    uint8_t written[64] = {0};
    uint64_t at = 12, taken = 0, n = 0;
    for (int i = 0; i < 5; ++i) aud_writer_add(writer, tone + i, 1, &taken);
    aud_writer_finish(writer);
    check(aud_writer_take(writer, written + at, sizeof written - at, &n) == AUD_OK, "take");
    aud_writer_header(writer, written, 12);
    check(at + n == encodedSize && memcmp(written, encoded, encodedSize) == 0,
          "the writer writes aud_encode_file's bytes");
    aud_writer_free(writer);
    check(AUDFORMAT_VERSION_MAJOR == aud_version_number() / 10000, "the major version");
    aud_free(encoded);
    free(aud);
    free(wav);
    if (failures == 0) printf("C consumer: ok\n");
    return failures == 0 ? 0 : 1;
}
