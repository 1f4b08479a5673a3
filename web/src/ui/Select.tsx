// The page's one select: drawn as a field of ours in both themes (the toolkit's own select is a grey button in
// the light theme and a black box in the dark one), named for screen readers by its label, answering the chosen
// value. The options are the caller's <option> elements.

import type { ReactNode } from "react";

export function Select(props: {
  label?: string;
  value: string;
  disabled?: boolean;
  title?: string;
  // "auto" sizes the field to its longest option instead of filling its row.
  width?: "fill" | "auto";
  className?: string;
  // Absent only on a select that is shown disabled.
  onChange?(value: string): void;
  children: ReactNode;
}) {
  const classes = ["vl-select", props.width === "auto" ? "vl-select--auto" : "", props.className ?? ""].filter(Boolean).join(" ");
  return (
    <select
      className={classes}
      aria-label={props.label}
      value={props.value}
      disabled={props.disabled}
      title={props.title}
      onChange={(event) => props.onChange?.(event.target.value)}
    >
      {props.children}
    </select>
  );
}
