// The application's mark: a rounded badge in the accent colour with a stylised "V" drawn in strokes. The launch
// screen draws the same strokes one by one.

export function BrandMark({ size = 28, className }: { size?: number; className?: string }) {
  return (
    <svg className={"vl-brand-mark" + (className ? " " + className : "")} viewBox="0 0 32 32" width={size} height={size} aria-hidden="true">
      <rect className="vl-brand-mark__badge" x="0" y="0" width="32" height="32" rx="9" />
      <path className="vl-brand-mark__stroke" d="M8.5 10l7.5 13 7.5-13" />
      <path className="vl-brand-mark__stroke vl-brand-mark__stroke--spark" d="M21.5 7.5l1 2 2 1-2 1-1 2-1-2-2-1 2-1z" />
    </svg>
  );
}
