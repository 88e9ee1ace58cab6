/*
 * Loader of the outer document. Runs once, on DOMContentLoaded:
 * decodes the manifest's resources into URLs (data URLs for fonts and scripts,
 * object URLs for anything else), points the template at them, swaps the template
 * in as the document, and runs its scripts in order. Everything it needs is in the
 * document's data islands.
 */
(function () {
  'use strict';

  function status(text) {
    var el = document.getElementById('__bundler_loading');
    if (el) el.textContent = text;
  }

  function banner(line) {
    var el = document.getElementById('__bundler_err');
    if (!el) {
      el = document.createElement('div');
      el.id = '__bundler_err';
      el.style.cssText = 'position:fixed;left:12px;right:12px;bottom:12px;z-index:99999;' +
        'font:12px/1.4 ui-monospace,monospace;color:#ff8a80;background:#2a1215;' +
        'border:1px solid #5c2b2e;border-radius:8px;padding:10px 14px;white-space:pre-wrap;' +
        'max-height:40vh;overflow:auto';
      (document.body || document.documentElement).appendChild(el);
    }
    el.appendChild(document.createTextNode((el.firstChild ? '\n' : '') + line));
  }

  window.addEventListener('error', function (ev) {
    var t = ev.target;
    if (!ev.message && !ev.error && t && t.nodeType === 1) {
      console.warn('[bundle] resource failed to load:', t.tagName, t.src || t.href);
      return;
    }
    var line = '[bundle] ' + (ev.message || ev.type);
    if (ev.filename) line += ' (' + String(ev.filename).slice(0, 60) + ':' + ev.lineno + ')';
    banner(line);
  }, true);

  // The page is the editor's whole interface and is loaded once per editor: the web
  // view's own context menu (which offers Reload) and a file or link dropped on the view
  // (which navigates it) would replace it with a page the editor no longer serves.
  // Window listeners survive the document swap. Text fields keep their menu (copy, paste).
  function isTextField(t) {
    if (!t || t.nodeType !== 1) return false;
    if (t.isContentEditable || t.localName === 'textarea') return true;
    return t.localName === 'input' &&
      /^(|text|search|email|url|tel|password|number)$/.test((t.getAttribute('type') || '').toLowerCase());
  }
  window.addEventListener('contextmenu', function (ev) {
    if (!isTextField(ev.target)) ev.preventDefault();
  }, true);
  window.addEventListener('dragover', function (ev) {
    ev.preventDefault();
    if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'none';
  }, true);
  window.addEventListener('drop', function (ev) { ev.preventDefault(); }, true);

  function island(type) {
    return document.querySelector('script[type="__bundler/' + type + '"]');
  }

  // The native decoder is some fifty times faster than a loop over atob's text on a
  // cold page, where the loop runs in the interpreter; older web views lack it.
  function fromBase64(b64) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(b64);
    var bin = atob(b64), bytes = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return bytes;
  }

  function toBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    var parts = [];
    for (var i = 0; i < bytes.length; i += 32768) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    }
    return btoa(parts.join(''));
  }

  function gunzip(bytes) {
    var ds = new DecompressionStream('gzip');
    var writer = ds.writable.getWriter();
    writer.write(bytes).catch(function () {});
    writer.close().catch(function () {});
    var reader = ds.readable.getReader(), chunks = [], total = 0;
    return (function pump() {
      return reader.read().then(function (r) {
        if (r.done) {
          var out = new Uint8Array(total), at = 0;
          chunks.forEach(function (c) { out.set(c, at); at += c.length; });
          return out;
        }
        chunks.push(r.value);
        total += r.value.length;
        return pump();
      });
    })();
  }

  function own(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  // Every occurrence of each key of `map` in `text` replaced by its value, in one
  // pass that builds the result once: the values (data URLs) are long.
  function replaceKeys(text, map) {
    var hits = [];
    Object.keys(map).forEach(function (key) {
      for (var at = text.indexOf(key); key && at >= 0; at = text.indexOf(key, at + key.length)) hits.push([at, key]);
    });
    if (!hits.length) return text;
    hits.sort(function (a, b) { return a[0] - b[0]; });
    var parts = [], last = 0;
    hits.forEach(function (h) {
      if (h[0] < last) return;
      parts.push(text.slice(last, h[0]), map[h[1]]);
      last = h[0] + h[1].length;
    });
    parts.push(text.slice(last));
    return parts.join('');
  }

  // Every key of `map` replaced by its value in a parsed document: attribute values,
  // text and comments, inside template contents too. The same as replacing them in the
  // markup before parsing it, since a URL holds no character that markup treats
  // specially, but the parser then reads the short text with the keys rather than the
  // long one with the fonts' data URLs.
  function replaceInTree(root, map) {
    var min = Math.min.apply(null, Object.keys(map).map(function (k) { return k.length; }));
    var walker = document.createTreeWalker(root, 0x1 | 0x4 | 0x80); // elements, text, comments
    for (var n = walker.currentNode; n; n = walker.nextNode()) {
      if (n.nodeType === 3 || n.nodeType === 8) {
        if (n.data.length >= min) {
          var text = replaceKeys(n.data, map);
          if (text !== n.data) n.data = text;
        }
        continue;
      }
      if (n.nodeType !== 1) continue;
      for (var i = 0; i < n.attributes.length; i++) {
        var a = n.attributes[i];
        if (a.value.length < min) continue;
        var value = replaceKeys(a.value, map);
        if (value !== a.value) a.value = value;
      }
      if (n.localName === 'template' && n.content) replaceInTree(n.content, map);
    }
  }

  var FONT_MIME = /^(font\/|application\/font-|application\/x-font-|application\/vnd\.ms-fontobject)/i;
  var PLAIN_MIME = /^[a-z0-9.+-]+\/[a-z0-9.+-]+$/i;
  // Scripts become data URLs too, not Blob-backed object URLs: a Blob is registered
  // with the browser's own process through a synchronous message, which costs tens of
  // milliseconds on a busy machine, and a script loaded from it needs a fetch through
  // that process as well. The loader runs its own scripts from their text instead.
  var SCRIPT_MIME = /^(text|application)\/(x-)?(javascript|ecmascript)$/i;
  var DATA_BASE64 = /^data:[^,;]*;base64,/;

  // The text of a base64 data URL.
  function dataText(url) {
    return new TextDecoder().decode(fromBase64(url.slice(url.indexOf(',') + 1)));
  }

  var BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

  // The stored bytes of an entry, unzipped when the entry says so and the web view can.
  function storedBytes(uuid, entry) {
    var bytes = fromBase64(entry.data);
    if (!entry.compressed) return bytes;
    if (typeof DecompressionStream === 'undefined') {
      console.warn('DecompressionStream not available, asset ' + uuid + ' may not render');
      return bytes;
    }
    return gunzip(bytes);
  }

  // Resolves to {url} for a resource, {page: text} for a nested frame document.
  function decode(uuid, entry, isPage) {
    var mime = entry.mime || 'application/octet-stream';
    var isFont = !isPage && FONT_MIME.test(mime) && PLAIN_MIME.test(mime);
    var isScript = !isPage && SCRIPT_MIME.test(mime);
    return Promise.resolve().then(function () {
      // A stored font's data URL is its stored base64 text: nothing to decode.
      if (isFont && !entry.compressed) {
        if (entry.data.length % 4 || !BASE64.test(entry.data)) throw new Error('the stored data is not base64');
        return { url: 'data:' + mime + ';base64,' + entry.data };
      }
      return Promise.resolve(storedBytes(uuid, entry)).then(function (bytes) {
        if (isPage) return { page: new TextDecoder().decode(bytes) };
        if (isFont) return { url: 'data:' + mime + ';base64,' + toBase64(bytes) };
        if (isScript) return { url: 'data:' + mime + ';base64,' + (entry.compressed ? toBase64(bytes) : entry.data), script: true };
        var blob = new Blob([bytes], { type: mime });
        return { url: URL.createObjectURL(blob), blob: blob };
      });
    }).catch(function (err) {
      console.error('Failed to decode asset ' + uuid + ':', err);
      var empty = new Blob([], { type: mime });
      var url = URL.createObjectURL(empty);
      return { url: url, blob: empty };
    });
  }

  // Re-creates the document's scripts in order so that they run. A classic script
  // whose src is one of the package's own scripts runs in place from its text, at
  // once: no fetch and no task in between. Any other script with a src is waited for.
  function rerunScripts(ownScripts) {
    var scripts = Array.prototype.slice.call(document.querySelectorAll('script'));
    return scripts.reduce(function (prev, old) {
      return prev.then(function () {
        var s = document.createElement('script');
        for (var i = 0; i < old.attributes.length; i++) {
          s.setAttribute(old.attributes[i].name, old.attributes[i].value);
        }
        var type = (old.getAttribute('type') || '').toLowerCase();
        var babel = /babel|jsx/.test(type);
        var src = old.getAttribute('src');
        var ownId = src !== null && own(ownScripts, src) ? ownScripts[src] : null;
        if (ownId && (babel || !type || SCRIPT_MIME.test(type))) {
          s.removeAttribute('src');
          s.textContent = dataText(src) + '\n//# sourceURL=' + ownId;
          old.parentNode.replaceChild(s, old);
          return;
        }
        if (babel && old.src && window.__resourceBlobs && window.__resourceBlobs[old.src]) {
          return window.__resourceBlobs[old.src].text().then(function (text) {
            s.removeAttribute('src');
            s.textContent = text;
            old.parentNode.replaceChild(s, old);
          });
        }
        s.textContent = old.textContent;
        if (!s.hasAttribute('src')) { old.parentNode.replaceChild(s, old); return; }
        return new Promise(function (resolve) {
          s.onload = s.onerror = function () { resolve(); };
          old.parentNode.replaceChild(s, old);
        });
      });
    }, Promise.resolve());
  }

  function unpack() {
    var manifestEl = island('manifest'), templateEl = island('template');
    if (!manifestEl || !templateEl) {
      status('Error: missing bundle data');
      console.error('[bundle] missing bundle data: manifest or template island not found');
      return Promise.resolve();
    }
    var pageUrls = {};
    return Promise.resolve().then(function () {
      var manifest = JSON.parse(manifestEl.textContent);
      var template = JSON.parse(templateEl.textContent);
      var extEl = island('ext_resources'), orderEl = island('page_order');
      var ext = extEl ? JSON.parse(extEl.textContent) : [];
      var pageOrder = orderEl ? JSON.parse(orderEl.textContent) : [];
      var uuids = Object.keys(manifest);
      status('Unpacking ' + uuids.length + ' assets...');

      return Promise.all(uuids.map(function (uuid) {
        return decode(uuid, manifest[uuid], pageOrder.indexOf(uuid) >= 0);
      })).then(function (results) {
        var urls = {}, blobs = {}, pages = {}, resources = {}, ownScripts = {};
        uuids.forEach(function (uuid, i) {
          var r = results[i];
          if ('page' in r) { pages[uuid] = r.page; return; }
          urls[uuid] = r.url;
          if (r.blob) blobs[r.url] = r.blob;
          if (r.script) ownScripts[r.url] = uuid;
        });
        ext.forEach(function (e) { if (urls[e.uuid]) resources[e.id] = urls[e.uuid]; });
        // Both maps are set on the window, which the document swap keeps, before any of
        // the template's scripts runs. (A script in the template carrying the map as
        // JSON would hold every script's data URL a second time, for the parser and
        // the script engine to read through.)
        window.__resources = resources;
        window.__resourceBlobs = blobs;
        status('Rendering...');

        if (/integrity|crossorigin/i.test(template)) {
          template = template.replace(
            /\s+(?:integrity|crossorigin)(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?(?=[\s/>])/gi, '');
        }
        var used = {};
        Object.keys(urls).forEach(function (uuid) { if (uuid && template.indexOf(uuid) >= 0) used[uuid] = urls[uuid]; });

        var doc = new DOMParser().parseFromString(template, 'text/html');
        if (Object.keys(used).length) replaceInTree(doc.documentElement, used);
        document.replaceChild(doc.documentElement, document.documentElement);

        Object.keys(pages).forEach(function (uuid) {
          pageUrls[uuid] = URL.createObjectURL(new Blob([pages[uuid]], { type: 'text/html' }));
        });
        document.querySelectorAll('iframe[src^="about:blank#"]').forEach(function (f) {
          var id = f.getAttribute('src').slice('about:blank#'.length);
          if (pageUrls[id]) f.src = pageUrls[id];
        });
        return rerunScripts(ownScripts);
      }).then(function () {
        if (window.Babel && typeof window.Babel.transformScriptTags === 'function') {
          window.Babel.transformScriptTags();
        }
      });
    }).catch(function (err) {
      status('Error unpacking: ' + (err && err.message));
      console.error('Bundle unpack error:', err);
    });
  }

  document.addEventListener('DOMContentLoaded', unpack);
})();
