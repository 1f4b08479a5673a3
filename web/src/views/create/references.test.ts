import { describe, expect, it } from "vitest";
import { addReferences, duplicateAlias, duplicateAliasIds, movedReference, referenceLabel, typedAlias, withAlias, withRoles } from "./references";
import { mediaReference } from "./testing";

const images = (n: number, prefix = "i") => Array.from({ length: n }, (_, i) => mediaReference(`${prefix}${i}`));
const ids = (list: { id: string }[]) => list.map((entry) => entry.id);

describe("adding references", () => {
  it.each([
    ["i2v takes two images", "i2v", false, images(3), 2, "首尾帧最多支持首帧和尾帧两张图片。"],
    ["multi takes nine images", "multi", false, images(10), 9, "多模态最多支持图片 9 张、视频 3 个、音频 3 个。"],
    ["Wan 3.0 takes ten images", "multi", true, images(11), 10, "Wan 3.0 最多支持图片 10 张、视频 5 个、音频 5 个。"],
    ["multi takes three videos", "multi", false, ["a", "b", "c", "d"].map((id) => mediaReference(id, "video")), 3, "多模态最多支持图片 9 张、视频 3 个、音频 3 个。"],
    ["Wan 3.0 takes five audio files", "multi", true, images(6, "a").map((r) => ({ ...r, kind: "audio", path: r.path + ".mp3" })), 5, "Wan 3.0 最多支持图片 10 张、视频 5 个、音频 5 个。"],
  ])("%s and refuses the rest once", (_name, mode, wan, incoming, kept, message) => {
    const result = addReferences([], incoming, mode, wan);
    expect(result.references).toHaveLength(kept);
    expect(result.refusals).toEqual([{ title: "素材数量已达上限", message }]);
  });

  it("caps multi at fifteen in all and skips paths already attached", () => {
    const current = [...images(9), ...["v1", "v2", "v3"].map((id) => mediaReference(id, "video")), ...["a1", "a2"].map((id) => mediaReference(id, "audio"))];
    const again = { ...current[0], id: "copy" };
    const result = addReferences(current, [again, mediaReference("a3", "audio"), mediaReference("a4", "audio")], "multi", false);
    expect(ids(result.references)).toEqual([...ids(current), "a3"]);
    expect(result.refusals.map((refusal) => refusal.title)).toEqual(["素材数量已达上限"]);
  });

  it("refuses non-images in first-and-last-frame mode and gives roles by position", () => {
    const result = addReferences([], [mediaReference("v", "video"), mediaReference("first"), mediaReference("last")], "i2v", false);
    expect(result.refusals).toEqual([{ title: "素材格式不适用", message: "首尾帧模式只能添加 JPG、PNG 或 WEBP 图片。" }]);
    expect(result.references.map((r) => [r.id, r.role])).toEqual([["first", "first_frame"], ["last", "last_frame"]]);
    expect(movedReference(result.references, 1, 0, "i2v").map((r) => [r.id, r.role])).toEqual([["last", "first_frame"], ["first", "last_frame"]]);
    expect(withRoles(result.references, "multi").map((r) => r.role)).toEqual(["reference", "reference"]);
  });
});

describe("aliases", () => {
  it("cut what is typed to 24 characters, counting characters", () => {
    expect(typedAlias("猫".repeat(30))).toBe("猫".repeat(24));
    expect(withAlias([mediaReference("a")], "a", "")[0].alias).toBeNull();
  });

  it("find duplicates after trimming and ignoring case, naming the later one as typed", () => {
    const list = [mediaReference("a", "image", { alias: "Cat" }), mediaReference("b", "image", { alias: " cat " }), mediaReference("c", "image", { alias: "dog" })];
    expect(duplicateAlias(list)).toBe("cat");
    expect([...duplicateAliasIds(list)]).toEqual(["a", "b"]);
    expect(duplicateAlias([list[0], list[2], mediaReference("d", "image", { alias: "  " })])).toBeNull();
  });

  it("label references by kind and position", () => {
    const list = [mediaReference("a"), mediaReference("b", "video"), mediaReference("c")];
    expect(list.map((_, i) => referenceLabel(list, i))).toEqual(["@Image 1", "@Video 1", "@Image 2"]);
  });
});
