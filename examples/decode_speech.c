/* Decodes an AUD file of any size with the audformat library's C API, a
 * piece at a time, in constant memory:
 *   decode_speech_c examples/SPEECH.AUD
 * It reads the file in pieces, feeds them to a reader, and looks at each
 * chunk's PCM as it comes (here: counts the samples and keeps sample 1000). */
#include <audformat.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_speech_c FILE.AUD\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    aud_reader* reader = NULL;
    aud_status status = aud_reader_create(AUD_LENGTH_UNKNOWN, 0, &reader);
    if (status != AUD_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], aud_strerror(status));
        fclose(in);
        return 1;
    }

    static uint8_t piece[1 << 16];
    uint64_t pcm_bytes = 0, warnings = 0;
    int sample1000 = 0, read_error = 0;
    aud_event event;
    /* Every call is checked: only a fault of this loop could make one fail. */
    while ((status = aud_reader_next(reader, NULL, 0, &event)) == AUD_OK) {
        if (event.kind == AUD_EVENT_NEED_INPUT) {
            const size_t got = fread(piece, 1, sizeof piece, in);
            if (ferror(in)) {
                read_error = errno;
                break;
            }
            status = got == 0 ? aud_reader_end_input(reader) : aud_reader_feed(reader, piece, got);
            if (status != AUD_OK) break;
        } else if (event.kind == AUD_EVENT_WARNING) {
            ++warnings;
        } else if (event.kind == AUD_EVENT_PCM) {
            /* Little-endian samples; a chunk may start on an odd byte. */
            for (uint64_t i = 0; i < event.pcm_bytes; ++i) {
                const uint64_t at = pcm_bytes + i;
                if (at == 2000) sample1000 = event.pcm[i];
                if (at == 2001) sample1000 = (int16_t)(sample1000 | event.pcm[i] << 8);
            }
            pcm_bytes += event.pcm_bytes;
        } else if (event.kind == AUD_EVENT_END) {
            status = event.status;
            break;
        }
    }
    fclose(in);
    if (read_error != 0) {
        aud_reader_free(reader);
        fprintf(stderr, "%s: %s\n", argv[1], strerror(read_error));
        return 1;
    }
    aud_header header;
    if (status == AUD_OK) status = aud_reader_header(reader, &header);
    aud_reader_free(reader);
    if (status != AUD_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], aud_strerror(status));
        return 1;
    }
    printf("%u Hz, %llu samples, ", (unsigned)header.sample_rate,
           (unsigned long long)((pcm_bytes + 1) / 2));
    if (pcm_bytes > 2001)
        printf("sample 1000 = %d", sample1000);
    else
        printf("no sample 1000");
    printf(", %llu warnings\n", (unsigned long long)warnings);
    return 0;
}
