import { columnCount, typicalHeight, visibleRows } from "./windowing";

describe("columnCount", () => {
  it.each([
    // width, narrowest column, gap, columns
    [0, 300, 14, 1],
    [299, 300, 14, 1],
    [613, 300, 14, 1],
    [614, 300, 14, 2],
    [928, 300, 14, 3],
    [1200, 240, 14, 4],
    [1270, 240, 14, 5],
    [800, 0, 14, 1],
    [Number.NaN, 240, 14, 1],
  ])("lays %d px with columns of %d px and gaps of %d px in %d columns", (width, min, gap, columns) => {
    expect(columnCount(width, min, gap)).toBe(columns);
  });
});

describe("visibleRows", () => {
  const even = () => 100;
  // Rows 0..9 of 100, 50, 100, 50, ...: tops 0, 110, 170, 280, 340, 450, 510, 620, 680, 790; whole height 840.
  const uneven = (row: number) => (row % 2 === 0 ? 100 : 50);

  it.each([
    // name, rows, heights, band top, band bottom, window
    ["the top of the list", 10, even, 0, 250, { first: 0, end: 3, before: 0, after: 770 }],
    ["a band inside one row", 10, even, 230, 260, { first: 2, end: 3, before: 220, after: 770 }],
    ["a band that starts in a gap", 10, even, 105, 215, { first: 1, end: 2, before: 110, after: 880 }],
    ["a band that covers everything", 10, even, -500, 5000, { first: 0, end: 10, before: 0, after: 0 }],
    ["a band below every row", 10, even, 2000, 2500, { first: 10, end: 10, before: 1090, after: 0 }],
    ["a band above every row", 10, even, -400, -100, { first: 0, end: 0, before: 0, after: 1090 }],
    ["rows of their own heights", 10, uneven, 300, 500, { first: 3, end: 6, before: 280, after: 340 }],
    ["no rows", 0, even, 0, 500, { first: 0, end: 0, before: 0, after: 0 }],
  ])("draws %s", (_name, rows, heights, top, bottom, window) => {
    expect(visibleRows(rows, heights, 10, top, bottom)).toEqual(window);
  });

  it("keeps the whole height, whichever band is drawn", () => {
    const whole = 10 * 75 + 9 * 10;
    for (let top = -200; top < 1200; top += 37) {
      const rows = visibleRows(10, uneven, 10, top, top + 160);
      let drawn = 0;
      for (let row = rows.first; row < rows.end; row += 1) drawn += uneven(row);
      const gaps = Math.max(0, rows.end - rows.first - 1) * 10;
      expect(rows.before + drawn + gaps + rows.after).toBe(whole);
    }
  });
});

describe("typicalHeight", () => {
  it("is the mean of the measured heights, else the guess", () => {
    expect(typicalHeight([], 260)).toBe(260);
    expect(typicalHeight([200, 300, 250], 100)).toBe(250);
  });
});
