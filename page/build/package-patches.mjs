// Changes to the code of installed packages, made as the page is bundled. Each names the exact
// text it replaces, and the build fails when a package no longer holds it, so an upgrade cannot
// drop a change unnoticed.
import { readFile } from 'node:fs/promises';

export const packagePatches = [
  {
    // The editor surface lays out a line longer than the screen only around what is on screen,
    // plus this many characters above and below. WebKit lays out that whole stretch again on
    // every key, so a document on one long line typed at 70 ms a key with 10,000.
    file: '@codemirror/view/dist/index.js',
    find: 'let margin = wrapping ? 10000 /* LG.MarginWrap */ : 2000 /* LG.Margin */',
    replace: 'let margin = wrapping ? 2000 /* LG.MarginWrap */ : 2000 /* LG.Margin */',
  },
];

/** An esbuild plugin applying `patches` to the package files they name. */
export function patchPackages(patches = packagePatches) {
  return {
    name: 'package-patches',
    setup(build) {
      for (const patch of patches) {
        const filter = new RegExp(`/node_modules/${patch.file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
        build.onLoad({ filter }, async (args) => {
          const source = await readFile(args.path, 'utf8');
          if (!source.includes(patch.find)) {
            return { errors: [{ text: `${patch.file} no longer holds the text to patch: ${patch.find}` }] };
          }
          return { contents: source.replace(patch.find, patch.replace), loader: 'js' };
        });
      }
    },
  };
}
