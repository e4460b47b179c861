// The page's wasm under Node, with the calls the worker makes. The module's
// loader is handed the wasm's bytes: under Node 18 and later it would fetch
// the file by path.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const WEB_BUILD = path.resolve(process.env.AUD_WEB_BUILD ?? 'build-web/web');
export const NATIVE_BUILD = path.resolve(process.env.AUD_NATIVE_BUILD ?? 'build');
export const AUDKIT = path.join(NATIVE_BUILD, 'audkit', 'audkit');

const require = createRequire(import.meta.url);
const AudCalls = require('../src/calls.js');

export async function loadCalls() {
  const create = require(path.join(WEB_BUILD, 'audformat_web.js'));
  const module = await create({ wasmBinary: readFileSync(path.join(WEB_BUILD, 'audformat_web.wasm')) });
  return new AudCalls(module);
}
