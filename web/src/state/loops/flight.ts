// Single-flight guards for background work that must not overlap with itself.

// A call while a run is under way is dropped.
export function droppingFlight(run: () => Promise<void>): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    try {
      await run();
    } finally {
      running = false;
    }
  };
}

// Calls while a run is under way cause exactly one more run right after it; they resolve when it ends.
export function rerunningFlight(run: () => Promise<void>): () => Promise<void> {
  let current: Promise<void> | null = null;
  let again = false;
  const loop = async () => {
    try {
      do {
        again = false;
        await run();
      } while (again);
    } finally {
      current = null;
    }
  };
  return () => {
    if (current) {
      again = true;
      return current;
    }
    current = loop();
    return current;
  };
}

// Callers while a run is under way wait for the same result.
export function sharedFlight<A extends unknown[], T>(run: (...args: A) => Promise<T>): (...args: A) => Promise<T> {
  let current: Promise<T> | null = null;
  return (...args) => {
    current ??= run(...args).finally(() => {
      current = null;
    });
    return current;
  };
}
