import { Component } from 'preact';

// Wraps a function component so that it renders again only when one of its
// props changed (compared with ===). The page redraws 20 times a second, and
// most of the panel only changes with the control state.
export function pure(render) {
  return class Pure extends Component {
    shouldComponentUpdate(next) {
      return propsChanged(this.props, next);
    }

    render(props) {
      return render(props);
    }
  };
}

// True when a prop was added, removed or changed (compared with ===).
export function propsChanged(props, next) {
  const keys = Object.keys(next);
  return keys.length !== Object.keys(props).length || keys.some((k) => next[k] !== props[k]);
}
