// Cuts a long document into pieces that the read view renders one after another, so that the
// window stays responsive while tens of megabytes are laid out.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const REFERENCE = /^ {0,3}\[[^\]\n]+\]:[ \t]*\S/;

/**
 * `text` in pieces of at least `size` characters (the last may be shorter). A piece ends only
 * before an unindented line that follows a blank line outside a fenced code block, so every block
 * starts in the piece it belongs to. Link reference definitions found anywhere are appended to
 * every piece, so references resolve as in the whole text.
 */
export function splitMarkdown(text: string, size: number): string[] {
  if (text.length <= size) return [text];
  const cuts: number[] = [];
  const references: string[] = [];
  let fence = '';
  let previousBlank = false;
  let pieceStart = 0;
  for (let start = 0; start < text.length; ) {
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    const line = text.slice(start, end);
    const blank = line.trim() === '';
    if (!fence && previousBlank && !blank && start - pieceStart >= size && !/^[ \t]/.test(line)) {
      cuts.push(start);
      pieceStart = start;
    }
    const marker = FENCE.exec(line);
    if (fence) {
      if (marker && marker[1][0] === fence[0] && marker[1].length >= fence.length) {
        if (line.trim() === marker[1]) fence = '';
      }
    } else if (marker) {
      fence = marker[1];
    } else if (REFERENCE.test(line)) {
      references.push(line);
    }
    previousBlank = blank;
    start = end + 1;
  }
  const pieces: string[] = [];
  let from = 0;
  for (const cut of [...cuts, text.length]) {
    pieces.push(text.slice(from, cut));
    from = cut;
  }
  if (references.length === 0 || pieces.length === 1) return pieces;
  const definitions = '\n\n' + references.join('\n') + '\n';
  return pieces.map((piece) => piece + definitions);
}
