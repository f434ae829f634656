// The paste's own conversion rules for links, images and table cells.
import type TurndownService from 'turndown';
import type { ImageReference } from '../clipboard';

const SAFE_LINK = /^(?:https?:\/\/|mailto:|#)/i;
const WEB_IMAGE_SOURCE = /^(?:https?:\/\/|data:image\/)/i;

/**
 * Links to the web, to mail and to anchors; any other link keeps only its text. Parentheses
 * and spaces are escaped so that the address stays one link destination.
 */
export function addSafeLinks(service: TurndownService): void {
  service.addRule('safeLinks', {
    filter: 'a',
    replacement(content, node) {
      const href = (node as Element).getAttribute('href') ?? '';
      if (!SAFE_LINK.test(href)) return content;
      const address = href.replace(/\(/g, '%28').replace(/\)/g, '%29').replace(/ /g, '%20');
      return `[${content}](${address})`;
    },
  });
}

/**
 * Web and embedded images become references to their original address, listed in `images`
 * for the download; any other image keeps only its alt text.
 */
export function addOriginalImages(service: TurndownService, images: ImageReference[]): void {
  service.addRule('originalImages', {
    filter: 'img',
    replacement(_content, node) {
      const element = node as Element;
      const source = element.getAttribute('src') || element.getAttribute('data-src') || '';
      const alt = (element.getAttribute('alt') || '图片').replace(/[[\]\n]/g, ' ');
      if (!WEB_IMAGE_SOURCE.test(source)) return alt;
      // Pointed brackets and line breaks would end the destination or break the reference.
      const address = source.replace(/</g, '%3C').replace(/>/g, '%3E').replace(/[\r\n]/g, '');
      const reference = `![${alt}](<${address}>)`;
      images.push({ source, reference });
      return reference;
    },
  });
}

/**
 * Table cells on one line, their "|" escaped, code spans included: a line break would end the
 * row and a "|" the cell. The read view takes "\|" in a table row as a "|" of the cell's text.
 */
export function addTableCells(service: TurndownService): void {
  service.addRule('tableCells', {
    filter: ['th', 'td'],
    replacement(content, node) {
      const lines = content.split('\n');
      const oneLine = lines.length === 1 ? content : lines.map((line) => line.trim()).filter(Boolean).join(' ');
      const cell = oneLine.replace(/\|/g, '\\|');
      return node.parentNode?.firstChild === node ? `| ${cell} |` : ` ${cell} |`;
    },
  });
}
