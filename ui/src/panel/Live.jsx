import { h, Component, createContext } from 'preact';

// The set of canvas layers inside a moving part: each adds itself (see
// CanvasLayer.jsx).
export const LiveLayers = createContext(null);

// One moving part of the panel (`part` names it in the controller's view).
// It draws `draw(view part)` and is rendered again on its own when a tick
// changes that part, so a tick that moves a needle does not render the
// whole panel. A tick that changes only values its canvas layers draw
// renders nothing: the layers draw them straight away.
export class Live extends Component {
  constructor() {
    super();
    this.layers = new Set();
    this.shown = null;
  }

  componentDidMount() {
    this.props.ctl.watchPart(this.props.part, this);
  }

  componentWillUnmount() {
    this.props.ctl.unwatchPart(this.props.part, this);
  }

  // The controller's tick: this part is now `next`.
  update(next) {
    const last = this.shown;
    const layers = [...this.layers];
    const needsNoRender = (k) => next[k] === last[k] || layers.some((layer) => layer.draws(k));
    if (!last || !next || !Object.keys(next).every(needsNoRender)) {
      this.forceUpdate();
      return;
    }
    this.shown = next;
    layers.forEach((layer) => layer.show(next));
  }

  render({ ctl, part, draw }) {
    this.shown = ctl.app.view[part];
    return <LiveLayers.Provider value={this.layers}>{draw(this.shown)}</LiveLayers.Provider>;
  }
}
