// The preview module, loaded on first need and shared by every caller: turns a document's
// text into sanitised markup and the outline of its headings. Its one export is
// `renderMarkdown`; it reads no page state and changes nothing outside its result.
//
// So far it shows the text as plain paragraphs, sanitised like any rendered markup; the
// Markdown renderer, the highlighter and the image path rules belong here too.
import DOMPurify from 'dompurify';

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
 * Renders `text`; relative image sources would resolve against `documentPath` (the tab's
 * path, empty for an untitled tab). Synchronous.
 */
export function renderMarkdown(text: string, documentPath = ''): RenderResult {
  void documentPath;
  const paragraphs = text
    .split(/\n\s*\n/)
    .filter((block) => block.trim() !== '')
    .map((block) => `<p>${escapeHtml(block)}</p>`);
  return { html: DOMPurify.sanitize(paragraphs.join('\n')), outline: [] };
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
}
