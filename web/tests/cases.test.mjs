// Every input of tolvane's and meristo's tables (kept by the native tests in
// AUD_WEB_CASES, see tests/support/web_cases.hpp) through the page's wasm:
// the bytes the program left, partial outputs included; nothing where it
// refused the file; the facts and report of `audkit info` to the byte; and
// audkit's own words for each warning and failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { AUDKIT, loadCalls } from './module.mjs';

const CASES = process.env.AUD_WEB_CASES;
if (!CASES) throw new Error('AUD_WEB_CASES names no folder of cases (see tests/support/web_cases.hpp)');
const cases = readdirSync(CASES)
  .sort()
  .map((name) => {
    const folder = path.join(CASES, name);
    return { name, folder, ...JSON.parse(readFileSync(path.join(folder, 'case.json'), 'utf8')) };
  });
const calls = await loadCalls();

// audkit's standard output; it fails (status 1) a file it cannot describe.
function audkit(folder, args) {
  const run = spawnSync(AUDKIT, args, { cwd: folder, encoding: 'utf8' });
  assert.ok(run.status === 0 || run.status === 1, run.stderr);
  return run.stdout;
}

test('the tables left cases of both programs', () => {
  assert.ok(cases.filter((c) => c.input.endsWith('.AUD')).length >= 50);
  assert.ok(cases.filter((c) => c.input.endsWith('.WAV')).length >= 20);
});

for (const c of cases.filter((c) => c.input.endsWith('.AUD'))) {
  test(`decode ${c.name}`, () => {
    const aud = readFileSync(path.join(c.folder, c.input));
    const decoded = calls.decode(aud);
    assert.equal(decoded.status === 0, c.status === 0, `status ${decoded.status} against tolvane's ${c.status}`);
    if (c.left) assert.ok(Buffer.from(decoded.bytes).equals(readFileSync(path.join(c.folder, c.left))), "the WAV is not tolvane's");
    else assert.equal(decoded.bytes.length, 0);

    const info = calls.info(aud, c.input);
    assert.equal(info.json, audkit(c.folder, ['info', '--json', c.input]));
    assert.equal(info.text, audkit(c.folder, ['info', c.input]));

    // audkit decode's lines: a warning for each of info's where it converts,
    // and where it does not, its reason last.
    const facts = JSON.parse(info.json);
    const said = c.audkit_err.split('\n').filter(Boolean);
    const prefix = `audkit: ${c.input}: `;
    if (decoded.status === 0) {
      assert.equal(c.audkit_status, 0);
      assert.deepEqual(said, facts.warnings.map((w) => `${prefix}warning: ${w.text}`));
    } else {
      assert.equal(c.audkit_status, 1);
      assert.equal(said.at(-1), prefix + decoded.reason);
      if (!facts.error) assert.equal(decoded.reason, facts.reason);
    }
  });
}

for (const c of cases.filter((c) => c.input.endsWith('.WAV'))) {
  test(`encode ${c.name}`, () => {
    const wav = readFileSync(path.join(c.folder, c.input));
    const encoded = calls.encodeWav(wav);
    const bytes = Buffer.from(encoded.bytes);
    const said = c.audkit_err.split('\n').filter(Boolean);
    const prefix = `audkit: ${c.input}: `;
    if (c.status === 0) assert.ok(bytes.equals(readFileSync(path.join(c.folder, c.left))), "the AUD is not meristo's");
    if (c.audkit_left && encoded.outcome === 'converted') {
      // audkit's AUD, which is meristo's where meristo converts it; where the
      // input cuts the data chunk short, that of the samples there are; with
      // audkit's warnings.
      assert.ok(bytes.equals(readFileSync(path.join(c.folder, c.audkit_left))), "the AUD is not audkit's");
      assert.deepEqual(said, encoded.warnings.map((warning) => `${prefix}warning: ${warning}`));
    } else if (encoded.outcome === 'refused' && (c.audkit_status === 0 || said[0].includes('resample it first'))) {
      // A format meristo refuses and audkit reads through libsndfile, or a
      // rate audkit asks to resample: the page hands it to the browser's
      // decoder, which makes it mono at the rate chosen.
      assert.equal(c.status === 0, false);
    } else {
      assert.notEqual(encoded.outcome, 'converted');
      assert.equal(c.audkit_status, 1);
      assert.deepEqual(said, [prefix + encoded.reason]);
    }
  });
}
