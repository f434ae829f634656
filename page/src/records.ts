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

/** The text form of a failure: a host message as it is, a page error as "Error: message". */
export function failureText(failure: unknown): string {
  return String(failure);
}
