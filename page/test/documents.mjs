// Long Markdown documents that nobody here wrote: the longest ones among the page's packages.
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';

const modules = new URL('../node_modules/', import.meta.url).pathname;

/** The `count` longest Markdown files under node_modules, longest first: {name, text}. */
export async function longestPackageDocuments(count = 3) {
  const found = [];
  async function walk(dir) {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) await walk(path);
      else if (entry.isFile() && entry.name.toLowerCase().endsWith('.md')) found.push({ path, size: (await stat(path)).size });
    }
  }
  await walk(modules);
  found.sort((a, b) => b.size - a.size || (a.path < b.path ? -1 : 1));
  return Promise.all(
    found.slice(0, count).map(async ({ path }) => ({ name: path.slice(modules.length), text: await readFile(path, 'utf8') })),
  );
}
