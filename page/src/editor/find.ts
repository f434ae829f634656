// Search in a tab's text. Offsets count UTF-16 code units of the text searched.

/** One occurrence: `start` to `end` of the text, which need not be the search text's length. */
export interface Match {
  start: number;
  end: number;
}

/**
 * A lower-cased copy of `text` for comparisons without letter case. Every character is
 * lowered on its own, so a word-final sigma folds like any other. Where a character changes
 * its length when lowered (a capital I with a dot above becomes two code units), `origin`
 * maps each offset of the copy that begins a character back to the text; offsets inside a
 * character's lowered form map to -1. Without such characters `origin` is null: offsets agree.
 */
export interface Folded {
  text: string;
  origin: Int32Array | null;
}

export function foldCase(text: string): Folded {
  const whole = text.toLocaleLowerCase();
  // Only a capital sigma lowers differently by its context; with none and no change of
  // length, lowering the whole text equals lowering each character.
  if (whole.length === text.length && !text.includes('Σ')) return { text: whole, origin: null };

  let origin = new Int32Array(whole.length + 1);
  let folded = '';
  let offset = 0;
  for (const character of text) {
    const lowered = character.toLocaleLowerCase();
    // Some locales lower a character differently in context, so the copy may outgrow `whole`.
    if (folded.length + lowered.length >= origin.length) {
      const grown = new Int32Array(origin.length * 2 + lowered.length);
      grown.set(origin);
      origin = grown;
    }
    origin[folded.length] = offset;
    origin.fill(-1, folded.length + 1, folded.length + lowered.length);
    folded += lowered;
    offset += character.length;
  }
  origin[folded.length] = text.length;
  return { text: folded, origin };
}

/**
 * The lowered copy of the last text searched without letter case, for the searches of the same
 * text that follow: each letter typed into the find field searches anew, and lowering a text of
 * tens of megabytes copies all of it each time.
 */
export class FoldedTexts {
  private last: { text: string; folded: Folded } | null = null;

  of(text: string): Folded {
    // Lengths first: only the same string object compares equal without reading it.
    const last = this.last;
    if (last && last.text.length === text.length && last.text === text) return last.folded;
    this.last = { text, folded: foldCase(text) };
    return this.last.folded;
  }

  /** Lets go of the copy (and the text it was made of). */
  forget(): void {
    this.last = null;
  }
}

/** The text compared with letter case or without it. */
function searchable(text: string, matchCase: boolean, folds?: FoldedTexts): Folded {
  if (matchCase) return { text, origin: null };
  return folds ? folds.of(text) : foldCase(text);
}

/**
 * Occurrences of `search` in `text`, from the start, never overlapping. Without `matchCase`
 * both are lowered first (`text` through `folds` when given); a hit that covers only part of a
 * character's lowered form is no occurrence of the text.
 */
export function findMatches(text: string, search: string, matchCase: boolean, folds?: FoldedTexts): Match[] {
  if (search === '') return [];
  const haystack = searchable(text, matchCase, folds);
  const needle = searchable(search, matchCase).text;
  const matches: Match[] = [];
  let from = 0;
  for (;;) {
    const at = haystack.text.indexOf(needle, from);
    if (at < 0) return matches;
    const after = at + needle.length;
    const { origin } = haystack;
    if (!origin) {
      matches.push({ start: at, end: after });
      from = after;
    } else if (origin[at]! >= 0 && origin[after]! >= 0) {
      matches.push({ start: origin[at]!, end: origin[after]! });
      from = after;
    } else {
      from = at + 1;
    }
  }
}

/** Whether two texts are equal, with letter case or without it. */
export function sameText(a: string, b: string, matchCase: boolean): boolean {
  return matchCase ? a === b : foldCase(a).text === foldCase(b).text;
}
