(function () {
  'use strict';
  // Collects the page's uncaught errors, unhandled rejections and console warnings and errors from the
  // first moment, until the client application takes them (window.lumenfallDiagnostics.attach).
  var secretKey = /token|secret|password|authorization|apikey|api_key|cookie|session/i;
  var loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  var pending = [];
  var sink = null;
  var original = { warn: console.warn, error: console.error };

  function wellFormed(text) {
    if (!loneSurrogate.test(text)) return text;
    var out = '';
    for (var i = 0; i < text.length; i += 1) {
      var c = text.charCodeAt(i);
      if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        var d = text.charCodeAt(i + 1);
        if (d >= 0xdc00 && d <= 0xdfff) { out += text[i] + text[i + 1]; i += 1; continue; }
      }
      out += c >= 0xd800 && c <= 0xdfff ? '\uFFFD' : text[i];
    }
    return out;
  }

  // A copy that JSON can write: an object or array met a second time becomes "[circular]", a secret key
  // keeps no value, toJSON is honoured as JSON.stringify would.
  function walk(value, seen) {
    if (value !== null && typeof value === 'object' && typeof value.toJSON === 'function') value = value.toJSON();
    if (value === null || typeof value !== 'object') return value;
    if (seen.indexOf(value) >= 0) return '[circular]';
    seen.push(value);
    if (Array.isArray(value)) return value.map(function (item) { return walk(item, seen); });
    var copy = {};
    Object.keys(value).forEach(function (key) { copy[key] = secretKey.test(key) ? '[redacted]' : walk(value[key], seen); });
    return copy;
  }

  function jsonOf(value) {
    try {
      var text = JSON.stringify(walk(value, []), function (key, v) { return typeof v === 'string' ? wellFormed(v) : v; });
      return typeof text === 'string' ? text : null;
    } catch (e) {
      return null;
    }
  }

  function describe(value) {
    try {
      if (value instanceof Error) return { kind: 'text', text: wellFormed(String(value.message)) };
      if (typeof value === 'string') return { kind: 'text', text: wellFormed(value) };
    } catch (e) {
      return { kind: 'none', text: '' };
    }
    var json = jsonOf(value);
    return json === null ? { kind: 'none', text: '' } : { kind: 'json', text: json };
  }

  function report(problem) {
    if (sink) {
      try { sink(problem); } catch (e) { /* the log never fails the page */ }
    } else if (pending.length < 2000) {
      pending.push(problem);
    }
  }

  function onError(event) {
    // Elements' load errors are plain events without an error object: not the page's errors.
    if (typeof ErrorEvent === 'undefined' || !(event instanceof ErrorEvent)) return;
    var value = event.error !== undefined && event.error !== null ? event.error : event.message;
    report({ kind: 'error', values: [describe(value)], args: null });
  }
  function onRejection(event) {
    report({ kind: 'rejection', values: [describe(event.reason)], args: null });
  }
  function wrap(level) {
    return function () {
      var args = Array.prototype.slice.call(arguments);
      report({ kind: 'console-' + level, values: args.map(describe), args: jsonOf(args) });
      return original[level].apply(console, arguments);
    };
  }

  window.addEventListener('error', onError, true);
  window.addEventListener('unhandledrejection', onRejection, true);
  console.warn = wrap('warn');
  console.error = wrap('error');

  window.lumenfallDiagnostics = {
    attach: function (handler) {
      sink = handler;
      var waiting = pending;
      pending = [];
      waiting.forEach(report);
    },
    detach: function () {
      sink = null;
      window.removeEventListener('error', onError, true);
      window.removeEventListener('unhandledrejection', onRejection, true);
      console.warn = original.warn;
      console.error = original.error;
    },
  };
})();
