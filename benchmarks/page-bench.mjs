#!/usr/bin/env node
// Measures the packed panel page: its size, the time from navigation to a usable
// panel in headless Chromium (cold: a fresh browser for every run; warm: further
// openings in one browser), and the time of one render during a knob drag.
//   node benchmarks/page-bench.mjs [--runs N] [--cold N] [--webkit N] [--against OTHER.html]
// --against alternates the cold runs with another packed page (an older build, say),
// so that both see the same load on a shared machine.
// "window.RQ" is the moment the panel has rendered and publishes its script
// interface; "painted" is the end of the first frame that shows the panel. The same
// harness opening an empty page gives the floor that the browser and the harness cost.
// The WebKitGTK figures come from tests/page/webkit-check.py under Xvfb, a fresh
// web process each run (skipped without xvfb-run or python3-gi).
import { mkdtempSync, rmSync, writeFileSync, existsSync, readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { buildPage } from '../source/page/build.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  const v = i > 0 ? Number(process.argv[i + 1]) : NaN;
  return Number.isInteger(v) && v >= 0 ? v : fallback;
};
const RUNS = arg('--runs', 20);
const AGAINST = process.argv.includes('--against') ? process.argv[process.argv.indexOf('--against') + 1] : null;
const COLD = arg('--cold', 9);
const WEBKIT = arg('--webkit', 9);
const ROOT_URL = 'https://juce.backend/';
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const EMPTY_PAGE = '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>' +
  '<div id="th-root" style="width:10px;height:10px"></div><script>' +
  'document.addEventListener("DOMContentLoaded",function(){window.RQ={};});</script></body></html>';

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, min: s[0], median: q(0.5), p95: q(0.95), max: s[s.length - 1] };
};
const ms = (v) => v.toFixed(1) + ' ms';
const load = () => loadavg()[0].toFixed(2);
const line = (name, st) => console.log(`${name.padEnd(40)} median ${ms(st.median)}  p95 ${ms(st.p95)}  ` +
  `min ${ms(st.min)}  max ${ms(st.max)}  (n=${st.n}, load ${load()})`);

// Reports, in ms since navigation start, when the page publishes window.RQ and when
// the first frame that shows the panel has been drawn. The figures come back as a
// console message: polling for them from the harness would run the harness's own
// scripts in the page while it boots, and count them.
const BOOT_MARK = '[bench] boot ';
function markBoot(mark) {
  let rq;
  Object.defineProperty(window, 'RQ', {
    configurable: true,
    get() { return rq; },
    set(v) {
      rq = v;
      if (window.__rqAt) return;
      const rqAt = window.__rqAt = performance.now();
      // The panel may wait for its font before it shows: the first frame with its box.
      const frame = () => {
        const root = document.getElementById('th-root');
        if (root && root.offsetWidth > 0) setTimeout(() => console.debug(mark + JSON.stringify([rqAt, performance.now()])), 0);
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    },
  });
}

async function open(html, viewport = { width: 1024, height: 580 }) {
  const profile = mkdtempSync(join(tmpdir(), 'bronk-bench-'));
  const ctx = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args: FLAGS, viewport,
  });
  await ctx.route('**/*', (route) => (route.request().url() === ROOT_URL
    ? route.fulfill({ status: 200, contentType: 'text/html', body: html }) : route.abort()));
  await ctx.addInitScript(markBoot, BOOT_MARK);
  return { ctx, close: async () => { await ctx.close(); rmSync(profile, { recursive: true, force: true }); } };
}

async function boot(ctx) {
  const page = await ctx.newPage();
  let timer;
  const times = new Promise((resolve, reject) => {
    page.on('console', (m) => { if (m.text().startsWith(BOOT_MARK)) resolve(JSON.parse(m.text().slice(BOOT_MARK.length))); });
    timer = setTimeout(() => reject(new Error('the panel did not boot within 30 s')), 30000);
  });
  await page.goto(ROOT_URL, { waitUntil: 'commit' });
  const [rq, paint] = await times.finally(() => clearTimeout(timer));
  return { page, rq, paint };
}

// Cold boots, a fresh browser each; several pages are opened in turn, run by run.
async function coldBoots(htmls, runs) {
  const out = htmls.map(() => ({ rq: [], paint: [] }));
  for (let i = 0; i < runs; i++) {
    for (let k = 0; k < htmls.length; k++) {
      const b = await open(htmls[k]);
      const r = await boot(b.ctx);
      out[k].rq.push(r.rq);
      out[k].paint.push(r.paint);
      await b.close();
    }
  }
  return out;
}

const t0 = performance.now();
const html = buildPage();
const packMs = performance.now() - t0;
console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
console.log(`${'packed page'.padEnd(40)} ${Buffer.byteLength(html)} bytes (reference page 528515), packed in ${ms(packMs)}`);

const [floor] = await coldBoots([EMPTY_PAGE], COLD);
line('empty page, cold (harness floor)', stats(floor.rq));
const [cold, other] = await coldBoots(AGAINST ? [html, readFileSync(AGAINST, 'utf8')] : [html], COLD);
line('navigation -> window.RQ, cold', stats(cold.rq));
line('navigation -> panel painted, cold', stats(cold.paint));
if (other) {
  line(`  ${AGAINST}: window.RQ, cold`, stats(other.rq));
  line(`  ${AGAINST}: painted, cold`, stats(other.paint));
}

const warm = { rq: [], paint: [] };
const { ctx, close } = await open(html);
for (let i = 0; i < RUNS; i++) {
  const r = await boot(ctx);
  warm.rq.push(r.rq);
  warm.paint.push(r.paint);
  await r.page.close();
}
if (RUNS > 0) {
  line('navigation -> window.RQ, warm', stats(warm.rq));
  line('navigation -> panel painted, warm', stats(warm.paint));
}

// One render = a pointer move of a drag, through React's scheduling, to the end of
// the commit that changes the DOM (seen by a MutationObserver).
const { page } = await boot(ctx);
for (const [bind, label] of [['bronk.decay', 'render per move, BRONK DECAY'], ['bronk.level', 'render per move, BRONK LEVEL'],
  ['output', 'render per move, OUTPUT']]) {
  const times = await page.evaluate(async ({ bind, moves }) => {
    const root = document.getElementById('th-root');
    const dial = document.querySelector(`.knob[data-bind="${bind}"] .dial`);
    const r = dial.getBoundingClientRect();
    const x = r.left + 24, y = r.top + 24;
    const pointer = (type, init) => new PointerEvent(type, {
      bubbles: true, cancelable: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, ...init,
    });
    dial.dispatchEvent(pointer('pointerdown', { clientX: x, clientY: y, button: 0, buttons: 1 }));
    const out = [];
    for (let i = 0; i < moves; i++) {
      const dy = Math.round(40 * Math.sin(i / 7)) + (i % 2 ? 0.5 : 0);
      const start = performance.now();
      const changed = await new Promise((resolve) => {
        const mo = new MutationObserver(() => { mo.disconnect(); clearTimeout(t); resolve(true); });
        const t = setTimeout(() => { mo.disconnect(); resolve(false); }, 100);
        mo.observe(root, { subtree: true, attributes: true, characterData: true, childList: true });
        window.dispatchEvent(pointer('pointermove', { clientX: x, clientY: y - dy, button: -1, buttons: 1 }));
      });
      if (changed) out.push(performance.now() - start); // a move that changes nothing on screen is not counted
      await new Promise((res) => setTimeout(res, 4));
    }
    window.dispatchEvent(pointer('pointerup', { clientX: x, clientY: y, button: 0, buttons: 0 }));
    return out.slice(10); // the first moves warm the engine up
  }, { bind, moves: 210 });
  if (times.length < 100) throw new Error(`${label}: only ${times.length} moves changed the panel`);
  line(label, stats(times));
}
await close();

const webkitCheck = fileURLToPath(new URL('../tests/page/webkit-check.py', import.meta.url));
const haveWebKit = existsSync('/usr/bin/xvfb-run') && spawnSync('/usr/bin/python3',
  ['-c', "import gi; gi.require_version('WebKit2', '4.1'); from gi.repository import WebKit2"]).status === 0;
if (haveWebKit && WEBKIT > 0) {
  const scratch = mkdtempSync(join(tmpdir(), 'bronk-bench-webkit-'));
  const files = [join(scratch, 'page.html')];
  writeFileSync(files[0], html);
  if (AGAINST) files.push(AGAINST);
  const wk = files.map(() => ({ rq: [], paint: [] }));
  for (let i = 0; i < WEBKIT; i++) {
    files.forEach((file, k) => {
      const run = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x800x24', '/usr/bin/python3', webkitCheck, file,
        join(scratch, 'shot.png')], { encoding: 'utf8', timeout: 120000 });
      if (run.status !== 0) throw new Error(`webkit-check.py failed: ${run.stderr}${run.stdout}`);
      const { timing } = JSON.parse(run.stdout).after;
      wk[k].rq.push(timing.rq);
      wk[k].paint.push(timing.paint);
    });
  }
  rmSync(scratch, { recursive: true, force: true });
  line('WebKitGTK: navigation -> window.RQ', stats(wk[0].rq));
  line('WebKitGTK: navigation -> panel painted', stats(wk[0].paint));
  if (AGAINST) {
    line(`  ${AGAINST}: WebKitGTK window.RQ`, stats(wk[1].rq));
    line(`  ${AGAINST}: WebKitGTK painted`, stats(wk[1].paint));
  }
} else {
  if (WEBKIT > 0) console.log('WebKitGTK                                skipped (no xvfb-run or python3-gi)');
}
console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
