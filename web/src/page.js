// The page's thread: it gathers the files picked or dropped (folders with
// their subfolders), hands them to the Web Worker one at a time, decodes
// with the browser's own decoder the sounds the worker leaves to it, and
// shows each result: audkit's report, the waveform, the chunk map, a player
// and the download.
'use strict';

const $ = (id) => document.getElementById(id);
const statusLine = $('status');
const results = $('results');

document.body.dataset.scriptAt = String(performance.now());
const worker = new Worker(
  URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' })),
);
worker.postMessage({ wasm: $('wasm').textContent });
let workerReady = false;
const queue = []; // files waiting for the worker
let busy = null; // the file the worker has
const outputs = []; // {path, bytes} of every file converted, for the zip
let fromFolder = false;
let rootName = '';
let done = 0;
let total = 0;

// ---- Gathering files ----------------------------------------------------

function add(file, path) {
  queue.push({ id: total++, file, name: file.name, path });
  if (path.includes('/')) {
    fromFolder = true;
    rootName ||= path.slice(0, path.indexOf('/'));
  }
}

async function entriesOf(directory) {
  const reader = directory.createReader();
  const all = [];
  for (;;) {
    const some = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (some.length === 0) return all;
    all.push(...some);
  }
}

async function addEntry(entry, prefix) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    add(file, prefix + file.name);
  } else if (entry.isDirectory) {
    const entries = await entriesOf(entry);
    entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const child of entries) await addEntry(child, prefix + entry.name + '/');
  }
}

function start() {
  statusLine.textContent = `Converting ${total - done} of ${total} files…`;
  next();
}

$('files').addEventListener('change', (event) => {
  for (const file of event.target.files) add(file, file.name);
  event.target.value = '';
  start();
});

$('folder').addEventListener('change', (event) => {
  const files = [...event.target.files].sort((a, b) =>
    a.webkitRelativePath < b.webkitRelativePath ? -1 : 1,
  );
  for (const file of files) add(file, file.webkitRelativePath || file.name);
  event.target.value = '';
  start();
});

const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const entries = [...event.dataTransfer.items]
    .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null))
    .filter(Boolean);
  if (entries.length) for (const entry of entries) await addEntry(entry, '');
  else for (const file of event.dataTransfer.files) add(file, file.name);
  start();
});

// ---- The worker -----------------------------------------------------------

async function next() {
  if (!workerReady || busy || queue.length === 0) return;
  busy = queue.shift();
  const bytes = new Uint8Array(await busy.file.arrayBuffer());
  worker.postMessage({ id: busy.id, name: busy.name, path: busy.path, bytes }, [bytes.buffer]);
}

// The browser's decoder, then one channel at the rate chosen: the samples
// of 16 bits that the worker encodes.
async function decodeInPage(bytes) {
  const rate = Number($('rate').value);
  const context = new OfflineAudioContext(1, 1, rate);
  const sound = await context.decodeAudioData(bytes.buffer);
  const length = Math.max(1, Math.round(sound.duration * rate));
  const mono = new OfflineAudioContext(1, length, rate);
  const source = mono.createBufferSource();
  source.buffer = sound;
  source.connect(mono.destination);
  source.start();
  const floats = (await mono.startRendering()).getChannelData(0);
  const samples = new Int16Array(floats.length);
  for (let i = 0; i < floats.length; ++i) {
    const x = Math.max(-1, Math.min(1, floats[i]));
    samples[i] = Math.round(x < 0 ? x * 32768 : x * 32767);
  }
  return { samples, rate };
}

worker.onmessage = async (event) => {
  const message = event.data;
  if ('ready' in message) {
    workerReady = message.ready;
    statusLine.textContent = message.ready
      ? 'Ready: choose or drop AUD, WAV or other sound files.'
      : `The converter did not start: ${message.reason}`;
    document.body.dataset.readyAt = String(performance.now());
    document.body.dataset.workerStartedIn = String(message.startedIn);
    document.body.dataset.ready = String(message.ready);
    next();
    return;
  }
  if (message.zip) {
    offer(new Blob([message.zip], { type: 'application/zip' }), `${rootName || 'audkit'}.zip`, $('all'));
    return;
  }
  const file = busy;
  if (message.kind === 'browser') {
    try {
      const { samples, rate } = await decodeInPage(message.bytes);
      worker.postMessage({ id: file.id, name: file.name, path: file.path, samples, rate }, [
        samples.buffer,
      ]);
    } catch (error) {
      show(file, {
        kind: 'sound',
        converts: false,
        reason: message.reason ?? 'this browser cannot decode it as sound',
      });
      finish();
    }
    return;
  }
  show(file, message);
  finish();
};

function finish() {
  busy = null;
  ++done;
  if (done === total && queue.length === 0) {
    const converted = outputs.length;
    statusLine.textContent = `${done} files done: ${converted} converted, ${done - converted} not.`;
    $('all').hidden = !(fromFolder && converted > 0);
  } else {
    statusLine.textContent = `Converting: ${done} of ${total} files done…`;
  }
  next();
}

$('zip').addEventListener('click', () => {
  $('zip').disabled = true;
  worker.postMessage({ zip: outputs });
});

// ---- Showing a result -------------------------------------------------------

function element(tag, properties = {}, children = []) {
  const made = Object.assign(document.createElement(tag), properties);
  for (const child of children) made.append(child);
  return made;
}

// A link that saves blob as name, placed in parent.
function offer(blob, name, parent) {
  const link = element('a', {
    href: URL.createObjectURL(blob),
    download: name,
    className: 'download',
    textContent: `Download ${name}`,
  });
  parent.append(link);
  return link;
}

function drawWave(canvas, peaks) {
  const columns = peaks.length / 2;
  canvas.width = columns;
  canvas.height = 80;
  const g = canvas.getContext('2d');
  g.fillStyle = getComputedStyle(document.documentElement).getPropertyValue('--accent') || '#2457a6';
  for (let x = 0; x < columns; ++x) {
    const top = Math.round((1 - peaks[2 * x + 1]) * 40);
    const bottom = Math.round((1 - peaks[2 * x]) * 40);
    g.fillRect(x, top, 1, Math.max(1, bottom - top));
  }
}

// One cell per chunk, or per run of chunks where there are more chunks than
// pixels; red where a chunk has a warning.
function drawMap(canvas, chunkCount, warned) {
  const width = Math.max(1, Math.min(800, chunkCount));
  canvas.width = width;
  canvas.height = 1;
  const g = canvas.getContext('2d');
  for (let x = 0; x < width; ++x) {
    const from = Math.floor((x * chunkCount) / width);
    const to = Math.max(from + 1, Math.floor(((x + 1) * chunkCount) / width));
    let bad = false;
    for (let i = from; i < to; ++i) bad ||= warned.has(i);
    g.fillStyle = bad ? '#c0392b' : (x % 2 ? '#4a7fd0' : '#2457a6');
    g.fillRect(x, 0, 1, 1);
  }
}

function folderOf(path) {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash + 1);
}

function show(file, result) {
  const item = element('li', { className: result.converts ? 'converted' : 'failed' });
  item.dataset.path = file.path;
  item.dataset.ms = String(result.ms);
  item.append(element('h3', { textContent: file.path }));
  if (result.report) item.append(element('pre', { className: 'report', textContent: result.report }));
  if (result.facts?.error) item.append(element('p', { className: 'reason', textContent: `info: ${result.facts.error}` }));
  if (!result.converts && result.reason && !result.report)
    item.append(element('p', { className: 'reason', textContent: result.reason }));
  for (const warning of result.warnings ?? [])
    item.append(element('p', { className: 'reason', textContent: `warning: ${warning}` }));
  if (result.kind === 'sound' && result.converts)
    item.append(element('p', {
      className: 'note',
      textContent: `Decoded by this browser and made mono at ${$('rate').value} Hz: not byte-identical to audkit encode.`,
    }));
  if (result.peaks) {
    const wave = element('canvas', { className: 'wave' });
    wave.setAttribute('role', 'img');
    wave.setAttribute('aria-label', `Waveform of ${file.name}, ${result.duration.toFixed(3)} s`);
    item.append(wave);
    drawWave(wave, result.peaks);
  }
  if (result.kind === 'aud' && result.chunks.length > 0) {
    const count = result.chunks.length / 3;
    const index = new Map();
    for (let i = 0; i < count; ++i) index.set(result.chunks[3 * i], i);
    const warned = new Set();
    for (const warning of result.facts.warnings ?? [])
      if (index.has(warning.offset)) warned.add(index.get(warning.offset));
    const map = element('canvas', { className: 'map' });
    map.setAttribute('role', 'img');
    map.setAttribute('aria-label', `Chunk map: ${count} chunks, ${warned.size} with a warning`);
    item.append(map);
    drawMap(map, count, warned);
  }
  if (result.converts) {
    const played = result.kind === 'aud' ? new Blob([result.output], { type: 'audio/wav' }) : file.file;
    const audio = element('audio', { controls: true, preload: 'metadata', src: URL.createObjectURL(played) });
    audio.setAttribute('aria-label', `Play ${file.name}`);
    audio.dataset.duration = String(result.duration);
    item.append(audio);
    const name = folderOf(file.path) + result.outputName;
    outputs.push({ path: name, bytes: result.output });
    const type = result.kind === 'aud' ? 'audio/wav' : 'application/octet-stream';
    offer(new Blob([result.output], { type }), result.outputName, item).dataset.path = name;
  }
  results.append(item);
}
