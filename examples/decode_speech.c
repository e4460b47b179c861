/* Decodes an AUD file to samples with the audformat library's C API:
 *   decode_speech_c examples/SPEECH.AUD */
#include <audformat.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_speech_c FILE.AUD\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) return 1;
    static uint8_t bytes[1 << 20];
    const size_t size = fread(bytes, 1, sizeof bytes, in);
    fclose(in);

    aud_decoded decoded;
    const aud_status status = aud_decode_file(bytes, size, 0, &decoded);
    if (status != AUD_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], aud_strerror(status));
        aud_decoded_free(&decoded);
        return 1;
    }
    printf("%u Hz, %llu samples, sample 1000 = %d, %llu warnings\n", (unsigned)decoded.sample_rate,
           (unsigned long long)decoded.sample_count, decoded.samples[1000],
           (unsigned long long)decoded.warning_count);
    aud_decoded_free(&decoded);
    return 0;
}
