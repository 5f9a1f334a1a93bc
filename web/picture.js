// The picture of the landscape file: one cell per record, in order, drawn
// into one canvas, as an element per cell would make a long run's page
// crawl.  Each kind of record has its colour and its shape, at every size:
// a whole sprite file fills its cell, a short one its upper half, and a
// repeat is a ring, or a chequer where the cell is too small for a ring.
// A line of the background always lies between two cells, so each colour
// meets only the background, against which each has at least 3:1.  The
// words for each kind are in the legend and in the line that describes the
// cell in focus.
'use strict';

const PICTURE_BACKGROUND = [0xff, 0xff, 0xff];
const PICTURE_COLOURS = [
  [0x00, 0x72, 0xb2], // a whole sprite file
  [0xb3, 0x5c, 0x00], // a short one, completed from the previous record
  [0xa8, 0x45, 0x7d], // a repeat of the previous record
];
const PICTURE_KIND_WORDS = ['a whole sprite file', 'a short sprite file',
                            'a repeat of the previous record'];

// The side of a cell, in CSS pixels, for so many records, its last line
// the background.
function cellSize(count) {
  return count <= 500 ? 16 : count <= 5000 ? 8 : count <= 50000 ? 4 : 3;
}

// Whether a pixel of a cell of the given side (without its line of
// background) takes the kind's colour.  The top left pixel always does.
function pattern(kind, x, y, side) {
  if (kind === 0)
    return true;
  if (kind === 1)
    return y < Math.ceil(side / 2);
  if (side < 5)
    return (x + y) % 2 === 0;
  const ring = Math.max(1, Math.floor(side / 5));
  return x < ring || y < ring || x >= side - ring || y >= side - ring;
}

function packed([r, g, b]) {
  return (255 << 24) | (b << 16) | (g << 8) | r;
}

// Lays the cells out in rows as wide as the canvas's box and draws them.
// Yields the layout, for finding a cell again.
function drawPicture(canvas, records, count) {
  const cell = cellSize(count);
  const width = Math.max(cell, Math.floor(canvas.parentElement.clientWidth / cell) * cell);
  const columns = width / cell;
  const rows = Math.max(1, Math.ceil(count / columns));
  canvas.width = width;
  canvas.dataset.count = count;
  canvas.height = rows * cell;
  canvas.style.width = width + 'px';
  canvas.style.height = rows * cell + 'px';
  const g = canvas.getContext('2d');
  const image = g.createImageData(width, rows * cell);
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(packed(PICTURE_BACKGROUND));
  const colour = PICTURE_COLOURS.map(packed);
  const side = cell - 1;
  // Each kind's cell, drawn once and copied.
  const shapes = PICTURE_COLOURS.map((_, kind) => {
    const on = [];
    for (let y = 0; y < side; y++)
      for (let x = 0; x < side; x++)
        if (pattern(kind, x, y, side))
          on.push(y * width + x);
    return on;
  });
  for (let k = 0; k < count; k++) {
    const kind = records.kind[k];
    const at = Math.floor(k / columns) * cell * width + (k % columns) * cell;
    const c = colour[kind];
    for (const d of shapes[kind])
      pixels[at + d] = c;
  }
  g.putImageData(image, 0, 0);
  return { cell, columns, rows, count };
}

function cellAt(layout, x, y) {
  const column = Math.floor(x / layout.cell), row = Math.floor(y / layout.cell);
  if (column < 0 || column >= layout.columns || row < 0)
    return -1;
  const k = row * layout.columns + column;
  return k < layout.count ? k : -1;
}

// Marks the cell in focus with a frame, drawn over the picture.
function frameCell(canvas, layout, k, records) {
  const g = canvas.getContext('2d');
  if (layout.framed >= 0)
    redrawCell(g, layout, layout.framed, records);
  layout.framed = k;
  if (k < 0)
    return;
  const x = (k % layout.columns) * layout.cell, y = Math.floor(k / layout.columns) * layout.cell;
  g.strokeStyle = '#000';
  g.lineWidth = 2;
  g.strokeRect(x - 1, y - 1, layout.cell + 1, layout.cell + 1);
}

// Draws one cell and its neighbours again, as the frame covered them.
function redrawCell(g, layout, k, records) {
  const cell = layout.cell, side = cell - 1;
  const [br, bg, bb] = PICTURE_BACKGROUND;
  for (let d = -layout.columns - 1; d <= layout.columns + 1; d++) {
    const n = k + d;
    if (n < 0 || n >= layout.count || Math.abs((n % layout.columns) - (k % layout.columns)) > 1)
      continue;
    const kind = records.kind[n];
    const x0 = (n % layout.columns) * cell, y0 = Math.floor(n / layout.columns) * cell;
    g.fillStyle = `rgb(${br},${bg},${bb})`;
    g.fillRect(x0, y0, cell, cell);
    const [r, gr, b] = PICTURE_COLOURS[kind];
    g.fillStyle = `rgb(${r},${gr},${b})`;
    for (let y = 0; y < side; y++)
      for (let x = 0; x < side; x++)
        if (pattern(kind, x, y, side))
          g.fillRect(x0 + x, y0 + y, 1, 1);
  }
}
