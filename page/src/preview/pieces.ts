import { lineBreakAfter } from './structure';

export interface PieceSizes {
  first: number; // the piece shown before the whole document is parsed
  piece: number; // a piece ends at the first block start past this many characters
  block: number; // a single block longer than this is cut at line breaks
  transfer: number; // a long text goes to the structure worker in parts of this many characters
}

/**
 * Where the pieces of `text` from `from` on begin (`from` first). A piece ends at a top-level
 * block's start once it is `piece` long, so each piece renders as that run of the whole does;
 * only a block longer than `block` is cut inside, at line breaks.
 */
export function pieceStarts(text: string, blockStarts: readonly number[], from: number, sizes: PieceSizes): number[] {
  const starts = [from];
  let start = from;
  let previous = from;
  for (let i = 0; i <= blockStarts.length; i++) {
    const bound = i < blockStarts.length ? blockStarts[i] : text.length;
    if (bound <= previous) continue;
    if (bound - previous > sizes.block) {
      if (previous > start) starts.push((start = previous));
      for (let cut = lineBreakAfter(text, start + sizes.piece); cut < bound; cut = lineBreakAfter(text, start + sizes.piece)) {
        starts.push((start = cut));
      }
    }
    if (bound < text.length && bound - start >= sizes.piece) starts.push((start = bound));
    previous = bound;
  }
  return starts;
}
