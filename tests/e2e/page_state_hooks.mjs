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

// What the container holds: ready, loading, userId, tasks ({id, title, status}), toasts and the draft's
// references ({id, name, path}).
export async function pageStateSnapshot(page) {
  return (await inPageState(page, "snapshot")).value;
}

export function hasPageState(page) {
  return page.execute("return typeof window.__velmoraPageState === 'object';");
}

// A finished video task with every key the backend's record has; `fields` replaces any of them.
export function completedVideoTask(id, fields = {}) {
  const at = "2025-03-01T08:00:00.000Z";
  return {
    id, remoteId: "remote-" + id, title: "任务 " + id, prompt: "海边的日落", mode: "t2v", status: "completed",
    progress: 100, createdAt: at, updatedAt: at, model: "seedance-2.0-fast-multi", apiServiceId: null,
    apiBaseUrl: null, apiProtocol: null, outputPath: null, outputUrl: null, thumbnailPath: null, error: null,
    costAmount: null, costCurrency: null, costQuota: null, costSource: "provider_actual", favorite: false, tags: [],
    parameters: {
      mode: "t2v", model: "seedance-2.0-fast-multi", modelRecordId: null, tier: "fast", region: "domestic",
      seconds: "5", resolution: "720p", ratio: "9:16", generateAudio: true, seed: -1, returnLastFrame: true,
      wanFileUrl: null, wanLinkUrl: null,
    },
    references: [],
    ...fields,
  };
}
