// The page's Web Worker: every conversion runs here, off the page's thread.
// build_page.mjs puts before this file the module's loader
// (createAudModule), the zip library (fflate) and AudCalls.
//
// Messages in:  {wasm}                                first: the wasm as base64
//               {id, name, path, bytes}               an AUD or WAV file
//               {id, name, path, samples, rate}       sound the page decoded (Int16Array)
//               {zip: [{path, bytes}]}                the outputs of a folder
// Messages out: {ready} once, then for each file {id, ...result}, and {zip}.
'use strict';

const PEAK_COLUMNS = 800;

function wasmBytes(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The page's first message is the wasm, as base64: kept out of this script,
// whose start it would slow.
let ready = null;

// The smallest and largest sample of each of PEAK_COLUMNS stretches of the
// sound, in -1..1: the waveform the page draws.
function peaksOf(samples) {
  const peaks = new Float32Array(2 * PEAK_COLUMNS);
  if (samples.length === 0) return peaks;
  for (let column = 0; column < PEAK_COLUMNS; ++column) {
    const from = Math.floor((column * samples.length) / PEAK_COLUMNS);
    const to = Math.max(from + 1, Math.floor(((column + 1) * samples.length) / PEAK_COLUMNS));
    let low = 32767;
    let high = -32768;
    // The first sample of the next stretch too, so that neighbouring columns
    // join where a column holds a sample or none.
    for (let i = from; i <= to && i < samples.length; ++i) {
      const s = samples[i];
      if (s < low) low = s;
      if (s > high) high = s;
    }
    peaks[2 * column] = low / 32768;
    peaks[2 * column + 1] = high / 32768;
  }
  return peaks;
}

// count samples of a WAV file from offset on, for the waveform: a view of
// them where they start at an even offset (the browsers' typed arrays are
// little-endian, as the samples are), otherwise a copy.
function samplesAt(wav, offset, count) {
  if ((wav.byteOffset + offset) % 2 === 0) return new Int16Array(wav.buffer, wav.byteOffset + offset, count);
  const view = new DataView(wav.buffer, wav.byteOffset + offset, 2 * count);
  return Int16Array.from({ length: count }, (_, i) => view.getInt16(2 * i, true));
}

function decodeAud(calls, message) {
  const info = calls.info(message.bytes, message.name);
  const facts = JSON.parse(info.json);
  const started = performance.now();
  const decoded = calls.decode(message.bytes);
  const ms = performance.now() - started;
  const result = {
    kind: 'aud',
    facts,
    report: info.text,
    converts: decoded.status === 0,
    reason: decoded.reason,
    chunks: decoded.chunks,
    outputName: calls.outputName(message.name, false),
    ms,
  };
  if (result.converts) {
    result.output = decoded.bytes;
    result.duration = facts.duration;
    const header = calls.wavHeaderSize();
    result.peaks = peaksOf(samplesAt(decoded.bytes, header, Math.floor((decoded.bytes.length - header) / 2)));
  }
  return result;
}

// What the page shows of an AUD file made here: audkit's report of it.
function madeAud(calls, message, aud, samples, kind) {
  const peaks = peaksOf(samples);
  const count = samples.length;
  const outputName = calls.outputName(message.name, true);
  const info = calls.info(aud, outputName);
  const facts = JSON.parse(info.json);
  return {
    kind,
    converts: true,
    facts,
    report: info.text,
    output: aud,
    outputName,
    duration: count / facts.sample_rate,
    peaks,
  };
}

function encodeSamples(calls, message) {
  const encoded = calls.encodeSamples(message.samples, message.rate);
  if (encoded.status !== 0) return { kind: 'sound', converts: false, reason: calls.statusText(encoded.status) };
  return madeAud(calls, message, encoded.bytes, message.samples, 'sound');
}

// A WAV file that meristo takes; one it refuses goes to the browser's
// decoder, with audkit's reason in case that cannot decode it either.
function encodeWav(calls, message) {
  const started = performance.now();
  const encoded = calls.encodeWav(message.bytes);
  const ms = performance.now() - started;
  if (encoded.outcome === 'refused') return { kind: 'browser', bytes: message.bytes, reason: encoded.reason };
  if (encoded.outcome !== 'converted') return { kind: 'wav', converts: false, reason: encoded.reason };
  const made = madeAud(calls, message, encoded.bytes, samplesAt(message.bytes, encoded.dataOffset, encoded.sampleCount), 'wav');
  made.warnings = encoded.warnings;
  made.ms = ms;
  return made;
}

function zipOf(files) {
  const tree = {};
  for (const file of files) tree[file.path] = [file.bytes, { level: 0 }];
  return fflate.zipSync(tree);
}

function start(base64) {
  ready = createAudModule({ wasmBinary: wasmBytes(base64) }).then((module) => new AudCalls(module));
  ready.then(
    () => self.postMessage({ ready: true, startedIn: performance.now() }),
    (error) => self.postMessage({ ready: false, reason: String(error) }),
  );
}

self.onmessage = async (event) => {
  const message = event.data;
  if (message.wasm) {
    start(message.wasm);
    return;
  }
  const calls = await ready;
  if (message.zip) {
    const zip = zipOf(message.zip);
    self.postMessage({ zip }, [zip.buffer]);
    return;
  }
  let result;
  try {
    if (message.samples) result = encodeSamples(calls, message);
    else if (calls.isAud(message.name)) result = decodeAud(calls, message);
    else result = encodeWav(calls, message);
  } catch (error) {
    result = { kind: 'failed', converts: false, reason: String(error) };
  }
  result.id = message.id;
  const transfer = [result.output, result.peaks, result.chunks, result.bytes]
    .filter((part) => part && part.buffer)
    .map((part) => part.buffer);
  self.postMessage(result, transfer);
};

