import { Component } from 'preact';

// One moving part of the panel (`part` names it in the controller's view).
// It draws `draw(view part)` and is rendered again on its own when a tick
// changes that part, so a tick that moves a needle does not render the
// whole panel.
export class Live extends Component {
  componentDidMount() {
    this.props.ctl.watchPart(this.props.part, this);
  }

  componentWillUnmount() {
    this.props.ctl.unwatchPart(this.props.part, this);
  }

  render({ ctl, part, draw }) {
    return draw(ctl.app.view[part]);
  }
}
