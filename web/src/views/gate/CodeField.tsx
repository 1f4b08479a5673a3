// An e-mail code field: digits only, at most six, with the button that asks for a code beside it. The field has
// no length limit of its own: the browser would cut a pasted "12 34 56" to its first six characters before the
// digits are picked out of it.

import { Loader2 } from "lucide-react";
import { CODE_LENGTH, codeDigits } from "./accountForms";

export interface CodeFieldProps {
  id: string;
  value: string;
  onChange(value: string): void;
  countdown: number;
  requesting: boolean;
  onRequest(): void;
}

export function CodeField({ id, value, onChange, countdown, requesting, onRequest }: CodeFieldProps) {
  return (
    <div className="vl-field">
      <label htmlFor={id}>邮箱验证码</label>
      <div className="vl-field__row">
        <input
          id={id}
          inputMode="numeric"
          autoComplete="one-time-code"
          pattern={`\\d{${CODE_LENGTH}}`}
          required
          value={value}
          onChange={(event) => onChange(codeDigits(event.target.value))}
        />
        <button type="button" className="vl-button" disabled={requesting || countdown > 0} onClick={onRequest}>
          {requesting ? <Loader2 className="vl-spin" size={14} aria-hidden="true" /> : null}
          {countdown > 0 ? `${countdown} 秒` : "获取验证码"}
        </button>
      </div>
    </div>
  );
}
