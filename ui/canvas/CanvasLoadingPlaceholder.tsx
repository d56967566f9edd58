/** What a canvas page shows until its project has been opened. */
export function CanvasLoadingPlaceholder() {
  const slot = 'rounded-lg border border-border bg-muted/40';
  return (
    <div
      data-canvas-placeholder
      className="relative h-full w-full overflow-hidden bg-background"
    >
      <div
        aria-hidden
        className="absolute inset-0 opacity-60"
        style={{ backgroundImage: 'radial-gradient(circle, var(--border) 1px, transparent 1px)', backgroundSize: '28px 28px' }}
      />
      <div aria-hidden>
        <div className="absolute bottom-4 left-1/2 flex h-14 -translate-x-1/2 items-center gap-2 rounded-2xl border border-border px-3">
          {Array.from({ length: 7 }, (_, i) => (
            <div key={i} className={`h-8 w-8 ${slot}`} />
          ))}
        </div>
        <div className="absolute flex flex-col gap-2 rounded-xl border border-border p-3" style={{ left: 24, bottom: 96, width: 240, height: 160 }}>
          <div className={`h-6 w-24 ${slot}`} />
          <div className={`h-6 w-36 ${slot}`} />
          <div className={`h-6 w-16 ${slot}`} />
          <div className="absolute inset-8 rounded border border-border" />
        </div>
        <div className="absolute rounded-2xl border border-border" style={{ left: 20, bottom: 20, width: 260, height: 56 }} />
      </div>
    </div>
  );
}
