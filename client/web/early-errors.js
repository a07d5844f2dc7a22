window.__lumenfallEarlyErrors = [];
window.addEventListener('error', function (e) { window.__lumenfallEarlyErrors.push({ kind: 'error', message: String(e.message), at: Date.now() }); });
window.addEventListener('unhandledrejection', function (e) { window.__lumenfallEarlyErrors.push({ kind: 'rejection', message: String(e.reason && e.reason.message || e.reason), at: Date.now() }); });
