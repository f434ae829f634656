// The preview module, loaded on first need and shared by every caller: turns a document's
// text into sanitised markup and the outline of its headings. It reads no page state and
// changes nothing outside its result.
import DOMPurify from 'dompurify';
import type { Token } from 'markdown-it';
import { resolveLocalImage } from './preview/image-source';
import { markdownRenderer } from './preview/markdown-renderer';

/** One heading of the document, in document order. */
export interface OutlineItem {
  id: string; // "heading-" + its number, counted from 1
  level: number; // 1 to 6
  text: string;
}

export interface RenderResult {
  html: string; // sanitised markup of the whole document
  outline: OutlineItem[];
}

/**
 * Renders `text`; relative image sources resolve against `documentPath` (the tab's path,
 * empty for an untitled tab). No image is requested: the markup is worked on in a template,
 * every image loses its source, and local ones keep their path in `data-local-path`. Headings
 * are numbered from `firstHeading`, for a text that is a later piece of a document.
 */
export function renderMarkdown(text: string, documentPath = '', firstHeading = 1): RenderResult {
  const template = document.createElement('template');
  template.innerHTML = markdownRenderer.render(text);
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
 * is built, so the outline of a document of tens of megabytes costs a parse, not a page.
 */
export function outlineOf(text: string): OutlineItem[] {
  const tokens = markdownRenderer.parse(text, {});
  const outline: OutlineItem[] = [];
  tokens.forEach((token, index) => {
    if (token.type !== 'heading_open') return;
    const id = `heading-${outline.length + 1}`;
    outline.push({ id, level: Number(token.tag[1]), text: inlineText(tokens[index + 1]) });
  });
  return outline;
}

/** The text content of a heading's inline markup: what the rendered element reads as. */
function inlineText(inline: Token | undefined): string {
  let text = '';
  for (const child of inline?.children ?? []) {
    if (child.type === 'text' || child.type === 'code_inline') text += child.content;
    else if (child.type === 'softbreak' || child.type === 'hardbreak') text += '\n';
  }
  return text;
}
