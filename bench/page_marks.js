// The page's marks for bench/window_bench.py. The program injects this script only in test-data
// mode when PENVALE_TEST_MARKS_SCRIPT names it, and then writes console messages to the output (WebKit:
// standard error). The
// bench puts `const bench = { marker, middle, length };` in front: a text from the document's
// first line, a word found once in the middle of the text, and the whole text's length in UTF-16
// code units; and `bench.headings`, the number of the document's headings.
//
// Each mark is one line "penvale-mark NAME EPOCH_MS [DETAIL]", EPOCH_MS on the clock of
// Date.now() with fractions. A change that shows is marked two animation frames after it
// happened: the first of them renders the frame that shows the change, the second starts once it
// has been painted. The script only reads the page and watches; it never changes it.
//
// The edit area is either a text area (`#editor` itself: its value, its own scrolling) or a
// surface that lays out only the lines near the screen (`#editor .cm-content` holds them,
// `#editor .cm-scroller` scrolls); the marks read both.
(() => {
  const now = () => performance.timeOrigin + performance.now();
  const mark = (name, detail = '') =>
    console.log(`penvale-mark ${name} ${now().toFixed(1)} ${detail}`.trimEnd());
  const afterPaint = (done) => requestAnimationFrame(() => requestAnimationFrame(done));
  const byId = (id) => document.getElementById(id);
  const visible = (element) => !!element && !element.hidden;
  const isTextArea = (element) => element instanceof HTMLTextAreaElement;
  // What holds the focus or took an event: the nearest element with an id ("editor" inside the
  // edit area, whichever kind it is).
  const place = (node) => {
    const element = node instanceof Element ? node : node?.parentElement;
    return element?.closest('[id]')?.id ?? '';
  };

  mark('script');

  // Whether one of the first text nodes under `root` holds `text`: enough for a marker near the
  // top, without reading a whole document's worth of nodes.
  function nearTop(root, text) {
    if (!root) return false;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let i = 0; i < 64; i += 1) {
      const node = walker.nextNode();
      if (!node) return false;
      if (node.data.includes(text)) return true;
    }
    return false;
  }

  // A text node carrying the marker near the top of the read view, or a filled edit area.
  function contentShown() {
    const preview = byId('preview');
    if (visible(preview)) return nearTop(preview, bench.marker);
    const editor = byId('editor');
    if (!visible(editor)) return false;
    if (isTextArea(editor)) return editor.value.slice(0, 256).includes(bench.marker);
    return nearTop(editor.querySelector('.cm-content'), bench.marker);
  }

  // Whether the caret is in the edit area right after the middle word (the bench finds it, then
  // collapses the selection to its end). Read once, before typing: it reads a whole line.
  function caretAfterMiddle() {
    const editor = byId('editor');
    if (!visible(editor)) return false;
    if (isTextArea(editor)) {
      const end = editor.selectionEnd;
      return editor.selectionStart === end &&
        editor.value.slice(Math.max(0, end - bench.middle.length), end) === bench.middle;
    }
    const selection = document.getSelection();
    if (!selection?.isCollapsed || !editor.contains(selection.focusNode)) return false;
    const { focusNode, focusOffset } = selection;
    if (focusNode.nodeType === Node.TEXT_NODE &&
        focusNode.data.slice(Math.max(0, focusOffset - bench.middle.length), focusOffset) === bench.middle) {
      return true;
    }
    // The caret at a node's edge: its line is all there is to go by.
    const line = (focusNode instanceof Element ? focusNode : focusNode.parentElement)?.closest('.cm-line');
    return !!line && line.textContent.includes(bench.middle);
  }

  // The whole text is in the tab once the footer counts all of it (the bench's documents have
  // line feeds only, so the count is the text's length). The edit area is no gauge: it is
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
      const view = visible(byId('preview')) ? 'preview' : 'editor';
      afterPaint(() => mark('content', `found ${found.toFixed(1)} in ${view}`));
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
      if (at - last > 40) mark('stall', (at - last).toFixed(0));
      last = at;
      setTimeout(tick, 20);
    };
    setTimeout(tick, 20);
  }

  watchReadJumps();

  // Read mode: where the outline's toggle, its first entry and, once the outline is scrolled
  // there, its last entry are on the page; and the frame that shows the document's last heading
  // (`bench.headings` of them) after a click on an outline entry, or after Ctrl+End with the
  // view scrolled to its very end.
  function watchReadJumps() {
    const center = (element) => {
      const box = element.getBoundingClientRect();
      return `${Math.round(box.left + Math.min(40, box.width / 2))} ${Math.round((box.top + box.bottom) / 2)}`;
    };
    const toggleShown = () => {
      const toggle = byId('outline-toggle');
      if (toggle && !toggle.disabled) mark('outline-toggle', center(toggle));
      else setTimeout(toggleShown, 100);
    };
    toggleShown();
    let full = false;
    // The outline closed, painted: the task that took its entries away has ended.
    let outlineWasShown = false;
    new MutationObserver(() => {
      const shown = visible(byId('outline'));
      if (outlineWasShown && !shown) afterPaint(() => mark('outline-closed'));
      outlineWasShown = shown;
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
    new MutationObserver(() => {
      const entries = byId('headings')?.getElementsByTagName('button') ?? [];
      const count = entries.length;
      if (!full && count === bench.headings && visible(byId('outline'))) {
        full = true;
        afterPaint(() => mark('outline-full', center(entries[0])));
      } else if (count !== bench.headings) {
        full = false;
      }
    }).observe(document, { subtree: true, childList: true });
    document.addEventListener('scroll', (event) => {
      const outline = byId('outline');
      const entries = byId('headings')?.getElementsByTagName('button') ?? [];
      const last = entries[entries.length - 1];
      if (event.target !== outline || !last) return;
      const box = last.getBoundingClientRect();
      const view = outline.getBoundingClientRect();
      if (box.top >= view.top && box.bottom <= view.bottom) mark('outline-last', center(last));
    }, true);

    // The last heading on screen in the read view (at its very end, for Ctrl+End).
    const lastHeadingShown = (atEnd) => {
      const preview = byId('preview');
      const heading = byId(`heading-${bench.headings}`);
      if (!visible(preview) || !heading || !preview.contains(heading)) return false;
      const box = heading.getBoundingClientRect();
      const view = preview.getBoundingClientRect();
      const end = preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 1;
      return box.bottom > view.top && box.top < view.bottom && (!atEnd || end);
    };
    let watching = 0;
    const watch = (name, atEnd) => {
      const run = ++watching;
      const check = () => {
        if (run !== watching) return;
        if (!lastHeadingShown(atEnd)) {
          requestAnimationFrame(check);
          return;
        }
        const found = now();
        afterPaint(() => mark(name, `found ${found.toFixed(1)}`));
      };
      requestAnimationFrame(check);
    };
    document.addEventListener('click', (event) => {
      if (event.target instanceof Element && event.target.closest('#headings button')) watch('outline-shown', false);
    }, true);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'End' && event.ctrlKey && visible(byId('preview'))) watch('read-end', true);
    }, true);
  }

  // Ctrl+End is shown once the edit area has scrolled: marked after the frame of its first
  // scroll after the key. Scroll events do not bubble; a capturing listener sees them all.
  let endPressed = false;
  document.addEventListener(
    'scroll',
    (event) => {
      if (!endPressed || !(event.target instanceof Element) || !byId('editor')?.contains(event.target)) return;
      endPressed = false;
      const found = now();
      afterPaint(() => mark('end', `found ${found.toFixed(1)} ${event.target.className || event.target.id}`));
    },
    true,
  );

  document.addEventListener(
    'keydown',
    (event) => {
      const where = place(document.activeElement);
      if (event.key.length === 1 && !event.ctrlKey) mark('keydown', where);
      if (event.key === 'End' && event.ctrlKey) {
        endPressed = true;
        mark('ctrl-end', where);
      }
      if (event.key === 'ArrowRight') {
        afterPaint(() => mark('caret', `${place(document.activeElement)} ${caretAfterMiddle() ? 'middle' : 'elsewhere'}`));
      }
    },
    true,
  );
  document.addEventListener('pointerdown', (event) => mark('pointerdown', `${event.target?.tagName}#${event.target?.id}.${event.target?.className} ${event.clientX},${event.clientY}`), true);
  document.addEventListener('input', (event) => {
    const where = place(event.target);
    afterPaint(() => mark('typed', where));
  }, true);
})();
