// Prints the user manual to PDF: manual.html with manual.css and the panel's font,
// rendered by the system's headless Chromium with no network.
//
// Usage: node source/resources/build-manual.mjs OUT.pdf
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const out = process.argv[2];
if (!out) {
  console.error('usage: build-manual.mjs OUT.pdf');
  process.exit(2);
}

const chromiumPath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const fontDir = join(root, 'node_modules/@fontsource-variable/hanken-grotesk/files');

// The font travels inside the document as data, so the page needs no file or network access.
function fontFace(subset, range) {
  const data = readFileSync(join(fontDir, `hanken-grotesk-${subset}-wght-normal.woff2`)).toString('base64');
  return `@font-face{font-family:'Hanken Grotesk';font-style:normal;font-weight:100 900;font-display:block;` +
         `src:url(data:font/woff2;base64,${data}) format('woff2');unicode-range:${range};}`;
}

const fonts = [
  fontFace('latin', 'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD'),
  fontFace('latin-ext', 'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF'),
].join('\n');

const css = readFileSync(join(here, 'manual.css'), 'utf8');
const html = readFileSync(join(here, 'manual.html'), 'utf8')
  .replace('<link rel="stylesheet" href="manual.css">', `<style>\n${fonts}\n${css}\n</style>`);

const profile = mkdtempSync(join(tmpdir(), 'bronk-manual-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    offline: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] ?? await context.newPage();
  await page.route('**/*', (route) => route.abort());
  await page.setContent(html, { waitUntil: 'load' });
  // Load every face up front: a PDF printed before the font arrives would use a fallback.
  const loaded = await page.evaluate(async () => {
    const faces = [...document.fonts];
    await Promise.all(faces.map((f) => f.load().catch(() => null)));
    return faces.length > 0 && faces.every((f) => f.status === 'loaded');
  });
  if (!loaded) throw new Error('the manual font did not load');

  const pdf = await page.pdf({
    format: 'A4',
    printBackground: true,
    preferCSSPageSize: true,
    displayHeaderFooter: true,
    headerTemplate: '<span></span>',
    footerTemplate: '<div style="font-size:7pt;width:100%;text-align:center;color:#888;">BRONK User Manual · <span class="pageNumber"></span></div>',
    tagged: true,
    outline: true,
  });
  writeFileSync(out, pdf);
} finally {
  if (context) await context.close();
  rmSync(profile, { recursive: true, force: true });
}
