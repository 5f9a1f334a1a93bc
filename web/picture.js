// The picture of the landscape file: one cell per record, in order, drawn
// into one canvas, as an element per cell would make a long run's page
// crawl.  Each kind of record has its colour and, where the cells are big
// enough to show one, its pattern; the words for each are in the legend and
// in the line that describes the cell in focus.
'use strict';

const PICTURE_COLOURS = [
  [0x00, 0x72, 0xb2], // a whole sprite file
  [0xe6, 0x9f, 0x00], // a short one, completed from the previous record
  [0xcc, 0x79, 0xa7], // a repeat of the previous record
];
const PICTURE_KIND_WORDS = ['a whole sprite file', 'a short sprite file',
                            'a repeat of the previous record'];

// The side of a cell, in CSS pixels, for so many records.
function cellSize(count) {
  return count <= 500 ? 16 : count <= 5000 ? 8 : count <= 50000 ? 4 : 2;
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
  const colour = PICTURE_COLOURS.map(([r, gr, b]) => (255 << 24) | (b << 16) | (gr << 8) | r);
  const light = PICTURE_COLOURS.map(([r, gr, b]) => {
    const up = (c) => c + ((255 - c) * 0.6) | 0;
    return (255 << 24) | (up(b) << 16) | (up(gr) << 8) | up(r);
  });
  const gap = cell >= 4 ? 1 : 0;
  for (let k = 0; k < count; k++) {
    const kind = records.kind[k];
    const x0 = (k % columns) * cell, y0 = Math.floor(k / columns) * cell;
    for (let y = 0; y < cell - gap; y++) {
      let at = (y0 + y) * width + x0;
      for (let x = 0; x < cell - gap; x++, at++)
        pixels[at] = pattern(kind, x, y, cell - gap) ? light[kind] : colour[kind];
    }
  }
  g.putImageData(image, 0, 0);
  return { cell, columns, rows, count };
}

// Whether a pixel of a cell takes the lighter tint: the lower half of a
// short record, the inside of a repeat.  The top left corner always has the
// full colour.
function pattern(kind, x, y, side) {
  if (side < 6)
    return false;
  if (kind === 1)
    return y >= side / 2;
  if (kind === 2)
    return x >= 2 && y >= 2 && x < side - 2 && y < side - 2;
  return false;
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

// Draws one cell and its neighbours' edges again, as the frame covered them.
function redrawCell(g, layout, k, records) {
  for (let d = -layout.columns - 1; d <= layout.columns + 1; d++) {
    const n = k + d;
    if (n < 0 || n >= layout.count || Math.abs((n % layout.columns) - (k % layout.columns)) > 1)
      continue;
    const cell = layout.cell, gap = cell >= 4 ? 1 : 0, kind = records.kind[n];
    const x0 = (n % layout.columns) * cell, y0 = Math.floor(n / layout.columns) * cell;
    g.clearRect(x0, y0, cell, cell);
    const [r, gr, b] = PICTURE_COLOURS[kind];
    g.fillStyle = `rgb(${r},${gr},${b})`;
    g.fillRect(x0, y0, cell - gap, cell - gap);
    const side = cell - gap;
    if (side >= 6) {
      const up = (c) => c + ((255 - c) * 0.6) | 0;
      g.fillStyle = `rgb(${up(r)},${up(gr)},${up(b)})`;
      if (kind === 1)
        g.fillRect(x0, y0 + Math.ceil(side / 2), side, side - Math.ceil(side / 2));
      if (kind === 2)
        g.fillRect(x0 + 2, y0 + 2, side - 4, side - 4);
    }
  }
}
