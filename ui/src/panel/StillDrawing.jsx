import { h, Component } from 'preact';
import { propsChanged } from './pure.js';
import { CanvasLayer } from './CanvasLayer.jsx';

// A still SVG drawing as an image, rendered by the engine from a copy of the
// drawing's own markup without its texts and the parts marked `still-kept`.
// Gives null when the engine cannot render it.
function rasterOf(svg) {
  const win = svg.ownerDocument.defaultView;
  const copy = svg.cloneNode(true);
  copy.querySelectorAll('text, .still-kept').forEach((el) => el.remove());
  const url = win.URL.createObjectURL(new win.Blob([new win.XMLSerializer().serializeToString(copy)], { type: 'image/svg+xml' }));
  const image = new win.Image();
  image.src = url;
  return image
    .decode()
    .then(() => image)
    .catch(() => null)
    .finally(() => win.URL.revokeObjectURL(url));
}

// Once the page's font is there for `glyphs`, or has failed to load.
function fontLoaded(doc, { family, weight, glyphs }) {
  return doc.fonts ? doc.fonts.load(`${weight} 16px "${family}"`, glyphs).catch(() => null) : Promise.resolve();
}

// A still SVG drawing that, once the engine has rendered it as an image, is
// shown from a canvas layer beneath the SVG, which then paints only its
// parts marked `still-kept` (those that change). A web view painting without
// a GPU would otherwise stroke and fill every still shape, and lay out every
// text, under a moving canvas again at each tick, where now it copies
// pixels. The image leaves the texts out, since an image may be rendered
// before the fonts inside it have loaded: `texts.paint(ctx)`, when given,
// draws them over it on the canvas, in the page's own font (`texts.family`,
// `texts.weight`) once it is loaded for `texts.glyphs`. `drawing` is the
// SVG's component: it gets the other props, `keep` as the SVG's ref and
// `copied` once the image is shown. `box` is the drawing's [left, top,
// width, height] in px. Should the engine fail to render the image, the SVG
// is painted whole as before.
export class StillDrawing extends Component {
  constructor() {
    super();
    this.state = { paintStill: null };
    this.svg = null;
    this.keep = (el) => {
      this.svg = el;
    };
  }

  shouldComponentUpdate(next, state) {
    return state !== this.state || propsChanged(this.props, next);
  }

  componentDidMount() {
    const { box, texts } = this.props;
    const [, , width, height] = box;
    const fonts = texts ? fontLoaded(this.svg.ownerDocument, texts) : null;
    Promise.all([rasterOf(this.svg), fonts]).then(([image]) => {
      if (!image || !this.svg) return;
      this.setState({
        paintStill: (ctx) => {
          ctx.drawImage(image, 0, 0, width, height);
          if (texts) texts.paint(ctx);
        },
      });
    });
  }

  componentWillUnmount() {
    this.svg = null;
  }

  render({ cls, box, drawing, texts, ...props }, { paintStill }) {
    return [
      paintStill ? <CanvasLayer key="still" cls={cls} box={box} paint={paintStill} /> : null,
      h(drawing, { key: 'drawing', ...props, keep: this.keep, copied: paintStill !== null }),
    ];
  }
}
