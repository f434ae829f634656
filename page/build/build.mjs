// Builds the editor page into the seven files the executable serves and, with --cpp, the
// C++ source of their table (packaging/page_files.hpp). Same inputs, same bytes out.
//   node build/build.mjs [--out DIR] [--cpp FILE]
// DIR defaults to page/dist; it receives index.html and assets/.
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundle } from './bundle.mjs';
import { cppTable } from './cpp-table.mjs';
import { pack } from './pack.mjs';
import { pageDocument } from './page-document.mjs';
import { pngToRgba } from './png-rgba.mjs';

const pageDir = path.resolve(fileURLToPath(import.meta.url), '../..');

export const defaultInputs = {
  pageDir,
  template: path.join(pageDir, 'index.html'),
  entry: path.join(pageDir, 'src/main.ts'),
  lazyModules: { preview: path.join(pageDir, 'src/preview.ts'), clipboard: path.join(pageDir, 'src/clipboard.ts') },
  stylesheet: path.join(pageDir, 'src/styles.css'),
  windowIcon: path.join(pageDir, '../packaging/icons/penvale-16.png'),
};

/** Builds the page in memory: the packed files, their script hashes and the C++ table. */
export async function buildPage(inputs = defaultInputs) {
  const template = await readInput(inputs.template, 'the page template', 'utf8');
  const built = await bundle(inputs);
  const document = pageDocument(template, built);
  const files = [...built.files, { path: '/index.html', bytes: Buffer.from(document, 'utf8') }];
  const { files: packed, scriptHashes } = pack(files);
  if (packed.length !== 7 || scriptHashes.length !== 4) {
    throw new Error(`expected 7 page files with 4 scripts, got ${packed.length} with ${scriptHashes.length}`);
  }
  const icon = pngToRgba(await readInput(inputs.windowIcon, 'the window icon'));
  if (icon.width !== 16 || icon.height !== 16) throw new Error('the window icon must be 16 x 16');
  const cpp = cppTable({ files: packed, scriptHashes, iconPath: built.icon, windowIcon: icon.rgba });
  return { files: packed, scriptHashes, iconPath: built.icon, cpp };
}

async function readInput(file, what, encoding) {
  try {
    return await readFile(file, encoding);
  } catch (error) {
    throw new Error(`${what} ${file} cannot be read: ${error.message}`);
  }
}

/** Replaces the page files in `outDir` (index.html and assets/, nothing else there). */
export async function writePage(outDir, files) {
  await rm(path.join(outDir, 'index.html'), { force: true });
  await rm(path.join(outDir, 'assets'), { recursive: true, force: true });
  await mkdir(path.join(outDir, 'assets'), { recursive: true });
  for (const file of files) await writeFile(path.join(outDir, file.path), file.bytes);
}

function parseArguments(args) {
  const options = { out: path.join(pageDir, 'dist'), cpp: null };
  for (let i = 0; i < args.length; i += 2) {
    const [name, value] = [args[i], args[i + 1]];
    if ((name !== '--out' && name !== '--cpp') || value === undefined) {
      throw new Error(`usage: node build/build.mjs [--out DIR] [--cpp FILE] (got ${args.join(' ')})`);
    }
    options[name.slice(2)] = path.resolve(value);
  }
  return options;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const page = await buildPage();
  await writePage(options.out, page.files);
  if (options.cpp) {
    await mkdir(path.dirname(options.cpp), { recursive: true });
    await writeFile(options.cpp, page.cpp);
  }
  const served = page.files.reduce((sum, file) => sum + file.bytes.length, 0);
  const stored = page.files.reduce((sum, file) => sum + file.brotli.length, 0);
  console.log(`page: ${page.files.length} files, ${served} bytes served, ${stored} stored -> ${options.out}`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(`page build failed: ${error.message}`);
    process.exitCode = 1;
  });
}
