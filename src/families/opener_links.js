// Link routing: clicks that would open a link in a new window go to the system browser
// through the opener family instead. Runs after the bridge start script, in page documents.
(function () {
  'use strict';
  var bridge = window.__VELMORA_BRIDGE__;
  if (!bridge || window.__VELMORA_LINKS__) return;
  Object.defineProperty(window, '__VELMORA_LINKS__', { value: true, enumerable: false });
  var OPENABLE = ['http:', 'https:', 'mailto:', 'tel:'];

  function text(value) {
    // HTML anchors give strings; SVG anchors give animated strings.
    if (typeof value === 'string') return value;
    if (value && typeof value.baseVal === 'string') return value.baseVal;
    return '';
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        anchor = node;
        break;
      }
    }
    if (!anchor) return;
    var href = text(anchor.href);
    if (!href) return;
    if (!(text(anchor.target) === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(href, document.baseURI);
    } catch (e) {
      return;
    }
    if (OPENABLE.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    // Not awaited; a refusal has no visible effect.
    bridge.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
