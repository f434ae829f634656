// The editor shows and reports line feeds only, so the page keeps every tab's text with
// line feeds and gives a document back its own line breaks when the text goes to the host.

export type LineEnding = '\n' | '\r\n' | '\r';

/** The line break a document mostly uses; a text without one counts as line feeds. */
export function detectLineEnding(text: string): LineEnding {
  let crlf = 0;
  let lf = 0;
  let cr = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf++;
        i++;
      } else {
        cr++;
      }
    } else if (code === 10) {
      lf++;
    }
  }
  if (crlf > lf && crlf >= cr) return '\r\n';
  if (cr > lf && cr > crlf) return '\r';
  return '\n';
}

/** The text as the editor holds it: every line break a single line feed. */
export function toEditorText(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

/** The text as the document's file holds it. */
export function toHostText(text: string, ending: LineEnding): string {
  const plain = toEditorText(text);
  return ending === '\n' ? plain : plain.replace(/\n/g, ending);
}

/**
 * The length of the text as the document's file will hold it, without building that text.
 * `lineBreaks`, when known, is the number of line feeds of a text known to hold no carriage
 * return, and spares reading the text.
 */
export function hostTextLength(text: string, ending: LineEnding, lineBreaks?: number): number {
  if (lineBreaks !== undefined) return text.length + (ending === '\r\n' ? lineBreaks : 0);
  // The editor never reports a carriage return; text inserted by a tool might hold one.
  if (text.includes('\r')) return toHostText(text, ending).length;
  if (ending !== '\r\n') return text.length;
  let breaks = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) breaks++;
  return text.length + breaks;
}
