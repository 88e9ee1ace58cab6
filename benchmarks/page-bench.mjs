#!/usr/bin/env node
// Measures the packed panel page: its size, the time from navigation to
// window.RQ in headless Chromium, and the time of one render during a knob drag.
//   node benchmarks/page-bench.mjs [--runs N]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { buildPage } from '../source/page/build.mjs';

const RUNS = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 20;
const ROOT_URL = 'https://juce.backend/';
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, min: s[0], median: q(0.5), p95: q(0.95), max: s[s.length - 1] };
};
const ms = (v) => v.toFixed(2) + ' ms';
const line = (name, st) => console.log(`${name.padEnd(34)} median ${ms(st.median)}  p95 ${ms(st.p95)}  ` +
  `min ${ms(st.min)}  max ${ms(st.max)}  (n=${st.n})`);

const t0 = performance.now();
const html = buildPage();
const packMs = performance.now() - t0;
console.log(`packed page                        ${Buffer.byteLength(html)} bytes (reference page 528515), packed in ${ms(packMs)}`);

const profile = mkdtempSync(join(tmpdir(), 'bronk-bench-'));
const ctx = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, viewport: { width: 1024, height: 580 },
});
await ctx.route('**/*', (route) => (route.request().url() === ROOT_URL
  ? route.fulfill({ status: 200, contentType: 'text/html', body: html }) : route.abort()));
// Notes the moment the page publishes window.RQ, in ms since navigation start.
await ctx.addInitScript(() => {
  let rq;
  Object.defineProperty(window, 'RQ', {
    configurable: true,
    get() { return rq; },
    set(v) { rq = v; if (!window.__rqAt) window.__rqAt = performance.now(); },
  });
});

const boots = [];
for (let i = 0; i < RUNS; i++) {
  const page = await ctx.newPage();
  await page.goto(ROOT_URL);
  await page.waitForFunction(() => window.__rqAt);
  boots.push(await page.evaluate(() => window.__rqAt));
  await page.close();
}
console.log(`navigation -> window.RQ, first run  ${ms(boots[0])}`);
line('navigation -> window.RQ', stats(boots));

// One render = a mouse move of a drag, through React's scheduling, to the end of
// the commit that changes the DOM (seen by a MutationObserver).
const page = await ctx.newPage();
await page.goto(ROOT_URL);
await page.waitForFunction(() => window.__rqAt);
for (const [bind, label] of [['bronk.decay', 'render per move, BRONK DECAY'], ['bronk.level', 'render per move, BRONK LEVEL'],
  ['output', 'render per move, OUTPUT']]) {
  const times = await page.evaluate(async ({ bind, moves }) => {
    const root = document.getElementById('th-root');
    const dial = document.querySelector(`.knob[data-bind="${bind}"] .dial`);
    const r = dial.getBoundingClientRect();
    const x = r.left + 24, y = r.top + 24;
    dial.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: x, clientY: y, button: 0 }));
    const out = [];
    for (let i = 0; i < moves; i++) {
      const dy = Math.round(40 * Math.sin(i / 7)) + (i % 2 ? 0.5 : 0);
      const start = performance.now();
      const changed = await new Promise((resolve) => {
        const mo = new MutationObserver(() => { mo.disconnect(); clearTimeout(t); resolve(true); });
        const t = setTimeout(() => { mo.disconnect(); resolve(false); }, 100);
        mo.observe(root, { subtree: true, attributes: true, characterData: true, childList: true });
        window.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x, clientY: y - dy }));
      });
      if (changed) out.push(performance.now() - start); // a move that changes nothing on screen is not counted
      await new Promise((res) => setTimeout(res, 4));
    }
    window.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    return out.slice(10); // the first moves warm the engine up
  }, { bind, moves: 210 });
  line(label, stats(times));
}
await ctx.close();
rmSync(profile, { recursive: true, force: true });
