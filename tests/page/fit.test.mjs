// The panel embedded in windows of other sizes: scaled whole to fit, centred, and
// every gesture measured in panel pixels.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPanel, settle, state, takeReports, center, box, consoleErrors } from './helpers.mjs';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx?.close(); });

const W = 1024, H = 580;

async function embedded(viewport) {
  return openPanel(ctx, { viewport, embedFix: true });
}

// Every laid-out element of the panel, as viewport rectangles.
function panelRects(page) {
  return page.evaluate(() => [document.getElementById('th-root'), ...document.querySelectorAll('#th-root *')]
    .map((e) => {
      const r = e.getBoundingClientRect();
      return { what: e.tagName + (e.className && e.className.baseVal === undefined ? '.' + e.className : ''),
        l: r.left, t: r.top, r: r.right, b: r.bottom, w: r.width, h: r.height };
    })
    .filter((r) => r.w > 0 && r.h > 0));
}

for (const [w, h] of [[512, 290], [768, 435], [1024, 580], [2048, 1160], [1280, 580], [1024, 800]]) {
  test(`${w} x ${h}: the whole panel in the viewport, filling its limiting side, centred`, async () => {
    const page = await embedded({ width: w, height: h });
    const s = Math.min(w / W, h / H);
    const root = await box(page, '#th-root');
    const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.01, `${what}: ${a} against ${b}`);
    near(root.width, W * s, 'width');
    near(root.height, H * s, 'height');
    near(root.x, (w - W * s) / 2, 'left');
    near(root.y, (h - H * s) / 2, 'top');
    for (const r of await panelRects(page)) {
      assert.ok(r.l >= -0.01 && r.t >= -0.01 && r.r <= w + 0.01 && r.b <= h + 0.01,
        `${r.what} at ${r.l},${r.t}-${r.r},${r.b} leaves the ${w} x ${h} viewport`);
    }
    // Laid out at the design size whatever the window: the panel's own geometry does not change.
    const layout = await page.evaluate(() => {
      const e = document.getElementById('th-root');
      return [e.offsetWidth, e.offsetHeight, document.querySelector('.name').offsetWidth];
    });
    assert.deepEqual(layout.slice(0, 2), [W, H]);
    const design = w === W && h === H;
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-fit')), !design,
      'the design size is left to the embed style alone');
    // Around a letterboxed panel: the panel's own background, not the black of the embed style.
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, design ? 'rgb(0, 0, 0)' : 'rgb(45, 45, 45)');
    assert.deepEqual(consoleErrors(page), []);
    await page.close();
  });
}

test('the window resized after the page is up: the panel follows; back at the design size it is as before', async () => {
  const page = await embedded({ width: W, height: H });
  const before = await box(page, '#th-root');
  assert.deepEqual(before, { x: 0, y: 0, width: W, height: H });
  await page.setViewportSize({ width: 614, height: 348 });
  await settle(page);
  const small = await box(page, '#th-root');
  assert.ok(Math.abs(small.width - 614) < 0.01 && small.height <= 348.01, JSON.stringify(small));
  await page.setViewportSize({ width: W, height: H });
  await settle(page);
  assert.deepEqual(await box(page, '#th-root'), before);
  await page.close();
});

test('in a plain browser, without the embed style, the design frame is not scaled', async () => {
  const page = await openPanel(ctx, { viewport: { width: 600, height: 400 } });
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-fit')), false);
  assert.equal((await box(page, '#th-root')).width, W);
  await page.close();
});

// A drag of the same distance on the panel, at each scale, in viewport pixels.
async function dragAt(viewport, bind, panelPx) {
  const page = await embedded(viewport);
  const s = Math.min(viewport.width / W, viewport.height / H);
  const c = await center(page, `.knob[data-bind="${bind}"] .dial`);
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  for (const dy of panelPx) await page.mouse.move(c.x, c.y + dy * s);
  await page.mouse.up();
  await settle(page);
  const reports = await takeReports(page);
  await page.close();
  return reports;
}

test('a knob drag at 0.5x and 2x moves the value as at 1x (both laws)', async () => {
  // DROP is linear, THWACK HPF logarithmic; 20 and 80 panel px up, then 30 down.
  for (const bind of ['drop', 'thwack.hpf']) {
    const at1 = await dragAt({ width: W, height: H }, bind, [-20, -80, 30]);
    assert.equal(at1.length, 3);
    assert.deepEqual(await dragAt({ width: 512, height: 290 }, bind, [-20, -80, 30]), at1, `${bind} at 0.5x`);
    assert.deepEqual(await dragAt({ width: 2048, height: 1160 }, bind, [-20, -80, 30]), at1, `${bind} at 2x`);
  }
});

test('tooltips sit where they sit at 1x, in panel pixels, at 0.5x and 2x', async () => {
  const tipAt = async (viewport) => {
    const page = await embedded(viewport);
    await page.click('.cap-tips');
    const out = [];
    for (const key of ['thwack.hpf', 'drop', 'help.manual']) {
      const c = await center(page, `[data-bind="${key}"]`);
      await page.mouse.move(c.x, c.y, { steps: 2 });
      await settle(page);
      const s = await state(page);
      const card = await page.evaluate(() => {
        const e = document.querySelector('.tip');
        const r = e && e.getBoundingClientRect(), rr = document.getElementById('th-root').getBoundingClientRect();
        return e ? [(r.left - rr.left) / rr.width, (r.right - rr.left) / rr.width] : null;
      });
      out.push([s.tipKey, s.tipX, s.tipY, s.tipBelow, card && card.map((v) => Math.round(v * 1000))]);
    }
    await page.close();
    return out;
  };
  const at1 = await tipAt({ width: W, height: H });
  assert.deepEqual(at1.map((t) => t[0]), ['thwack.hpf', 'drop', 'help.manual']);
  assert.deepEqual(await tipAt({ width: 512, height: 290 }), at1);
  assert.deepEqual(await tipAt({ width: 2048, height: 1160 }), at1);
});
