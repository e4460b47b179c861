// Makes the one self-contained HTML file of the page: the wasm (as base64,
// which the page posts to its worker, and the worker hands the module's
// loader as its bytes, so that nothing is fetched: this is what opens from
// file://), the loader emscripten wrote, the zip library and the worker's code
// inside the page, as the text the page starts its Web Worker from; the style
// and the page's code inline.
//
//   node build_page.mjs LOADER.js MODULE.wasm OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [loaderPath, wasmPath, outPath] = process.argv.slice(2);
if (!outPath) throw new Error('usage: node build_page.mjs LOADER.js MODULE.wasm OUT.html');
const here = path.dirname(fileURLToPath(import.meta.url));
const source = (name) => readFileSync(path.join(here, 'src', name), 'utf8');
// fflate's build for a plain script, which sets self.fflate.
const fflate = readFileSync(path.join(here, 'node_modules', 'fflate', 'umd', 'index.js'), 'utf8');

const worker = [
  readFileSync(loaderPath, 'utf8'),
  fflate,
  source('calls.js'),
  source('worker.js'),
].join('\n');

// Text inside a script element ends at the first "</script".
for (const [what, text] of [['worker', worker], ['page', source('page.js')]])
  if (/<\/script/i.test(text)) throw new Error(`the ${what} code holds "</script"`);

const page = source('page.html')
  .replace('/*STYLE*/', () => source('page.css'))
  .replace('/*WASM*/', () => readFileSync(wasmPath).toString('base64'))
  .replace('/*WORKER*/', () => worker)
  .replace('/*SCRIPT*/', () => source('page.js'));
writeFileSync(outPath, page);
