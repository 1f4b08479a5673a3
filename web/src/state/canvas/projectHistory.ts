// The user's steps on a canvas project, kept as what each step changed rather than as copies of the project:
// undo takes back only those changes, on the project as it stands now. Whatever else changed the project since
// (a run's answer written into a node, a finished video in the history list) stays, because no step recorded it.
//
// A project is a record of fields; a field that holds a list of records with ids (nodes, links, groups, history
// entries) is followed record by record, and a changed record field by field.

export const UNDO_LIMIT = 100;

type Fields = Readonly<Record<string, unknown>>;
type Item = Fields & { readonly id: string };

// One field of the project set from `before` to `after`, or one record of a list added, removed or changed.
export type StepChange =
  | { readonly kind: "field"; readonly key: string; readonly before: unknown; readonly after: unknown }
  | { readonly kind: "item"; readonly list: string; readonly index: number; readonly before?: Item; readonly after?: Item };

export type Step = readonly StepChange[];
export type UndoStack = readonly Step[];

// What a step never records: the time of the last change and where the view stands.
const UNTRACKED = new Set(["updatedAt", "viewport"]);

const isItem = (value: unknown): value is Item =>
  typeof value === "object" && value !== null && typeof (value as { id?: unknown }).id === "string";
const isItemList = (value: unknown): value is readonly Item[] => Array.isArray(value) && value.every(isItem);

// Equal by reference, or else by content: an edit may rebuild a record it left as it was.
const same = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

function listChanges(list: string, before: readonly Item[], after: readonly Item[]): StepChange[] {
  const changes: StepChange[] = [];
  const afterById = new Map(after.map((item) => [item.id, item]));
  const beforeIds = new Set(before.map((item) => item.id));
  before.forEach((item, index) => {
    const now = afterById.get(item.id);
    if (!now) changes.push({ kind: "item", list, index, before: item });
    else if (now !== item && !same(now, item)) changes.push({ kind: "item", list, index, before: item, after: now });
  });
  after.forEach((item, index) => {
    if (!beforeIds.has(item.id)) changes.push({ kind: "item", list, index, after: item });
  });
  return changes;
}

// What changed from `before` to `after`; empty when only untracked fields moved.
export function stepBetween(before: Fields, after: Fields): Step {
  const changes: StepChange[] = [];
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (UNTRACKED.has(key) || before[key] === after[key]) continue;
    const [was, now] = [before[key], after[key]];
    if (isItemList(was) && isItemList(now)) changes.push(...listChanges(key, was, now));
    else if (!same(was, now)) changes.push({ kind: "field", key, before: was, after: now });
  }
  return changes;
}

// The record's fields that the step set, taken back to what they were; the rest is kept as it stands.
function revertFields(current: Item, before: Item, after: Item): Item {
  const next: Record<string, unknown> = { ...current };
  for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (same(before[key], after[key])) continue;
    if (key in before) next[key] = before[key];
    else delete next[key];
  }
  return next as Item;
}

function revertInList(items: readonly Item[], change: Extract<StepChange, { kind: "item" }>): readonly Item[] {
  const { before, after } = change;
  if (before && after) return items.map((item) => (item.id === after.id ? revertFields(item, before, after) : item));
  if (after) return items.filter((item) => item.id !== after.id);
  if (!before || items.some((item) => item.id === before.id)) return items;
  const at = Math.min(change.index, items.length);
  return [...items.slice(0, at), before, ...items.slice(at)];
}

// The project with the step taken back. Changes are taken back last first, so a record added and then changed
// by the same step goes as a whole.
export function revertStep<P extends Fields>(project: P, step: Step): P {
  let next: Record<string, unknown> = { ...project };
  for (const change of [...step].reverse()) {
    if (change.kind === "field") {
      if (change.before === undefined) delete next[change.key];
      else next[change.key] = change.before;
      continue;
    }
    const items = next[change.list];
    next = { ...next, [change.list]: revertInList(isItemList(items) ? items : [], change) };
  }
  return next as P;
}

// The stack after the user changed `before` into `after`; unchanged when nothing tracked changed.
export function recordStep(stack: UndoStack, before: Fields, after: Fields): UndoStack {
  const step = stepBetween(before, after);
  if (step.length === 0) return stack;
  const grown = [...stack, step];
  return grown.length > UNDO_LIMIT ? grown.slice(grown.length - UNDO_LIMIT) : grown;
}

// The project with the last step taken back, and the stack without it; null when there is nothing to undo.
export function undoStep<P extends Fields>(stack: UndoStack, project: P): { project: P; stack: UndoStack } | null {
  const step = stack.at(-1);
  if (!step) return null;
  return { project: revertStep(project, step), stack: stack.slice(0, -1) };
}
