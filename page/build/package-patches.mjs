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
      // esbuild takes a file's contents from the first loader that gives them: one per file.
      for (const file of new Set(patches.map((patch) => patch.file))) {
        const filter = new RegExp(`/node_modules/${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
        build.onLoad({ filter }, async (args) => {
          let source = await readFile(args.path, 'utf8');
          for (const patch of patches.filter((each) => each.file === file)) {
            if (!source.includes(patch.find)) {
              return { errors: [{ text: `${file} no longer holds the text to patch: ${patch.find}` }] };
            }
            source = source.replace(patch.find, () => patch.replace);
          }
          return { contents: source, loader: 'js' };
        });
      }
    },
  };
}
