// Bundles the page with esbuild into six content-named files under /assets/: the entry script,
// the lazily imported `preview` and `clipboard` modules, the sanitiser module (DOMPurify) that
// both of them import, the stylesheet and the page icon.
//
// Each script is bundled on its own, leaves first, so that every file can name the files it
// loads by their final content-hashed paths: sanitiser, then the two lazy modules (importing
// the sanitiser by its path), then the entry script (importing the lazy modules by their
// paths). esbuild's own code splitting would move code used by more than one of them, even
// its small runtime helpers, into further chunks; here the sanitiser is the only module they
// share, and every module of the page belongs to exactly one script.
import { createHash } from 'node:crypto';
import path from 'node:path';
import { build } from 'esbuild';
import { patchPackages } from './package-patches.mjs';

const sanitiserPackage = 'dompurify';
// Packages the entry script runs only on first use: it require()s them, and they are bundled
// into it wrapped so that their code runs then, not at start-up.
const lazyPackages = /^@codemirror\//;

const common = {
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: ['es2022', 'safari16'],
  minify: true,
  charset: 'utf8',
  legalComments: 'eof',
  write: false,
  metafile: true,
  logLevel: 'silent',
};

/**
 * @param {{pageDir: string, entry: string, lazyModules: Record<string,string>, stylesheet: string}} inputs
 * @returns {Promise<{files: {path: string, bytes: Uint8Array}[], entry: string, stylesheet: string, icon: string}>}
 *   paths begin with "/assets/"
 */
export async function bundle({ pageDir, entry, lazyModules, stylesheet }) {
  const files = [];
  const owners = new Map(); // page module -> the script it is bundled into

  const sanitiser = await script(pageDir, 'purify.es', { stdin: sanitiserEntry(pageDir) });
  files.push(sanitiser);

  const lazyPaths = {};
  for (const [name, file] of Object.entries(lazyModules)) {
    const lazy = await script(pageDir, name, {
      entryPoints: [file],
      plugins: [externalPackage(sanitiserPackage, sanitiser.path)],
    });
    claimModules(owners, name, lazy.inputs);
    if (!lazy.imports.includes(sanitiser.path)) {
      throw new Error(`${name} must import the sanitiser (${sanitiserPackage})`);
    }
    lazyPaths[name] = lazy.path;
    files.push(lazy);
  }

  const main = await script(pageDir, 'index', {
    entryPoints: [entry],
    plugins: [lazyImports(lazyModules, lazyPaths), requiredAsModules(lazyPackages), patchPackages()],
    loader: { '.png': 'file' },
    assetNames: 'assets/icon-[hash]',
    publicPath: '/',
  });
  claimModules(owners, 'index', main.inputs);
  if (main.inputs.some((input) => input.includes(`node_modules/${sanitiserPackage}/`))) {
    throw new Error(`the entry script must not load the sanitiser (${sanitiserPackage}) itself; preview and clipboard do`);
  }
  files.push(main, ...main.assets);
  const icons = main.assets.filter((asset) => asset.path.endsWith('.png'));
  if (icons.length !== 1 || main.assets.length !== 1) {
    throw new Error('the entry script must import the page icon (src/icon.ts) and no other file');
  }

  const styles = await build({
    ...common,
    absWorkingDir: pageDir,
    entryPoints: [stylesheet],
    outdir: path.join(pageDir, 'dist'),
  });
  if (styles.outputFiles.length !== 1) throw new Error('the stylesheet must not load other files');
  const css = named('index', '.css', styles.outputFiles[0].contents);
  files.push(css);

  files.sort((a, b) => (a.path < b.path ? -1 : 1));
  return {
    files: files.map(({ path: file, bytes }) => ({ path: file, bytes })),
    entry: main.path,
    stylesheet: css.path,
    icon: icons[0].path,
  };
}

// One script: its bytes under "/assets/<name>-<hash>.js", the page modules in it, the paths it
// imports and the files it brought along (the icon).
async function script(pageDir, name, options) {
  const outdir = path.join(pageDir, 'dist');
  const result = await build({ ...common, absWorkingDir: pageDir, outdir, ...options });
  const js = result.outputFiles.find((file) => file.path.endsWith('.js'));
  const assets = result.outputFiles.filter((file) => file !== js);
  const [, meta] = Object.entries(result.metafile.outputs).find(([file]) => file.endsWith('.js'));
  return {
    ...named(name, '.js', js.contents),
    inputs: Object.keys(meta.inputs),
    imports: meta.imports.map((i) => i.path),
    assets: assets.map((asset) => ({
      path: '/' + path.relative(outdir, asset.path).split(path.sep).join('/'),
      bytes: asset.contents,
    })),
  };
}

// "/assets/<name>-<8 characters of the content's SHA-256 in base32>.<ext>"
function named(name, extension, bytes) {
  const digest = createHash('sha256').update(bytes).digest();
  let bits = 0;
  let value = 0;
  let hash = '';
  for (const byte of digest) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5 && hash.length < 8) {
      hash += 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567'[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
    if (hash.length === 8) break;
  }
  return { path: `/assets/${name}-${hash}${extension}`, bytes };
}

// The sanitiser as a module of its own, exporting the library as its default.
function sanitiserEntry(pageDir) {
  return {
    contents: `export { default } from '${sanitiserPackage}';`,
    resolveDir: pageDir,
    sourcefile: 'purify.es.js',
    loader: 'js',
  };
}

// Imports of `name` become imports of the built file at `url`.
function externalPackage(name, url) {
  return {
    name: `external-${name}`,
    setup(build) {
      build.onResolve({ filter: new RegExp(`^${name}$`) }, () => ({ path: url, external: true }));
    },
  };
}

// In the entry script, import() of a lazy module becomes import() of its built file; a static
// import of one would put it back into the entry script and is refused.
function lazyImports(lazyModules, lazyPaths) {
  const files = new Map(Object.entries(lazyModules).map(([name, file]) => [path.resolve(file), name]));
  return {
    name: 'lazy-modules',
    setup(build) {
      build.onResolve({ filter: /.*/ }, async (args) => {
        if (args.pluginData?.resolving || !args.path.startsWith('.')) return undefined;
        const resolved = await build.resolve(args.path, {
          kind: args.kind,
          resolveDir: args.resolveDir,
          importer: args.importer,
          pluginData: { resolving: true },
        });
        const name = files.get(resolved.path);
        if (name === undefined) return undefined;
        if (args.kind !== 'dynamic-import') {
          return { errors: [{ text: `${name} must be loaded with import(), not imported at start-up` }] };
        }
        return { path: lazyPaths[name], external: true };
      });
    },
  };
}

// require() of these packages takes their ES modules, as an import would, not their CommonJS
// builds: one copy of each package, whether imported or required.
function requiredAsModules(filter) {
  return {
    name: 'required-as-modules',
    setup(build) {
      build.onResolve({ filter }, async (args) => {
        if (args.kind !== 'require-call') return undefined;
        const resolved = await build.resolve(args.path, { kind: 'import-statement', resolveDir: args.resolveDir });
        return resolved.errors.length > 0 ? { errors: resolved.errors } : { path: resolved.path };
      });
    },
  };
}

// Every module of the page belongs to one script; sharing one would load it twice.
function claimModules(owners, script, inputs) {
  const shared = [];
  for (const input of inputs) {
    if (input.includes('node_modules/') || input.endsWith('.png') || input.startsWith('<')) continue;
    const owner = owners.get(input);
    if (owner !== undefined && owner !== script) shared.push(`${input} (also in ${owner})`);
    owners.set(input, script);
  }
  if (shared.length > 0) {
    throw new Error(
      `${script} shares page modules with another script: ${shared.join(', ')}. ` +
        'Each page module belongs to one of index, preview and clipboard; the lazy modules take what they need from the entry script as arguments.',
    );
  }
}
