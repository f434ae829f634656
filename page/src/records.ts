// Records exchanged with the host, as the host's commands answer and take them.

/** An opened or saved document. */
export interface DocumentRecord {
  id: string;
  path: string;
  text: string;
  encoding: string;
  revision: string;
}

/** The recovery record of one tab with unsaved changes. */
export interface Draft {
  id: string;
  path: string;
  text: string;
  saved_text: string;
  revision: string;
  mode: string;
}

/**
 * A text with the strings it was joined from. The engine keeps a string built with `+` as a
 * join of its parts until its characters are read, and reading it then copies all of it: the
 * bridge sends a large text from its parts, so that a drafts write or a save of a text of tens
 * of megabytes typed into never copies it whole.
 */
export interface JoinedText {
  readonly text: string;
  readonly parts: readonly string[];
}

/** A text to send: a string, or a string with its parts. */
export type OutgoingText = string | JoinedText;

/** `text` with its parts when `joined` is known to be it, else `text` itself. */
export function outgoingText(text: string, joined: JoinedText | null | undefined): OutgoingText {
  // Only the same string object is `===` without reading its characters: an equal-length
  // other one would be read whole, so the lengths are compared first.
  return joined && joined.text.length === text.length && joined.text === text ? joined : text;
}

/** The text form of a failure: a host message as it is, a page error as "Error: message". */
export function failureText(failure: unknown): string {
  return String(failure);
}
