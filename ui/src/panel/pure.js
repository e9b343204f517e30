import { Component } from 'preact';

// Wraps a function component so that it renders again only when one of its
// props changed (compared with ===). The page redraws 20 times a second, and
// most of the panel only changes with the control state.
export function pure(render) {
  return class Pure extends Component {
    shouldComponentUpdate(next) {
      const keys = Object.keys(next);
      return keys.length !== Object.keys(this.props).length || keys.some((k) => next[k] !== this.props[k]);
    }

    render(props) {
      return render(props);
    }
  };
}
