// The preview module, loaded on first need and shared by every caller: turns a document's
// text into sanitised markup and the outline of its headings. It reads no page state and
// changes nothing outside its result. The same file runs as the module's workers.
import DOMPurify from 'dompurify';
import { resolveLocalImage } from './preview/image-source';
import { markdownRenderer } from './preview/markdown-renderer';
import { documentStructure, type OutlineItem, type References } from './preview/structure';
import { isWorker, serveRequests } from './preview/worker-side';

export type { DocumentStructure, OutlineItem, References } from './preview/structure';
export { firstPiece } from './preview/structure';
export { pieceStarts, type PieceSizes } from './preview/pieces';
export { highlightBlocks, markedBlocks, readStructure } from './preview/workers';

if (isWorker()) serveRequests(globalThis as unknown as Parameters<typeof serveRequests>[0]);

export interface RenderResult {
  html: string; // sanitised markup of the whole document
  outline: OutlineItem[];
}

/**
 * Renders `text`; relative image sources resolve against `documentPath` (the tab's path,
 * empty for an untitled tab). No image is requested: the markup is worked on in a template,
 * every image loses its source, and local ones keep their path in `data-local-path`. For a
 * text that is a later piece of a document, headings are numbered from `firstHeading` and
 * links resolve with the whole document's `references`.
 */
export function renderMarkdown(
  text: string,
  documentPath = '',
  firstHeading = 1,
  references?: References,
): RenderResult {
  const template = document.createElement('template');
  // A piece's own definitions never replace the document's: markdown-it keeps the first.
  const env = references ? { references: Object.create(references) } : {};
  template.innerHTML = markdownRenderer.render(text, env);
  const root = template.content;

  for (const image of root.querySelectorAll('img')) {
    const source = image.getAttribute('src');
    image.removeAttribute('src');
    const path = resolveLocalImage(source, documentPath);
    if (path !== null) {
      image.setAttribute('data-local-path', path);
    } else {
      if (!image.getAttribute('alt')) image.setAttribute('alt', '图片');
      image.classList.add('unavailable-image');
    }
  }

  const outline: OutlineItem[] = [];
  for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    const id = `heading-${firstHeading + outline.length}`;
    heading.id = id;
    outline.push({ id, level: Number(heading.tagName[1]), text: heading.textContent ?? '' });
  }

  const html = DOMPurify.sanitize(template.innerHTML, { USE_PROFILES: { html: true } });
  return { html, outline };
}

/**
 * The outline that `renderMarkdown` gives for `text`, from the parser's tokens alone: no markup
 * is built. On this thread; a long document's comes with `readStructure`.
 */
export function outlineOf(text: string): OutlineItem[] {
  return documentStructure(text).outline;
}
