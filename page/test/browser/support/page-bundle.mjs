// Builds the page once per test process with the page build, into a temporary folder laid
// out as the shell serves it. The entry is the real entry script plus a handle for the tests.
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage, defaultInputs, writePage } from '../../../build/build.mjs';

let built;

export function pageBundle() {
  built ??= buildTestPage();
  return built;
}

async function buildTestPage() {
  const outdir = await mkdtemp(join(tmpdir(), 'penvale-page-'));
  const entry = join(dirname(fileURLToPath(import.meta.url)), 'test-entry.ts');
  const page = await buildPage({ ...defaultInputs, entry });
  await writePage(outdir, page.files);
  return outdir;
}
