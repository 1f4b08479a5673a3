// What the tasks page shows: counters, filters and search, and the card's texts.
import { describe, expect, it } from "vitest";
import type { VideoTask } from "../../bridge/workRecords";
import { testTask } from "../../state/testing/tasks";
import { draftFromTask, parameterTags, pointsCost, RETRY_SUFFIX, shownTasks, taskBadge, taskCounts } from "./taskView";

const tasks: VideoTask[] = [
  testTask("run", { status: "RUNNING ", progress: 40, prompt: "海边的日落" }),
  testTask("queued", { status: "queued", title: "Product Shot" }),
  testTask("done", { status: "completed", prompt: "a red CAR in the rain" }),
  testTask("done-word", { status: "succeeded" }),
  testTask("failed", { status: "failed" }),
];

const ids = (list: VideoTask[]) => list.map((task) => task.id);

describe("tasks page lists", () => {
  it("counts active tasks by the status rule and the others by the exact word", () => {
    expect(taskCounts(tasks)).toEqual({ active: 2, completed: 1, all: 5, failed: 1 });
  });

  it.each<[Parameters<typeof shownTasks>[1], string, string[]]>([
    ["all", "", ["run", "queued", "done", "done-word", "failed"]],
    ["active", "", ["run", "queued"]],
    ["completed", "", ["done"]],
    ["failed", "", ["failed"]],
    ["all", "  CAR ", ["done"]],
    ["all", "product", ["queued"]],
    ["completed", "日落", []],
  ])("filter %s with search %j shows %j", (filter, search, expected) => {
    expect(ids(shownTasks(tasks, filter, search))).toEqual(expected);
  });

  it("shows a running status in capitals with a trailing space as in progress", () => {
    expect(taskBadge(tasks[0])).toEqual({ label: "生成中", pulsing: true });
    expect(taskBadge(tasks[1]).label).toBe("排队中");
    expect(taskBadge(tasks[3]).label).toBe("已完成");
  });
});

describe("task card texts", () => {
  it.each<[Partial<VideoTask>, string | undefined]>([
    [{ costCurrency: "points", costAmount: 12.345 }, "扣除 12.35 积分"],
    [{ costCurrency: "POINTS", costAmount: 1200 }, "扣除 1,200 积分"],
    [{ costCurrency: "CNY", costAmount: 3 }, undefined],
    [{ costCurrency: "POINTS", costAmount: null }, undefined],
  ])("%j costs %s", (fields, expected) => {
    expect(pointsCost(testTask("t", fields))).toBe(expected);
  });

  it("tags the parameters and names a smart duration", () => {
    const task = testTask("t");
    expect(parameterTags({ ...task, parameters: { ...task.parameters, seconds: "-1" } })).toEqual(["#720p", "#9:16", "#智能时长"]);
    expect(parameterTags(task).at(-1)).toBe("#5s");
  });

  it("regenerates from the default draft with the task's prompt, references and model", () => {
    const task = testTask("t", { title: "海报", prompt: "提示", model: "seedance-2.0-standard-multi" });
    const draft = draftFromTask(task, RETRY_SUFFIX);
    expect(draft.title).toBe("海报 重试");
    expect(draft.parameters.model).toBe("seedance-2.0-standard-multi");
    expect(draft.prompt).toBe("提示");
  });
});
