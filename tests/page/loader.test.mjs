// The loader of the outer document, on small bundles made for each case
// with the same packer that makes the panel's page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { entry, outerDocument, islandJSON } from '../../source/page/bundle.mjs';
import { launch, newPage, PROVIDER_ROOT } from './helpers.mjs';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx?.close(); });

async function load(html, { until = () => document.getElementById('done') } = {}) {
  const page = await newPage(ctx, html);
  await page.goto(PROVIDER_ROOT);
  await page.waitForFunction(until, null, { timeout: 10000 });
  return page;
}

const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3"/></svg>';

test('every occurrence of a UUID is replaced; integrity and crossorigin go; the resource map is there for the first script', async () => {
  const text = entry('a.txt', 'text/plain', 'hello');
  const img = entry('pic.svg', 'image/svg+xml', SVG);
  const js = entry('s.js', 'text/javascript',
    'window.seen = {res: window.__resources, mode: document.compatMode}; document.body.insertAdjacentHTML("beforeend", "<i id=done></i>");');
  const weird = 'https://example.invalid/x</script><b>y.js';
  const template = '<!DOCTYPE html><html lang="en"><head data-x="1" class="h"><meta charset="utf-8"></head>' +
    `<body><p id="a" data-u="${text.uuid}">${text.uuid} and ${text.uuid}${img.uuid}</p>` +
    `<img id="i" src="${img.uuid}" integrity="sha384-abc" crossorigin="anonymous">` +
    `<template id="t"><b title="${img.uuid}">${text.uuid}<!--${text.uuid}--></b></template>` +
    `<script src="${js.uuid}" integrity='sha384-x' CROSSORIGIN></script></body></html>`;
  const page = await load(outerDocument({ entries: [text, img, js], ext: [{ id: weird, uuid: text.uuid }], template }));
  const r = await page.evaluate(() => {
    const a = document.getElementById('a');
    const img = document.getElementById('i');
    return {
      text: a.textContent, du: a.dataset.u, res: window.seen.res, mode: window.seen.mode,
      first: document.head.firstElementChild.outerHTML, headAttr: document.head.getAttribute('data-x'),
      imgAttrs: img.getAttributeNames(), imgW: img.naturalWidth, imgSrc: img.getAttribute('src'),
      leftover: document.querySelectorAll('[integrity], [crossorigin]').length,
      blobs: Object.keys(window.__resourceBlobs),
      inTemplate: document.getElementById('t').innerHTML,
    };
  });
  const url = r.du;
  assert.match(url, /^blob:/);
  assert.equal(r.text, `${url} and ${url}${r.imgSrc}`);
  assert.deepEqual(r.res, { [weird]: url }, 'the map is set, keys as they are, before the first script runs');
  assert.equal(r.mode, 'CSS1Compat');
  assert.equal(r.headAttr, '1');
  assert.equal(r.first, '<meta charset="utf-8">', 'nothing is put into the template');
  assert.deepEqual(r.imgAttrs.sort(), ['id', 'src']);
  assert.equal(r.imgW, 4);
  assert.equal(r.leftover, 0);
  assert.deepEqual(r.blobs, [url, r.imgSrc], 'scripts are not Blob-backed');
  assert.equal(r.inTemplate, `<b title="${r.imgSrc}">${url}<!--${url}--></b>`, 'inside a template element too');
  await page.close();
});

test('a font becomes a data URL: stored base64 reused when uncompressed, re-encoded after gunzip otherwise', async () => {
  const bytes = Buffer.from('wOF2 pretend font bytes \u00ff\u0000 with binary', 'latin1');
  const plain = entry('f1', 'font/woff2', bytes, { compress: false });
  const packed = entry('f2', 'font/woff2', Buffer.concat([bytes, Buffer.from('!')]), { compress: true });
  const odd = entry('f3', 'font/woff2; charset=x', bytes, { compress: false });
  const template = '<!DOCTYPE html><html><head><style id="s">' +
    `a{b:url("${plain.uuid}")} c{d:url("${packed.uuid}")} e{f:url("${odd.uuid}")}</style></head><body><i id="done"></i></body></html>`;
  const page = await load(outerDocument({ entries: [plain, packed, odd], template }));
  const css = await page.evaluate(() => document.getElementById('s').textContent);
  assert.ok(css.includes(`url("data:font/woff2;base64,${plain.data}")`));
  const b64 = Buffer.concat([bytes, Buffer.from('!')]).toString('base64');
  assert.ok(css.includes(`url("data:font/woff2;base64,${b64}")`));
  assert.match(css, /e\{f:url\("blob:/, 'a MIME type with parameters gets an object URL');
  await page.close();
});

test('a missing template island stops with "Error: missing bundle data" and leaves the pill', async () => {
  const html = outerDocument({ entries: [entry('a', 'text/plain', 'x')], template: '', islands: { template: null } });
  const page = await newPage(ctx, html);
  await page.goto(PROVIDER_ROOT);
  await page.waitForFunction(() => document.getElementById('__bundler_loading').textContent.startsWith('Error'));
  await page.waitForTimeout(50);
  assert.equal(await page.textContent('#__bundler_loading'), 'Error: missing bundle data');
  assert.ok(await page.isVisible('#__bundler_loading'));
  assert.ok(await page.isVisible('#__bundler_thumbnail'));
  assert.ok(page.log.console.some((m) => m.type === 'error' && m.text.includes('missing bundle data')));
  await page.close();
});

test('an entry that cannot be decoded becomes an empty Blob and the rest still loads', async () => {
  const bad = { ...entry('bad', 'text/css', 'a{}'), data: Buffer.from('not gzip at all').toString('base64') };
  const good = entry('good', 'text/javascript', 'document.body.insertAdjacentHTML("beforeend", "<i id=done></i>")');
  const template = `<!DOCTYPE html><html><head><link rel="stylesheet" href="${bad.uuid}"></head>` +
    `<body><script src="${good.uuid}"></script></body></html>`;
  const page = await load(outerDocument({ entries: [bad, good], template }));
  const r = await page.evaluate(() => {
    const href = document.querySelector('link').getAttribute('href');
    const blob = window.__resourceBlobs[href];
    return { href, size: blob.size, type: blob.type };
  });
  assert.match(r.href, /^blob:/);
  assert.deepEqual([r.size, r.type], [0, 'text/css']);
  assert.ok(page.log.console.some((m) => m.type === 'error' && m.text.startsWith(`Failed to decode asset ${bad.uuid}:`)));
  await page.close();
});

test('scripts run in document order, each src script finishing before the next; the resource map comes first', async () => {
  const a = entry('a.js', 'text/javascript', 'window.order = ["A:" + typeof window.__resources];');
  const b = entry('b.js', 'text/javascript', 'window.order.push("B"); document.body.insertAdjacentHTML("beforeend", "<i id=done></i>");');
  const template = `<!DOCTYPE html><html><head><script src="${a.uuid}"></script><script>window.order.push("inline")</script>` +
    `<script src="${b.uuid}"></script></head><body><script>window.order.push("body")</script>` +
    '<script type="text/x-later">window.order.push("never")</script></body></html>';
  const page = await load(outerDocument({ entries: [a, b], template }), {
    until: () => window.order && window.order.length === 4,
  });
  assert.deepEqual(await page.evaluate(() => window.order), ['A:object', 'inline', 'B', 'body']);
  await page.close();
});

test('script errors after the swap go to the banner; a failed resource only warns', async () => {
  const thrower = entry('t.js', 'text/javascript', '\n\nthrow new Error("boom");');
  const template = '<!DOCTYPE html><html><head></head><body><img id="m" src="missing.png">' +
    `<script src="${thrower.uuid}"></script><script>null.x</script></body></html>`;
  const page = await load(outerDocument({ entries: [thrower], template }), {
    until: () => document.getElementById('__bundler_err'),
  });
  await page.waitForTimeout(100);
  const banner = await page.evaluate(() => {
    const el = document.getElementById('__bundler_err');
    const cs = getComputedStyle(el);
    return { text: el.textContent, pos: cs.position, z: cs.zIndex, ws: cs.whiteSpace };
  });
  const lines = banner.text.split('\n');
  assert.equal(lines.length, 2, 'one line per error');
  assert.equal(lines[0], `[bundle] Uncaught Error: boom (${thrower.uuid}:3)`, 'a package script is named by its UUID');
  assert.match(lines[1], /^\[bundle\] Uncaught TypeError: Cannot read properties of null/);
  assert.deepEqual([banner.pos, banner.z, banner.ws], ['fixed', '99999', 'pre-wrap']);
  assert.ok(page.log.console.some((m) => m.type === 'warning' &&
    m.text.startsWith('[bundle] resource failed to load: IMG https://juce.backend/missing.png')));
  await page.close();
});

test('without DecompressionStream each compressed entry warns and keeps its bytes', async () => {
  const js = entry('c.txt', 'text/plain', 'window.x = 1');
  const template = `<!DOCTYPE html><html><head><link rel="help" href="${js.uuid}"></head><body><i id="done"></i></body></html>`;
  const page = await newPage(ctx, outerDocument({ entries: [js], template }));
  await page.addInitScript(() => { delete window.DecompressionStream; });
  await page.goto(PROVIDER_ROOT);
  await page.waitForFunction(() => document.getElementById('done'));
  await page.waitForTimeout(50);
  assert.ok(page.log.console.some((m) => m.type === 'warning' &&
    m.text === `DecompressionStream not available, asset ${js.uuid} may not render`));
  const size = await page.evaluate(() => Object.values(window.__resourceBlobs)[0].size);
  assert.equal(size, gzipSync(Buffer.from('window.x = 1'), { level: 9 }).length);
  await page.close();
});

test('island JSON never holds "</" or "<!--", nor anything beyond ASCII', () => {
  const value = { a: '</script><!-- x -->', b: ['</style>'], c: 'G#0 \u00b7 26.0 Hz \u25be \u{1f941}' };
  const text = islandJSON(value);
  assert.ok(!text.includes('</') && !text.includes('<!--'));
  assert.match(text, /^[\x20-\x7e]*$/);
  assert.deepEqual(JSON.parse(text), value);
});
