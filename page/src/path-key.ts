// Paths as the host answers them: canonical POSIX paths on Linux, extended-length
// Windows paths elsewhere. Both forms must compare and name tabs sensibly.

const EXTENDED_PREFIX = '\\\\?\\';

function isWindowsForm(path: string): boolean {
  return /^[A-Za-z]:([\\/]|$)/.test(path) || path.startsWith('\\\\');
}

/** Comparison key of a document path; empty for an empty or missing path. */
export function pathKey(path: string | null | undefined): string {
  if (!path) return '';
  const hadPrefix = path.startsWith(EXTENDED_PREFIX);
  const rest = hadPrefix ? path.slice(EXTENDED_PREFIX.length) : path;
  // POSIX file systems are case-sensitive: their paths compare byte for byte.
  if (!hadPrefix && !isWindowsForm(rest)) return rest;
  return rest.replace(/\//g, '\\').toLocaleLowerCase();
}

/** The last component of a path; on POSIX paths a backslash is part of the name. */
export function fileName(path: string): string {
  const separators = isWindowsForm(path) ? /[\\/]/ : /\//;
  const parts = path.split(separators);
  return parts[parts.length - 1] ?? '';
}
