// Where the read view may take an image from: local files only, by absolute path.

/** Sources the read view never loads: web, embedded data, blob and file addresses. */
export const remoteSourcePattern = /^(?:https?|data|blob|file):/i;

export function isRemoteSource(source: string): boolean {
  return remoteSourcePattern.test(source.trim());
}

/**
 * The absolute path of a local image, or null. An absolute source (beginning with "/") is
 * taken as it is; a relative one is resolved against the folder of `documentPath`, with
 * ".." stopping at the root. Percent-escapes are decoded as UTF-8.
 */
export function resolveLocalImage(source: string | null | undefined, documentPath = ''): string | null {
  let text = (source ?? '').trim();
  if (text.startsWith('<')) text = text.slice(1);
  if (text.endsWith('>')) text = text.slice(0, -1);
  if (text === '' || isRemoteSource(text)) return null;
  try {
    text = decodeURIComponent(text);
  } catch {
    // A malformed escape: the text is resolved as written.
  }
  if (text.startsWith('/')) return text;

  if (!documentPath.startsWith('/')) return null;
  const folder = documentPath.slice(0, documentPath.lastIndexOf('/'));
  const segments: string[] = [];
  for (const segment of `${folder}/${text}`.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  if (segments.length === 0) return null;
  return '/' + segments.join('/');
}
