// A number field that offers only its range: what the user types shows as typed, the draft always holds the
// value brought into the range, and leaving the field shows that value.

import { useState } from "react";
import { clampToRange, type NumberRange } from "./numberFields";

export interface NumberFieldProps {
  label: string;
  value: number;
  range: NumberRange;
  disabled?: boolean;
  onChange(value: number): void;
}

export function NumberField({ label, value, range, disabled, onChange }: NumberFieldProps) {
  const [text, setText] = useState(String(value));
  // A value from outside (another field, a reset) replaces what is typed unless the typing already means it.
  const [shown, setShown] = useState({ value, range });
  if (shown.value !== value || shown.range !== range) {
    setShown({ value, range });
    if (clampToRange(text, range) !== value) setText(String(value));
  }
  return (
    <label className="vl-field">
      <span>{label}</span>
      <input
        className="vl-input"
        type="number"
        inputMode="numeric"
        min={range.min}
        max={range.max}
        step={range.step}
        value={text}
        disabled={disabled}
        onChange={(event) => {
          setText(event.target.value);
          onChange(clampToRange(event.target.value, range));
        }}
        onBlur={() => setText(String(clampToRange(text, range)))}
      />
    </label>
  );
}
