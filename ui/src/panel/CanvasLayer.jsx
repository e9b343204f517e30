import { h, Component } from 'preact';
import { propsChanged } from './pure.js';
import { LiveLayers } from './Live.jsx';

// Device pixels per CSS px. A web view that zooms the page to fill its
// window (WebKitGTK's zoom level) keeps devicePixelRatio at 1 and shows the
// page's innerWidth CSS px across the window's outerWidth. Reading
// outerWidth asks the web view's own process, so the figure is worked out
// once and again only when the window is resized.
const scales = new WeakMap();

function measuredScale(win) {
  const zoom = win.innerWidth > 0 ? win.outerWidth / win.innerWidth : 1;
  return (win.devicePixelRatio || 1) * Math.max(1, zoom);
}

function viewScale(win) {
  if (!scales.has(win)) {
    scales.set(win, measuredScale(win));
    win.addEventListener('resize', () => scales.set(win, measuredScale(win)));
  }
  return scales.get(win);
}

// The box around two [x0, y0, x1, y1] boxes.
function unite(a, b) {
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

// The part of a still drawing inside `area` ([x, y, w, h] device px, on the
// canvas), copied pixel for pixel.
function copyStill(ctx, still, area) {
  if (!still) return;
  const [x, y] = [Math.max(0, area[0]), Math.max(0, area[1])];
  const [w, hgt] = [Math.min(still.width, area[0] + area[2]) - x, Math.min(still.height, area[1] + area[3]) - y];
  if (w > 0 && hgt > 0) ctx.drawImage(still, x, y, w, hgt, x, y, w, hgt);
}

// The values a layer draws: its props but for how it draws them.
function valuesOf({ cls, box, paint, extent, under, over, children, ...values }) {
  return values;
}

// Whether `source` holds another value than `values` for any of its keys.
function valuesChanged(values, source) {
  for (const k in values) if (values[k] !== source[k]) return true;
  return false;
}

// A box in CSS px as [x, y, w, h] of whole device px around it, with one
// more for the edge's antialiasing.
function deviceBox([x0, y0, x1, y1], sx, sy) {
  const left = Math.floor(x0 * sx) - 1;
  const top = Math.floor(y0 * sy) - 1;
  return [left, top, Math.ceil(x1 * sx) + 1 - left, Math.ceil(y1 * sy) + 1 - top];
}

// Moving parts drawn into one small canvas laid over the still drawing they
// belong to. A web view painting without a GPU repaints only what a drawing
// call on the canvas covered, and nothing needs style or layout: the canvas
// keeps its size and only its pixels change. `box` is [left, top, width,
// height] in whole CSS px inside the positioned parent; `paint(ctx, props)`
// draws in CSS px from the canvas's top left corner on a cleared canvas,
// with the other props as the values to draw. `extent(props)`, when given,
// is the box [x0, y0, x1, y1] in those px that the drawing covers: the
// canvas is then cleared and drawn again only where the last drawing or the
// new one lies, so the web view repaints what moved and not the whole
// canvas. `under(ctx)` and `over(ctx)`, when given, draw the parts that
// never move beneath and above `paint`'s drawing: they are drawn once for
// each backing store into canvases of their own and only copied where the
// canvas is drawn again. The canvas is drawn again only when one of its props
// changed (===), and whole again when the view's scale changes, with a
// backing store of the view's own pixels. Inside a moving part (Live.jsx)
// the layer also takes its values straight from a tick (`show`), without a
// render. The values last drawn are kept on the canvas element as
// `drawnValues`, so that what was drawn can be read back; unlike attributes,
// keeping them costs the engine nothing.
export class CanvasLayer extends Component {
  static contextType = LiveLayers;

  constructor() {
    super();
    this.canvas = null;
    this.ctx = null;
    this.values = null;
    this.ratio = 0;
    this.drawn = null;
    this.stills = null;
    this.keep = (el) => {
      this.canvas = el;
      this.ctx = el ? el.getContext('2d') : null;
    };
    this.rescale = () => {
      if (this.canvas && viewScale(this.canvas.ownerDocument.defaultView) !== this.ratio) this.paint();
    };
  }

  shouldComponentUpdate(next) {
    return propsChanged(this.props, next);
  }

  componentDidMount() {
    this.values = valuesOf(this.props);
    this.paint();
    this.canvas.ownerDocument.defaultView.addEventListener('resize', this.rescale);
    this.context?.add(this);
  }

  componentWillUnmount() {
    this.context?.delete(this);
    this.canvas.ownerDocument.defaultView.removeEventListener('resize', this.rescale);
  }

  componentDidUpdate() {
    this.show(this.props);
  }

  // Whether `key` is one of the values this layer draws.
  draws(key) {
    return Object.hasOwn(this.values, key);
  }

  // Draws this layer's values as `source` has them, if one changed.
  show(source) {
    if (!valuesChanged(this.values, source)) return;
    this.values = Object.fromEntries(Object.keys(this.values).map((k) => [k, source[k]]));
    this.paint();
  }

  paint() {
    const { canvas, ctx } = this;
    if (!canvas) return;
    const [, , w, hgt] = this.props.box;
    const ratio = viewScale(canvas.ownerDocument.defaultView);
    const full = [0, 0, w, hgt];
    if (ratio !== this.ratio) {
      this.ratio = ratio;
      this.drawn = full;
      canvas.width = Math.round(w * ratio);
      canvas.height = Math.round(hgt * ratio);
      this.stills = null;
    }
    const [sx, sy] = [canvas.width / w, canvas.height / hgt];
    this.stills ??= { under: this.drawStill(this.props.under, sx, sy), over: this.drawStill(this.props.over, sx, sy) };
    const { values } = this;
    const now = this.props.extent ? this.props.extent(values) : full;
    const area = deviceBox(unite(this.drawn, now), sx, sy);
    this.drawn = now;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    // The clear marks the area for repainting; what is drawn inside it adds
    // nothing to that.
    ctx.clearRect(...area);
    ctx.save();
    ctx.beginPath();
    ctx.rect(...area);
    ctx.clip();
    copyStill(ctx, this.stills.under, area);
    ctx.save();
    ctx.setTransform(sx, 0, 0, sy, 0, 0);
    this.props.paint(ctx, values);
    ctx.restore();
    copyStill(ctx, this.stills.over, area);
    ctx.restore();
    canvas.drawnValues = values;
  }

  // A canvas of the backing store's size holding what `paintStill` draws.
  drawStill(paintStill, sx, sy) {
    if (!paintStill) return null;
    const still = this.canvas.ownerDocument.createElement('canvas');
    still.width = this.canvas.width;
    still.height = this.canvas.height;
    const ctx = still.getContext('2d');
    ctx.setTransform(sx, 0, 0, sy, 0, 0);
    paintStill(ctx);
    return still;
  }

  render({ cls, box }) {
    const [left, top, w, hgt] = box;
    return <canvas ref={this.keep} class={`canvas-layer ${cls}`} style={{ left: `${left}px`, top: `${top}px`, width: `${w}px`, height: `${hgt}px` }} />;
  }
}
