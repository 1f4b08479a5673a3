import { describe, expect, it } from "vitest";
import { applyFrameMode, frameModeOf } from "./windowFrame";

describe("the window frame mode", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "", "native"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "?windows-frame-preview", "custom"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "?a=1&windows-frame-preview=0", "custom"],
    ["Mozilla/5.0 (WINDOWS NT 10.0; Win64; x64)", "", "custom"],
  ])("%s %s is %s", (userAgent, search, mode) => {
    expect(frameModeOf(userAgent, search)).toBe(mode);
  });

  it("is written to the root with the frame's corner radius", () => {
    const root = document.createElement("html");
    applyFrameMode("custom", root);
    expect(root.dataset.windowFrame).toBe("custom");
    expect(root.style.getPropertyValue("--frame-radius")).toBe("24px");
    applyFrameMode("native", root);
    expect(root.style.getPropertyValue("--frame-radius")).toBe("0px");
  });
});
