// Bridge start script: runs before any page script, in the top frame of page-origin documents.
// The invoke key stays inside this closure; page code never sees it. Every built-in used here
// is taken now, before page code could replace it, and the objects that carry the key have no
// prototype, so no getter or setter of page code ever runs with them at hand.
(function (invokeKey) {
  'use strict';
  if (window.__VELMORA_BRIDGE__) return;
  var FunctionBind = Function.prototype.bind;
  var FunctionCall = Function.prototype.call;
  // uncurry(f)(self, ...args) runs f with `self` as this, without looking anything up later.
  var uncurry = FunctionBind.call(FunctionBind, FunctionCall);
  var bindTo = uncurry(FunctionBind);
  var fetchRef = bindTo(window.fetch, window);
  var HeadersRef = Headers;
  var headersEntries = uncurry(Headers.prototype.entries);
  var headersGet = uncurry(Headers.prototype.get);
  var responseText = uncurry(Response.prototype.text);
  var responseJson = uncurry(Response.prototype.json);
  var responseArrayBuffer = uncurry(Response.prototype.arrayBuffer);
  var responseBody = uncurry(Object.getOwnPropertyDescriptor(Response.prototype, 'body').get);
  var promiseThen = uncurry(Promise.prototype.then);
  var jsonStringify = JSON.stringify;
  var MapRef = Map;
  var mapGet = uncurry(Map.prototype.get);
  var mapSet = uncurry(Map.prototype.set);
  var mapHas = uncurry(Map.prototype.has);
  var mapDelete = uncurry(Map.prototype.delete);
  var arrayFrom = Array.from;
  var objectEntries = Object.entries;
  var objectCreate = Object.create;
  var objectFreeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var ArrayBufferRef = ArrayBuffer;
  var isView = ArrayBuffer.isView;
  var StringRef = String;
  var toLowerCase = uncurry(String.prototype.toLowerCase);
  var indexOf = uncurry(String.prototype.indexOf);
  var encodeComponent = encodeURIComponent;
  var consoleError = bindTo(console.error, console);

  var callbacks = new MapRef();
  var nextId = 1;
  var BRIDGE_PATH = '/__bridge/invoke/';

  function transformCallback(fn, once) {
    var id = nextId++;
    mapSet(callbacks, id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    mapDelete(callbacks, id);
  }
  // Host → page: every payload arrives as JSON written by the host's JSON library.
  function deliver(id, payload) {
    var entry = mapGet(callbacks, id);
    if (!entry) return;
    if (entry.once) mapDelete(callbacks, id);
    try {
      entry.fn(payload);
    } catch (e) {
      consoleError(e);
    }
  }

  function serialise(value) {
    return jsonStringify(value, function (_key, v) {
      if (v && typeof v === 'object' && typeof v.__bridgeSerialize === 'function') return v.__bridgeSerialize();
      return v;
    });
  }

  function isBytes(value) {
    return value instanceof ArrayBufferRef || isView(value);
  }

  function invoke(cmd, args, options) {
    var headers = objectCreate(null);
    headers['velmora-invoke-key'] = invokeKey;
    var body;
    if (isBytes(args)) {
      body = args;
      headers['content-type'] = 'application/octet-stream';
      var extra = (options && options.headers) || {};
      var list = extra instanceof HeadersRef ? arrayFrom(headersEntries(extra)) : objectEntries(extra);
      for (var i = 0; i < list.length; i++) headers['velmora-arg-' + toLowerCase(StringRef(list[i][0]))] = StringRef(list[i][1]);
    } else {
      body = serialise(args === undefined ? {} : args);
      headers['content-type'] = 'application/json';
    }
    var init = objectCreate(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = body;
    // The host takes a same-origin call by its referrer: never left out, whatever the page's policy.
    init.referrerPolicy = 'same-origin';
    return promiseThen(
      fetchRef(BRIDGE_PATH + encodeComponent(cmd), init),
      function (res) {
        var type = headersGet(res.headers, 'content-type') || '';
        if (!res.ok) {
          return promiseThen(responseText(res), function (text) {
            throw text;
          });
        }
        // A streamed reply (options.stream) is handed over as it arrives, not read first.
        if (options && options.stream && indexOf(type, 'application/octet-stream') === 0) return responseBody(res);
        if (indexOf(type, 'application/json') === 0) return responseJson(res);
        if (indexOf(type, 'application/octet-stream') === 0) return responseArrayBuffer(res);
        return responseText(res);
      },
      function (err) {
        throw StringRef(err && err.message ? err.message : err);
      },
    );
  }

  // Event listeners by event name and id, so a late delivery after unlisten is dropped.
  var listeners = new MapRef();
  var events = objectFreeze({
    registerListener: function (event, eventId, handlerId) {
      if (!mapHas(listeners, event)) mapSet(listeners, event, new MapRef());
      mapSet(mapGet(listeners, event), eventId, handlerId);
    },
    unregisterListener: function (event, eventId) {
      var byId = mapGet(listeners, event);
      if (!byId) return;
      var handlerId = mapGet(byId, eventId);
      mapDelete(byId, eventId);
      if (handlerId !== undefined) unregisterCallback(handlerId);
    },
  });

  var bridge = objectFreeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    metadata: objectFreeze({ currentWindow: objectFreeze({ label: 'main' }) }),
  });
  defineProperty(window, '__VELMORA_BRIDGE__', { value: bridge, enumerable: false });
  defineProperty(window, '__VELMORA_EVENTS__', { value: events, enumerable: false });
  defineProperty(window, '__VELMORA_DELIVER__', { value: deliver, enumerable: false });
  defineProperty(window, '__VELMORA_SHELL__', { value: true, enumerable: false, writable: false });
})(__INVOKE_KEY__);
