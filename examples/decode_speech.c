/* Decodes an AUD file of any size with the audformat library's C API, a
 * piece at a time, in constant memory:
 *   decode_speech_c examples/SPEECH.AUD
 * It reads the file in pieces, feeds them to a reader, and looks at each
 * chunk's PCM as it comes (here: counts the samples and keeps sample 1000). */
#include <audformat.h>

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_speech_c FILE.AUD\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) return 1;
    aud_reader* reader = NULL;
    if (aud_reader_create(AUD_LENGTH_UNKNOWN, 0, &reader) != AUD_OK) return 1;

    static uint8_t piece[1 << 16];
    uint64_t pcm_bytes = 0, warnings = 0;
    int sample1000 = 0;
    aud_event event;
    for (;;) {
        aud_reader_next(reader, NULL, 0, &event);
        if (event.kind == AUD_EVENT_NEED_INPUT) {
            const size_t got = fread(piece, 1, sizeof piece, in);
            if (got == 0)
                aud_reader_end_input(reader);
            else
                aud_reader_feed(reader, piece, got);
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
            break;
        }
    }
    fclose(in);
    aud_header header;
    aud_reader_header(reader, &header);
    aud_reader_free(reader);
    if (event.status != AUD_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], aud_strerror(event.status));
        return 1;
    }
    printf("%u Hz, %llu samples, sample 1000 = %d, %llu warnings\n", (unsigned)header.sample_rate,
           (unsigned long long)((pcm_bytes + 1) / 2), sample1000, (unsigned long long)warnings);
    return 0;
}
