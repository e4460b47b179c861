// The calls of the page's wasm (glue.cpp), for the Web Worker and the Node
// checks alike: bytes and names go into the module's memory, and each
// result is copied out before the next call.
'use strict';

class AudCalls {
  constructor(module) {
    this.m = module;
  }

  // Calls call(address, length) with bytes in the module's memory.
  withBytes(bytes, call) {
    const at = this.m._malloc(Math.max(bytes.length, 1));
    this.m.HEAPU8.set(bytes, at);
    try {
      return call(at, bytes.length);
    } finally {
      this.m._free(at);
    }
  }

  withText(text, call) {
    return this.withBytes(new TextEncoder().encode(text + '\0'), (at) => call(at));
  }

  result() {
    const at = this.m._web_bytes();
    return this.m.HEAPU8.slice(at, at + this.m._web_bytes_size());
  }

  // tolvane's WAV of an AUD file, as far as it was written, and its chunks
  // as [offset, compSize, outSize] triples; status 0 when it converts, and
  // otherwise audkit decode's reason.
  decode(aud) {
    return this.withBytes(aud, (at, size) => {
      const status = this.m._web_decode(at, size);
      const reason = status === 0 ? null : this.m.UTF8ToString(this.m._web_text());
      const count = this.m._web_chunk_count();
      const first = this.m._web_chunks() / 4;
      const chunks = this.m.HEAPU32.slice(first, first + 3 * count);
      return { status, reason, bytes: this.result(), chunks };
    });
  }

  // meristo's AUD file of a WAV file (audkit's, of the samples there are,
  // where the file cuts its data chunk short): outcome 'converted' (warnings:
  // audkit's), 'refused' or 'failed' (reason: audkit's words);
  // dataOffset and sampleCount: where in wav the samples read start, and how many.
  encodeWav(wav) {
    return this.withBytes(wav, (at, size) => {
      const outcome = ['converted', 'refused', 'failed'][this.m._web_encode_wav(at, size)];
      const text = this.m.UTF8ToString(this.m._web_text()) || null;
      return {
        outcome,
        warnings: outcome === 'converted' && text ? text.split('\n').filter(Boolean) : [],
        reason: outcome === 'converted' ? null : text,
        bytes: this.result(),
        dataOffset: this.m._web_data_offset(),
        sampleCount: this.m._web_sample_count(),
      };
    });
  }

  // meristo's AUD file of 16-bit samples (an Int16Array) at rate.
  encodeSamples(samples, rate) {
    const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
    return this.withBytes(bytes, (at) => {
      const status = this.m._web_encode_samples(at, samples.length, rate);
      return { status, bytes: this.result() };
    });
  }

  // `audkit info --json` of an AUD file named name: the JSON line and the
  // plain report.
  info(aud, name) {
    return this.withBytes(aud, (at, size) =>
      this.withText(name, (nameAt) => {
        const text = this.m.UTF8ToString(this.m._web_info(at, size, nameAt));
        const cut = text.indexOf('\n') + 1;
        return { json: text.slice(0, cut), text: text.slice(cut) };
      }),
    );
  }

  // The name audkit gives the output of a file named name.
  outputName(name, encode) {
    return this.withText(name, (at) => this.m.UTF8ToString(this.m._web_output_name(at, encode ? 1 : 0)));
  }

  // Whether audkit decode takes a file of this name from a folder: an AUD file.
  isAud(name) {
    return this.withText(name, (at) => this.m._web_is_aud(at) !== 0);
  }

  // Where the PCM of the WAV files written starts.
  wavHeaderSize() {
    return this.m._web_wav_header_size();
  }

  statusText(status) {
    return this.m.UTF8ToString(this.m._web_status_text(status));
  }
}

if (typeof module !== 'undefined') module.exports = AudCalls;
