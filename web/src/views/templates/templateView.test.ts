// The prompt template view's filter and create form.
import { describe, expect, it } from "vitest";
import type { PromptTemplate } from "../../bridge/workRecords";
import { EMPTY_FORM, NO_FILTER, shownTemplates, templateFromForm } from "./templateView";

const template = (id: string, fields: Partial<PromptTemplate> = {}): PromptTemplate => ({
  id,
  name: `模板 ${id}`,
  category: "人物",
  description: "",
  prompt: "镜头缓慢推进",
  builtin: false,
  favorite: false,
  ...fields,
});

const list = [
  template("a", { name: "Jewelry Macro", category: "商业广告" }),
  template("b", { prompt: "golden hour close-up", favorite: true }),
  template("c", { category: "风景" }),
];

describe("shownTemplates", () => {
  it.each<[Partial<typeof NO_FILTER>, string[]]>([
    [{}, ["a", "b", "c"]],
    [{ category: "风景" }, ["c"]],
    [{ search: " JEWELRY " }, ["a"]],
    [{ search: "Golden" }, ["b"]],
    [{ favoritesOnly: true }, ["b"]],
    [{ favoritesOnly: true, category: "风景" }, []],
  ])("%j shows %j", (filter, expected) => {
    expect(shownTemplates(list, { ...NO_FILTER, ...filter }).map((t) => t.id)).toEqual(expected);
  });
});

describe("templateFromForm", () => {
  it("refuses a name of spaces and keeps what was typed otherwise", () => {
    expect(templateFromForm({ ...EMPTY_FORM, name: "   ", prompt: "有内容" }, "id")).toBeUndefined();
    expect(templateFromForm({ ...EMPTY_FORM, name: "  名字", prompt: " 提示 " }, "id")).toEqual({
      id: "id",
      name: "  名字",
      category: "商业广告",
      description: "",
      prompt: " 提示 ",
      builtin: false,
      favorite: false,
    });
  });
});
