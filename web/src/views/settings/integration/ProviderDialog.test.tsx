// The provider dialog over the real React renderer: opened to delete, it is titled for the deletion, not as
// an edit of the provider.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { normalizeSettings } from "../../../state/settings/normalize";
import { profile } from "../../../state/settings/testing/fixtures";
import { ProviderDialog, type ProviderDialogProps } from "./ProviderDialog";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => vi.stubEnv("VITE_RELAY_BASE_URL", "https://relay.example"));
afterEach(() => {
  vi.unstubAllEnvs();
  document.body.replaceChildren();
});

it.each([
  ["delete", "删除供应商", "删除“Broken”？"],
  ["edit", "编辑 Broken", null],
] as const)("opened to %s, it is titled %s", (mode, title, question) => {
  const broken = profile("b", "openai-image", { name: "Broken 图像服务" });
  const draft = normalizeSettings({ providerMode: "custom", imageApiServices: [broken] });
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  const props: ProviderDialogProps = {
    kind: "image",
    profile: broken,
    mode,
    draft,
    handlers: {} as ProviderDialogProps["handlers"],
    onActivity: () => undefined,
    onClose: () => undefined,
  };
  act(() => root.render(<ProviderDialog {...props} />));
  expect(document.querySelector(".vl-modal__title")!.textContent).toBe(title);
  expect(document.querySelector(".vl-provider-dialog__confirm strong")?.textContent ?? null).toBe(question);
  act(() => root.unmount());
});
