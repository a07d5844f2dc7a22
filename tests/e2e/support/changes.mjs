// Tells a test when the document of any of its pages changed. A loop that finds nothing to do (the other
// player or the service has the next move) waits here for the next change of a table instead of looking
// again after a fixed pause: it goes on as soon as something happened, and a table that never changes
// again fails the test with the loop's own message.
let watches = 0;

export function createChangeWatch() {
  // One binding name per watch, so that two watches may look at one page.
  const binding = `__lumenfallTestDocumentChanged${watches++}`;
  let count = 0;
  let waiters = [];
  const changed = () => {
    count += 1;
    const due = waiters;
    waiters = [];
    for (const wake of due) wake();
  };

  return {
    // Watches `page` from its next load on (and after every reload): call before its first goto.
    async attach(page) {
      await page.exposeFunction(binding, changed);
      await page.addInitScript((name) => {
        // A render patches the document in one go: one report per batch of mutations.
        const observer = new MutationObserver(() => window[name]?.());
        observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      }, binding);
    },

    // The number of changes seen so far, to wait for the next one after it.
    mark: () => count,

    // Resolves once a change came after `mark` (at once if one already has); fails after `timeout` ms
    // without any with `message`.
    async since(mark, message, timeout = 30000) {
      if (count !== mark) return;
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          waiters = waiters.filter((wake) => wake !== done);
          reject(new Error(`${message} (nothing changed for ${timeout / 1000} s)`));
        }, timeout);
        const done = () => {
          clearTimeout(timer);
          resolve();
        };
        waiters.push(done);
      });
    },
  };
}
