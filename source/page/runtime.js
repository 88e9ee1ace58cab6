/*
 * BRONK page component runtime.
 *
 * Renders the template held in the document's <x-dc> element with React 18 and
 * drives the logic script's `class Component extends DCLogic`. It implements the
 * template constructs and the component contract the panel relies on and nothing more:
 *
 *   {{a.b}} in text and attributes, sc-for (list, as, $index), sc-if (value),
 *   helmet (its styles go to the head), sc-raw-select (a controlled select),
 *   sc-camel-<kebab-name> (camel-case property), style (custom properties kept),
 *   style-hover (declarations that win while the pointer is over the element),
 *   hint-placeholder-* (ignored).
 *
 *   DCLogic: props, state, setState(patch), forceUpdate(), componentDidMount(),
 *   componentWillUnmount(), renderVals().
 *
 * Whitespace between tags follows the JSX rule: text that spans lines is trimmed
 * line by line and whitespace-only lines disappear.
 *
 * Rendering is cheap to repeat on every mouse move: subtrees without placeholders
 * are built once, and an sc-for body that reads only its item and $index is
 * rebuilt only for items that are new objects. List items are therefore values:
 * to change one, put a new object in the list (the panel always does).
 */
(function () {
  'use strict';

  var REACT_SRC = [
    ['React', 'https://unpkg.com/react@18.3.1/umd/react.production.min.js',
      'sha384-DGyLxAyjq0f9SPpVevD6IgztCFlnMF6oW/XQGmfe+IsZ8TqEiDrcHkMLKI6fiB/Z'],
    ['ReactDOM', 'https://unpkg.com/react-dom@18.3.1/umd/react-dom.production.min.js',
      'sha384-gTGxhz21lVGYNMcdJOyq01Edg0jhn/c22nsx0kyqP0TxaV5WVdsSH1fSDUf5YJj1']
  ];

  var BASE_CSS =
    '#dc-root:empty{min-height:1px}' +
    '.dc-error{position:fixed;left:12px;right:12px;top:12px;z-index:99998;margin:0;' +
    'padding:10px 14px;border:1px solid #5c2b2e;border-radius:8px;background:#2a1215;' +
    'color:#ff8a80;font:12px/1.4 ui-monospace,monospace;white-space:pre-wrap}' +
    '@media print{x-dc,.dc-error{display:none!important}' +
    '*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}';

  var PLACEHOLDER = /\{\{\s*([^{}]+?)\s*\}\}/g;

  function addStyle(css, first) {
    var st = document.createElement('style');
    st.textContent = css;
    var head = document.head || document.documentElement;
    if (first) head.insertBefore(st, head.firstChild); else head.appendChild(st);
    return st;
  }

  // ---------------------------------------------------------------- loading

  // The text of a base64 data URL, or null for any other address.
  function dataText(url) {
    if (!url || !/^data:[^,;]*;base64,/.test(url)) return null;
    var b64 = url.slice(url.indexOf(',') + 1), bytes;
    if (typeof Uint8Array.fromBase64 === 'function') bytes = Uint8Array.fromBase64(b64);
    else {
      var bin = atob(b64);
      bytes = new Uint8Array(bin.length);
      for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    }
    return new TextDecoder().decode(bytes);
  }

  function loadReact(done) {
    if (window.React && window.ReactDOM) { done(); return; }
    var res = window.__resources || {};
    // Builds the package holds as data URLs run in place, in order, from their text:
    // no fetch and no task in between.
    var texts = null;
    try { texts = REACT_SRC.map(function (entry) { return dataText(res[entry[1]]); }); } catch (e) { texts = null; }
    if (texts && texts.every(function (t) { return t !== null; })) {
      REACT_SRC.forEach(function (entry, i) {
        var s = document.createElement('script');
        s.textContent = texts[i] + '\n//# sourceURL=' + entry[1];
        document.head.appendChild(s);
      });
      if (window.React && window.ReactDOM) done();
      else console.error('[dc] failed to load React or boot:', REACT_SRC[window.React ? 1 : 0][1]);
      return;
    }
    var pending = REACT_SRC.length, failed = false;
    REACT_SRC.forEach(function (entry) {
      var s = document.createElement('script');
      var mapped = res[entry[1]];
      s.src = mapped || entry[1];
      if (!mapped) { s.integrity = entry[2]; s.crossOrigin = 'anonymous'; }
      s.async = false; // ordered execution: React before React DOM
      s.onload = function () { if (--pending === 0 && !failed) done(); };
      s.onerror = function () {
        if (failed) return;
        failed = true;
        console.error('[dc] failed to load React or boot:', entry[1]);
      };
      document.head.appendChild(s);
    });
  }

  // ---------------------------------------------------------------- the logic base

  function DCLogic(props) {
    this.props = props || {};
    this.state = {};
    this._host = null;
  }
  DCLogic.prototype.setState = function (patch) {
    if (typeof patch === 'function') patch = patch(this.state, this.props);
    if (patch) this.state = Object.assign({}, this.state, patch);
    this.forceUpdate();
  };
  DCLogic.prototype.forceUpdate = function () {
    if (this._host) this._host.schedule();
  };
  DCLogic.prototype.componentDidMount = function () {};
  DCLogic.prototype.componentWillUnmount = function () {};
  DCLogic.prototype.renderVals = function () { return Object.assign({}, this.state); };

  // ---------------------------------------------------------------- template compiler

  // Text of the template becomes a list of pieces: strings and {path: [...]} objects.
  function pieces(text) {
    var out = [], last = 0, m;
    PLACEHOLDER.lastIndex = 0;
    while ((m = PLACEHOLDER.exec(text))) {
      if (m.index > last) out.push(text.slice(last, m.index));
      out.push({ path: m[1].split('.') });
      last = PLACEHOLDER.lastIndex;
    }
    if (last < text.length) out.push(text.slice(last));
    return out;
  }

  function isStatic(ps) {
    return ps.every(function (p) { return typeof p === 'string'; });
  }

  // JSX whitespace: lines are trimmed, blank lines dropped, the rest joined by spaces.
  function jsxText(text) {
    if (text.indexOf('\n') < 0 && text.indexOf('\r') < 0) return text;
    var lines = text.split(/\r\n|\n|\r/), kept = [];
    for (var i = 0; i < lines.length; i++) {
      var l = lines[i].replace(/\t/g, ' ');
      if (i > 0) l = l.replace(/^ +/, '');
      if (i < lines.length - 1) l = l.replace(/ +$/, '');
      if (l) kept.push(l);
    }
    return kept.join(' ');
  }

  function camel(name) {
    return name.replace(/-([a-z])/g, function (_, c) { return c.toUpperCase(); });
  }

  var BOOL_ATTRS = { disabled: 1, hidden: 1, checked: 1, selected: 1, multiple: 1, readonly: 1, autofocus: 1 };

  function propName(attr) {
    if (attr.indexOf('sc-camel-') === 0) return camel(attr.slice(9));
    if (attr === 'class') return 'className';
    if (attr === 'for') return 'htmlFor';
    if (attr === 'readonly') return 'readOnly';
    return attr;
  }

  function compileChildren(node) {
    var out = [];
    for (var c = node.firstChild; c; c = c.nextSibling) {
      var d = compile(c);
      if (d !== null) out.push(d);
    }
    return out;
  }

  function pathAttr(el, name) {
    var ps = pieces(el.getAttribute(name) || '');
    for (var i = 0; i < ps.length; i++) if (typeof ps[i] !== 'string') return ps[i].path;
    return null;
  }

  // A descriptor is a string (static text) or an object with a kind `k`.
  function compile(node) {
    if (node.nodeType === 3) {
      var text = jsxText(node.nodeValue);
      if (!text) return null;
      var ps = pieces(text);
      return isStatic(ps) ? text : { k: 'text', ps: ps };
    }
    if (node.nodeType !== 1) return null;
    var tag = node.localName;
    if (tag === 'helmet') {
      // The style elements move to the head rather than being copied: their sheets
      // (the fonts' rules hold their data URLs) are then not parsed a second time.
      var head = document.head || document.documentElement;
      Array.prototype.slice.call(node.querySelectorAll('style')).forEach(function (s) {
        s.setAttribute('data-dc-helmet', '');
        head.appendChild(s);
      });
      return null;
    }
    if (tag === 'sc-for') {
      return { k: 'for', list: pathAttr(node, 'list'), as: node.getAttribute('as') || 'item',
        kids: compileChildren(node) };
    }
    if (tag === 'sc-if') {
      return { k: 'if', value: pathAttr(node, 'value'), kids: compileChildren(node) };
    }
    var d = { k: 'el', tag: tag === 'sc-raw-select' ? 'select' : tag, fixed: {}, dyn: [], attrs: [],
      kids: compileChildren(node), cached: null };
    for (var i = 0; i < node.attributes.length; i++) {
      var a = node.attributes[i], name = a.name;
      if (name.indexOf('hint-placeholder-') === 0 || name === 'xmlns') continue;
      var ps2 = pieces(a.value), prop = propName(name);
      var markupName = name.indexOf('sc-camel-') === 0 ? camel(name.slice(9)) : name;
      d.attrs.push({ name: markupName, prop: prop, ps: ps2,
        fixed: isStatic(ps2) ? ' ' + markupName + '="' + escAttr(ps2.join('')) + '"' : null });
      if (isStatic(ps2)) {
        if (prop === 'style') d.fixed.style = parseStyle(a.value);
        else if (prop === 'style-hover') d.fixed.hover = hoverClass(a.value);
        else d.fixed[prop] = (a.value === '' && BOOL_ATTRS[name]) ? true : a.value;
      } else {
        d.dyn.push({ prop: prop, ps: ps2, whole: ps2.length === 1 });
      }
    }
    if (d.tag === 'select' && d.dyn.every(function (x) { return x.prop !== 'value'; }) &&
        !('value' in d.fixed) && node.hasAttribute('value')) d.fixed.value = '';
    return d;
  }

  // A subtree without placeholders becomes one React element, made once and reused,
  // so React skips it on every update.
  function staticDesc(d) {
    if (typeof d === 'string') return true;
    if (d.k !== 'el' || d.dyn.length) return false;
    return d.kids.every(staticDesc);
  }

  // ---------------------------------------------------------------- styles

  var styleCache = new Map();

  function splitDecls(css) {
    var out = [], depth = 0, quote = '', start = 0;
    for (var i = 0; i < css.length; i++) {
      var ch = css[i];
      if (quote) { if (ch === quote && css[i - 1] !== '\\') quote = ''; continue; }
      if (ch === '"' || ch === "'") quote = ch;
      else if (ch === '(') depth++;
      else if (ch === ')') depth--;
      else if (ch === ';' && depth === 0) { out.push(css.slice(start, i)); start = i + 1; }
    }
    out.push(css.slice(start));
    return out;
  }

  function styleKey(prop) {
    if (prop.indexOf('--') === 0) return prop;
    if (prop.indexOf('-ms-') === 0) return camel(prop.slice(1));
    return camel(prop.charAt(0) === '-' ? prop.slice(1).replace(/^[a-z]/, function (c) {
      return c.toUpperCase();
    }) : prop);
  }

  function parseStyle(css) {
    var hit = styleCache.get(css);
    if (hit) return hit;
    var obj = {};
    splitDecls(css).forEach(function (decl) {
      var c = decl.indexOf(':');
      if (c < 0) return;
      var prop = decl.slice(0, c).trim(), val = decl.slice(c + 1).trim();
      if (!prop || !val) return;
      obj[styleKey(prop.indexOf('--') === 0 ? prop : prop.toLowerCase())] = val;
    });
    if (styleCache.size > 4000) styleCache.clear();
    styleCache.set(css, obj);
    return obj;
  }

  var hoverCache = new Map(), hoverSheet = null;

  function hoverClass(css) {
    var hit = hoverCache.get(css);
    if (hit) return hit;
    if (!hoverSheet) hoverSheet = addStyle('').sheet;
    var name = 'dc-h' + hoverCache.size;
    var body = splitDecls(css).map(function (decl) {
      decl = decl.trim();
      if (!decl || decl.indexOf(':') < 0) return '';
      return /!important\s*$/i.test(decl) ? decl : decl + ' !important';
    }).filter(Boolean).join(';');
    try { hoverSheet.insertRule('.' + name + ':hover{' + body + '}', hoverSheet.cssRules.length); }
    catch (e) { console.warn('[dc] bad style-hover:', css); }
    hoverCache.set(css, name);
    return name;
  }

  // ---------------------------------------------------------------- rendering

  function lookup(scope, path) {
    var v = scope[path[0]];
    for (var i = 1; i < path.length && v != null; i++) v = v[path[i]];
    return v;
  }

  function joined(ps, scope) {
    var s = '';
    for (var i = 0; i < ps.length; i++) {
      var p = ps[i];
      if (typeof p === 'string') s += p;
      else { var v = lookup(scope, p.path); if (v !== undefined && v !== null) s += v; }
    }
    return s;
  }

  function build(d, scope, key) {
    if (typeof d === 'string') return d;
    switch (d.k) {
      case 'text': return joined(d.ps, scope);
      case 'if': return lookup(scope, d.value) ? buildKids(d.kids, scope) : null;
      case 'for': {
        var list = lookup(scope, d.list);
        if (!Array.isArray(list)) return null;
        var out = new Array(list.length);
        for (var i = 0; i < list.length; i++) {
          var item = list[i], memo = d.memo && item !== null && typeof item === 'object' ? d.memo.get(item) : null;
          if (memo && memo.i === i) { out[i] = memo.el; continue; }
          var sc = Object.create(scope);
          sc[d.as] = item;
          sc.$index = i;
          out[i] = React.createElement(React.Fragment, { key: i }, buildKids(d.kids, sc));
          if (d.memo && item !== null && typeof item === 'object') d.memo.set(item, { i: i, el: out[i] });
        }
        return out;
      }
    }
    return buildEl(d, scope, key);
  }

  function buildKids(kids, scope) {
    if (kids.length === 1) return build(kids[0], scope, 0);
    var out = new Array(kids.length);
    for (var i = 0; i < kids.length; i++) out[i] = build(kids[i], scope, i);
    return out;
  }

  function buildEl(d, scope, key) {
    if (d.cached) return d.cached;
    var props = { key: key }, hover = d.fixed.hover, name;
    for (name in d.fixed) if (name !== 'hover') props[name] = d.fixed[name];
    for (var i = 0; i < d.dyn.length; i++) {
      var a = d.dyn[i], v;
      if (a.whole) {
        v = lookup(scope, a.ps[0].path);
        if (a.prop === 'style' && typeof v === 'string') v = parseStyle(v);
        if (a.prop === 'style-hover') { if (v) hover = hoverClass(String(v)); continue; }
        if (v === undefined || v === null) {
          if (a.prop === 'value' && d.tag === 'select') props.value = '';
          continue;
        }
        if (/^on[A-Z]/.test(a.prop) && typeof v !== 'function') continue;
      } else {
        v = joined(a.ps, scope);
        if (a.prop === 'style') v = parseStyle(v);
        else if (a.prop === 'style-hover') { hover = hoverClass(v); continue; }
      }
      props[a.prop] = v;
    }
    if (hover) props.className = props.className ? props.className + ' ' + hover : hover;
    var kids = d.kids, el;
    if (d.markup && firstRender) {
      props.dangerouslySetInnerHTML = { __html: markup(kids, scope) };
      el = React.createElement(d.tag, props);
    } else if (kids.length === 0) el = React.createElement(d.tag, props);
    else if (kids.length === 1) el = React.createElement(d.tag, props, build(kids[0], scope, 0));
    else {
      var args = [d.tag, props];
      for (var j = 0; j < kids.length; j++) args.push(build(kids[j], scope, j));
      el = React.createElement.apply(null, args);
    }
    if (d.isStatic) d.cached = el;
    return el;
  }

  function markStatic(d) {
    if (typeof d === 'string' || !d.kids) return;
    d.kids.forEach(markStatic);
    if (d.k === 'el') d.isStatic = staticDesc(d);
    if (d.k === 'el' && SVG_GROUPS[d.tag] && d.kids.some(function (c) { return c.k === 'for'; }) &&
        d.kids.every(passive)) d.markup = true;
    // A loop body that reads nothing but its item and $index is rebuilt only for
    // items that are new objects; an item passed again as the same object keeps
    // its React element, and React skips it.
    if (d.k === 'for' && onlyUses(d.kids, [d.as, '$index'])) d.memo = new WeakMap();
  }

  function onlyUses(kids, names) {
    return kids.every(function (c) {
      if (typeof c === 'string') return true;
      var ok = function (path) { return !path || names.indexOf(path[0]) >= 0; };
      var ps = c.k === 'text' ? c.ps : c.k === 'el' ? [].concat.apply([], c.dyn.map(function (a) { return a.ps; })) : [];
      if (!ps.every(function (p) { return typeof p === 'string' || ok(p.path); })) return false;
      if (c.k === 'for') return ok(c.list) && onlyUses(c.kids, names.concat([c.as]));
      if (c.k === 'if') return ok(c.value) && onlyUses(c.kids, names);
      return !c.kids || onlyUses(c.kids, names);
    });
  }

  // ---------------------------------------------------------------- drawings as markup

  // On the first render an SVG group whose children repeat (a dial's ring of 33
  // segments) is handed to React as one markup string that the browser's parser turns
  // into nodes: React creates one string instead of every node, which halves the
  // first render. Once the group's values change, React takes its children over (it
  // clears the markup's nodes and creates its own), so that a drag then updates only
  // the segments that changed. Only passive content qualifies: no handlers, hover
  // styles or form controls, and no style that is a whole placeholder (it could be an
  // object).
  var SVG_GROUPS = { svg: 1, g: 1 };
  var firstRender = false;
  var CONTROLS = { select: 1, option: 1, input: 1, textarea: 1, button: 1 };

  function passive(d) {
    if (typeof d === 'string' || d.k === 'text') return true;
    if (d.k !== 'el') return d.kids.every(passive);
    if (CONTROLS[d.tag]) return false;
    for (var i = 0; i < d.attrs.length; i++) {
      var a = d.attrs[i];
      if (/^on/i.test(a.prop) || a.prop === 'style-hover' || a.prop === 'value' || a.prop === 'checked' ||
          a.prop === 'selected' || (a.prop === 'style' && a.ps.length === 1 && typeof a.ps[0] !== 'string')) return false;
    }
    return d.kids.every(passive);
  }

  function escText(s) {
    return /[&<>]/.test(s) ? s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;') : s;
  }

  function escAttr(s) {
    return /[&<>"]/.test(s) ? escText(s).replace(/"/g, '&quot;') : s;
  }

  var VOID_TAGS = { area: 1, base: 1, br: 1, col: 1, embed: 1, hr: 1, img: 1, input: 1, link: 1, meta: 1,
    source: 1, track: 1, wbr: 1 };

  // The markup of passive descriptors; values are written as React would set them
  // (undefined, null and false leave an attribute out).
  function markup(kids, scope) {
    var out = '';
    for (var i = 0; i < kids.length; i++) {
      var d = kids[i];
      if (typeof d === 'string') { out += escText(d); continue; }
      switch (d.k) {
        case 'text': out += escText(joined(d.ps, scope)); continue;
        case 'if': if (lookup(scope, d.value)) out += markup(d.kids, scope); continue;
        case 'for': {
          var list = lookup(scope, d.list);
          if (!Array.isArray(list)) continue;
          for (var j = 0; j < list.length; j++) {
            var sc = Object.create(scope);
            sc[d.as] = list[j];
            sc.$index = j;
            out += markup(d.kids, sc);
          }
          continue;
        }
      }
      out += '<' + d.tag;
      for (var k = 0; k < d.attrs.length; k++) {
        var a = d.attrs[k], v;
        if (a.fixed !== null) { out += a.fixed; continue; }
        if (a.ps.length === 1) {
          v = lookup(scope, a.ps[0].path);
          if (v === undefined || v === null || v === false) continue;
        } else v = joined(a.ps, scope);
        out += ' ' + a.name + '="' + escAttr(String(v)) + '"';
      }
      out += '>';
      if (!VOID_TAGS[d.tag]) out += markup(d.kids, scope) + '</' + d.tag + '>';
    }
    return out;
  }

  // ---------------------------------------------------------------- host component

  function errorBox(message) {
    return React.createElement('pre', { key: 'dc-error', className: 'dc-error' }, message);
  }

  function makeHost(Logic, tree, logicProps) {
    function Host(props) {
      React.Component.call(this, props);
      this.mounted = false;
      this.lastVals = null;
      this.failure = null;
      try {
        this.logic = new Logic(logicProps);
        this.logic._host = this;
      } catch (e) {
        console.error('[dc] Component constructor failed:', e);
        this.logic = null;
        this.failure = String(e && e.message || e);
      }
    }
    Host.prototype = Object.create(React.Component.prototype);
    Host.prototype.constructor = Host;
    Host.prototype.schedule = function () {
      if (this.mounted) this.setState(bump);
    };
    Host.prototype.render = function () {
      if (!this.logic) return errorBox('[dc] ' + this.failure);
      var vals, message = null;
      try { vals = this.logic.renderVals(); this.lastVals = vals; }
      catch (e) { message = '[dc] renderVals: ' + (e && e.message || e); vals = this.lastVals; }
      firstRender = !this.mounted;
      var kids;
      try { kids = vals ? buildKids(tree, vals) : null; } finally { firstRender = false; }
      return message ? [React.createElement(React.Fragment, { key: 'p' }, kids), errorBox(message)] : kids;
    };
    Host.prototype.componentDidMount = function () {
      this.mounted = true;
      lifecycle(this.logic, 'componentDidMount');
    };
    Host.prototype.componentWillUnmount = function () {
      this.mounted = false;
      lifecycle(this.logic, 'componentWillUnmount');
    };
    return Host;
  }

  function bump(s) { return { n: (s && s.n || 0) + 1 }; }

  function lifecycle(logic, name) {
    if (!logic) return;
    try { logic[name](); } catch (e) { console.error('[dc] ' + name + ' failed:', e); }
  }

  // ---------------------------------------------------------------- boot

  function evaluateLogic(src) {
    var factory = new Function('DCLogic', 'StreamableLogic', 'React',
      src + '\n;return typeof Component === "undefined" ? undefined : Component;');
    return factory(DCLogic, DCLogic, window.React);
  }

  function boot() {
    var holder = document.querySelector('x-dc');
    if (!holder) { console.error('[dc] no <x-dc> template in the document'); return; }
    var script = document.querySelector('script[data-dc-script]');
    var props = {}, meta = {};
    try {
      var raw = JSON.parse((script && script.getAttribute('data-props')) || '{}');
      Object.keys(raw).forEach(function (k) { (k.charAt(0) === '$' ? meta : props)[k] = raw[k]; });
    } catch (e) { console.error('[dc] bad data-props:', e); }
    if (!meta.$preview) addStyle('html,body,#dc-root{height:100%}');

    var mount = document.createElement('div');
    mount.id = 'dc-root';
    var tree = compileChildren(holder);
    tree.forEach(markStatic);
    holder.parentNode.replaceChild(mount, holder);

    var Logic;
    try {
      Logic = evaluateLogic(script ? script.textContent : '');
      if (typeof Logic !== 'function') throw new Error('the logic script defines no class Component');
    } catch (e) {
      console.error('[dc] logic script failed:', e);
      mount.innerHTML = '';
      var pre = document.createElement('pre');
      pre.className = 'dc-error';
      pre.textContent = '[dc] ' + (e && e.message || e);
      mount.appendChild(pre);
      return;
    }
    var Host = makeHost(Logic, tree, props);
    var root = ReactDOM.createRoot(mount);
    window.DC.root = root;
    showWithFont(mount);
    // The first render runs now rather than in a task of its own, which a busy page
    // would reach only after drawing a frame of the empty mount point.
    ReactDOM.flushSync(function () {
      root.render(React.createElement(Host, {
        ref: function (h) { window.DC.component = h ? h.logic : null; }
      }));
    });
  }

  // The page's own font (its body's family, weight and style) starts loading as soon
  // as the runtime runs, while React and the panel are set up. The panel renders at
  // once (window.RQ is published) but is shown only when that font is there, or after
  // FONT_WAIT_MS: it is then laid out once, in its font. Otherwise the web view lays
  // the text out in a fallback while the web font loads and again when it arrives, and
  // WebKitGTK finds that fallback through fontconfig for every size and weight, which
  // costs more than the whole layout in the right font.
  var FONT_WAIT_MS = 250;
  var pageFont = null;

  function loadPageFont() {
    var fonts = document.fonts;
    if (!fonts || typeof fonts.load !== 'function' || !document.body) return null;
    try {
      var cs = getComputedStyle(document.body);
      return fonts.load(cs.fontStyle + ' ' + cs.fontWeight + ' 16px ' + cs.fontFamily);
    } catch (e) {
      return null;
    }
  }

  function showWithFont(el) {
    if (!pageFont) return;
    var shown = false;
    var show = function () { if (!shown) { shown = true; el.style.removeProperty('display'); } };
    el.style.display = 'none';
    pageFont.then(show, show);
    setTimeout(show, FONT_WAIT_MS);
  }

  addStyle('x-dc{display:none!important}');
  pageFont = loadPageFont();
  loadReact(function () {
    try {
      addStyle(BASE_CSS, true);
      window.DCLogic = DCLogic;
      window.StreamableLogic = DCLogic;
      // DC.component is the mounted logic instance (for debugging and the tests).
      window.DC = { version: '1', component: null, root: null };
      boot();
    } catch (e) {
      console.error('[dc] failed to load React or boot:', e);
    }
  });
})();
