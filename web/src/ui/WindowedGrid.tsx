// A grid of cards that makes elements only for the rows near the visible part of its scrolling ancestor, so a list
// of ten thousand costs what a screenful does. Columns follow `repeat(auto-fill, minmax(min, 1fr))`; rows keep
// their own heights, measured as they are drawn, and rows not yet drawn count as the mean of the measured ones.

import { Fragment, useCallback, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { columnCount, typicalHeight, visibleRows } from "../lib/windowing";

export interface WindowedGridProps<T> {
  items: readonly T[];
  itemKey(item: T): string;
  renderItem(item: T): ReactNode;
  className: string;
  // The narrowest a column may be; without it the grid has one column.
  minColumnWidth?: number;
  gap: number;
  // The height assumed for a row until one has been measured.
  rowHeightGuess: number;
}

// Rows drawn beyond each edge of the visible band, in pixels: enough that a fast wheel turn shows drawn rows.
const OVERSCAN = 900;
// The band moves in steps of this many pixels, so scrolling within a step renders nothing.
const BAND_STEP = 120;

interface Band {
  top: number;
  bottom: number;
  width: number;
}

function scrollingAncestor(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll" || overflow === "overlay") return node;
  }
  return null;
}

// The visible band in the list's own coordinates (0 is the list's top edge), widened by the overscan.
function bandOf(list: HTMLElement | null): string {
  const viewHeight = typeof window === "undefined" ? 0 : window.innerHeight;
  if (!list) return `0|${viewHeight + OVERSCAN}|0`;
  const scroller = scrollingAncestor(list);
  const listTop = list.getBoundingClientRect().top;
  const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
  // A scroller not laid out (as in a document without layout) shows as much as the window does.
  const height = scroller && scroller.clientHeight > 0 ? scroller.clientHeight : viewHeight;
  const top = Math.floor((viewTop - listTop - OVERSCAN) / BAND_STEP) * BAND_STEP;
  const bottom = Math.ceil((viewTop - listTop + height + OVERSCAN) / BAND_STEP) * BAND_STEP;
  return `${top}|${bottom}|${list.clientWidth}`;
}

function parseBand(text: string): Band {
  const [top, bottom, width] = text.split("|").map(Number);
  return { top, bottom, width };
}

function useBand(list: HTMLElement | null): Band {
  const subscribe = useCallback(
    (changed: () => void) => {
      if (!list) return () => undefined;
      let frame = 0;
      const schedule = () => {
        if (frame === 0) {
          frame = requestAnimationFrame(() => {
            frame = 0;
            changed();
          });
        }
      };
      const scroller = scrollingAncestor(list);
      const scrollTarget: HTMLElement | Window = scroller ?? window;
      scrollTarget.addEventListener("scroll", schedule, { passive: true });
      window.addEventListener("resize", schedule);
      const resizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
      resizes?.observe(list);
      if (scroller) resizes?.observe(scroller);
      return () => {
        if (frame !== 0) cancelAnimationFrame(frame);
        scrollTarget.removeEventListener("scroll", schedule);
        window.removeEventListener("resize", schedule);
        resizes?.disconnect();
      };
    },
    [list],
  );
  const text = useSyncExternalStore(subscribe, () => bandOf(list), () => bandOf(null));
  return useMemo(() => parseBand(text), [text]);
}

function MeasuredRow(props: {
  rowKey: string;
  columns: number;
  gap: number;
  onHeight(rowKey: string, height: number): void;
  children: ReactNode;
}) {
  const { rowKey, onHeight } = props;
  const measure = useCallback(
    (node: HTMLDivElement) => {
      if (typeof ResizeObserver === "undefined") return undefined;
      const observer = new ResizeObserver(() => onHeight(rowKey, node.offsetHeight));
      observer.observe(node);
      return () => observer.disconnect();
    },
    [rowKey, onHeight],
  );
  return (
    <div
      ref={measure}
      className="vl-windowed-grid__row"
      style={{ display: "grid", gridTemplateColumns: `repeat(${props.columns}, minmax(0, 1fr))`, gap: props.gap }}
    >
      {props.children}
    </div>
  );
}

export function WindowedGrid<T>(props: WindowedGridProps<T>) {
  const { items, itemKey, gap } = props;
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const band = useBand(list);
  // Heights are kept per column count and first card, so a row keeps its height while the list around it
  // changes (a task's progress, a new work at the top) and a resize into other columns starts afresh.
  const [heights, setHeights] = useState<ReadonlyMap<string, number>>(() => new Map());
  const noteHeight = useCallback((rowKey: string, height: number) => {
    setHeights((known) => (known.get(rowKey) === height || height <= 0 ? known : new Map(known).set(rowKey, height)));
  }, []);

  const columns = props.minColumnWidth ? columnCount(band.width, props.minColumnWidth, gap) : 1;
  const rowCount = Math.ceil(items.length / columns);
  const rowKeyOf = (row: number) => `${columns}:${itemKey(items[row * columns])}`;
  const guess = typicalHeight(heights.values(), props.rowHeightGuess);
  const rows = visibleRows(rowCount, (row) => heights.get(rowKeyOf(row)) ?? guess, gap, band.top, band.bottom);

  const drawn: ReactNode[] = [];
  for (let row = rows.first; row < rows.end; row += 1) {
    const rowKey = rowKeyOf(row);
    drawn.push(
      <MeasuredRow key={rowKey} rowKey={rowKey} columns={columns} gap={gap} onHeight={noteHeight}>
        {items.slice(row * columns, (row + 1) * columns).map((item) => (
          <Fragment key={itemKey(item)}>{props.renderItem(item)}</Fragment>
        ))}
      </MeasuredRow>,
    );
  }
  return (
    <div
      ref={setList}
      className={props.className}
      style={{ display: "flex", flexDirection: "column", gap, paddingTop: rows.before, paddingBottom: rows.after }}
    >
      {drawn}
    </div>
  );
}
