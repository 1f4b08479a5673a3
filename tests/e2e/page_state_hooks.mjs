// The state container's automation hooks (test builds only, see web/src/state/automation.ts), run in the page.

// Runs one hook and answers {value} or {error}.
export function inPageState(page, operation, ...args) {
  return page.executeAsync(
    `const [operation, args, done] = arguments;
     Promise.resolve(window.__velmoraPageState[operation](...args)).then(
       (value) => done({ value: value === undefined ? null : value }),
       (error) => done({ error: String(error && error.message ? error.message : error) }));`,
    [operation, args],
  );
}

// What the container holds: ready, loading, userId, tasks ({id, title, status}) and toasts.
export async function pageStateSnapshot(page) {
  return (await inPageState(page, "snapshot")).value;
}

export function hasPageState(page) {
  return page.execute("return typeof window.__velmoraPageState === 'object';");
}
