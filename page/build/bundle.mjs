// Bundles the page's script and stylesheet with esbuild: ES modules split into the entry
// script, the lazily loaded `preview` and `clipboard` modules and the sanitiser chunk they
// share, plus the stylesheet and the page icon, all content-hashed under assets/.
import path from 'node:path';
import { build } from 'esbuild';

// What a page build must produce, by output name (hash left out).
const expected = ['clipboard.js', 'icon.png', 'index.css', 'index.js', 'preview.js', 'purify.es.js'];

/**
 * @param {{pageDir: string, entry: string, lazyModules: Record<string,string>, stylesheet: string}} inputs
 * @returns {Promise<{files: {path: string, bytes: Uint8Array}[], entry: string, stylesheet: string, icon: string}>}
 *   asset paths begin with "/assets/"
 */
export async function bundle({ pageDir, entry, lazyModules, stylesheet }) {
  const outdir = path.join(pageDir, 'dist');  // nothing is written there: write is off
  const result = await build({
    absWorkingDir: pageDir,
    entryPoints: [
      { in: entry, out: 'index' },
      ...Object.entries(lazyModules).map(([out, file]) => ({ in: file, out })),
      { in: stylesheet, out: 'index' },
    ],
    outdir,
    bundle: true,
    splitting: true,
    format: 'esm',
    platform: 'browser',
    target: ['es2022', 'safari16'],
    minify: true,
    charset: 'utf8',
    legalComments: 'eof',
    entryNames: 'assets/[name]-[hash]',
    // The one chunk shared by the lazy modules is the sanitiser; any other is refused below.
    chunkNames: 'assets/purify.es-[hash]',
    assetNames: 'assets/icon-[hash]',
    publicPath: '/',
    loader: { '.png': 'file' },
    write: false,
    metafile: true,
    logLevel: 'silent',
  });

  const files = result.outputFiles
    .map((file) => ({ path: '/' + path.relative(outdir, file.path).split(path.sep).join('/'), bytes: file.contents }))
    .sort((a, b) => (a.path < b.path ? -1 : 1));
  const byKind = new Map(files.map((file) => [kindOf(file.path), file.path]));
  const kinds = files.map((file) => kindOf(file.path)).sort();
  if (kinds.join() !== expected.join()) {
    throw new Error(
      `the page must build to ${expected.join(', ')} (names without hash); it built ${kinds.join(', ')}.\n` +
        'Code shared by the entry script and a lazy module becomes a chunk of its own: keep such ' +
        'code in one of them. The entry script imports the page icon and no stylesheet.',
    );
  }
  checkChunks(result.metafile, outdir, pageDir, byKind);
  return {
    files,
    entry: byKind.get('index.js'),
    stylesheet: byKind.get('index.css'),
    icon: byKind.get('icon.png'),
  };
}

// "/assets/preview-AB12CD34.js" -> "preview.js"
function kindOf(file) {
  return path.basename(file).replace(/-[A-Z0-9]{8}(\.[a-z]+)$/, '$1');
}

// The entry script loads nothing at start-up: the lazy modules and the sanitiser come later,
// and the sanitiser is loaded only with the lazy modules.
function checkChunks(metafile, outdir, pageDir, byKind) {
  const output = (kind) => metafile.outputs[path.relative(pageDir, path.join(outdir, byKind.get(kind).slice(1)))];
  const staticImports = (kind) =>
    output(kind).imports.filter((i) => i.kind === 'import-statement').map((i) => path.basename(i.path));
  if (staticImports('index.js').length > 0) {
    throw new Error(`the entry script must not import ${staticImports('index.js').join(', ')} at start-up`);
  }
  const purify = path.basename(byKind.get('purify.es.js'));
  if (!Object.keys(output('purify.es.js').inputs).some((input) => input.includes('node_modules/dompurify/'))) {
    throw new Error('the chunk shared by preview and clipboard must be the sanitiser (dompurify)');
  }
  for (const kind of ['preview.js', 'clipboard.js']) {
    if (!staticImports(kind).includes(purify)) throw new Error(`${kind} must import the sanitiser (dompurify)`);
  }
}
