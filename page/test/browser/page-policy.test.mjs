// The built page under the policy the shell sends with it: the scripts load, the lazy modules
// come on first use with the sanitiser, and what the policy forbids stays forbidden.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';
import { buildPage } from '../../build/build.mjs';
import { launchBrowser } from './support/harness.mjs';

const origin = 'http://penvale.test';
const pixel =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// The policy text as the executable holds it, with the script hashes after script-src's own
// sources, as the page-file service completes it.
async function documentPolicy(scriptHashes) {
  const header = await readFile(new URL('../../../packaging/content_policy.hpp', import.meta.url), 'utf8');
  const declaration = header.slice(header.indexOf('policy ='), header.indexOf(';\n', header.indexOf('policy =')));
  const policy = [...declaration.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
  return policy
    .split('; ')
    .map((directive) => (directive.startsWith('script-src ') ? [directive, ...scriptHashes].join(' ') : directive))
    .join('; ');
}

describe('page under its content security policy', () => {
  let browser;
  let built;
  let policy;

  before(async () => {
    built = await buildPage();
    policy = await documentPolicy(built.scriptHashes);
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  async function open() {
    const context = await browser.newContext();
    const page = await context.newPage();
    const requested = [];
    const refused = [];
    await page.addInitScript(() => {
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (event) =>
        window.__violations.push(`${event.effectiveDirective} ${event.blockedURI} ${event.sample} ${event.sourceFile}:${event.lineNumber}`),
      );
      window.__MD_TEST_IO__ = async (name) => (name === 'load_recovery' || name === 'startup_paths' ? [] : null);
    });
    // Only the page origin is answered, like the shell's page-file service; nothing leaves.
    await page.route('**/*', async (route) => {
      const url = new URL(route.request().url());
      if (url.origin !== origin) {
        refused.push(url.href);
        return route.abort();
      }
      requested.push(url.pathname);
      const file = built.files.find((f) => f.path === url.pathname) ?? built.files.find((f) => f.path === '/index.html');
      const headers = { 'content-type': file.mediaType };
      if (file.path.endsWith('.html')) headers['content-security-policy'] = policy;
      await route.fulfill({ body: Buffer.from(file.bytes), headers });
    });
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => document.querySelector('#app')?.children.length > 0);
    return { page, context, requested, refused, violations: () => page.evaluate(() => window.__violations) };
  }

  test('the page loads its script, stylesheet and icon without a violation, and no lazy module', async () => {
    const { page, context, requested, violations } = await open();
    const expectedAtStart = built.files
      .map((f) => f.path)
      .filter((p) => !/\/(preview|clipboard|purify\.es)-/.test(p));
    await page.waitForLoadState('networkidle');
    assert.deepEqual([...new Set(requested)].sort(), ['/', ...expectedAtStart.filter((p) => p !== '/index.html')].sort());
    assert.deepEqual(await violations(), []);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).margin), '0px');
    await context.close();
  });

  test('preview and clipboard load on first use with the sanitiser, once', async () => {
    const { page, context, requested, violations } = await open();
    const path = (stem) => built.files.find((f) => f.path.startsWith(`/assets/${stem}-`)).path;
    const results = await page.evaluate(
      async ([preview, clipboard]) => {
        const [p1, p2, c] = await Promise.all([import(preview), import(preview), import(clipboard)]);
        return {
          same: p1 === p2,
          rendered: (() => {
            const template = document.createElement('template');
            template.innerHTML = p1.renderMarkdown('a <img src=x onerror=alert(1)>\n\nb').html;
            return { text: template.content.textContent.trim(), images: template.content.querySelectorAll('img').length };
          })(),
          pasted: c.htmlToMarkdown('<p onclick="x()"> hi <script>alert(1)</script></p>'),
        };
      },
      [path('preview'), path('clipboard')],
    );
    assert.equal(results.same, true);
    assert.deepEqual(results.rendered, { text: 'a <img src=x onerror=alert(1)>\nb', images: 0 });
    assert.deepEqual(results.pasted, { text: 'hi', images: [], warning: '' });
    for (const stem of ['preview', 'clipboard', 'purify.es']) {
      assert.equal(requested.filter((p) => p === path(stem)).length, 1, stem);
    }
    // Parsing the pasted HTML meets its handler attribute: refused, never run.
    await page.waitForTimeout(100);
    for (const violation of await violations()) assert.match(violation, /^script-src-attr inline /);
    await context.close();
  });

  test("the preview module runs as its own workers: a document's structure and code colours come from them", async () => {
    const { page, context, requested, violations } = await open();
    const preview = built.files.find((f) => f.path.startsWith('/assets/preview-')).path;
    const result = await page.evaluate(async (preview) => {
      const module = await import(preview);
      const structure = await module.readStructure('# a\n\ntext\n\n[r]: /u');
      const box = document.createElement('div');
      box.innerHTML = module.renderMarkdown('```js\nconst a = 1;\n```').html;
      document.body.append(box);
      module.highlightBlocks(module.markedBlocks(box));
      while (box.querySelector('[data-highlight]')) await new Promise((resolve) => setTimeout(resolve, 20));
      return { blocks: structure.blockStarts, references: Object.keys(structure.references), coloured: box.querySelectorAll('.hljs-keyword').length };
    }, preview);
    assert.deepEqual(result, { blocks: [0, 5, 11], references: ['R'], coloured: 1 });
    // The page's import, and one load for each of the two workers.
    assert.equal(requested.filter((p) => p === preview).length, 3);
    assert.deepEqual(await violations(), []);
    await context.close();
  });

  test('inline scripts and remote or asset-scheme images are refused; styles and data: images apply', async () => {
    const { page, context, refused, violations } = await open();
    const outcome = await page.evaluate(async (pixel) => {
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.head.append(script);

      const load = (src) =>
        new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve('loaded');
          image.onerror = () => resolve('failed');
          image.src = src;
        });
      const styled = document.createElement('div');
      styled.setAttribute('style', 'color: rgb(1, 2, 3)');
      document.body.append(styled);
      const style = document.createElement('style');
      style.textContent = '#styled-by-element { width: 37px; }';
      styled.id = 'styled-by-element';
      document.head.append(style);
      return {
        inlineRan: window.__inlineRan === true,
        dataImage: await load(pixel),
        remoteImage: await load('http://remote.invalid/x.png'),
        assetImage: await load('asset://localhost/x.png'),
        styleAttribute: getComputedStyle(styled).color,
        styleElement: getComputedStyle(styled).width,
      };
    }, pixel);
    assert.deepEqual(outcome, {
      inlineRan: false,
      dataImage: 'loaded',
      remoteImage: 'failed',
      assetImage: 'failed',
      styleAttribute: 'rgb(1, 2, 3)',
      styleElement: '37px',
    });
    const seen = await violations();
    assert.ok(seen.some((v) => v.startsWith('script-src-elem inline')), seen.join('; '));
    assert.ok(seen.some((v) => v.startsWith('img-src http://remote.invalid/x.png')), seen.join('; '));
    // The policy stops the remote image before any request; the asset scheme has no server.
    assert.deepEqual(refused, ['asset://localhost/x.png']);
    await context.close();
  });
});
