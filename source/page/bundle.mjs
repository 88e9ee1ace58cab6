// The outer document: manifest entries, data islands and the shell
// around them. Generic: it knows nothing about the panel (build.mjs does).
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { createHash } from 'node:crypto';

const here = new URL('.', import.meta.url);
const read = (name) => readFileSync(new URL(name, here), 'utf8');

// A lower-case 8-4-4-4-12 UUID derived from a resource's name and bytes, so that
// the same inputs always pack to the same file.
export function uuidFor(name, bytes) {
  const h = createHash('sha256').update(name).update('\0').update(bytes).digest('hex');
  const v = (parseInt(h[16], 16) & 0x3 | 0x8).toString(16);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-${v}${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

// One manifest entry; scripts and other text are stored gzip-compressed, files
// that are compressed already (woff2) are stored as they are.
export function entry(name, mime, bytes, { compress = true } = {}) {
  const buf = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes);
  const stored = compress ? gzipSync(buf, { level: 9 }) : buf;
  return { uuid: uuidFor(name, buf), mime, compressed: compress, data: stored.toString('base64') };
}

// JSON for a data island: "</" and "<!--" cannot end or confuse the script element.
// Characters beyond ASCII are written as escapes: a document that is ASCII throughout
// is decoded and parsed by the browser as 8-bit text, in half the time.
export function islandJSON(value) {
  return JSON.stringify(value).replace(/<\//g, '<\\u002F').replace(/<!--/g, '<\\u0021--')
    .replace(/[\u0080-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

// Text that will sit inside a <script> element verbatim must not close it.
export function assertScriptSafe(what, text) {
  if (/<\/script/i.test(text) || /<!--/.test(text)) {
    throw new Error(`${what} contains "</script" or "<!--" and cannot be inlined`);
  }
}

// The whole outer document. `islands` may leave out any island (for tests of the
// loader's failure paths) by setting it to null.
export function outerDocument({ entries, ext = [], pageOrder = [], template, loader, islands = {} }) {
  const manifest = {};
  for (const e of entries) manifest[e.uuid] = { mime: e.mime, compressed: e.compressed, data: e.data };
  const parts = {
    manifest: islandJSON(manifest),
    ext_resources: islandJSON(ext),
    page_order: islandJSON(pageOrder),
    template: islandJSON(template),
    ...islands,
  };
  const order = ['manifest', 'ext_resources', 'page_order', 'template'];
  const html = order.filter((k) => parts[k] != null)
    .map((k) => `<script type="__bundler/${k}">${parts[k]}</script>`).join('\n');
  const loaderText = loader ?? read('loader.js');
  assertScriptSafe('loader.js', loaderText);
  return read('outer.html')
    .replace('%%LOADER%%', () => loaderText.trim())
    .replace('%%ISLANDS%%', () => html);
}
