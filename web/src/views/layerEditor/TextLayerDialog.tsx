// Asks for the words of a new text layer in the page's own dialog; a blank text adds nothing.

import { useRef, useState } from "react";
import { ModalFrame } from "../../ui/ModalFrame";

export function TextLayerDialog({ onAdd, onCancel }: { onAdd(text: string): void; onCancel(): void }) {
  const [text, setText] = useState("Velmora");
  const field = useRef<HTMLInputElement>(null);
  const words = text.trim();
  return (
    <ModalFrame label="添加文字" closeLabel="关闭" onClose={onCancel} initialFocus={field}>
      <h2 className="vl-modal__title">添加文字</h2>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (words) onAdd(words);
        }}
      >
        <label className="vl-field">
          <span>文字内容</span>
          <input ref={field} className="vl-input" value={text} maxLength={200} onChange={(event) => setText(event.target.value)} />
        </label>
        <div className="vl-modal__actions">
          <button type="button" className="vl-button" onClick={onCancel}>
            取消
          </button>
          <button type="submit" className="vl-button vl-button--primary" disabled={!words}>
            添加
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
