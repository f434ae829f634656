// The page's marks for bench/window_bench.py. The program injects this script only in test-data
// mode when PENVALE_TEST_MARKS_SCRIPT names it, and then writes console messages to the output (WebKit:
// standard error). The
// bench puts `const bench = { marker, length };` in front: a text from the document's first line
// and the whole text's length in UTF-16 code units.
//
// Each mark is one line "penvale-mark NAME EPOCH_MS [DETAIL]", EPOCH_MS on the clock of
// Date.now() with fractions. A change that shows is marked two animation frames after it
// happened: the first of them renders the frame that shows the change, the second starts once it
// has been painted. The script only reads the page and watches; it never changes it.
(() => {
  const now = () => performance.timeOrigin + performance.now();
  const mark = (name, detail = '') =>
    console.log(`penvale-mark ${name} ${now().toFixed(1)} ${detail}`.trimEnd());
  const afterPaint = (done) => requestAnimationFrame(() => requestAnimationFrame(done));
  const byId = (id) => document.getElementById(id);
  const visible = (element) => !!element && !element.hidden;

  mark('script');

  // A text node carrying the marker near the top of the read view, or a filled text area.
  function contentShown() {
    const preview = byId('preview');
    if (visible(preview)) {
      const walker = document.createTreeWalker(preview, NodeFilter.SHOW_TEXT);
      for (let i = 0; i < 64; i += 1) {
        const node = walker.nextNode();
        if (!node) return false;
        if (node.data.includes(bench.marker)) return true;
      }
      return false;
    }
    const editor = byId('editor');
    return visible(editor) && editor.value.slice(0, 256).includes(bench.marker);
  }

  // The whole text is in the tab once the footer counts all of it (the bench's documents have
  // line feeds only, so the count is the text's length). The text area is no gauge: it is
  // filled only when the tab is edited.
  const usable = () => {
    const count = byId('count')?.textContent ?? '';
    return Number(count.split(' ')[0].replace(/\D/g, '')) === bench.length;
  };

  let contentSeen = false;
  let editorWasHidden = null;
  const observer = new MutationObserver(() => {
    const editor = byId('editor');
    if (!contentSeen && contentShown()) {
      contentSeen = true;
      const found = now();
      afterPaint(() => mark('content', `found ${found.toFixed(1)} length ${byId('editor')?.value.length}`));
      watchUsable();
      watchStalls();
    }
    if (editor) {
      if (editorWasHidden === true && !editor.hidden) {
        const found = now();
        afterPaint(() => mark('edit', `found ${found.toFixed(1)}`));
      }
      editorWasHidden = editor.hidden;
    }
  });
  observer.observe(document, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['hidden'],
  });

  function watchUsable() {
    const check = () => {
      if (usable()) mark('usable');
      else requestAnimationFrame(check);
    };
    check();
  }

  // Gaps in a 20 ms timer chain: the page's thread was busy that long.
  function watchStalls() {
    let last = now();
    const tick = () => {
      const at = now();
      if (at - last > 100) mark('stall', (at - last).toFixed(0));
      last = at;
      setTimeout(tick, 20);
    };
    setTimeout(tick, 20);
  }

  document.addEventListener(
    'keydown',
    (event) => {
      if (event.key.length === 1) mark('keydown', document.activeElement?.id ?? '');
    },
    true,
  );
  document.addEventListener('pointerdown', (event) => mark('pointerdown', `${event.target?.tagName}#${event.target?.id}.${event.target?.className} ${event.clientX},${event.clientY}`), true);
  document.addEventListener('input', () => afterPaint(() => mark('typed')), true);
})();
