// Draws the application icon — a page of text with a pen across its corner — at every size
// the program ships, as 8-bit RGBA PNG files beside this script:
//   node packaging/icons/draw-icons.mjs
// The PNGs are committed; run this again only to change the picture.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

export const sizes = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256];

const colours = {
  outline: [0x27, 0x35, 0x4f],
  page: [0xfb, 0xfc, 0xfe],
  fold: [0xc9, 0xd4, 0xe6],
  text: [0x7d, 0x8d, 0xab],
  pen: [0x2f, 0x6f, 0xeb],
  penEdge: [0xfb, 0xfc, 0xfe],
  nib: [0x27, 0x35, 0x4f],
};

// The picture on a unit square, back to front: each shape covers a point or not.
const page = [[0.17, 0.08], [0.55, 0.08], [0.73, 0.26], [0.73, 0.92], [0.17, 0.92]];
const pageInside = inset(page, 0.045);
const fold = [[0.55, 0.08], [0.55, 0.26], [0.73, 0.26]];
const penFrom = [0.9, 0.32];
const penTo = [0.6, 0.7];
const nibTip = [0.47, 0.86];

const shapes = [
  [colours.outline, (x, y) => inPolygon(page, x, y)],
  [colours.page, (x, y) => inPolygon(pageInside, x, y)],
  [colours.fold, (x, y) => inPolygon(fold, x, y)],
  [colours.outline, (x, y) => inPolygon(fold, x, y) && nearPolygonEdge(fold, x, y, 0.045)],
  [colours.text, (x, y) => nearSegment(x, y, [0.3, 0.42], [0.6, 0.42], 0.032)],
  [colours.text, (x, y) => nearSegment(x, y, [0.3, 0.56], [0.56, 0.56], 0.032)],
  [colours.text, (x, y) => nearSegment(x, y, [0.3, 0.7], [0.44, 0.7], 0.032)],
  // A light rim keeps the pen apart from the page outline at small sizes.
  [colours.penEdge, (x, y) => nearSegment(x, y, penFrom, penTo, 0.115) || inNib(x, y, 0.05)],
  [colours.nib, (x, y) => inNib(x, y, 0)],
  [colours.pen, (x, y) => nearSegment(x, y, penFrom, penTo, 0.075)],
];

function inNib(x, y, grow) {
  const [dx, dy] = normal(penFrom, penTo);
  const half = 0.075 + grow;
  const tip = [nibTip[0] - ((penTo[0] - penFrom[0]) / length(penFrom, penTo)) * grow * 1.5,
    nibTip[1] - ((penTo[1] - penFrom[1]) / length(penFrom, penTo)) * grow * 1.5];
  const a = [penTo[0] + dx * half, penTo[1] + dy * half];
  const b = [penTo[0] - dx * half, penTo[1] - dy * half];
  return inPolygon([a, b, tip], x, y);
}

function length(a, b) {
  return Math.hypot(b[0] - a[0], b[1] - a[1]);
}

function normal(a, b) {
  const l = length(a, b);
  return [-(b[1] - a[1]) / l, (b[0] - a[0]) / l];
}

function inPolygon(points, x, y) {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

function distanceToSegment(x, y, [ax, ay], [bx, by]) {
  const vx = bx - ax;
  const vy = by - ay;
  const t = Math.max(0, Math.min(1, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)));
  return Math.hypot(x - (ax + t * vx), y - (ay + t * vy));
}

function nearSegment(x, y, a, b, halfWidth) {
  return distanceToSegment(x, y, a, b) <= halfWidth;
}

function nearPolygonEdge(points, x, y, width) {
  return points.some((p, i) => nearSegment(x, y, p, points[(i + 1) % points.length], width / 2));
}

// The polygon moved inwards by `d` along each edge (convex corners only, as here).
function inset(points, d) {
  const n = points.length;
  const lines = points.map((p, i) => {
    const q = points[(i + 1) % n];
    const [nx, ny] = normal(p, q);
    return [[p[0] + nx * d, p[1] + ny * d], [q[0] + nx * d, q[1] + ny * d]];
  });
  return lines.map((line, i) => intersect(lines[(i + n - 1) % n], line));
}

function intersect([[x1, y1], [x2, y2]], [[x3, y3], [x4, y4]]) {
  const den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  const t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / den;
  return [x1 + t * (x2 - x1), y1 + t * (y2 - y1)];
}

// Each pixel averages a grid of samples; a sample takes the colour of the front-most shape.
export function render(size) {
  const grid = 8;
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < grid; sy++) {
        for (let sx = 0; sx < grid; sx++) {
          const x = (px + (sx + 0.5) / grid) / size;
          const y = (py + (sy + 0.5) / grid) / size;
          for (let s = shapes.length - 1; s >= 0; s--) {
            if (!shapes[s][1](x, y)) continue;
            const [cr, cg, cb] = shapes[s][0];
            r += cr; g += cg; b += cb; a += 1;
            break;
          }
        }
      }
      const o = (py * size + px) * 4;
      if (a > 0) {
        rgba[o] = Math.round(r / a);
        rgba[o + 1] = Math.round(g / a);
        rgba[o + 2] = Math.round(b / a);
        rgba[o + 3] = Math.round((a * 255) / (grid * grid));
      }
    }
  }
  return rgba;
}

export function encodePng(size, rgba) {
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0;
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA, deflate, no filter method, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  for (const size of sizes) {
    const file = new URL(`penvale-${size}.png`, import.meta.url);
    writeFileSync(file, encodePng(size, render(size)));
  }
}
