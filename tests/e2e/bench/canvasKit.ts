// What the canvas benchmarks share: the canvases they draw and the page's paced frames.

/** `n` nodes in rows of 50, as many connections as nodes. */
export function grid(n: number) {
  const cols = 50;
  const kinds = ['text', 'image', 'text', 'audio', 'video'];
  const nodes = Array.from({ length: n }, (_, i) => ({
    id: `n${i}`,
    type: kinds[i % kinds.length],
    title: `Node ${i}`,
    position: { x: (i % cols) * 420, y: Math.floor(i / cols) * 320 },
    width: 340,
    height: 240,
    metadata: { content: kinds[i % kinds.length] === 'text' ? `Text ${i}` : '', status: 'idle' },
  }));
  // As many connections as nodes: a chain plus one link down a row.
  const connections = Array.from({ length: n }, (_, i) => ({
    id: `e${i}`,
    fromNodeId: `n${i}`,
    toNodeId: i % 2 === 0 ? `n${(i + 1) % n}` : `n${(i + cols) % n}`,
  }));
  return { nodes, connections };
}

// One event at the start of each frame, and the time between frames.
export const pacedFrames = `
const paced = (steps, mark, each) => new Promise((done) => {
  const gaps = [];
  let i = 0, last = 0;
  const step = (ts) => {
    if (last) gaps.push(ts - last);
    last = ts;
    i += 1;
    if (i > steps) return done(gaps);
    each(i);
    requestAnimationFrame(mark(step));
  };
  requestAnimationFrame(mark(step));
});
`;

