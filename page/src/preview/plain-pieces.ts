/**
 * Where the pieces of a plain text begin (0 first): each ends at the first line break past
 * `piece` characters, so a piece is whole lines. Only a line longer than `block` is cut inside,
 * every `block` characters, never between the halves of a surrogate pair.
 */
export function plainPieceStarts(text: string, piece: number, block: number): number[] {
  const starts = [0];
  let start = 0;
  while (text.length - start > piece) {
    const lineEnd = text.indexOf('\n', start + piece - 1);
    let next = lineEnd < 0 ? text.length : lineEnd + 1;
    if (next - start > block) {
      next = start + block;
      if (isTrailSurrogate(text.charCodeAt(next))) next -= 1;
    }
    if (next >= text.length) break;
    starts.push((start = next));
  }
  return starts;
}

function isTrailSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}
