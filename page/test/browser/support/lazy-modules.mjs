// The page's lazily loaded modules as the browser suite built them, for tests that call their
// exports directly: importing the same address as the page shares the page's module instance.
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { pageBundle } from './page-bundle.mjs';

/** The served path of a lazy module ("preview" or "clipboard"), e.g. "/assets/preview-AB12CD34.js". */
export async function lazyModulePath(stem) {
  const names = await readdir(join(await pageBundle(), 'assets'));
  const name = names.find((file) => file.startsWith(`${stem}-`) && file.endsWith('.js'));
  if (!name) throw new Error(`the page build has no ${stem} module`);
  return `/assets/${name}`;
}

/** Runs `fn(module, arg)` in the page with the lazy module `stem` loaded; gives its result. */
export async function withLazyModule(page, stem, fn, arg) {
  const path = await lazyModulePath(stem);
  return page.evaluate(
    async ([path, source, arg]) => {
      const module = await import(path);
      return new Function('module', 'arg', `return (${source})(module, arg);`)(module, arg);
    },
    [path, fn.toString(), arg],
  );
}
