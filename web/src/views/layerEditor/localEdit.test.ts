import { describe, expect, it } from "vitest";
import {
  archivePrompt,
  editFrame,
  elapsedText,
  localEditRefusal,
  LOCAL_EDIT_TEXTS,
  resultShapeRefusal,
  type EditFrame,
  type RunCheck,
} from "./localEdit";

describe("edit frame", () => {
  it.each([
    ["gemini-2.5-flash-image", 1000, 600, "16:9", 1067, 600, 33, 0],
    ["gpt-image-1", 1000, 600, "3:2", 1000, 667, 0, 33],
    ["ChatGPT-Image-latest", 600, 1000, "2:3", 667, 1000, 33, 0],
    ["any", 512, 512, "1:1", 512, 512, 0, 0],
    // 4:3 and 3:4 lie equally far from a square in log terms; the earlier listed 1:1 wins anyway.
    ["any", 300, 120, "21:9", 300, 129, 0, 4],
  ])("%s pads %i × %i to %s", (model, width, height, ratio, frameWidth, frameHeight, x, y) => {
    const frame = editFrame(model, width, height) as EditFrame;
    expect([frame.ratio.text, frame.width, frame.height, frame.x, frame.y]).toEqual([ratio, frameWidth, frameHeight, x, y]);
  });

  it("refuses frames above 20 million pixels", () => {
    expect(editFrame("any", 16000, 1000)).toBe(LOCAL_EDIT_TEXTS.frameTooLong);
    expect(typeof editFrame("any", 4000, 4000)).toBe("object");
  });

  it("accepts a result within 2.5 % of the frame's shape", () => {
    const square = editFrame("any", 1000, 1000) as EditFrame;
    expect(resultShapeRefusal("m", square, 1024, 1000)).toBeNull();
    expect(resultShapeRefusal("m", square, 1024, 990)).toBe(
      "AI 返回画幅不匹配，无法精确对齐：模型 m，请求 1:1（参考图 1000×1000），实际返回 1024×990。原图和笔迹已保留，请检查渠道画幅参数后重试。",
    );
  });
});

describe("run checks", () => {
  const ready: RunCheck = { layerVisible: true, layerCount: 3, model: { id: "gpt-image-1", hasKey: true }, action: "modify", text: "一只猫" };
  it.each<[Partial<RunCheck>, string | null]>([
    [{}, null],
    [{ layerVisible: false, layerCount: 24 }, LOCAL_EDIT_TEXTS.noVisibleLayer],
    [{ layerCount: 24, model: null }, "AI 结果需要新增图层，最多支持 24 个图层，请先腾出一个图层空位。"],
    [{ model: { id: "gpt-image-1", hasKey: false }, text: "" }, LOCAL_EDIT_TEXTS.noModel],
    [{ text: "  ", model: { id: "dall-e-3", hasKey: true } }, LOCAL_EDIT_TEXTS.noText],
    [{ action: "erase", text: "" }, null],
    [{ action: "erase", model: { id: "dall-e-2", hasKey: true } }, LOCAL_EDIT_TEXTS.singleImageModel],
  ])("%o gives %s", (change, refusal) => {
    expect(localEditRefusal({ ...ready, ...change })).toBe(refusal);
  });
});

describe("texts", () => {
  it("archives an empty erase with the default description", () => {
    expect(archivePrompt("erase", "  ")).toBe("AI消除：消除选区物体");
    expect(archivePrompt("sketch", " 小狗 ")).toBe("涂鸦生成：小狗");
  });

  it.each([
    [0, "0秒"],
    [59_999, "59秒"],
    [60_000, "1分0秒"],
    [125_400, "2分5秒"],
  ])("%i ms reads %s", (milliseconds, text) => {
    expect(elapsedText(milliseconds)).toBe(text);
  });
});
