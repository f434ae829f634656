import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { defaultInputs } from '../../build/build.mjs';

// The page's modules as esbuild resolves them: each page module with the page modules it
// imports at load (type-only imports are gone by then; import() is a later load, not a cycle).
async function importGraph() {
  const { entry, lazyModules, pageDir } = defaultInputs;
  const result = await build({
    entryPoints: [entry, ...Object.values(lazyModules)],
    absWorkingDir: pageDir,
    bundle: true,
    write: false,
    metafile: true,
    format: 'esm',
    splitting: true,
    outdir: fileURLToPath(new URL('../../dist/cycles', import.meta.url)),
    loader: { '.png': 'file' },
    logLevel: 'silent',
  });
  const graph = new Map();
  for (const [file, input] of Object.entries(result.metafile.inputs)) {
    if (!file.startsWith('src/')) continue;
    const imports = input.imports.filter((i) => i.kind === 'import-statement' && i.path.startsWith('src/'));
    graph.set(file, imports.map((i) => i.path));
  }
  return graph;
}

/** One cycle of the graph as the list of its modules, or null. */
function findCycle(graph) {
  const done = new Set();
  const path = [];
  const visit = (module) => {
    const at = path.indexOf(module);
    if (at >= 0) return [...path.slice(at), module];
    if (done.has(module)) return null;
    path.push(module);
    for (const next of graph.get(module) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    done.add(module);
    return null;
  };
  for (const module of graph.keys()) {
    const cycle = visit(module);
    if (cycle) return cycle;
  }
  return null;
}

test('findCycle finds a cycle and only a cycle', () => {
  const graph = (edges) => new Map(Object.entries(edges));
  assert.equal(findCycle(graph({ a: ['b', 'c'], b: ['c'], c: [] })), null);
  assert.deepEqual(findCycle(graph({ a: ['b'], b: ['c'], c: ['a'] })), ['a', 'b', 'c', 'a']);
  assert.deepEqual(findCycle(graph({ a: ['a'] })), ['a', 'a']);
});

test('the page modules import each other without a cycle', async () => {
  const graph = await importGraph();
  assert.ok(graph.has('src/page-store.ts') && graph.has('src/workspace/view.ts'), 'the graph holds the page');
  const cycle = findCycle(graph);
  assert.equal(cycle, null, `import cycle: ${cycle?.join(' -> ')}`);
});
