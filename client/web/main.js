// Browser glue of the client application. The application itself is C++ (WebAssembly); this file only
// patches the DOM from the trees it renders, forwards DOM events back to it, and offers it the
// browser's storage and the desktop host's bridge. Nothing here decides anything.
import createLumenfallClient from 'lumenfall-client-module';
import wasmByteString from 'lumenfall-client-wasm';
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

// The element under the pointer that is marked as a drop target, for the end of a drag.
function dropTargetAt(e) {
  if (e.type !== 'pointerup' || typeof document.elementFromPoint !== 'function') return null;
  const under = document.elementFromPoint(e.clientX, e.clientY);
  return under && under.closest ? under.closest('[data-drop-kind]') : null;
}

// The rectangle an event reports: a measurement's own (see measurePopovers), else the listening element's.
function rectOf(e) {
  if (e.detail && typeof e.detail === 'object') return e.detail;
  const el = e.currentTarget;
  if (!el || typeof el.getBoundingClientRect !== 'function') return {};
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

function eventRecord(e) {
  const t = e.target || {};
  const rect = rectOf(e);
  const drop = dropTargetAt(e);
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
    pointerId: e.pointerId || 0,
    button: e.button || 0,
    detail: typeof e.detail === 'number' ? e.detail : 0,
    rectLeft: rect.left || 0,
    rectTop: rect.top || 0,
    rectWidth: rect.width || 0,
    rectHeight: rect.height || 0,
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight,
    measuredHeight: rect.measuredHeight || 0,
    dropKind: drop ? drop.getAttribute('data-drop-kind') : '',
    dropId: drop ? drop.getAttribute('data-drop-id') : '',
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
        // A card being dragged keeps receiving the pointer's events wherever the pointer goes.
        if (e.type === 'pointerdown' && e.button === 0 && elm.hasAttribute('data-capture-pointer')) {
          try { elm.setPointerCapture(e.pointerId); } catch { /* the pointer is already gone */ }
        }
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
// close button; the button a closed dialog hands the focus back to; a page or a room that just opened).
// The microtask runs once the patch has put the element into the document. Focusing never jumps the
// page: the element is scrolled only as far as needed to be seen, and a whole page not at all.
function autofocus(oldVnode, vnode) {
  const marked = (v) => !!(v.data && v.data.attrs && 'data-autofocus' in v.data.attrs);
  if (!marked(vnode) || marked(oldVnode)) return;
  queueMicrotask(() => {
    const elm = vnode.elm;
    if (!elm.isConnected) return;
    elm.focus({ preventScroll: true });
    if (elm.tagName !== 'MAIN') elm.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  });
}
const focusModule = { create: autofocus, update: autofocus };

// Tab and Shift+Tab stay inside the innermost open modal dialog, wrapping at its first and last enabled
// control. A dialog that handles Tab itself prevents the default first, and is left alone.
const focusableSelector = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Tab' || event.defaultPrevented) return;
  const dialogs = document.querySelectorAll('[aria-modal="true"]');
  if (dialogs.length === 0) return;
  const dialog = dialogs[dialogs.length - 1];
  const focusable = [...dialog.querySelectorAll(focusableSelector)].filter(
    (element) => !element.disabled && element.getClientRects().length > 0);
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const active = document.activeElement;
  if (!dialog.contains(active)) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
});

// A popover takes the focus without scrolling the page when it opens, and hands it back to the element
// that had it when it closes, if that element is still on screen.
function popoverOpened(oldVnode, vnode) {
  if (!(vnode.data && vnode.data.attrs && 'data-anchor-kind' in vnode.data.attrs)) return;
  vnode.elm.__lfReturnFocus = document.activeElement;
  queueMicrotask(() => {
    const first = vnode.elm.querySelector('button:not([disabled]), input, [tabindex]');
    if (first) first.focus({ preventScroll: true });
  });
}
function popoverClosed(vnode) {
  const back = vnode.elm && vnode.elm.__lfReturnFocus;
  if (back && back.isConnected && typeof back.focus === 'function') queueMicrotask(() => back.focus({ preventScroll: true }));
}
const popoverFocusModule = { create: popoverOpened, destroy: popoverClosed };

// A log marked data-autoscroll scrolls to its end whenever the mark's value (its last entry) changes.
function autoscroll(oldVnode, vnode) {
  const mark = (v) => (v.data && v.data.attrs ? v.data.attrs['data-autoscroll'] : undefined);
  if (mark(vnode) === undefined || mark(vnode) === mark(oldVnode)) return;
  queueMicrotask(() => { vnode.elm.scrollTop = vnode.elm.scrollHeight; });
}
const scrollModule = { create: autoscroll, update: autoscroll };

// Positions computed by the client (popovers, the drag label) arrive as data-place="left:10px;top:..."
// and are set through the style object: the page's content security policy refuses style attributes.
function place(oldVnode, vnode) {
  const value = (v) => (v.data && v.data.attrs ? v.data.attrs['data-place'] : undefined);
  const next = value(vnode);
  if (next === undefined || next === value(oldVnode)) return;
  for (const part of next.split(';')) {
    const colon = part.indexOf(':');
    if (colon > 0) vnode.elm.style.setProperty(part.slice(0, colon), part.slice(colon + 1));
  }
}
const placeModule = { create: place, update: place };

const patch = init([attributesModule, propsModule, listenersModule, focusModule, scrollModule, placeModule,
  popoverFocusModule]);

// Popovers name the element they stand next to (data-anchor-kind/-value); after every patch, and when
// the window resizes or anything scrolls, the anchor's rectangle and the popover's own height are sent
// back to the client as an "anchormeasure" event whenever they changed.
function findAnchor(kind, value) {
  if (kind === 'chain-end') {
    const items = document.querySelectorAll('[data-chain-index]');
    return items.length ? items[items.length - 1] : null;
  }
  const name = kind === 'uid' ? 'data-uid' : kind === 'drop' ? 'data-drop-id' : null;
  if (!name) return null;
  for (const el of document.querySelectorAll(`[${name}]`)) if (el.getAttribute(name) === value) return el;
  return null;
}
function measurePopovers() {
  for (const popover of document.querySelectorAll('[data-anchor-kind]')) {
    const anchor = findAnchor(popover.getAttribute('data-anchor-kind'), popover.getAttribute('data-anchor-value'));
    const r = anchor ? anchor.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
    const detail = { left: r.left, top: r.top, width: r.width, height: r.height, measuredHeight: popover.offsetHeight };
    const key = JSON.stringify([detail, window.innerWidth, window.innerHeight]);
    if (popover.__lfMeasured === key) continue;
    popover.__lfMeasured = key;
    popover.dispatchEvent(new CustomEvent('anchormeasure', { detail }));
  }
}
window.addEventListener('resize', () => measurePopovers());
// A press anywhere outside a popover and its anchor tells the popover (it closes); the press itself
// still reaches whatever it landed on.
document.addEventListener('pointerdown', (e) => {
  for (const popover of document.querySelectorAll('[data-anchor-kind]')) {
    if (popover.contains(e.target)) continue;
    const anchor = findAnchor(popover.getAttribute('data-anchor-kind'), popover.getAttribute('data-anchor-value'));
    if (anchor && anchor.contains(e.target)) continue;
    popover.dispatchEvent(new CustomEvent('outsidepress'));
  }
}, true);
document.addEventListener('scroll', () => measurePopovers(), true);

// Buttons marked data-scroll-target scroll that element sideways by data-scroll-by pixels, smoothly
// unless the player asked for reduced motion.
document.addEventListener('click', (e) => {
  const button = e.target && e.target.closest ? e.target.closest('[data-scroll-target]') : null;
  if (!button) return;
  const strip = document.getElementById(button.getAttribute('data-scroll-target'));
  if (!strip) return;
  const reduced = !!button.closest('[data-reduced-motion="true"]');
  strip.scrollBy({ left: Number(button.getAttribute('data-scroll-by')) || 0, behavior: reduced ? 'auto' : 'smooth' });
});

// Memoised subtrees the page shows: key -> { vnode, nested keys }. The client sends [1, key, element]
// when it builds one and [0, key] while it is unchanged; an unchanged one is handed to the patcher as a
// shallow copy of last frame's vnode, whose children are the very same objects, so the patcher stops at
// its root instead of walking it.
let memoShown = new Map();

function carryMemo(key, frame) {
  const entry = memoShown.get(key);
  if (!entry || frame.next.has(key)) return entry;
  frame.next.set(key, entry);
  for (const inner of entry.nested) carryMemo(inner, frame);
  return entry;
}

function toVnode(node, frame) {
  if (typeof node === 'string') return node;
  if (node[0] === 0) {
    const entry = carryMemo(node[1], frame);
    if (frame.nested) frame.nested.push(node[1]);
    return { ...entry.vnode };
  }
  if (node[0] === 1) {
    const outer = frame.nested;
    const nested = (frame.nested = []);
    const vnode = toVnode(node[2], frame);
    frame.nested = outer;
    if (outer) outer.push(node[1]);
    frame.next.set(node[1], { vnode, nested });
    return vnode;
  }
  const [tag, key, attrs, props, on, children] = node;
  const data = { attrs, props, lf: on };
  if (key !== null) data.key = key;
  return h(tag, data, children.map((child) => toVnode(child, frame)));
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
    const fail = (error) => client.failFetch(token, String((error && error.message) || error));
    // The body goes over as bytes: the client reads UTF-8, and a text would be decoded here only to be
    // encoded again on the way in.
    window.fetch(url, init).then(
      (response) => response.arrayBuffer().then((bytes) => client.settleFetch(token, response.status, new Uint8Array(bytes)), fail),
      fail,
    );
  },
  patch(serialised) {
    const frame = JSON.parse(serialised);
    generation = frame.generation;
    // The page's #root stays the mount point; the client's tree lives inside it.
    const memo = { next: new Map(), nested: null };
    const tree = toVnode(frame.tree, memo);
    mounted = patch(mounted, h('div', { attrs: { id: 'root' } }, [tree]));
    memoShown = memo.next;
    queueMicrotask(measurePopovers);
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

// The compiled client travels inside this script as a string of one character per byte (the host
// serves three files, no more). Turned back into bytes here in one pass and handed over: the runtime's
// own way, a fetch of a data: URL, took about half of the whole start.
function bytesOf(byteString) {
  const bytes = new Uint8Array(byteString.length);
  for (let i = 0; i < byteString.length; i++) bytes[i] = byteString.charCodeAt(i);
  return bytes;
}

client = await createLumenfallClient({ lumenfallGlue, wasmBinary: bytesOf(wasmByteString) });
client.start();
