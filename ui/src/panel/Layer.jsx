import { h } from 'preact';

const pxOf = (unit) => (v) => `${+(v * unit).toFixed(3)}px`;

// A moving part drawn in a small SVG of its own, laid over the still drawing
// it belongs to. It moves by a CSS transform (rotation about `origin`) and
// opacity, which need no layout and, on its own compositing layer, no
// repaint at all. `box` is [x, y, width, height] and `origin` [x, y] in the
// drawing's units; one unit is `unit` CSS px, and `start` is the drawing
// point at the top left of the positioned box the layer sits in (the
// drawing's own view box origin, or a Stage's corner).
export function Layer({ cls, id, box, unit = 1, start = [0, 0], origin, transform, opacity, children }) {
  const [x, y, w, hgt] = box;
  const px = pxOf(unit);
  const style = {
    left: px(x - start[0]),
    top: px(y - start[1]),
    width: px(w),
    height: px(hgt),
    transformOrigin: origin ? `${px(origin[0] - x)} ${px(origin[1] - y)}` : undefined,
    transform,
    opacity,
  };
  return (
    <svg class={`layer ${cls}`} id={id} viewBox={`${x} ${y} ${w} ${hgt}`} style={style}>
      {children}
    </svg>
  );
}

// A still box that clips the layers moving inside it (they take its corner,
// [box x, box y], as their `start`). However they move, the area a frame
// repaints is this one box: a web view painting without a GPU repaints the
// bounding box of everything changed once a frame holds more than a few
// separate areas, which for needles, reels and margin marker together is
// most of the panel.
export function Stage({ cls, box, unit = 1, start = [0, 0], children }) {
  const [x, y, w, hgt] = box;
  const px = pxOf(unit);
  return (
    <div class={`stage ${cls}`} style={{ left: px(x - start[0]), top: px(y - start[1]), width: px(w), height: px(hgt) }}>
      {children}
    </div>
  );
}

export const rotation = (degrees) => `rotate(${degrees}deg)`;
