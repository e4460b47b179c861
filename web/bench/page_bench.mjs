// The page's figures, in Debian's headless chromium (bench/web runs this):
//   - the wasm and the page, gzipped;
//   - ready: from navigation to the worker's module ready, on loopback
//     (median of RUNS fresh loads);
//   - 10 minutes of speech decoded and encoded in the page (the worker's time
//     of the conversion), beside tolvane and meristo on one core (taskset -c 0,
//     the process's wall time), each the median of RUNS;
//   - a folder of 100 files of 30 s converted: the long tasks of the page's
//     main thread (PerformanceObserver 'longtask', every task over 50 ms).
// Environment: AUD_WEB_BUILD (build-web/web), AUD_BENCH_BUILD (the Release
// tree with tolvane and meristo), AUD_BENCH_DATA (S10.WAV, S10.AUD, F30/).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const WEB = path.resolve(process.env.AUD_WEB_BUILD ?? 'build-web/web');
const BUILD = path.resolve(process.env.AUD_BENCH_BUILD ?? 'build/bench');
const DATA = path.resolve(process.env.AUD_BENCH_DATA ?? 'build/bench-data');
const RUNS = Number(process.env.RUNS ?? 5);
const PAGE = path.join(WEB, 'audkit.html');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

function nativeMs(program, args) {
  const times = [];
  for (let i = 0; i < RUNS; ++i) {
    const start = performance.now();
    execFileSync('taskset', ['-c', '0', program, ...args], { cwd: DATA, stdio: 'ignore' });
    times.push(performance.now() - start);
  }
  return median(times);
}

const server = createServer((request, response) =>
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(readFileSync(PAGE)),
);
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

async function openPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return { context, page, ready: Number(await page.evaluate(() => document.body.dataset.readyAt)) };
}

// The worker's time of converting one file, picked in one page RUNS + 1
// times: the first while the engine still runs the wasm's first compilation
// (cold), the median of the others once it runs the optimized one (warm).
async function pageMs(file) {
  const { context, page } = await openPage();
  const times = [];
  for (let i = 0; i <= RUNS; ++i) {
    await page.setInputFiles('#files', path.join(DATA, file));
    await page.waitForSelector(`#results > li:nth-child(${i + 1})`);
    times.push(Number(await page.locator(`#results > li:nth-child(${i + 1})`).getAttribute('data-ms')));
  }
  await context.close();
  return { cold: times[0], warm: median(times.slice(1)) };
}

const readies = [];
const workerStarts = [];
const scriptStarts = [];
for (let i = 0; i < Math.max(RUNS, 10); ++i) {
  const { context, page, ready } = await openPage();
  readies.push(ready);
  workerStarts.push(Number(await page.evaluate(() => document.body.dataset.workerStartedIn)));
  scriptStarts.push(Number(await page.evaluate(() => document.body.dataset.scriptAt)));
  await context.close();
}

const decodePage = await pageMs('S10.AUD');
const encodePage = await pageMs('S10.WAV');
const decodeNative = nativeMs(path.join(BUILD, 'tolvane', 'tolvane'), ['S10.AUD', 'T10.WAV']);
const encodeNative = nativeMs(path.join(BUILD, 'meristo', 'meristo'), ['S10.WAV', 'M10.AUD']);

const { context, page } = await openPage();
await page.setInputFiles('#folder', path.join(DATA, 'F30'));
await page.waitForFunction(() => /100 files done/.test(document.getElementById('status').textContent), null, {
  timeout: 120000,
});
const longTasks = await page.evaluate(() => window.longTasks);
await context.close();

await browser.close();
server.close();

console.log(`wasm:  ${kb(gzipSync(readFileSync(path.join(WEB, 'audformat_web.wasm')), { level: 9 }).length)} gzipped (at most 128 KB)`);
console.log(`page:  ${kb(gzipSync(readFileSync(PAGE), { level: 9 }).length)} gzipped (at most 200 KB)`);
console.log(`ready: ${median(readies).toFixed(0)} ms after navigation on loopback, median of ${readies.length} (at most 100 ms); ` +
  `the page's script ran at ${median(scriptStarts).toFixed(0)} ms, the worker's own start took ${median(workerStarts).toFixed(0)} ms`);
const ratio = (page, native) => `${page.warm.toFixed(1)} ms (the first file ${page.cold.toFixed(1)} ms), ` +
  `native on one core ${native.toFixed(1)} ms: ${(page.warm / native).toFixed(2)} x (the first ${(page.cold / native).toFixed(2)} x)`;
console.log(`decode 10 min in the page: ${ratio(decodePage, decodeNative)} (at most 1.5 x)`);
console.log(`encode 10 min in the page: ${ratio(encodePage, encodeNative)} (at most 1.6 x)`);
console.log(`a folder of 100 files of 30 s: ${longTasks.length} tasks over 50 ms on the page's thread` +
  (longTasks.length ? `, the longest ${Math.max(...longTasks).toFixed(0)} ms` : '') + ' (none wanted)');
