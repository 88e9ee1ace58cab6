// Fits the panel to the web view. Embedded (the editor's embed style present), the
// panel is laid out at its design size of 1024 x 580 CSS px and scaled as a whole to
// the largest size the viewport holds, aspect kept, centred on the panel's own
// background. A viewport of exactly the design size is left to the embed style alone.
// Pointer positions over a scaled panel are scaled back by the panel's logic.
(function () {
  var W = 1024, H = 580;
  var html = document.documentElement;

  function fit() {
    var w = window.innerWidth, h = window.innerHeight;
    var embedded = !!document.getElementById('rq-embedfix');
    if (!embedded || !(w > 0 && h > 0) || (w === W && h === H)) {
      if (html.hasAttribute('data-fit')) html.removeAttribute('data-fit');
      return;
    }
    var s = Math.min(w / W, h / H);
    html.style.setProperty('--fit-s', String(s));
    html.style.setProperty('--fit-x', (w - W * s) / 2 + 'px');
    html.style.setProperty('--fit-y', (h - H * s) / 2 + 'px');
    if (!html.hasAttribute('data-fit')) html.setAttribute('data-fit', '');
  }

  window.addEventListener('resize', fit);
  // The editor adds its embed style after the page is up.
  if (window.MutationObserver) {
    new MutationObserver(fit).observe(document.head || html, { childList: true });
  }
  fit();
})();
