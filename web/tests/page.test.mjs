// The page in Debian's chromium (headless, driven by playwright-core; no
// browser is downloaded), served from loopback and opened from file://: files
// and a folder picked, files and a folder dropped; every download saved and compared with
// audkit's output of the same input, the zip unpacked and compared with
// `audkit decode -r` of the same folder; each player has its file's
// duration, each waveform is drawn, no console error, and no request leaves
// the page after it loads. A screenshot is kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { unzipSync } from 'fflate';
import { AUDKIT, WEB_BUILD } from './module.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PAGE = path.join(WEB_BUILD, 'audkit.html');
const SAMPLE = path.resolve(here, '..', '..', 'examples', 'SPEECH.AUD');
const SHOTS = path.resolve(process.env.AUD_WEB_ARTIFACTS ?? WEB_BUILD);
const CASES = process.env.AUD_WEB_CASES;

let browser;
let server;
let work;
let tree; // the folder the page is given: AUD files with and without warnings, one that fails
let expected; // audkit decode -r of it
let failure; // audkit's reason for the file that fails

// An input of the tables by the name of its row.
function caseInput(row) {
  const folder = readdirSync(CASES).find((name) => name.endsWith(`.${row}`));
  assert.ok(folder, `no case ${row} in ${CASES}`);
  return path.join(CASES, folder, 'T.AUD');
}

function filesUnder(root, prefix = '') {
  const found = {};
  for (const name of readdirSync(path.join(root, prefix)).sort()) {
    const relative = prefix ? `${prefix}/${name}` : name;
    if (statSync(path.join(root, relative)).isDirectory()) Object.assign(found, filesUnder(root, relative));
    else found[relative] = readFileSync(path.join(root, relative));
  }
  return found;
}

before(async () => {
  if (!CASES) throw new Error('AUD_WEB_CASES names no folder of cases (see tests/support/web_cases.hpp)');
  work = mkdtempSync(path.join(os.tmpdir(), 'aud-page-'));
  tree = path.join(work, 'Sounds');
  mkdirSync(path.join(tree, 'speech', 'damaged'), { recursive: true });
  copyFileSync(SAMPLE, path.join(tree, 'speech', 'SPEECH.AUD'));
  copyFileSync(caseInput('oddStretch401'), path.join(tree, 'speech', 'damaged', 'odd.aud'));
  copyFileSync(caseInput('wrongChunkId'), path.join(tree, 'speech', 'damaged', 'Wrong Id.Aud'));
  copyFileSync(caseInput('stretch408'), path.join(tree, 'Stretched.aud'));
  // The folder's outputs by the paths the page gives them: under the folder's name.
  const out = path.join(work, 'expected-tree', 'Sounds');
  // Status 1: the damaged file fails, the others convert.
  try {
    execFileSync(AUDKIT, ['decode', '-r', '-q', tree, '-o', out], { stdio: 'pipe' });
    assert.fail('audkit converted the damaged file');
  } catch (error) {
    assert.equal(error.status, 1, String(error.stderr));
    const prefix = `audkit: ${path.join(tree, 'speech', 'damaged', 'Wrong Id.Aud')}: `;
    failure = String(error.stderr).split('\n').find((line) => line.startsWith(prefix)).slice(prefix.length);
  }
  expected = filesUnder(path.join(work, 'expected-tree'));

  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
  server = createServer((request, response) => {
    if (request.url !== '/' && request.url !== '/audkit.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(readFileSync(PAGE));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  await browser?.close();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// Opens the page at url; every console error, page error and request after
// the page's own is kept in problems.
async function open(url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  let loaded = false;
  page.on('request', (request) => {
    if (loaded && !request.url().startsWith('blob:') && !request.url().startsWith('data:'))
      problems.push(`request: ${request.url()}`);
  });
  await page.goto(url);
  loaded = true;
  await page.waitForSelector('body[data-ready="true"]');
  const ready = Number(await page.evaluate(() => document.body.dataset.readyAt));
  return { context, page, problems, ready };
}

async function waitForResults(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#results > li').length >= n, count);
  await page.waitForFunction(() => /files done/.test(document.getElementById('status').textContent));
}

// Saves every download link of the results, by the path it stands for.
async function downloads(page) {
  const saved = {};
  for (const link of await page.locator('#results a.download').all()) {
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const file = path.join(work, `download-${Object.keys(saved).length}`);
    await download.saveAs(file);
    saved[await link.getAttribute('data-path')] = { name: download.suggestedFilename(), bytes: readFileSync(file) };
  }
  return saved;
}

async function expectPlayersAndWaves(page) {
  const players = await page.locator('#results audio').evaluateAll((audios) =>
    Promise.all(
      audios.map(
        (audio) =>
          new Promise((resolve) => {
            const report = () => resolve({ duration: audio.duration, expected: Number(audio.dataset.duration) });
            if (audio.readyState >= 1) report();
            else audio.addEventListener('loadedmetadata', report, { once: true });
          }),
      ),
    ),
  );
  assert.ok(players.length > 0);
  for (const player of players) assert.ok(Math.abs(player.duration - player.expected) < 1e-3, JSON.stringify(player));
  const drawn = await page.locator('#results canvas').evaluateAll((canvases) =>
    canvases.map((canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true;
      return false;
    }),
  );
  assert.ok(drawn.length > 0);
  assert.ok(drawn.every(Boolean), 'a canvas is blank');
}

async function checkFolder(url, shot) {
  const { context, page, problems, ready } = await open(url);
  await page.setInputFiles('#folder', tree);
  await waitForResults(page, 4);

  // The damaged file is shown with audkit's reason, and the others convert.
  const failed = page.locator('#results li.failed');
  assert.equal(await failed.count(), 1);
  assert.ok((await failed.locator('pre').textContent()).includes(`  does not convert: ${failure}\n`));

  const saved = await downloads(page);
  assert.deepEqual(Object.keys(saved).sort(), Object.keys(expected));
  for (const [where, file] of Object.entries(saved)) {
    assert.equal(file.name, path.basename(where));
    assert.ok(file.bytes.equals(expected[where]), `${where} is not audkit's`);
  }

  await page.click('#zip');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#all a.download')]);
  assert.equal(download.suggestedFilename(), 'Sounds.zip');
  const zip = path.join(work, 'folder.zip');
  assert.deepEqual(Object.keys(expected), ['Sounds/Stretched.wav', 'Sounds/speech/SPEECH.WAV', 'Sounds/speech/damaged/odd.wav']);
  await download.saveAs(zip);
  const unzipped = unzipSync(readFileSync(zip));
  assert.deepEqual(Object.keys(unzipped).sort(), Object.keys(expected));
  for (const [name, bytes] of Object.entries(unzipped))
    assert.ok(Buffer.from(bytes).equals(expected[name]), `${name} in the zip`);

  await expectPlayersAndWaves(page);
  if (shot) await page.screenshot({ path: shot, fullPage: true });
  // On a phone's width nothing runs past the screen's edge.
  await page.setViewportSize({ width: 390, height: 844 });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), 'wider than a phone');
  if (shot) await page.screenshot({ path: shot.replace(/\.png$/, '-phone.png') });
  assert.deepEqual(problems, []);
  await context.close();
  return ready;
}

test('a folder from loopback: downloads, zip, players, waveforms', async () => {
  const ready = await checkFolder(`http://127.0.0.1:${server.address().port}/audkit.html`, path.join(SHOTS, 'page.png'));
  console.log(`# ready ${ready.toFixed(0)} ms after navigation on loopback`);
  assert.ok(ready < 1000, `ready after ${ready} ms`);
});

test('the same folder from file://', async () => {
  await checkFolder(pathToFileURL(PAGE).href);
});

test('files picked and files dropped', async () => {
  const { context, page, problems } = await open(pathToFileURL(PAGE).href);
  // A WAV file meristo takes, and a stereo FLAC file at 44100 Hz that only the
  // browser's decoder reads.
  const sounds = path.join(work, 'sounds');
  mkdirSync(sounds);
  writeFileSync(path.join(sounds, 'Voice.WAV'), expected['Sounds/speech/SPEECH.WAV']);
  execFileSync(AUDKIT, ['encode', '-q', path.join(sounds, 'Voice.WAV'), '-o', path.join(work, 'Voice.AUD')]);
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', path.join(sounds, 'tone.flac'), 'synth', '1', 'sine', '440']);
  const picked = [path.join(tree, 'speech', 'SPEECH.AUD'), path.join(tree, 'Stretched.aud'),
    path.join(sounds, 'Voice.WAV'), path.join(sounds, 'tone.flac')];
  await page.setInputFiles('#files', picked);
  await waitForResults(page, 4);
  // Dropped: a drop event whose data holds the files, as a drag from a file manager gives.
  const dropped = readFileSync(path.join(tree, 'speech', 'damaged', 'odd.aud'));
  await page.evaluate(async (bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'odd.aud'));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, [...dropped]);
  await waitForResults(page, 5);
  await page.waitForFunction(() => /5 files done/.test(document.getElementById('status').textContent));
  const saved = await downloads(page);
  assert.deepEqual(Object.keys(saved).sort(), ['SPEECH.WAV', 'Stretched.wav', 'Voice.AUD', 'odd.wav', 'tone.aud']);
  assert.ok(saved['Voice.AUD'].bytes.equals(readFileSync(path.join(work, 'Voice.AUD'))), "Voice.AUD is not audkit's");
  // The browser's decoding: mono at the rate chosen, said to be no copy of audkit's.
  writeFileSync(path.join(work, 'tone.aud'), saved['tone.aud'].bytes);
  const tone = JSON.parse(execFileSync(AUDKIT, ['info', '--json', path.join(work, 'tone.aud')], { encoding: 'utf8' }));
  assert.equal(tone.converts, true);
  assert.equal(tone.sample_rate, 22050);
  assert.ok(Math.abs(tone.duration - 1) < 0.001, `${tone.duration} s`);
  const toneItem = page.locator('#results li[data-path="tone.flac"]');
  assert.match(await toneItem.textContent(), /not byte-identical to audkit encode/);
  assert.ok(saved['SPEECH.WAV'].bytes.equals(expected['Sounds/speech/SPEECH.WAV']));
  assert.ok(saved['Stretched.wav'].bytes.equals(expected['Sounds/Stretched.wav']));
  assert.ok(saved['odd.wav'].bytes.equals(expected['Sounds/speech/damaged/odd.wav']));
  // Picked files alone make no zip.
  assert.equal(await page.locator('#all').isHidden(), true);
  await expectPlayersAndWaves(page);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a folder dropped: its tree walked, one zip', async () => {
  const { context, page, problems } = await open(pathToFileURL(PAGE).href);
  // A drop of a folder from a file manager gives directory entries, which a
  // page cannot make: these stand in for them, with the shape of the entries
  // (isFile, isDirectory, name, file(), createReader().readEntries()).
  const files = {
    'speech/SPEECH.AUD': [...readFileSync(SAMPLE)],
    'speech/damaged/odd.aud': [...readFileSync(caseInput('oddStretch401'))],
    'Stretched.aud': [...readFileSync(caseInput('stretch408'))],
  };
  await page.evaluate((files) => {
    const folder = (name, children) => ({
      isFile: false,
      isDirectory: true,
      name,
      createReader() {
        let given = false;
        return { readEntries(done) { done(given ? [] : children); given = true; } };
      },
    });
    const file = (name, bytes) => ({
      isFile: true,
      isDirectory: false,
      name,
      file(done) { done(new File([new Uint8Array(bytes)], name)); },
    });
    const root = folder('Sounds', [
      file('Stretched.aud', files['Stretched.aud']),
      folder('speech', [
        file('SPEECH.AUD', files['speech/SPEECH.AUD']),
        folder('damaged', [file('odd.aud', files['speech/damaged/odd.aud'])]),
      ]),
    ]);
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', { value: { items: [{ webkitGetAsEntry: () => root }], files: [] } });
    document.getElementById('drop').dispatchEvent(drop);
  }, files);
  await waitForResults(page, 3);
  await page.click('#zip');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#all a.download')]);
  assert.equal(download.suggestedFilename(), 'Sounds.zip');
  const zip = path.join(work, 'dropped.zip');
  await download.saveAs(zip);
  const unzipped = unzipSync(readFileSync(zip));
  assert.deepEqual(Object.keys(unzipped).sort(), Object.keys(expected));
  for (const [name, bytes] of Object.entries(unzipped))
    assert.ok(Buffer.from(bytes).equals(expected[name]), `${name} in the zip`);
  assert.deepEqual(problems, []);
  await context.close();
});
