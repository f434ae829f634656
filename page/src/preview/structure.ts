// A document's block structure as markdown-it itself sees it: where its top-level blocks and
// its headings begin, and its link definitions. The read view cuts long documents only where
// a top-level block begins, and renders every piece with the whole document's definitions.
import type { Token } from 'markdown-it';
import { blockParser, markdownRenderer } from './markdown-renderer';

/** One heading of the document, in document order. */
export interface OutlineItem {
  id: string; // "heading-" + its number, counted from 1
  level: number; // 1 to 6
  text: string;
}

/** markdown-it's map of link definitions (the first definition of a label wins). */
export type References = Record<string, unknown>;

export interface DocumentStructure {
  blockStarts: number[]; // offset of the first line of each top-level block, ascending
  headingStarts: number[]; // offset of the first line of each heading, nested ones too
  references: References;
  outline: OutlineItem[];
}

export function documentStructure(text: string): DocumentStructure {
  const { tokens, references } = parseBlocks(text);
  const blockLines: number[] = [];
  const headingLines: number[] = [];
  const outline: OutlineItem[] = [];
  tokens.forEach((token, index) => {
    if (!token.map) return;
    if (token.level === 0 && token.nesting !== -1) blockLines.push(token.map[0]);
    if (token.type !== 'heading_open') return;
    headingLines.push(token.map[0]);
    const [inline] = markdownRenderer.parseInline(tokens[index + 1]?.content ?? '', {
      references: Object.create(references),
    });
    outline.push({ id: `heading-${outline.length + 1}`, level: Number(token.tag[1]), text: inlineText(inline) });
  });
  return {
    blockStarts: lineOffsets(text, blockLines),
    headingStarts: lineOffsets(text, headingLines),
    references,
    outline,
  };
}

/**
 * Where a first piece of `text` of about `size` characters may end, from a parse of a prefix
 * of twice that: the start of a top-level block that another block of the prefix follows. Up
 * to there the prefix parses as the whole text does, since markdown-it decides a block's end
 * from the lines up to the next block's first two. Null when the prefix holds no such start.
 */
export function firstPiece(text: string, size: number): { end: number; references: References } | null {
  const prefixEnd = Math.max(text.lastIndexOf('\n', 2 * size), text.lastIndexOf('\r', 2 * size)) + 1;
  if (prefixEnd <= 0) return null;
  const prefix = text.slice(0, prefixEnd);
  const { tokens, references } = parseBlocks(prefix);
  const lines = tokens.filter((t) => t.map && t.level === 0 && t.nesting !== -1).map((t) => t.map![0]);
  lines.pop();
  const ends = lineOffsets(prefix, lines).filter((offset) => offset > 0);
  const end = ends.find((offset) => offset >= size) ?? ends[ends.length - 1];
  return end === undefined ? null : { end, references };
}

function parseBlocks(text: string): { tokens: Token[]; references: References } {
  const env: { references?: References } = {};
  const tokens = blockParser.parse(text, env as Parameters<typeof blockParser.parse>[1]);
  return { tokens, references: env.references ?? {} };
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

/**
 * The offsets in `text` of the given lines (ascending line numbers), with lines ended as
 * markdown-it ends them: by CR LF, CR or LF.
 */
function lineOffsets(text: string, lines: number[]): number[] {
  const offsets: number[] = [];
  let line = 0;
  let offset = 0;
  for (const wanted of lines) {
    for (; line < wanted && offset < text.length; line++) offset = lineBreakAfter(text, offset);
    offsets.push(offset);
  }
  return offsets;
}

/** The offset after the first line break at or after `from`; the text's length without one. */
export function lineBreakAfter(text: string, from: number): number {
  for (let i = from; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 10) return i + 1;
    if (code === 13) return text.charCodeAt(i + 1) === 10 ? i + 2 : i + 1;
  }
  return text.length;
}
