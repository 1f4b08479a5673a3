// The arithmetic of a windowed list: which rows of a long grid meet the visible band, and how much room the rows
// before and after it take, so only those rows become elements while the scroll height stays that of the whole.

// How many columns a `repeat(auto-fill, minmax(min, 1fr))` grid of this width lays out.
export function columnCount(width: number, minColumnWidth: number, gap: number): number {
  if (!(width > 0) || !(minColumnWidth > 0)) return 1;
  return Math.max(1, Math.floor((width + gap) / (minColumnWidth + gap)));
}

export interface RowWindow {
  // The first row drawn and the row after the last one drawn.
  first: number;
  end: number;
  // The room taken by the rows before `first` and after `end - 1`, gaps included.
  before: number;
  after: number;
}

// Rows are laid out top to bottom with `gap` between them; `top` and `bottom` bound the band to draw, measured
// from the top of the first row. A row is drawn when any part of it lies inside the band.
export function visibleRows(
  rowCount: number,
  rowHeight: (row: number) => number,
  gap: number,
  top: number,
  bottom: number,
): RowWindow {
  let first = -1;
  let end = rowCount;
  let offset = 0;
  let drawnSpan = 0;
  let before = 0;
  let whole = 0;
  for (let row = 0; row < rowCount; row += 1) {
    const height = rowHeight(row);
    whole += height + (row > 0 ? gap : 0);
    if (end !== rowCount) continue;
    if (offset > bottom) {
      end = row;
      continue;
    }
    if (first < 0 && offset + height >= top) {
      first = row;
      before = offset;
    }
    if (first >= 0) drawnSpan = offset + height - before;
    offset += height + gap;
  }
  if (first < 0) {
    // No row meets the band: all the room lies before it, or after it when the band is above the list.
    const room = end === 0 ? 0 : whole;
    return { first: end, end, before: room, after: whole - room };
  }
  return { first, end, before, after: Math.max(0, whole - before - drawnSpan) };
}

// The height assumed for a row never measured: the mean of those measured so far, else the caller's guess.
export function typicalHeight(measured: Iterable<number>, guess: number): number {
  let sum = 0;
  let count = 0;
  for (const height of measured) {
    sum += height;
    count += 1;
  }
  return count > 0 ? sum / count : guess;
}
