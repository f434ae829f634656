// Turns the built page files into what the executable stores: one Brotli stream per file
// (quality 11), the media type the page-file service answers with, and the policy hashes of
// the scripts.
import { createHash } from 'node:crypto';
import { brotliCompressSync, constants } from 'node:zlib';

const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const mediaTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// The PNG signature first, then the file name's extension, as the page-file service does.
export function mediaType(path, bytes) {
  if (Buffer.from(bytes.subarray(0, 8)).equals(pngSignature)) return 'image/png';
  const type = mediaTypes[path.slice(path.lastIndexOf('.'))];
  if (!type) throw new Error(`no media type for ${path}`);
  return type;
}

export function compress(bytes, text) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_MODE]: text ? constants.BROTLI_MODE_TEXT : constants.BROTLI_MODE_GENERIC,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

// "'sha256-" + Base64 of the digest + "'"
export function scriptHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

/** @param {{path: string, bytes: Uint8Array}[]} files */
export function pack(files) {
  const packed = [...files]
    .sort((a, b) => (a.path < b.path ? -1 : 1))
    .map(({ path, bytes }) => {
      const type = mediaType(path, bytes);
      return { path, bytes, mediaType: type, brotli: compress(bytes, type !== 'image/png') };
    });
  // File-name order of the scripts: clipboard, index, preview, purify.
  const scriptHashes = packed
    .filter((file) => file.mediaType === 'text/javascript')
    .sort((a, b) => (fileName(a.path) < fileName(b.path) ? -1 : 1))
    .map((file) => scriptHash(file.bytes));
  return { files: packed, scriptHashes };
}

function fileName(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}
