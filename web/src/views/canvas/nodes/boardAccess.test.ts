import { describe, expect, it } from "vitest";
import { repeatableIds } from "./boardAccess";

describe("repeatableIds", () => {
  it("hands out the same ids each time an answer is applied, and new ones past what was made", () => {
    let made = 0;
    const ids = repeatableIds(() => `id-${++made}`);
    const first = ids();
    expect([first(), first()]).toEqual(["id-1", "id-2"]);
    const again = ids();
    expect([again(), again(), again()]).toEqual(["id-1", "id-2", "id-3"]);
  });
});
