// Browser glue of the client application. The application itself is C++ (WebAssembly); this file only
// patches the DOM from the trees it renders, forwards DOM events back to it, and offers it the
// browser's storage and the desktop host's bridge. Nothing here decides anything.
import createLumenfallClient from 'lumenfall-client-module';
import { init, h, attributesModule } from 'snabbdom';

let client = null;
let generation = 0;
let composing = false;
document.addEventListener('compositionstart', () => { composing = true; }, true);
document.addEventListener('compositionend', () => { composing = false; }, true);

// Live properties of form fields. The value is written only when it differs from what the field
// shows, and never into the focused field while an input method composes, so typing is never reset.
function updateProps(oldVnode, vnode) {
  const elm = vnode.elm;
  const props = vnode.data.props;
  if (!props) return;
  if ('value' in props && elm.value !== props.value) {
    if (!(composing && elm === document.activeElement)) elm.value = props.value;
  }
  if ('checked' in props && elm.checked !== props.checked) elm.checked = props.checked;
}
const propsModule = { create: updateProps, update: updateProps };

function eventRecord(e) {
  const t = e.target || {};
  return JSON.stringify({
    type: e.type,
    value: typeof t.value === 'string' ? t.value : '',
    checked: !!t.checked,
    key: e.key || '',
    shiftKey: !!e.shiftKey,
    ctrlKey: !!e.ctrlKey,
    altKey: !!e.altKey,
    metaKey: !!e.metaKey,
    isComposing: !!e.isComposing || composing,
    clientX: e.clientX || 0,
    clientY: e.clientY || 0,
  });
}

// Event listeners are attached per element and re-pointed at each render's handler ids.
function updateListeners(oldVnode, vnode) {
  const elm = vnode.elm;
  const wanted = (vnode.data && vnode.data.lf) || {};
  const current = elm.__lfListeners || (elm.__lfListeners = {});
  for (const name of Object.keys(current)) {
    if (!(name in wanted)) {
      elm.removeEventListener(name, current[name].fn);
      delete current[name];
    }
  }
  for (const [name, spec] of Object.entries(wanted)) {
    let entry = current[name];
    if (!entry) {
      entry = current[name] = { spec, gen: 0, fn: null };
      entry.fn = (e) => {
        const [id, prevent] = Array.isArray(entry.spec) ? entry.spec : [entry.spec, false];
        if (prevent === true || (Array.isArray(prevent) && prevent.includes(e.key))) e.preventDefault();
        if (client) client.dispatchUiEvent(entry.gen, id, eventRecord(e));
      };
      elm.addEventListener(name, entry.fn);
    }
    entry.spec = spec;
    entry.gen = generation;
  }
}
const listenersModule = { create: updateListeners, update: updateListeners };

// An element takes the focus when it appears with, or gains, the data-autofocus mark (a dialog's
// close button; the button a closed dialog hands the focus back to). The microtask runs once the patch
// has put the element into the document.
function autofocus(oldVnode, vnode) {
  const marked = (v) => !!(v.data && v.data.attrs && 'data-autofocus' in v.data.attrs);
  if (marked(vnode) && !marked(oldVnode)) queueMicrotask(() => vnode.elm.focus());
}
const focusModule = { create: autofocus, update: autofocus };

// A log marked data-autoscroll scrolls to its end whenever the mark's value (its last entry) changes.
function autoscroll(oldVnode, vnode) {
  const mark = (v) => (v.data && v.data.attrs ? v.data.attrs['data-autoscroll'] : undefined);
  if (mark(vnode) === undefined || mark(vnode) === mark(oldVnode)) return;
  queueMicrotask(() => { vnode.elm.scrollTop = vnode.elm.scrollHeight; });
}
const scrollModule = { create: autoscroll, update: autoscroll };

const patch = init([attributesModule, propsModule, listenersModule, focusModule, scrollModule]);

function toVnode(node) {
  if (typeof node === 'string') return node;
  const [tag, key, attrs, props, on, children] = node;
  const data = { attrs, props, lf: on };
  if (key !== null) data.key = key;
  return h(tag, data, children.map(toVnode));
}

let mounted = document.getElementById('root');
let framePending = false;

const host = () => {
  const bridge = window.lumenfallHost;
  if (!bridge) return null;
  return typeof bridge.invoke === 'function' && typeof bridge.schemeUrl === 'function' &&
    typeof bridge.listen === 'function' ? bridge : null;
};
const unlisteners = new Map();
const storageArea = (area) => (area === 'session' ? window.sessionStorage : window.localStorage);

const lumenfallGlue = {
  now: () => Date.now(),
  setTimer: (token, delay) => window.setTimeout(() => client.fireTimer(token), delay),
  clearTimer: (handle) => window.clearTimeout(handle),
  locationOrigin: () => window.location.origin,
  random: () => Math.random(),
  randomUuid() {
    if (crypto.randomUUID) return crypto.randomUUID();
    const b = crypto.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
  },
  fetch(token, method, url, headersJson, body) {
    const init = { method, headers: JSON.parse(headersJson) };
    if (method !== 'GET' && method !== 'HEAD') init.body = body;
    window.fetch(url, init).then(
      (response) => response.text().then(
        (text) => client.settleFetch(token, true, response.status, text),
        (error) => client.settleFetch(token, false, 0, String((error && error.message) || error))),
      (error) => client.settleFetch(token, false, 0, String((error && error.message) || error)),
    );
  },
  patch(serialised) {
    const frame = JSON.parse(serialised);
    generation = frame.generation;
    // The page's #root stays the mount point; the client's tree lives inside it.
    mounted = patch(mounted, h('div', { attrs: { id: 'root' } }, [toVnode(frame.tree)]));
  },
  requestFrame() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      client.renderFrame();
    });
  },
  storageRead(area, key) {
    try {
      return [true, storageArea(area).getItem(key)];
    } catch {
      return [false, null];
    }
  },
  storageWrite(area, key, value) {
    try {
      storageArea(area).setItem(key, value);
      return true;
    } catch {
      return false;
    }
  },
  storageRemove(area, key) {
    try {
      storageArea(area).removeItem(key);
      return true;
    } catch {
      return false;
    }
  },
  // The early capture script of index.html hands its problems to the client from now on.
  diagnosticsAttach() {
    const diagnostics = window.lumenfallDiagnostics;
    if (diagnostics) diagnostics.attach((problem) => client.captureProblem(JSON.stringify(problem)));
  },
  diagnosticsDetach() {
    if (window.lumenfallDiagnostics) window.lumenfallDiagnostics.detach();
  },
  userAgent: () => String(navigator.userAgent || ''),
  platformName: () => String(navigator.platform || (navigator.userAgentData && navigator.userAgentData.platform) || ''),
  language: () => String(navigator.language || ''),
  bridgePresent: () => host() !== null,
  bridgeInvoke(token, command, argsJson) {
    let pending;
    try {
      pending = Promise.resolve(host().invoke(command, JSON.parse(argsJson)));
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(
      (result) => client.settleBridgeCall(token, true, JSON.stringify(result === undefined ? null : result)),
      (error) => client.settleBridgeCall(token, false, String((error && error.message) || error)),
    );
  },
  bridgeSchemeUrl: (path, scheme) => String(host().schemeUrl(path, scheme)),
  bridgeListen(token, event) {
    Promise.resolve(host().listen(event, (e) => {
      client.deliverHostEvent(token, JSON.stringify(e && e.payload !== undefined ? e.payload : null));
    })).then((unlisten) => {
      unlisteners.set(token, unlisten);
      client.listenRegistered(token);
    });
  },
  bridgeUnlisten(token) {
    const unlisten = unlisteners.get(token);
    unlisteners.delete(token);
    if (typeof unlisten === 'function') unlisten();
  },
};

client = await createLumenfallClient({ lumenfallGlue });
client.start();
