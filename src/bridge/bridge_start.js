// Bridge start script: runs before any page script, in the top frame of page-origin documents.
// The invoke key stays inside this closure; page code never sees it.
(function (invokeKey) {
  'use strict';
  if (window.__VELMORA_BRIDGE__) return;
  var callbacks = new Map();
  var nextId = 1;
  var BRIDGE_PATH = '/__bridge/invoke/';

  function transformCallback(fn, once) {
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  // Host → page: every payload arrives as JSON written by the host's JSON library.
  function deliver(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(payload);
    } catch (e) {
      console.error(e);
    }
  }

  function serialise(value) {
    return JSON.stringify(value, function (_key, v) {
      if (v && typeof v === 'object' && typeof v.__bridgeSerialize === 'function') return v.__bridgeSerialize();
      return v;
    });
  }

  function invoke(cmd, args, options) {
    var headers = { 'velmora-invoke-key': invokeKey };
    var body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      headers['content-type'] = 'application/octet-stream';
      var extra = (options && options.headers) || {};
      var list = extra instanceof Headers ? Array.from(extra.entries()) : Object.entries(extra);
      for (var i = 0; i < list.length; i++) headers['velmora-arg-' + String(list[i][0]).toLowerCase()] = String(list[i][1]);
    } else {
      body = serialise(args === undefined ? {} : args);
      headers['content-type'] = 'application/json';
    }
    return fetch(BRIDGE_PATH + encodeURIComponent(cmd), { method: 'POST', headers: headers, body: body }).then(
      function (res) {
        var type = res.headers.get('content-type') || '';
        if (!res.ok) {
          return res.text().then(function (text) {
            throw text;
          });
        }
        if (type.indexOf('application/json') === 0) return res.json();
        if (type.indexOf('application/octet-stream') === 0) return res.arrayBuffer();
        return res.text();
      },
      function (err) {
        throw String(err && err.message ? err.message : err);
      },
    );
  }

  // Event listeners by event name and id, so a late delivery after unlisten is dropped.
  var listeners = new Map();
  var events = Object.freeze({
    registerListener: function (event, eventId, handlerId) {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(eventId, handlerId);
    },
    unregisterListener: function (event, eventId) {
      var byId = listeners.get(event);
      if (!byId) return;
      var handlerId = byId.get(eventId);
      byId.delete(eventId);
      if (handlerId !== undefined) unregisterCallback(handlerId);
    },
  });

  var bridge = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    metadata: Object.freeze({ currentWindow: Object.freeze({ label: 'main' }) }),
  });
  Object.defineProperty(window, '__VELMORA_BRIDGE__', { value: bridge, enumerable: false });
  Object.defineProperty(window, '__VELMORA_EVENTS__', { value: events, enumerable: false });
  Object.defineProperty(window, '__VELMORA_DELIVER__', { value: deliver, enumerable: false });
  Object.defineProperty(window, '__VELMORA_SHELL__', { value: true, enumerable: false, writable: false });
})(__INVOKE_KEY__);
