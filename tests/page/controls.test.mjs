// Every gesture on the panel with real mouse events, and what it reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePanelPerTest, push, settle, state, takeReports, center, box } from './helpers.mjs';

let page;
usePanelPerTest((p) => { page = p; });

const dial = (bind) => `.knob[data-bind="${bind}"] .dial`;
const knobText = (bind) => page.textContent(`.knob[data-bind="${bind}"] .k-val`);
const round2 = (v) => Math.round(v * 100) / 100 || 0;

// Presses on a dial and moves the pointer by each vertical offset in turn (one
// mouse-move event each); returns the reports, then releases elsewhere.
async function drag(bind, offsets, { release = true } = {}) {
  const c = await center(page, dial(bind));
  const x = Math.round(c.x), y = Math.round(c.y);
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const dy of offsets) await page.mouse.move(x + 3, y + dy);
  if (release) await page.mouse.up();
  await settle(page);
  return { x, y, reports: await takeReports(page) };
}

async function ring(bind) {
  return page.evaluate((b) => [...document.querySelectorAll(`.knob[data-bind="${b}"] rect.ring-seg`)]
    .map((r) => [r.getAttribute('transform'), r.getAttribute('fill')]), bind);
}

test('linear drag: 160 px covers the range, up raises, two-decimal reports on every move, clamped', async () => {
  const { reports } = await drag('drop', [-1, -2, -10, 5, -200, 0]);
  const s = 7, span = 24;
  const want = [-1, -2, -10, 5, -200, 0].map((dy) => round2(Math.min(24, Math.max(0, s + (-dy) / 160 * span))));
  assert.deepEqual(reports, want.map((v) => ['drop', v]));
  assert.equal((await state(page)).drop, 7, 'back to the start when the pointer returns');
  const r2 = await drag('mix', [7]);
  assert.deepEqual(r2.reports, [['mix', 95.63]]);
  assert.equal((await state(page)).mix, 100 - 7 / 160 * 100, 'the state keeps the unrounded value');
  assert.equal(await knobText('mix'), '96');
  // The drag follows the pointer anywhere in the window and ends at a mouse-up
  // anywhere; later moves report nothing.
  const r3 = await drag('sens', [-8, 400], { release: false });
  await page.mouse.move(900, 40);
  await page.mouse.up();
  await page.mouse.move(300, 300);
  await page.mouse.move(300, 200);
  assert.deepEqual([...r3.reports, ...(await takeReports(page))],
    [['sens', 55], ['sens', 0], ['sens', Math.min(100, round2(50 + (r3.y - 40) / 160 * 100))]]);
});

test('zero detent: a level drag through zero stops on exactly 0 within 0.108 dB; THWACK LEVEL has none', async () => {
  // BRONK LEVEL from −3 dB: 13 px up is −0.075 dB, inside the catch; 14 px is +0.15 dB.
  const { reports } = await drag('bronk.level', [-10, -13, -14, -13]);
  assert.deepEqual(reports, [['bronk.level', -0.75], ['bronk.level', 0], ['bronk.level', 0.15], ['bronk.level', 0]]);
  assert.equal((await state(page)).bronkLvl, 0);
  assert.equal(await knobText('bronk.level'), '0.0');
  // Just outside the catch on the negative side.
  await push(page, [['output', -0.2]]);
  const out = await drag('output', [0]);
  assert.deepEqual(out.reports, [['output', -0.2]]);
  await push(page, [['output', -0.3]]);
  const out2 = await drag('output', [-1]);
  assert.deepEqual(out2.reports, [['output', 0]], '−0.3 + 0.225 = −0.075 is caught');
  // THWACK LEVEL (−48 … 0) does not span zero: no catch.
  await push(page, [['thwack.level', -12.03]]);
  const thw = await drag('thwack.level', [-40]);
  assert.deepEqual(thw.reports, [['thwack.level', -0.03]]);
  assert.ok(Math.abs((await state(page)).thwLvl + 0.03) < 1e-9);
});

test('logarithmic drag: whole-number reports, unrounded state, 160 px covers the range in ratio', async () => {
  const { reports } = await drag('bronk.decay', [-1, -2, -3, 160, -300]);
  const t0 = Math.log(280 / 50) / Math.log(40);
  const want = [-1, -2, -3, 160, -300].map((dy) => {
    const t = Math.min(1, Math.max(0, t0 - dy / 160));
    return ['bronk.decay', Math.round(50 * Math.pow(40, t))];
  });
  assert.deepEqual(reports, want);
  assert.deepEqual(reports.slice(-2), [['bronk.decay', 50], ['bronk.decay', 2000]]);
  assert.ok(reports.every(([, v]) => Number.isInteger(v)));
  const r = await drag('thwack.hpf', [-1]);
  const v = 1200 * Math.pow(16, 1 / 160);
  assert.deepEqual(r.reports, [['thwack.hpf', Math.round(v)]]);
  const s = (await state(page)).hpf;
  assert.ok(Math.abs(s - v) < 1e-9 && !Number.isInteger(s), 'state keeps the unrounded value');
  assert.equal(await knobText('thwack.hpf'), '1.2k');
  const d = await drag('thud.decay', [-1, -1, -1]);
  assert.equal(d.reports.length, 3, 'every mouse move reports, even with the same value');
  const w = await drag('thwack.decay', [200]);
  assert.deepEqual(w.reports, [['thwack.decay', 5]]);
  assert.equal(await knobText('thwack.decay'), '5');
});

test('only the primary button turns a dial: right and middle presses with moves report nothing', async () => {
  const c = await center(page, dial('drop'));
  for (const button of ['right', 'middle']) {
    await page.mouse.move(c.x, c.y);
    await page.mouse.down({ button });
    await page.mouse.move(c.x, c.y - 40);
    await page.mouse.move(c.x, c.y + 30);
    // The web view's context menu may swallow the release: the pointer moves on bare.
    await page.mouse.move(c.x, c.y - 60);
    await page.mouse.up({ button });
    await page.mouse.move(c.x, c.y - 20);
    await settle(page);
    assert.deepEqual(await takeReports(page), [], button);
    assert.equal((await state(page)).drop, 7, button);
  }
  const { reports } = await drag('drop', [-20]);
  assert.deepEqual(reports, [['drop', 10]], 'a primary drag still works');
});

test('a drag ends when the window loses focus, the capture is lost or the pointer is cancelled', async () => {
  await page.evaluate(() => window.addEventListener('pointerdown', (e) => { window.__pointer = e.pointerId; }, true));
  const interruptions = {
    'window blur': (sel) => window.dispatchEvent(new FocusEvent('blur')),
    'lost capture': (sel) => document.querySelector(sel).releasePointerCapture(window.__pointer),
    'pointer cancel': (sel) => document.querySelector(sel).dispatchEvent(
      new PointerEvent('pointercancel', { pointerId: window.__pointer, bubbles: true })),
  };
  for (const [name, interrupt] of Object.entries(interruptions)) {
    const { x, y, reports } = await drag('sens', [-16], { release: false });
    assert.deepEqual(reports, [['sens', round2((await state(page)).sens)]], name);
    assert.equal(await page.evaluate((sel) => document.querySelector(sel).hasPointerCapture(window.__pointer), dial('sens')),
      true, `${name}: the dial holds the pointer while dragging`);
    await page.evaluate(`(${interrupt})(${JSON.stringify(dial('sens'))})`);
    const held = (await state(page)).sens;
    await page.mouse.move(x, y - 60);
    await page.mouse.move(x, y + 60);
    await page.mouse.up();
    await page.mouse.move(x, y - 90);
    await settle(page);
    assert.deepEqual(await takeReports(page), [], `${name}: nothing is reported after the interruption`);
    assert.equal((await state(page)).sens, held, name);
  }
});

test('a double-click on a dial resets the knob to its default exactly and reports it', async () => {
  const defaults = { 'bronk.level': ['bronkLvl', -3], 'bronk.decay': ['bronkDec', 280], 'thud.level': ['thudLvl', -3],
    'thud.decay': ['thudDec', 140], 'thwack.level': ['thwLvl', -12], 'thwack.decay': ['thwDec', 18],
    'thwack.hpf': ['hpf', 1200], drop: ['drop', 7], sens: ['sens', 50], mix: ['mix', 100], output: ['out', 0] };
  await push(page, Object.keys(defaults).map((k) => [k, 3.3]));
  for (const [bind, [field, def]] of Object.entries(defaults)) {
    const c = await center(page, dial(bind));
    await page.mouse.dblclick(c.x, c.y);
    await settle(page);
    assert.deepEqual(await takeReports(page), [[bind, def]], bind);
    assert.equal((await state(page))[field], def);
  }
});

test('ring segments: angles, sweep and zero-detent lighting, colours', async () => {
  const segs = await ring('sens');
  assert.equal(segs.length, 33);
  assert.equal(await page.locator('rect.ring-seg').count(), 33 * 11);
  const spans = await page.evaluate(() => [...document.querySelectorAll('rect.ring-seg')]
    .map((r) => { const b = r.getBBox(); return `${b.y}+${b.height}`; }));
  assert.deepEqual([...new Set(spans)], ['8+10'], 'every segment runs from y 8 to y 18 of the dial, clear of the cap');
  assert.deepEqual(segs.map(([t]) => t).filter((_, k) => k % 8 === 0),
    ['rotate(-135.0 60 60)', 'rotate(-67.5 60 60)', 'rotate(0.0 60 60)', 'rotate(67.5 60 60)', 'rotate(135.0 60 60)']);
  assert.equal(segs[1][0], 'rotate(-126.6 60 60)');
  const colour = (g) => `rgb(${Math.round(244 - 91 * g)},${Math.round(192 - 139 * g)},${Math.round(209 - 123 * g)})`;
  // SENS at 50: A = 0; lit up to 0 + 5.23125 degrees: k = 0 … 16.
  assert.deepEqual(segs.map(([, f]) => f), segs.map((_, k) => (k <= 16 ? colour(k / 32) : '#4F4F4F')));
  // Sweep ring at the range minimum still lights its first segment, at the maximum all.
  await push(page, [['sens', 0], ['mix', 100]]);
  const low = await ring('sens');
  assert.deepEqual(low.map(([, f]) => f), low.map((_, k) => (k === 0 ? 'rgb(244,192,209)' : '#4F4F4F')));
  const high = await ring('mix');
  assert.equal(high[32][1], 'rgb(153,53,86)');
  assert.ok(high.every(([, f]) => f !== '#4F4F4F'));
  // Logarithmic sweep: HPF at 2000 Hz is half way (A = 0).
  await push(page, [['thwack.hpf', 2000]]);
  assert.equal((await ring('thwack.hpf')).filter(([, f]) => f !== '#4F4F4F').length, 17);
  // OUTPUT: −24 lights the left half, +12 the right half, 0 only the centre mark in #ED93B1.
  const detent = (k) => colour(Math.min(1, Math.abs(-135 + 270 * k / 32) / 135));
  await push(page, [['output', -24]]);
  assert.deepEqual((await ring('output')).map(([, f]) => f),
    [...Array(33)].map((_, k) => (k < 16 ? detent(k) : k === 16 ? '#727272' : '#4F4F4F')));
  await push(page, [['output', 12]]);
  assert.deepEqual((await ring('output')).map(([, f]) => f),
    [...Array(33)].map((_, k) => (k > 16 ? detent(k) : k === 16 ? '#727272' : '#4F4F4F')));
  await push(page, [['output', 0]]);
  assert.deepEqual((await ring('output')).map(([, f]) => f),
    [...Array(33)].map((_, k) => (k === 16 ? '#ED93B1' : '#4F4F4F')));
  assert.equal(detent(0), 'rgb(153,53,86)');
  // +6 dB on a +12 range: p = 50, A = 67.5: k = 16 … 24 lit (a_24 = 67.5).
  await push(page, [['output', 6]]);
  const half = (await ring('output')).map(([, f]) => f);
  assert.deepEqual(half.map((f, k) => (f === '#4F4F4F' ? null : k)).filter((k) => k !== null), [16, 17, 18, 19, 20, 21, 22, 23, 24]);
});

test('switches toggle and report the new boolean; a section switch dims but does not disable', async () => {
  const rows = [['.engage', 'engaged'], ['.sec[data-bind="bronk.on"]', 'bronk.on'], ['.sec[data-bind="thud.on"]', 'thud.on'],
    ['.sec[data-bind="thwack.on"]', 'thwack.on'], ['.tbtn[data-bind="track"]', 'track'], ['.tbtn.solo', 'solo'],
    ['.gchk', 'os.global'], ['.cap-tips', 'help.tooltips']];
  for (const [sel, bind] of rows) {
    const was = await page.evaluate((s) => document.querySelector(s).classList.contains('on'), sel);
    await page.click(sel);
    await page.click(sel);
    await page.click(sel);
    await settle(page);
    assert.deepEqual(await takeReports(page), [[bind, !was], [bind, was], [bind, !was]], bind);
    assert.equal(await page.evaluate((s) => document.querySelector(s).classList.contains('on'), sel), !was);
  }
  // Sections are off now: knobs and segmented switches at 0.35, subtitles not dimmed.
  const op = (s) => page.evaluate((q) => getComputedStyle(document.querySelector(q)).opacity, s);
  assert.equal(await op('.knob[data-bind="bronk.level"]'), '0.35');
  assert.equal(await op('.knob[data-bind="thwack.hpf"]'), '0.35');
  assert.equal(await op('.seg[data-bind="thud.ratio"]'), '0.35');
  assert.equal(await op('.seg[data-bind="thwack.noise"]'), '0.35');
  assert.equal(await op('.well-bronk .sub'), '1');
  assert.equal(await op('.knob[data-bind="drop"]'), '1');
  const { reports } = await drag('thud.level', [-16]);
  assert.deepEqual(reports, [['thud.level', round2(-3 + 16 / 160 * 36)]]);
  await page.click('.seg[data-bind="thud.ratio"] .opt:first-child');
  assert.deepEqual(await takeReports(page), [['thud.ratio', '5th ↓']]);
  // TRACK on (it was toggled an odd number of times): the FREQ list shows at 0.45.
  assert.equal(await op('.freq-sel'), '0.45');
  assert.equal(await op('.freq-tri'), '0.45');
  // ENGAGED off dims the SYNTH screen; SOLO on dims the IN trace.
  assert.equal(await op('.glass[data-bind="glass.synth"] .screen'), '0.4');
  assert.equal(await op('.in-trace'), '0.3');
  const manual = await center(page, '.cap-manual');
  await page.mouse.click(manual.x, manual.y);
  assert.deepEqual(await takeReports(page), [['help.manual', 1]]);
});

test('segmented switches select, report the option text, and report again when the selected option is clicked', async () => {
  const opt = (bind, text) => `[data-bind="${bind}"] .opt:text-is("${text}")`;
  const seq = [['thud.ratio', '5th ↓', 'thudRatio', 0.75], ['thud.ratio', '5th ↓', 'thudRatio', 0.75],
    ['thud.ratio', '5th ↑', 'thudRatio', 1.5], ['thwack.noise', 'WHITE', 'noise', 'WHITE'],
    ['thwack.noise', 'PINK', 'noise', 'PINK'], ['source', 'ADD', 'source', 'ADD'], ['source', 'ADD', 'source', 'ADD'],
    ['source', 'REPLACE', 'source', 'REPLACE']];
  for (const [bind, text, field, value] of seq) {
    await page.click(opt(bind, text));
    await settle(page);
    assert.deepEqual(await takeReports(page), [[bind, text]]);
    assert.equal((await state(page))[field], value);
    assert.equal(await page.textContent(`[data-bind="${bind}"] .opt.on`), text);
  }
  const sizes = await page.evaluate(() => [...document.querySelectorAll('.opt')].map((o) => o.getBoundingClientRect().width));
  assert.ok(sizes.every((w) => w >= 30), 'options are at least 30 px wide');
});

test('menus open above their button, one at a time, and report the chosen value', async () => {
  const live = '.mbtn[data-bind="os.live"]', render = '.mbtn[data-bind="os.render"]', pitch = '.mbtn-pitch';
  const items = () => page.$$eval('.menu .mi', (els) => els.map((e) => [e.textContent, e.classList.contains('cur')]));
  await page.click(live);
  await settle(page);
  assert.deepEqual(await items(), [['2×', false], ['4×', true], ['8×', false], ['16×', false]]);
  const b = await box(page, live), m = await box(page, '.menu');
  assert.equal(Math.round(m.y + m.height), Math.round(b.y - 4), 'the menu bottom sits 4 px above the button');
  assert.equal(m.width, 60);
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.menu')).zIndex), '50');
  // Clicks elsewhere leave it open; opening OS RENDER closes OS LIVE.
  await page.mouse.click(500, 200);
  await page.click('.engage');
  await settle(page);
  assert.equal(await page.locator('.menu').count(), 1);
  await page.click(render);
  await settle(page);
  assert.equal(await page.locator('.menu').count(), 1);
  assert.deepEqual((await items()).map(([t]) => t), ['Off', '2×', '4×', '8×', '16×', '32×', '64×', '128×']);
  await page.click(render);
  await settle(page);
  assert.equal(await page.locator('.menu').count(), 0, 'a second click on the same button closes it');
  assert.deepEqual(await takeReports(page), [['engaged', false]], 'opening and closing report nothing');

  await page.click(render);
  await page.click('.menu .mi:text-is("Off")');
  await settle(page);
  assert.deepEqual(await takeReports(page), [['os.render', 'Off']]);
  assert.equal(await page.locator('.menu').count(), 0);
  assert.equal(await page.textContent(`${render} .mval`), 'Off');
  await page.click(live);
  await page.click('.menu .mi:text-is("16×")');
  await page.click(pitch);
  await settle(page);
  const pm = await box(page, '.menu');
  assert.ok(pm.width >= 68);
  assert.deepEqual(await items(), [['440 Hz', true], ['432 Hz', false]]);
  await page.click('.menu .mi:text-is("432 Hz")');
  await settle(page);
  assert.deepEqual(await takeReports(page), [['os.live', '16×'], ['pitch', 432]]);
  assert.equal(await page.textContent(`${pitch} .mval`), '432 Hz');
  assert.equal((await state(page)).menuOpen, null);
});

test('the FREQ list offers the 61 notes and reports the chosen note by name', async () => {
  const opts = await page.$$eval('.freq-sel option', (els) => els.map((o) => [o.value, o.textContent]));
  assert.equal(opts.length, 61);
  assert.deepEqual(opts[19], ['19', 'G1 · 49.0 Hz']);
  assert.deepEqual(opts[0], ['0', 'C0 · 16.4 Hz']);
  assert.deepEqual(opts[60], ['60', 'C5 · 523 Hz']);
  assert.deepEqual(opts[57], ['57', 'A4 · 440 Hz']);
  await page.selectOption('.freq-sel', '19');
  await settle(page);
  assert.deepEqual(await takeReports(page), [['freq', 'G1']]);
  assert.equal((await state(page)).freqIdx, 19);
  // Keyboard on the closed list, as a user would do in the web view.
  await page.focus('.freq-sel');
  await page.keyboard.press('ArrowDown');
  await settle(page);
  assert.deepEqual(await takeReports(page), [['freq', 'G#1']]);
  assert.equal(await page.textContent('.well-bronk .sub'), 'BATTER HEAD · G#1 · 51.9 Hz');
  assert.equal(await page.textContent('.well-thud .sub'), 'RESO HEAD · D#2 · 77.9 Hz');
});

test('XOVER follows FREQ, THUD and SOURCE', async () => {
  const label = () => page.textContent('[data-bind="xover"] .c-lbl');
  const value = () => page.textContent('.xo-box');
  const op = () => page.evaluate(() => getComputedStyle(document.querySelector('[data-bind="xover"]')).opacity);
  assert.equal(await label(), 'XOVER · 1.5 × RESO');
  assert.equal(await value(), '55.1 Hz');
  await page.click('[data-bind="thud.ratio"] .opt:text-is("5th ↓")');
  await settle(page);
  assert.equal(await label(), 'XOVER · 1.5 × BATTER');
  assert.equal(await value(), '36.7 Hz');
  await page.click('[data-bind="thud.ratio"] .opt:text-is("5th ↑")');
  await page.click('.sec[data-bind="thud.on"]');
  await settle(page);
  assert.equal(await label(), 'XOVER · 1.5 × BATTER');
  await push(page, [['freq', 'A2']]);
  assert.equal(await value(), '165 Hz');
  assert.equal(await op(), '1');
  await page.click('[data-bind="source"] .opt:text-is("ADD")');
  await settle(page);
  assert.equal(await op(), '0.4');
});
