// An editor's shortcuts as one table: which key press means which action. The table is data, so a newcomer reads
// every shortcut of an editor in one place and a test reads the same table the editor uses.

// What a table reads of a key press.
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  // Whether a text field, select or editable element has the focus.
  typing: boolean;
}

export type Modifier = "held" | "not held";

export interface KeyBinding<A> {
  // `KeyboardEvent.key` values, lower-cased ("z", "delete", " ").
  keys: readonly string[];
  // Ctrl, or ⌘ on a Mac keyboard; either when absent.
  command?: Modifier;
  shift?: Modifier;
  // Keys typed into a field belong to the field unless the binding says otherwise.
  whileTyping?: "fires";
  action: A;
}

const meets = (wanted: Modifier | undefined, held: boolean) => wanted === undefined || (wanted === "held") === held;

// The action of the first binding the press matches, or null.
export function keyAction<A>(table: readonly KeyBinding<A>[], press: KeyPress): A | null {
  const key = press.key.toLowerCase();
  const command = press.ctrlKey || press.metaKey;
  for (const binding of table) {
    if (press.typing && binding.whileTyping !== "fires") continue;
    if (binding.keys.includes(key) && meets(binding.command, command) && meets(binding.shift, press.shiftKey)) return binding.action;
  }
  return null;
}

// A field, select or editable element that takes the keys typed into it.
export function typingInto(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  return !!element && (["INPUT", "TEXTAREA", "SELECT"].includes(element.tagName) || element.isContentEditable === true);
}

export const keyPressOf = (event: KeyboardEvent): KeyPress => ({
  key: event.key,
  ctrlKey: event.ctrlKey,
  metaKey: event.metaKey,
  shiftKey: event.shiftKey,
  typing: typingInto(event.target),
});
