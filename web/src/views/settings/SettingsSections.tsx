// The collapsible sections of the general and appearance tabs: one open at a time, and the arrow keys, Home and
// End move between the section headers.

import { ChevronDown } from "lucide-react";
import { useRef, type KeyboardEvent, type ReactNode } from "react";

export interface SettingsSection {
  id: string;
  title: string;
  help: string;
  summary: string;
  content: ReactNode;
}

// The header to move to for a navigation key, or undefined for any other key.
export function rovingIndex(key: string, index: number, count: number): number | undefined {
  switch (key) {
    case "ArrowDown":
    case "ArrowRight":
      return (index + 1) % count;
    case "ArrowUp":
    case "ArrowLeft":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return undefined;
  }
}

// Moves the focus among `items` when the key is a navigation key; answers the index moved to.
export function moveFocus(event: KeyboardEvent, items: (HTMLElement | null)[], index: number): number | undefined {
  const next = rovingIndex(event.key, index, items.length);
  if (next === undefined) return undefined;
  event.preventDefault();
  items[next]?.focus();
  return next;
}

export function SettingsSections({
  sections,
  open,
  onOpen,
}: {
  sections: readonly SettingsSection[];
  open: string;
  onOpen(id: string): void;
}) {
  const headers = useRef<(HTMLButtonElement | null)[]>([]);
  return (
    <div className="vl-settings-sections">
      {sections.map((section, index) => {
        const expanded = section.id === open;
        return (
          <section key={section.id} className={"vl-settings-section" + (expanded ? " vl-settings-section--open" : "")}>
            <button
              ref={(element) => {
                headers.current[index] = element;
              }}
              type="button"
              className="vl-settings-section__head"
              aria-expanded={expanded}
              aria-controls={`vl-section-${section.id}`}
              onClick={() => onOpen(section.id)}
              onKeyDown={(event) => moveFocus(event, headers.current, index)}
            >
              <span className="vl-settings-section__titles">
                <strong>{section.title}</strong>
                <small>{section.help}</small>
              </span>
              <span className="vl-settings-section__summary">{section.summary}</span>
              <ChevronDown size={16} aria-hidden="true" />
            </button>
            {expanded ? (
              <div id={`vl-section-${section.id}`} className="vl-settings-section__body">
                {section.content}
              </div>
            ) : null}
          </section>
        );
      })}
    </div>
  );
}
