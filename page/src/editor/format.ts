// The format bar's Markdown formats as edits of a text.

export type FormatKind = 'bold' | 'italic' | 'heading' | 'list' | 'quote' | 'link' | 'code';

/** Replace `start`..`end` of the text with `insert`. */
export interface FormatEdit {
  start: number;
  end: number;
  insert: string;
}

const LINE_PREFIX: Partial<Record<FormatKind, string>> = { heading: '## ', list: '- ', quote: '> ' };
const FENCE = '```';

/** The edit that applies `kind` to the selection `start`..`end` of `text`. */
export function formatEdit(kind: FormatKind, text: string, start: number, end: number): FormatEdit {
  const selected = text.slice(start, end);
  const prefix = LINE_PREFIX[kind];
  if (prefix !== undefined) {
    // The block runs from the start of the selection's first line; an empty selection takes
    // the caret's whole line.
    const lineStart = start === 0 ? 0 : text.lastIndexOf('\n', start - 1) + 1;
    let blockEnd = end;
    if (start === end) {
      blockEnd = text.indexOf('\n', start);
      if (blockEnd < 0) blockEnd = text.length;
    }
    const lines = text.slice(lineStart, blockEnd).split('\n');
    return { start: lineStart, end: blockEnd, insert: lines.map((line) => prefix + line).join('\n') };
  }
  switch (kind) {
    case 'bold':
      return { start, end, insert: `**${selected || '加粗文字'}**` };
    case 'italic':
      return { start, end, insert: `*${selected || '斜体文字'}*` };
    case 'link':
      return { start, end, insert: `[${selected || '链接文字'}](https://)` };
    default:
      return { start, end, insert: `\n${FENCE}\n${selected}\n${FENCE}\n` };
  }
}
