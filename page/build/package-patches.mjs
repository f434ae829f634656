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
  {
    // When a change asks to be scrolled into view, the surface lays out the long line's stretch
    // centred on the caret, and once scrolled, around the screen again. With the caret near the
    // top of the screen the two stretches differ by more than it tolerates, so every key laid the
    // whole stretch out twice more, and the text moved under the caret by the estimates between.
    // A caret already inside the stretch around the screen keeps that stretch.
    file: '@codemirror/view/dist/index.js',
    find: `                let top, bot;
                if (target != null) {
                    let targetFrac = findFraction(structure, target);
                    let spaceFrac = ((this.visibleBottom - this.visibleTop) / 2 + marginHeight) / line.height;
                    top = targetFrac - spaceFrac;
                    bot = targetFrac + spaceFrac;
                }
                else {
                    top = (this.visibleTop - line.top - marginHeight) / line.height;
                    bot = (this.visibleBottom - line.top + marginHeight) / line.height;
                }`,
    replace: `                let top = (this.visibleTop - line.top - marginHeight) / line.height;
                let bot = (this.visibleBottom - line.top + marginHeight) / line.height;
                let targetFrac = target == null ? -1 : findFraction(structure, target);
                if (target != null && (targetFrac < top || targetFrac > bot)) {
                    let spaceFrac = ((this.visibleBottom - this.visibleTop) / 2 + marginHeight) / line.height;
                    top = targetFrac - spaceFrac;
                    bot = targetFrac + spaceFrac;
                }`,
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
