// Small drawing steps for the canvases of the moving parts, in the units
// the canvas is set up with.

export function turnedAbout(ctx, [x, y], degrees) {
  ctx.translate(x, y);
  ctx.rotate((degrees * Math.PI) / 180);
  ctx.translate(-x, -y);
}

function trace(ctx, points) {
  ctx.beginPath();
  points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
}

export function strokePath(ctx, points, colour, width) {
  trace(ctx, points);
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

export function fillPath(ctx, points, colour) {
  trace(ctx, points);
  ctx.closePath();
  ctx.fillStyle = colour;
  ctx.fill();
}

// A shape already traced, filled and then outlined with a 1 unit stroke
// (either may be left out).
function paintShape(ctx, fill, stroke) {
  if (fill) {
    ctx.fillStyle = fill;
    ctx.fill();
  }
  if (stroke) {
    ctx.strokeStyle = stroke;
    ctx.lineWidth = 1;
    ctx.stroke();
  }
}

// Circles of one radius about `centres`, painted together as one shape.
export function circles(ctx, centres, r, fill, stroke) {
  ctx.beginPath();
  centres.forEach(([cx, cy]) => {
    ctx.moveTo(cx + r, cy);
    ctx.arc(cx, cy, r, 0, 2 * Math.PI);
  });
  paintShape(ctx, fill, stroke);
}

export function circle(ctx, cx, cy, r, fill, stroke) {
  circles(ctx, [[cx, cy]], r, fill, stroke);
}

export function roundedRect(ctx, [x, y, w, hgt], radius, fill, stroke) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, hgt, radius);
  paintShape(ctx, fill, stroke);
}
