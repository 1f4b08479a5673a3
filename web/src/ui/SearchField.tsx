// A search box: the magnifier, the field (its placeholder is its label) and whatever follows it, such as a
// clear button.

import { Search } from "lucide-react";
import type { ReactNode } from "react";

export function SearchField(props: {
  label: string;
  value: string;
  disabled?: boolean;
  onChange(value: string): void;
  children?: ReactNode;
}) {
  return (
    <label className="vl-search">
      <Search size={15} aria-hidden="true" />
      <input
        type="search"
        value={props.value}
        placeholder={props.label}
        aria-label={props.label}
        // Wide enough for its placeholder (a Chinese character is about 1em), so the label is not cut.
        style={{ width: `${[...props.label].length + 1}em` }}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.value)}
      />
      {props.children}
    </label>
  );
}
