// TIFF files made on the spot for the window tests, as the clipboard of an image program holds
// them: RGB, deflate-compressed in strips.
import { deflateSync } from 'node:zlib';

const ROWS_PER_STRIP = 16;

/**
 * An RGB TIFF of `width` x `height` (a multiple of 16) in one colour. Every strip is the same,
 * so all of them point at one compressed strip: a few kilobytes hold any number of pixels.
 */
export function tiff(width, height, [r, g, b] = [30, 90, 200]) {
  const row = Buffer.alloc(width * 3);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], x * 3);
  const strip = deflateSync(Buffer.concat(Array.from({ length: ROWS_PER_STRIP }, () => row)));
  const strips = height / ROWS_PER_STRIP;

  const stripAt = 8;
  const bitsAt = stripAt + strip.length;
  const offsetsAt = bitsAt + 6;
  const countsAt = offsetsAt + strips * 4;
  const ifdAt = countsAt + strips * 4;
  // Tag, type (3 SHORT, 4 LONG), count, value or offset; in ascending order of tag.
  const entries = [
    [256, 4, 1, width],
    [257, 4, 1, height],
    [258, 3, 3, bitsAt],
    [259, 3, 1, 8], // deflate
    [262, 3, 1, 2], // RGB
    [273, 4, strips, strips === 1 ? stripAt : offsetsAt],
    [277, 3, 1, 3],
    [278, 4, 1, ROWS_PER_STRIP],
    [279, 4, strips, strips === 1 ? strip.length : countsAt],
    [284, 3, 1, 1], // pixels interleaved
  ];
  const ifd = Buffer.alloc(2 + entries.length * 12 + 4);
  ifd.writeUInt16LE(entries.length);
  entries.forEach(([tag, type, count, value], i) => {
    const at = 2 + i * 12;
    ifd.writeUInt16LE(tag, at);
    ifd.writeUInt16LE(type, at + 2);
    ifd.writeUInt32LE(count, at + 4);
    if (type === 3 && count === 1) ifd.writeUInt16LE(value, at + 8);
    else ifd.writeUInt32LE(value, at + 8);
  });

  const header = Buffer.from([0x49, 0x49, 42, 0, 0, 0, 0, 0]);
  header.writeUInt32LE(ifdAt, 4);
  const bits = Buffer.alloc(6);
  [0, 2, 4].forEach((at) => bits.writeUInt16LE(8, at));
  const offsets = Buffer.alloc(strips * 4);
  const counts = Buffer.alloc(strips * 4);
  for (let i = 0; i < strips; i += 1) {
    offsets.writeUInt32LE(stripAt, i * 4);
    counts.writeUInt32LE(strip.length, i * 4);
  }
  return Buffer.concat([header, strip, bits, offsets, counts, ifd]);
}
