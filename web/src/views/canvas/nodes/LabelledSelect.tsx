// A choice inside a node or its dialogs: the caption beside a select, each option a value with its shown text
// (a bare string is both).

import { Select } from "../../../ui/Select";

export type SelectOption = string | readonly [value: string, text: string];

const valueOf = (option: SelectOption) => (typeof option === "string" ? option : option[0]);
const textOf = (option: SelectOption) => (typeof option === "string" ? option : option[1]);

export function LabelledSelect(props: {
  label: string;
  value: string;
  options: readonly SelectOption[];
  disabled?: boolean;
  className?: string;
  onChange(value: string): void;
}) {
  return (
    <label className={props.className ?? "vl-special-field"}>
      <span>{props.label}</span>
      <Select label={props.label} value={props.value} disabled={props.disabled} onChange={props.onChange}>
        {props.options.map((option) => (
          <option key={valueOf(option)} value={valueOf(option)}>
            {textOf(option)}
          </option>
        ))}
      </Select>
    </label>
  );
}
