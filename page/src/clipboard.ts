// The paste-conversion module, loaded on the first HTML paste and shared by every later one:
// turns pasted HTML into Markdown text. Its one export is `htmlToMarkdown`.
import DOMPurify from 'dompurify';
import TurndownService from 'turndown';
import { gfm } from 'turndown-plugin-gfm';
import { flattenComplexTables, unwrapEmptyTables } from './images/flatten-tables';
import { addOriginalImages, addSafeLinks, addTableCells } from './images/paste-rules';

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

// WebKit's copied markup turns the spaces beside inline tags into no-break spaces and marks
// them with this class; they were plain spaces in the page. Unmarked no-break spaces stay.
const CONVERTED_SPACE = /<span class="Apple-converted-space">((?:\u00a0|&nbsp;| )+)<\/span>/g;

function restoreConvertedSpaces(html: string): string {
  return html.replace(CONVERTED_SPACE, (_, spaces: string) => spaces.replace(/\u00a0|&nbsp;/g, ' '));
}

const COMPLEX_TABLE_WARNING = '复杂表格已保留单元格文字，请检查行列关系';

/**
 * Converts pasted HTML. Synchronous. The HTML is worked on in a document of its own that has
 * no window, so none of its images or other resources is ever requested.
 */
export function htmlToMarkdown(html: string): PasteResult {
  const clean = DOMPurify.sanitize(restoreConvertedSpaces(html), sanitiserOptions);
  const inert = document.implementation.createHTMLDocument('');
  const container = inert.createElement('div');
  container.innerHTML = clean;

  const service = new TurndownService({
    headingStyle: 'atx',
    codeBlockStyle: 'fenced',
    bulletListMarker: '-',
    emDelimiter: '*',
  });
  service.use(gfm);
  const images: ImageReference[] = [];
  addSafeLinks(service);
  addOriginalImages(service, images);
  addTableCells(service);

  const flattened = flattenComplexTables(container);
  unwrapEmptyTables(container);
  const text = service.turndown(container).trim();
  return {
    text,
    // A table kept as HTML drops the references converted inside it.
    images: images.filter((image) => text.includes(image.reference)),
    warning: flattened > 0 ? COMPLEX_TABLE_WARNING : '',
  };
}
