// Markdown image references to stored files, as the page writes and finds them.
import type { ImageReference } from '../clipboard';

/**
 * The path as a link destination between pointed brackets. Characters that would end or
 * break it (the brackets, line breaks) and the characters the read view decodes or unescapes
 * ("%", "\") are percent-escaped, so every path reads back as itself.
 */
export function referencePath(path: string): string {
  return path.replace(/[%<>\\\r\n]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
}

/** The reference inserted for a stored image, on a line of its own. */
export function insertedImage(path: string): string {
  return `\n![图片](<${referencePath(path)}>)\n`;
}

/** `reference` pointing at the stored file `path`, its alt text kept. */
export function rewrittenReference(reference: string, path: string): string {
  const altEnd = reference.indexOf('](<') + 1;
  return `${reference.slice(0, altEnd)}(<${referencePath(path)}>)`;
}

// "![alt](<http://…>)" or "https://", in lower case, as the page and the paste write them.
const WEB_IMAGE = /!\[[^\]]*\]\(<(https?:\/\/[^>]+)>\)/g;

/** The web images of a text still referring to their address. */
export function webImageReferences(text: string): ImageReference[] {
  return [...text.matchAll(WEB_IMAGE)].map((match) => ({ source: match[1]!, reference: match[0] }));
}
