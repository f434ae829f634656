// The paste-conversion module, loaded on the first HTML paste and shared by every later one:
// turns pasted HTML into Markdown text. Its one export is `htmlToMarkdown`.
//
// So far it keeps the sanitised text of the HTML; the Markdown conversion (Turndown with its
// tables, links and images) belongs here too.
import DOMPurify from 'dompurify';

/** One web image in the Markdown text. */
export interface ImageReference {
  source: string; // the image address as found in the HTML
  reference: string; // the whole Markdown image text that stands for it
}

export interface PasteResult {
  text: string; // leading and trailing white space removed
  images: ImageReference[];
  warning: string; // empty, or why the result needs a check
}

// What the paste keeps of the HTML before it is converted.
const sanitiserOptions = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['script', 'style', 'iframe', 'object', 'embed', 'form', 'input', 'button', 'textarea', 'select'],
  FORBID_ATTR: ['style', 'class', 'id'],
};

/** Converts pasted HTML. Synchronous. */
export function htmlToMarkdown(html: string): PasteResult {
  const fragment = DOMPurify.sanitize(html, { ...sanitiserOptions, RETURN_DOM_FRAGMENT: true });
  return { text: (fragment?.textContent ?? '').trim(), images: [], warning: '' };
}
