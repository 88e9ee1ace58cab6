// The two glasses: furniture, the IN and SYNTH paths against a
// transcription of the drawing formulas, the layer labels and the glass texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePanelPerTest, push, settle } from './helpers.mjs';

let page;
usePanelPerTest((p) => { page = p; });

// ---- reference, written from the drawing formulas
const T0 = 0.02, TW = 0.32;
const X = (tau) => 6 + Math.min(1, Math.max(0, tau / TW)) * 396;
function noise(i) {
  let x = (i * 1103515245 + 12345) % 2 ** 31;
  x = x ^ Math.floor(x / 2 ** 13);
  x = (x * 1664525 + 1013904223) % 2 ** 31;
  return x / (2 ** 31 - 1) * 2 - 1;
}
const phase = (f, t, r, td) => 2 * Math.PI * f * (t + r * td * (1 - Math.exp(-t / td)));
const pt = (first, x, y) => (first ? 'M' : ' L') + x.toFixed(1) + ' ' + y.toFixed(1);

function inPath(f) {
  const r = 2 ** (9 / 12) - 1;
  let d = '';
  for (let i = 0; i <= 396; i++) {
    const t = i / 396 * TW - T0;
    const a = t < 0 ? 0 : 0.92 * Math.exp(-t / 0.11) * Math.sin(phase(f, t, r, 0.028)) +
      0.35 * Math.exp(-t / 0.004) * noise(i) * (i % 2 === 1 ? 1 : 0.6);
    d += pt(i === 0, 6 + i, 79 - 68 * a);
  }
  return d;
}

const DEFAULTS = { bronkOn: true, thudOn: true, thwOn: true, bronkLvl: -3, thudLvl: -3, thwLvl: -12,
  bronkDec: 280, thudDec: 140, thwDec: 18, drop: 7, hpf: 1200, noise: 'PINK', thudRatio: 1.5, pitch: 440 };

function noteOf(h, pitch) {
  const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  const c0 = pitch * 2 ** (-57 / 12);
  const k = Math.min(60, Math.max(0, Math.floor(12 * Math.log2(h / c0) + 0.5)));
  return names[k % 12] + Math.floor(k / 12);
}

function synth(over, f) {
  const s = { ...DEFAULTS, ...over };
  const lv = (db) => 10 ** (db / 20);
  const AB = s.bronkOn ? lv(s.bronkLvl) : 0, ATH = s.thudOn ? lv(s.bronkLvl) * lv(s.thudLvl) : 0;
  const ATW = s.thwOn ? lv(s.thwLvl) : 0;
  const tB = s.bronkDec / 1000 / 4.6, tTH = s.thudDec / 1000 / 4.6, tTW = s.thwDec / 1000 / 4.6;
  const r = 2 ** (s.drop / 12) - 1, peak = Math.max(1.2, AB + ATH + ATW), K = 68 / peak;
  const hp = Math.min(1, (s.hpf - 500) / 7500 + (s.noise === 'WHITE' ? 0.45 : 0));
  const out = { sum: '', envB: '', envTH: '', envTW: '' };
  for (let i = 0; i <= 396; i++) {
    const t = i / 396 * TW - T0;
    let a = 0;
    if (t >= 0) {
      const ph = phase(f, t, r, 0.04);
      const n = noise(i) * (1 - 0.5 * hp) + (noise(i) - noise(i - 1)) * 0.6 * hp;
      a = (AB * Math.exp(-t / tB) * Math.sin(ph) + ATH * Math.exp(-t / tTH) * Math.sin(s.thudRatio * ph) +
        ATW * Math.exp(-t / tTW) * n * 1.6) / peak;
      const first = out.envB === '';
      out.envB += pt(first, 6 + i, 79 - AB * Math.exp(-t / tB) * K);
      out.envTH += pt(first, 6 + i, 79 - ATH * Math.exp(-t / tTH) * K);
      out.envTW += pt(first, 6 + i, 79 - 1.6 * ATW * Math.exp(-t / tTW) * K);
    }
    out.sum += pt(i === 0, 6 + i, 79 - 68 * Math.min(1.1, Math.max(-1.1, a)));
  }
  const label = (text, c, at, A, tau) => {
    const e = A * Math.exp(-at / tau) / peak;
    const y = e >= 0.18 ? 79 - 68 * e - 14 : 79 - 68 * 0.18 - 14;
    return { text, c, x: Math.round(X(T0 + at) + 6), y: Math.round(Math.min(130, Math.max(2, y))) };
  };
  out.labels = [];
  if (s.thwOn) out.labels.push(label('THWACK', 'rgb(197, 197, 197)', 0.004, 1.6 * ATW, tTW));
  if (s.thudOn) out.labels.push(label('THUD · ' + noteOf(f * s.thudRatio, s.pitch), 'rgb(237, 147, 177)', 0.075, ATH, tTH));
  if (s.bronkOn) out.labels.push(label('BRONK · ' + noteOf(f, s.pitch), 'rgb(244, 192, 209)', 0.165, AB, tB));
  return out;
}

const G0 = 440 * 2 ** ((7 - 57) / 12);

// ---- what the page drew
async function drawn() {
  return page.evaluate(() => {
    const g = document.querySelector('.glass[data-bind="glass.synth"]');
    const d = (sel) => g.querySelector(sel).getAttribute('d');
    return {
      sum: d('.syn-trace'), glow: d('.syn-glow'), envB: d('.env-bronk'), envTH: d('.env-thud'), envTW: d('.env-thwack'),
      labels: [...g.querySelectorAll('.syn-lbl')].map((l) => ({ text: l.textContent, c: getComputedStyle(l).color,
        x: parseFloat(l.style.left), y: parseFloat(l.style.top) })),
      head: g.querySelector('.g-info').textContent, foot: g.querySelector('.g-foot-l').textContent,
    };
  });
}

async function assertSynth(over, f) {
  const want = synth(over, f), got = await drawn();
  for (const k of ['sum', 'envB', 'envTH', 'envTW']) assert.equal(got[k], want[k], k);
  assert.equal(got.glow, got.sum);
  assert.deepEqual(got.labels, want.labels);
  return got;
}

test('noise, phase and the IN trace follow the formulas', async () => {
  const n = await page.evaluate(() => [0, 1, 2, 396].map((i) => window.DC.component._noise(i)));
  assert.deepEqual(n.slice(0, 3).map((v) => v.toFixed(5)), ['-0.91994', '0.35651', '0.91353']);
  assert.deepEqual(n, [0, 1, 2, 396].map(noise));
  const ph = await page.evaluate(() => window.DC.component._phase(49, 0.01, 0.5, 0.04));
  assert.ok(Math.abs(ph - phase(49, 0.01, 0.5, 0.04)) < 1e-12);
  const d = await page.getAttribute('.in-trace', 'd');
  assert.equal(d, inPath(49));
  assert.equal(d.split(' L').length, 397);
  assert.ok(d.startsWith('M6.0 79.0 L7.0 79.0'));
  await page.evaluate(() => window.RQ.setF0(73.4));
  await settle(page);
  assert.equal(await page.getAttribute('.in-trace', 'd'), inPath(73.4));
  // Nothing else changes the IN glass.
  await push(page, [['freq', 40], ['drop', 0], ['bronk.level', 12]]);
  assert.equal(await page.getAttribute('.in-trace', 'd'), inPath(73.4));
});

test('plot furniture is drawn first in both plots', async () => {
  const plots = await page.evaluate(() => [...document.querySelectorAll('.plot svg')].map((svg) => ({
    box: svg.getAttribute('viewBox'), w: svg.getBoundingClientRect().width, h: svg.getBoundingClientRect().height,
    lines: [...svg.querySelectorAll('line')].map((l) => {
      const cs = getComputedStyle(l);
      return [['x1', 'y1', 'x2', 'y2'].map((a) => l.getAttribute(a)).join(' '), cs.stroke, cs.strokeDasharray, cs.strokeWidth];
    }),
    firstIsLine: svg.firstElementChild.tagName === 'line',
  })));
  const want = [['6 79 402 79', 'rgb(42, 42, 42)', 'none', '1px'], ['105 8 105 150', 'rgb(36, 36, 36)', 'none', '1px'],
    ['204 8 204 150', 'rgb(36, 36, 36)', 'none', '1px'], ['303 8 303 150', 'rgb(36, 36, 36)', 'none', '1px'],
    ['30.8 8 30.8 150', 'rgb(107, 107, 107)', '3px, 4px', '1px']];
  for (const p of plots) {
    assert.deepEqual([p.box, p.w, p.h], ['0 0 408 158', 408, 158]);
    assert.deepEqual(p.lines, want);
    assert.ok(p.firstIsLine);
  }
  const order = await page.$$eval('.glass[data-bind="glass.synth"] path', (ps) => ps.map((p) => {
    const cs = getComputedStyle(p);
    return [p.getAttribute('class'), cs.stroke, cs.strokeWidth, cs.strokeDasharray];
  }));
  assert.deepEqual(order, [
    ['env env-thwack', 'rgb(107, 107, 107)', '1px', '2px, 3px'], ['env env-thud', 'rgb(153, 53, 86)', '1px', '2px, 3px'],
    ['env env-bronk', 'rgb(212, 83, 126)', '1px', '2px, 3px'], ['syn-glow', 'rgba(237, 147, 177, 0.22)', '5px', 'none'],
    ['syn-trace', 'rgb(237, 147, 177)', '1.5px', 'none']]);
  const inTrace = await page.$eval('.in-trace', (p) => [getComputedStyle(p).stroke, getComputedStyle(p).strokeWidth]);
  assert.deepEqual(inTrace, ['rgb(235, 235, 235)', '1.4px']);
});

test('the SYNTH trace, envelopes and labels at the initial values', async () => {
  const got = await assertSynth({}, G0);
  assert.deepEqual(got.labels.map((l) => [l.text, l.x]), [['THWACK', 42], ['THUD · D1', 130], ['BRONK · G0', 241]]);
  assert.ok(got.envB.startsWith('M31.0 '), 'envelopes begin at the onset');
  assert.equal(got.sum.split(' L').length, 397);
  assert.equal(got.head, 'FREQ G0 24.5 Hz · DROP +7 st');
  assert.equal(got.foot, 'MONO · REPLACE below 55.1 Hz');
});

test('all three layers off: a flat sum, flat envelopes from the onset, no label', async () => {
  await push(page, [['bronk.on', false], ['thud.on', false], ['thwack.on', false]]);
  const got = await assertSynth({ bronkOn: false, thudOn: false, thwOn: false }, G0);
  assert.ok(got.sum.split(/M| L/).filter(Boolean).every((p) => p.endsWith(' 79.0')));
  for (const k of ['envB', 'envTH', 'envTW']) {
    assert.ok(got[k].startsWith('M31.0 79.0'));
    assert.ok(got[k].split(' L').every((p) => p.endsWith(' 79.0')));
  }
  assert.deepEqual(got.labels, []);
});

test('loud levels shrink the picture to fit; quiet ones stay small', async () => {
  const loud = { bronkLvl: 12, thudLvl: 12, thwLvl: 0, noise: 'WHITE', hpf: 6000, thudRatio: 0.75 };
  await push(page, [['bronk.level', 12], ['thud.level', 12], ['thwack.level', 0], ['thwack.noise', 'WHITE'],
    ['thwack.hpf', 6000], ['thud.ratio', 0]]);
  const got = await assertSynth(loud, G0);
  const ys = got.sum.split(/M| L/).filter(Boolean).map((p) => parseFloat(p.split(' ')[1]));
  assert.ok(Math.min(...ys) >= 79 - 68 * 1.1 - 0.05 && Math.max(...ys) <= 79 + 68 * 1.1 + 0.05);
  const quiet = { bronkLvl: -24, thudLvl: -24, thwLvl: -48 };
  await push(page, [['bronk.level', -24], ['thud.level', -24], ['thwack.level', -48], ['thwack.noise', 'PINK'],
    ['thwack.hpf', 1200], ['thud.ratio', 1]]);
  const q = await assertSynth(quiet, G0);
  const qy = q.sum.split(/M| L/).filter(Boolean).map((p) => parseFloat(p.split(' ')[1]));
  assert.ok(Math.max(...qy.map((y) => Math.abs(y - 79))) < 68 * 0.07 / 1.2 + 0.1, 'divisor 1.2 keeps quiet settings small');
  assert.ok(q.labels.every((l) => l.y === Math.round(79 - 68 * 0.18 - 14)), 'labels never sink into the waveform');
});

test('DROP in the header, TRACK, ADD and a fifth down', async () => {
  const head = async () => (await drawn()).head;
  await push(page, [['drop', 0]]);
  assert.equal(await head(), 'FREQ G0 24.5 Hz · DROP OFF');
  await assertSynth({ drop: 0 }, G0);
  await push(page, [['drop', 0.4]]);
  assert.equal(await head(), 'FREQ G0 24.5 Hz · DROP OFF');
  await push(page, [['drop', 0.5]]);
  assert.equal(await head(), 'FREQ G0 24.5 Hz · DROP +1 st');
  await push(page, [['drop', 24], ['freq', 'A2']]);
  assert.equal(await head(), 'FREQ A2 110 Hz · DROP +24 st');
  await assertSynth({ drop: 24 }, 110);

  await page.evaluate(() => window.RQ.setF0(61.7));
  await push(page, [['track', true], ['drop', 7]]);
  assert.equal(await head(), 'FREQ TRACK 61.7 Hz · DROP +7 st');
  const tracked = await assertSynth({}, 61.7);
  assert.equal(tracked.labels[2].text, 'BRONK · B1');
  assert.equal(await page.textContent('.well-bronk .sub'), 'BATTER HEAD · B1 · 61.7 Hz');

  await push(page, [['track', false], ['freq', 7], ['source', 'ADD']]);
  assert.equal((await drawn()).foot, 'MONO · ADD · 24.5 Hz');
  await push(page, [['thud.ratio', '5th ↓'], ['source', 'REPLACE']]);
  const down = await assertSynth({ thudRatio: 0.75 }, G0);
  assert.equal(down.labels[1].text, 'THUD · D0');
  assert.equal(down.foot, 'MONO · REPLACE below 36.7 Hz');
  assert.equal(await page.textContent('.well-thud .sub'), 'RESO HEAD · D0 · 18.4 Hz');
  await push(page, [['pitch', 432]]);
  await assertSynth({ thudRatio: 0.75, pitch: 432 }, 432 * 2 ** (-50 / 12));
});

test('glass texts, and dimming by SOLO and ENGAGED', async () => {
  const texts = await page.evaluate(() => [...document.querySelectorAll('.glass')].map((g) => ({
    bind: g.dataset.bind, title: g.querySelector('.g-title').textContent, info: g.querySelector('.g-info').textContent,
    left: g.querySelector('.g-foot-l').textContent, right: g.querySelector('.g-foot-r').textContent,
    titleColour: getComputedStyle(g.querySelector('.g-title')).color,
  })));
  assert.deepEqual(texts, [
    { bind: 'glass.in', title: 'IN · ORIGINAL HIT', info: 'KICK · TRIG', left: 'f0 DETECTED 49.0 Hz · G1', right: '0 – 320 ms', titleColour: 'rgb(151, 151, 151)' },
    { bind: 'glass.synth', title: 'SYNTH · GENERATED HIT', info: 'FREQ G0 24.5 Hz · DROP +7 st', left: 'MONO · REPLACE below 55.1 Hz', right: '0 – 320 ms', titleColour: 'rgb(237, 147, 177)' },
  ]);
  assert.equal(await page.$eval('.trig', (e) => getComputedStyle(e).backgroundColor), 'rgb(226, 120, 156)');
  const op = (sel) => page.$eval(sel, (e) => getComputedStyle(e).opacity);
  await push(page, [['solo', true], ['engaged', false]]);
  assert.equal(await op('.in-trace'), '0.3');
  assert.equal(await op('.glass[data-bind="glass.in"] .g-foot-l'), '1');
  assert.equal(await op('.glass[data-bind="glass.synth"] .screen'), '0.4');
  await push(page, [['solo', false], ['engaged', true]]);
  assert.equal(await op('.in-trace'), '1');
  assert.equal(await op('.glass[data-bind="glass.synth"] .screen'), '1');
});
