// A small observable store: the page state container keeps its state here so that asynchronous code always
// reads the current value after a wait, and reactions to state changes run the same with or without React.

export type Listener = () => void;
type Cleanup = void | (() => void);

export class Store<T extends object> {
  private state: T;
  private readonly listeners = new Set<Listener>();

  constructor(initial: T) {
    this.state = initial;
  }

  get = (): T => this.state;

  // A patch, or a function of the current state giving one. Listeners run only when something changed.
  set(patch: Partial<T> | ((state: T) => Partial<T>)): void {
    const changes = typeof patch === "function" ? patch(this.state) : patch;
    const keys = Object.keys(changes) as (keyof T)[];
    if (keys.every((key) => Object.is(this.state[key], changes[key]))) return;
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Runs `effect` now and again whenever one of the selected values changes (compared with Object.is), running
  // the previous run's cleanup first, like a React effect with those dependencies. Answers the function that
  // ends the watch (and runs the last cleanup).
  watch(select: (state: T) => readonly unknown[], effect: (state: T) => Cleanup): () => void {
    let deps = select(this.state);
    let cleanup = effect(this.state);
    const unsubscribe = this.subscribe(() => {
      const next = select(this.state);
      if (next.length === deps.length && next.every((value, i) => Object.is(value, deps[i]))) return;
      deps = next;
      if (typeof cleanup === "function") cleanup();
      cleanup = effect(this.state);
    });
    return () => {
      unsubscribe();
      if (typeof cleanup === "function") cleanup();
    };
  }
}
