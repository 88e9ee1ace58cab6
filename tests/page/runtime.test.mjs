// The component runtime: template constructs, the component contract
// and the failure table, on small templates packed with the real runtime and React.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, newPage, runtimeDocument, settle, PROVIDER_ROOT } from './helpers.mjs';

let ctx;
before(async () => { ctx = await launch(); });
after(async () => { await ctx?.close(); });

async function mount(body, logic, opts) {
  const page = await newPage(ctx, runtimeDocument(body, logic, opts));
  await page.goto(PROVIDER_ROOT);
  await page.waitForFunction(() => window.mounted || document.querySelector('.dc-error'), null, { timeout: 10000 });
  await settle(page);
  return page;
}

const CONSTRUCTS_BODY = `<helmet><style>.x{color:rgb(1, 2, 3)}</style></helmet>
<div id="r" class="x {{cls}}" data-n="{{num}}" title="a{{missing}}b{{word}}" style="--pill:{{pill}};width:{{w}}px;background-color:var(--pill)" style-hover="color:rgb(9, 9, 9)" hint-placeholder-count="3">
  <p id="t">[{{word}}] [{{missing}}] [{{deep.a.b}}] [{{num}}]</p>
  <ul id="l"><sc-for list="{{items}}" as="it"><li data-i="{{$index}}">{{it.name}}<sc-for list="{{it.kids}}" as="k"><b>{{k}}</b></sc-for></li></sc-for></ul>
  <ul id="none"><sc-for list="{{notList}}" as="x"><li>x</li></sc-for></ul>
  <sc-if value="{{yes}}"><i id="yes">shown</i></sc-if><sc-if value="{{no}}"><i id="no">hidden</i></sc-if>
  <sc-raw-select id="s" value="{{sel}}" sc-camel-on-change="{{pick}}"><option value="a">A</option><option value="b">B</option></sc-raw-select>
  <button id="b" sc-camel-on-click="{{click}}" sc-camel-on-double-click="{{dbl}}">go</button>
  <svg id="v" sc-camel-view-box="0 0 10 10" width="10" height="10"><rect sc-camel-fill="{{fill}}" width="10" height="10"/></svg>
</div>`;

const CONSTRUCTS_LOGIC = `class Component extends DCLogic {
  constructor(props) {
    super(props);
    this.state = { sel: 'b', clicks: 0, dbl: 0, picked: null };
    window.props = props;
  }
  componentDidMount() { window.mounted = !!document.getElementById('r'); }
  renderVals() {
    const s = this.state;
    return {
      cls: 'y', num: 42, word: 'hi', pill: 'rgb(10, 20, 30)', w: 33, deep: { a: { b: 'deep' } },
      items: [{ name: 'one', kids: ['x', 'y'] }, { name: 'two', kids: [] }], notList: 'abc',
      yes: 1, no: 0, sel: s.sel, fill: 'red',
      pick: (e) => { this.setState({ sel: e.target.value, picked: e.target.value }); },
      click: () => { this.setState({ clicks: s.clicks + 1 }); window.afterSet = this.state.clicks; },
      dbl: () => { this.state.dbl++; this.forceUpdate(); },
      clicks: s.clicks,
    };
  }
}`;

test('placeholders, sc-for, sc-if, helmet, sc-raw-select, sc-camel-*, style and style-hover', async () => {
  const page = await mount(CONSTRUCTS_BODY, CONSTRUCTS_LOGIC,
    { props: '{"$preview":{"width":200,"height":100},"size":3}' });
  const r = await page.evaluate(() => {
    const el = document.getElementById('r');
    const cs = getComputedStyle(el);
    return {
      mounted: window.mounted, props: window.props,
      className: el.className, dataN: el.getAttribute('data-n'), title: el.title,
      pill: el.style.getPropertyValue('--pill'), width: el.style.width, bg: cs.backgroundColor, color: cs.color,
      hint: el.hasAttribute('hint-placeholder-count'),
      text: document.getElementById('t').textContent,
      items: [...document.querySelectorAll('#l li')].map((li) => [li.dataset.i, li.textContent]),
      none: document.getElementById('none').children.length,
      yes: !!document.getElementById('yes'), no: !!document.getElementById('no'),
      sel: document.getElementById('s').value, selTag: document.getElementById('s').tagName,
      viewBox: document.getElementById('v').getAttribute('viewBox'),
      fill: document.querySelector('#v rect').getAttribute('fill'),
      helmet: [...document.head.querySelectorAll('style[data-dc-helmet]')].map((s) => s.textContent),
      xdc: !!document.querySelector('x-dc'),
    };
  });
  assert.equal(r.mounted, true, 'componentDidMount runs when the markup is in the document');
  assert.deepEqual(r.props, { size: 3 }, 'meta keys beginning with $ are not props');
  assert.match(r.className, /^x y dc-h\d+$/);
  assert.equal(r.dataN, '42');
  assert.equal(r.title, 'abhi', 'undefined pieces of mixed attribute text are empty');
  assert.equal(r.pill, 'rgb(10, 20, 30)');
  assert.equal(r.width, '33px');
  assert.equal(r.bg, 'rgb(10, 20, 30)', 'custom properties keep their names');
  assert.equal(r.color, 'rgb(1, 2, 3)', 'helmet styles apply');
  assert.equal(r.hint, false);
  assert.equal(r.text, '[hi] [] [deep] [42]');
  assert.deepEqual(r.items, [['0', 'onexy'], ['1', 'two']]);
  assert.equal(r.none, 0, 'a list that is not an array renders nothing');
  assert.deepEqual([r.yes, r.no], [true, false]);
  assert.deepEqual([r.sel, r.selTag], ['b', 'SELECT']);
  assert.equal(r.viewBox, '0 0 10 10');
  assert.equal(r.fill, 'red');
  assert.deepEqual(r.helmet, ['.x{color:rgb(1, 2, 3)}']);
  assert.equal(r.xdc, false);

  await page.hover('#t');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('r')).color), 'rgb(9, 9, 9)',
    'style-hover wins while the pointer is over the element');

  await page.click('#b');
  await settle(page);
  assert.equal(await page.evaluate(() => window.afterSet), 1, 'setState merges at once');
  await page.selectOption('#s', 'a');
  await settle(page);
  assert.equal(await page.evaluate(() => document.getElementById('s').value), 'a');
  assert.equal(await page.evaluate(() => window.DC.component.state.picked), 'a');
  assert.equal(await page.evaluate(() => window.DC.component.state.clicks), 1);
  await page.dblclick('#b');
  await settle(page);
  assert.equal(await page.evaluate(() => window.DC.component.state.dbl), 1, 'forceUpdate re-renders');
  await page.close();
});

test('an error in renderVals shows in a red box over the panel, which recovers', async () => {
  const page = await mount('<p id="p">{{n}}</p>', `class Component extends DCLogic {
    constructor(p) { super(p); this.state = { n: 1, bad: false }; }
    componentDidMount() { window.mounted = true; window.comp = this; }
    renderVals() { if (this.state.bad) throw new Error('no values'); return { n: this.state.n }; }
  }`);
  await page.evaluate(() => window.comp.setState({ bad: true }));
  await settle(page);
  const r = await page.evaluate(() => ({
    box: document.querySelector('.dc-error')?.textContent,
    color: getComputedStyle(document.querySelector('.dc-error')).color,
    pos: getComputedStyle(document.querySelector('.dc-error')).position,
    p: document.getElementById('p')?.textContent,
  }));
  assert.match(r.box, /no values/);
  assert.equal(r.color, 'rgb(255, 138, 128)');
  assert.equal(r.pos, 'fixed');
  assert.equal(r.p, '1', 'the last good panel stays under the box');
  await page.evaluate(() => window.comp.setState({ bad: false, n: 2 }));
  await settle(page);
  assert.equal(await page.locator('.dc-error').count(), 0);
  assert.equal(await page.textContent('#p'), '2');
  await page.close();
});

test('an error in a lifecycle method is logged and the panel keeps running', async () => {
  const page = await mount('<p id="p">{{n}}</p>', `class Component extends DCLogic {
    constructor(p) { super(p); this.state = { n: 1 }; window.comp = this; }
    componentDidMount() { window.mounted = true; throw new Error('mount went wrong'); }
    renderVals() { return { n: this.state.n }; }
  }`);
  assert.ok(page.log.console.some((m) => m.type === 'error' && m.text.includes('componentDidMount') &&
    m.text.includes('mount went wrong')));
  await page.evaluate(() => window.comp.setState({ n: 5 }));
  await settle(page);
  assert.equal(await page.textContent('#p'), '5');
  assert.equal(await page.locator('#__bundler_err').count(), 0);
  await page.close();
});

test('without React in the package the runtime asks for the public address with its hash, and shows no panel when that fails', async () => {
  const page = await newPage(ctx, runtimeDocument('<p id="p">x</p>',
    'class Component extends DCLogic { componentDidMount() { window.mounted = true; } }', { react: false }));
  await page.goto(PROVIDER_ROOT);
  await page.waitForFunction(() => document.querySelectorAll('script[integrity]').length === 2);
  await page.waitForTimeout(200);
  const r = await page.evaluate(() => ({
    scripts: [...document.querySelectorAll('script[integrity]')].map((s) => [s.src, s.integrity.slice(0, 7), s.crossOrigin]),
    mounted: !!window.mounted, root: !!document.getElementById('dc-root'), dclogic: typeof window.DCLogic,
  }));
  assert.deepEqual(r.scripts, [
    ['https://unpkg.com/react@18.3.1/umd/react.production.min.js', 'sha384-', 'anonymous'],
    ['https://unpkg.com/react-dom@18.3.1/umd/react-dom.production.min.js', 'sha384-', 'anonymous'],
  ]);
  assert.deepEqual([r.mounted, r.root, r.dclogic], [false, false, 'undefined']);
  assert.ok(page.log.console.some((m) => m.type === 'error' && m.text.startsWith('[dc] failed to load React or boot:')));
  await page.close();
});

test('an SVG group of repeated children: first drawn from markup, then updated by React without losing or doubling nodes', async () => {
  const body = '<svg id="v" width="40" height="10"><circle r="1"/><g id="g"><sc-for list="{{segs}}" as="s">' +
    '<rect class="seg" sc-camel-transform="{{s.t}}" sc-camel-fill="{{s.c}}" data-i="{{$index}}" data-n="{{s.note}}" width="2" height="{{s.h}}"/>' +
    '</sc-for><text id="tx">{{label}}</text></g></svg>';
  const logic = `class Component extends DCLogic {
    constructor(p) { super(p); this.state = { n: 3, fill: 'red' }; window.comp = this; }
    componentDidMount() { window.mounted = true; }
    renderVals() {
      const s = this.state;
      return { label: 'a < b & "c"', segs: Array.from({ length: s.n }, (_, i) => ({ t: 'rotate(' + i * 10 + ' 5 5)', c: s.fill,
        note: i === 0 ? '"q" & <x>' : undefined, h: i === 1 ? null : 4 })) };
    }
  }`;
  const page = await mount(body, logic);
  const read = () => page.evaluate(() => ({
    rects: [...document.querySelectorAll('#g rect')].map((r) => [r.namespaceURI.endsWith('svg'), r.getAttribute('transform'),
      r.getAttribute('fill'), r.getAttribute('data-i'), r.getAttribute('data-n'), r.getAttribute('height')]),
    text: document.getElementById('tx').textContent, children: document.getElementById('g').childElementCount,
    circles: document.querySelectorAll('#v circle').length,
  }));
  const want = (n, fill) => Array.from({ length: n }, (_, i) => [true, `rotate(${i * 10} 5 5)`, fill, String(i),
    i === 0 ? '"q" & <x>' : null, i === 1 ? null : '4']);
  assert.deepEqual(await read(), { rects: want(3, 'red'), text: 'a < b & "c"', children: 4, circles: 1 });
  await page.evaluate(() => window.comp.setState({ fill: 'blue' }));
  await settle(page);
  assert.deepEqual(await read(), { rects: want(3, 'blue'), text: 'a < b & "c"', children: 4, circles: 1 });
  await page.evaluate(() => window.comp.setState({ n: 5 }));
  await settle(page);
  assert.deepEqual(await read(), { rects: want(5, 'blue'), text: 'a < b & "c"', children: 6, circles: 1 });
  await page.close();
});

test('a packaged React build that fails as it runs shows no panel', async () => {
  const page = await newPage(ctx, runtimeDocument('<p id="p">x</p>',
    'class Component extends DCLogic { componentDidMount() { window.mounted = true; } }',
    { reactDom: 'throw new Error("broken build");' }));
  await page.goto(PROVIDER_ROOT);
  await page.waitForFunction(() => document.getElementById('__bundler_err'));
  await page.waitForTimeout(200);
  const r = await page.evaluate(() => ({ mounted: !!window.mounted, root: !!document.getElementById('dc-root'),
    banner: document.getElementById('__bundler_err').textContent }));
  assert.deepEqual([r.mounted, r.root], [false, false]);
  assert.match(r.banner, /^\[bundle\] Uncaught Error: broken build/);
  assert.ok(page.log.console.some((m) => m.type === 'error' && m.text.startsWith('[dc] failed to load React or boot:')));
  await page.close();
});

test('a logic script without class Component is reported in a red box', async () => {
  const page = await mount('<p>x</p>', 'const nothing = 1;');
  assert.match(await page.textContent('.dc-error'), /no class Component/);
  await page.close();
});
