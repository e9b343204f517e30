import { initialControlState, BIND_OF_KEY } from '../logic/state.js';
import { KNOBS, dragValue, roundForReport } from '../logic/knob.js';
import { SPLBL, FMTLBL } from '../logic/tables.js';
import { interpretIncoming } from '../logic/incoming.js';
import { initialTransport, advanceTransport } from '../logic/transport.js';
import { placeTip } from '../logic/tooltip.js';
import { initialMeters, tickMeters, receiveLevels, faceDescriptor } from '../logic/vu.js';
import { initialEase, easeToward, responseView, clampProbeX } from '../logic/response.js';
import { marginView } from '../logic/margin.js';
import { tooltipText } from '../logic/tooltipTexts.js';
import { report } from './report.js';

const GHOST_LABEL = {
  speed: (old) => `${SPLBL[old] ?? old} IPS`,
  format: (old) => FMTLBL[old] ?? String(old),
};

// Owns everything the panel shows; every change redraws synchronously
// through `draw`, and reports are sent after the state holds the value.
// `win` gives the page clock (performance.now) and the window listeners.
export function createController(win, redraw) {
  const app = {
    state: initialControlState(),
    menus: { osLive: false, osRender: false, vuRef: false },
    tip: null,
    transport: initialTransport(),
    meters: initialMeters(),
    ease: initialEase(),
    ghost: null,
    probeX: null,
    lastCurve: null,
    view: null,
  };

  // Works out what the displays show at this moment, then renders.
  function draw() {
    const { state, meters } = app;
    const response = responseView({ ease: app.ease, speed: state.speed, ghost: app.ghost, probeX: app.probeX, now: win.performance.now() });
    if (!response.ghost) app.ghost = null;
    app.lastCurve = response.path;
    app.view = {
      response,
      margin: marginView(state, meters.input.display),
      faces: { in: faceDescriptor(meters.input, 'INPUT'), out: faceDescriptor(meters.output, 'OUTPUT') },
    };
    redraw();
  }

  // State and menus are replaced, never changed in place, so that the views
  // can tell from the object whether anything changed.
  function set(key, value) {
    app.state = { ...app.state, [key]: value };
    draw();
  }

  function change(key, value) {
    set(key, value);
    report(win, BIND_OF_KEY[key], value);
  }

  function startGhost(key) {
    app.ghost = { path: app.lastCurve, time: win.performance.now(), label: GHOST_LABEL[key](app.state[key]) };
  }

  // Speed and format only act on a real change; clicks and native pushes share this.
  function selectChanging(key, value) {
    if (value === app.state[key]) return;
    startGhost(key);
    change(key, value);
  }

  function toggle(key) {
    change(key, !app.state[key]);
  }

  function toggleMenu(name) {
    const menus = { ...app.menus, [name]: !app.menus[name] };
    if (name === 'osLive') menus.osRender = false;
    if (name === 'osRender') menus.osLive = false;
    app.menus = menus;
    draw();
  }

  function pickMenu(name, value) {
    app.state = { ...app.state, [name]: value };
    app.menus = { ...app.menus, [name]: false };
    draw();
    report(win, BIND_OF_KEY[name], value);
  }

  function beginKnobDrag(key, event) {
    event.preventDefault();
    const knob = KNOBS[key];
    const startY = event.clientY;
    const startValue = Number(app.state[key]);
    const move = (e) => {
      const v = dragValue(knob, startValue, startY, e.clientY);
      set(key, v);
      report(win, BIND_OF_KEY[key], roundForReport(v));
    };
    const release = () => {
      win.removeEventListener('mousemove', move, true);
      win.removeEventListener('mouseup', release, true);
    };
    win.addEventListener('mousemove', move, true);
    win.addEventListener('mouseup', release, true);
  }

  function resetKnob(key) {
    change(key, KNOBS[key].reset);
  }

  function showTip(next) {
    const same = next === app.tip || (next && app.tip && next.key === app.tip.key);
    if (same) return;
    app.tip = next;
    draw();
  }

  function trackPointer(event, root) {
    if (!app.state.tooltips) return showTip(null);
    const region = event.target instanceof win.Element ? event.target.closest('[data-tip]') : null;
    if (!region || !root.contains(region)) return showTip(null);
    const key = region.getAttribute('data-tip');
    if (!tooltipText(key)) return showTip(null);
    if (app.tip && app.tip.key === key) return;
    const place = placeTip(region.getBoundingClientRect(), root.getBoundingClientRect());
    // The anchor is measured from the plate's outer edge; the tip is
    // positioned inside its border.
    showTip({ key, ...place, borderLeft: root.clientLeft, borderTop: root.clientTop });
  }

  function tick() {
    const { state } = app;
    app.transport = advanceTransport(app.transport, state.speed);
    app.ease = easeToward(app.ease, state.speed);
    app.meters = tickMeters(app.meters, win.performance.now(), state.inputGain, state.outputGain);
    draw();
  }

  function trackProbe(x) {
    app.probeX = clampProbeX(x);
    draw();
  }

  function clearProbe() {
    app.probeX = null;
    draw();
  }

  function setParam(bind, value) {
    const incoming = interpretIncoming(bind, value);
    if (!incoming) return;
    if (incoming.viaSelector) selectChanging(incoming.key, incoming.value);
    else set(incoming.key, incoming.value);
  }

  function setVU(inLevel, outLevel) {
    app.meters = receiveLevels(app.meters, inLevel, outLevel);
  }

  return {
    app,
    draw,
    change,
    selectChanging,
    toggle,
    toggleMenu,
    pickMenu,
    beginKnobDrag,
    resetKnob,
    trackPointer,
    clearTip: () => showTip(null),
    tick,
    trackProbe,
    clearProbe,
    setParam,
    setVU,
    reportAction: (bind) => report(win, bind, 1),
    resetMotion: () => {
      app.transport = initialTransport();
      app.ease = initialEase();
    },
  };
}
