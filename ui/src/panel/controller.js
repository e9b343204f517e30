import { initialControlState, BIND_OF_KEY } from '../logic/state.js';
import { KNOBS, dragValue, roundForReport } from '../logic/knob.js';
import { SPLBL, FMTLBL } from '../logic/tables.js';
import { interpretIncoming } from '../logic/incoming.js';
import { initialTransport, advanceTransport } from '../logic/transport.js';
import { placeTip } from '../logic/tooltip.js';
import { initialMeters, tickMeters, receiveLevels, faceDescriptor, shownMeter, metersAtRest } from '../logic/vu.js';
import { initialEase, easeToward, responseView, clampProbeX } from '../logic/response.js';
import { marginView } from '../logic/margin.js';
import { tooltipText } from '../logic/tooltipTexts.js';
import { report, reportGesture } from './report.js';

export const TICK_MS = 50;
// The transport turns while anything else on the panel moves or changes,
// and comes to rest TRANSPORT_COAST_TICKS ticks after the last of it: the
// reels then never cost frames of their own (in a web view without a GPU
// every frame costs the same few milliseconds, whatever it draws). With
// music the needles move all the time and the reels with them; silence or
// a steady tone lets the whole panel rest. Infinity keeps them turning.
export const TRANSPORT_COAST_TICKS = 20;

// Speed and format act only on a real change.
const CHANGE_ONLY = new Set(['speed', 'format']);
// The tooltip switch is the page's own: no parameter, no gesture.
const PAGE_ONLY = new Set(['tooltips']);

const GHOST_LABEL = {
  speed: (old) => `${SPLBL[old] ?? old} IPS`,
  format: (old) => FMTLBL[old] ?? String(old),
};

// Plain values, arrays and objects of them, compared by value.
function sameValues(a, b) {
  if (a === b) return true;
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => sameValues(a[k], b[k]));
}

// Remembers the last result of `compute` and gives it back while the
// arguments are the same (===).
function memoize(compute) {
  let last = null;
  let value;
  return (...args) => {
    if (!last || args.some((a, i) => a !== last[i])) {
      value = compute(...args);
      last = args;
    }
    return value;
  };
}

// The moving parts as the texts they are drawn with (one decimal).
function transportView(t) {
  return { supplyAngle: t.supplyAngle.toFixed(1), takeupAngle: t.takeupAngle.toFixed(1), dashOffset: t.dashOffset.toFixed(1) };
}

// Owns everything the panel shows. Reports are sent as soon as the state
// holds the value; the redraws of one burst of changes (a native snapshot is
// fourteen of them) are coalesced into one at the end of the current task,
// and while the panel is hidden nothing is drawn until it is shown again.
// `tick` says whether anything still moves; `wake` (see setWake) is called
// when something may have started to move again.
// `win` gives the page clock (performance.now) and the window listeners.
export function createController(win, redraw) {
  const app = {
    state: initialControlState(),
    menus: { osLive: false, osRender: false, vuRef: false },
    tip: null,
    transport: initialTransport(),
    meters: initialMeters(),
    shown: { input: null, output: null },
    ease: initialEase(),
    ghost: null,
    probeX: null,
    lastCurve: null,
    view: null,
  };
  let pending = false;
  let hidden = false;
  let ticks = 0;
  let lastChangeTick = 0;
  let easing = true;
  let wake = () => {};

  // The parts of the view are worked out again only when what they are
  // made from has changed.
  const marginOf = memoize(marginView);
  const responseOf = memoize((ease, speed, probeX) => responseView({ ease, speed, ghost: null, probeX, now: win.performance.now() }));

  // What the displays show at this moment, in parts that are drawn on their
  // own.
  function currentView() {
    const { state, meters, shown } = app;
    const input = shown.input ?? meters.input;
    const output = shown.output ?? meters.output;
    // A ghost fades with the clock, so it is worked out at every redraw.
    const response = app.ghost ? responseView({ ease: app.ease, speed: state.speed, ghost: app.ghost, probeX: app.probeX, now: win.performance.now() }) : responseOf(app.ease, state.speed, app.probeX);
    if (!response.ghost) app.ghost = null;
    app.lastCurve = response.path;
    return {
      response,
      margin: marginOf(state, input.display),
      faceIn: faceDescriptor(input, 'INPUT'),
      faceOut: faceDescriptor(output, 'OUTPUT'),
      transport: transportView(app.transport),
    };
  }

  function draw() {
    pending = false;
    if (hidden) return;
    app.view = currentView();
    redraw();
  }

  // Parts of the panel that draw themselves when a tick changes them (see
  // Live.jsx); the whole panel is rendered again only for other changes.
  const liveParts = new Map();

  function watchPart(part, component) {
    liveParts.set(part, component);
  }

  function unwatchPart(part, component) {
    if (liveParts.get(part) === component) liveParts.delete(part);
  }

  function invalidate() {
    lastChangeTick = ticks;
    wake();
    if (pending) return;
    pending = true;
    win.queueMicrotask(() => {
      if (pending) draw();
    });
  }

  // State and menus are replaced, never changed in place, so that the views
  // can tell from the object whether anything changed.
  function set(key, value) {
    app.state = { ...app.state, [key]: value };
    invalidate();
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

  // One user action on a control, told to the host as one gesture.
  function asGesture(key, act) {
    if (PAGE_ONLY.has(key)) return act();
    const bind = BIND_OF_KEY[key];
    reportGesture(win, bind, true);
    act();
    reportGesture(win, bind, false);
  }

  // A click on a selector cell.
  function pickCell(key, value) {
    if (!CHANGE_ONLY.has(key)) asGesture(key, () => change(key, value));
    else if (value !== app.state[key]) asGesture(key, () => selectChanging(key, value));
  }

  function toggle(key) {
    asGesture(key, () => change(key, !app.state[key]));
  }

  function toggleMenu(name) {
    const menus = { ...app.menus, [name]: !app.menus[name] };
    if (name === 'osLive') menus.osRender = false;
    if (name === 'osRender') menus.osLive = false;
    app.menus = menus;
    invalidate();
  }

  function pickMenu(name, value) {
    asGesture(name, () => {
      app.state = { ...app.state, [name]: value };
      app.menus = { ...app.menus, [name]: false };
      invalidate();
      report(win, BIND_OF_KEY[name], value);
    });
  }

  // Ends the knob drag in progress, if any.
  let endDrag = () => {};

  // A drag's gesture begins with its first move (a press alone changes
  // nothing, and a double-click is the reset's gesture alone) and ends at
  // the release, or when the page loses the pointer: the window loses the
  // focus, a move comes with no button held, the page is hidden or goes.
  function beginKnobDrag(key, event) {
    event.preventDefault();
    endDrag();
    const knob = KNOBS[key];
    const bind = BIND_OF_KEY[key];
    const startY = event.clientY;
    const startValue = Number(app.state[key]);
    let moved = false;
    const release = () => {
      win.removeEventListener('mousemove', move, true);
      win.removeEventListener('mouseup', release, true);
      win.removeEventListener('blur', release);
      endDrag = () => {};
      if (moved) reportGesture(win, bind, false);
    };
    const move = (e) => {
      if (e.buttons === 0) return release();
      if (!moved) reportGesture(win, bind, true);
      moved = true;
      const v = dragValue(knob, startValue, startY, e.clientY);
      set(key, v);
      report(win, bind, roundForReport(v));
    };
    win.addEventListener('mousemove', move, true);
    win.addEventListener('mouseup', release, true);
    win.addEventListener('blur', release);
    endDrag = release;
  }

  function resetKnob(key) {
    asGesture(key, () => change(key, KNOBS[key].reset));
  }

  function showTip(next) {
    const same = next === app.tip || (next && app.tip && next.key === app.tip.key);
    if (same) return;
    app.tip = next;
    invalidate();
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

  const transportTurns = () => ticks - lastChangeTick <= TRANSPORT_COAST_TICKS;

  // One step of everything that moves, for a tick at page clock `now`.
  function advance(now) {
    const { state } = app;
    if (transportTurns()) app.transport = advanceTransport(app.transport, state.speed);
    const ease = easeToward(app.ease, state.speed);
    easing = ease !== app.ease;
    app.ease = ease;
    app.meters = tickMeters(app.meters, now, state.inputGain, state.outputGain);
    app.shown = { input: shownMeter(app.shown.input, app.meters.input), output: shownMeter(app.shown.output, app.meters.output) };
  }

  const moving = () => transportTurns() || easing || app.ghost !== null || !metersAtRest(app.meters);

  // A tick after which everything looks as before draws nothing: needles at
  // rest and a settled curve cost no frame. Gives false once nothing moves.
  function tick() {
    advance(win.performance.now());
    ticks += 1;
    if (hidden) return moving();
    const before = app.view;
    if (!before) {
      draw();
      return moving();
    }
    const view = currentView();
    const changed = Object.keys(view).filter((part) => !sameValues(view[part], before[part]));
    if (changed.some((part) => part !== 'transport')) lastChangeTick = ticks;
    if (changed.length) {
      app.view = view;
      if (changed.every((part) => liveParts.has(part))) changed.forEach((part) => liveParts.get(part).update(view[part]));
      else redraw();
    }
    return moving();
  }

  function pause() {
    hidden = true;
  }

  // Shown again: the ticks missed while hidden (the caller caps them) are
  // run without drawing, so that the needles, the curve and the reels are
  // where they would have been, and everything is drawn at once.
  function resume(missedTicks) {
    const now = win.performance.now();
    for (let k = missedTicks - 1; k >= 0; k--) advance(now - k * TICK_MS);
    app.shown = { input: shownMeter(null, app.meters.input), output: shownMeter(null, app.meters.output) };
    lastChangeTick = ticks;
    hidden = false;
    draw();
  }

  function trackProbe(x) {
    app.probeX = clampProbeX(x);
    invalidate();
  }

  function clearProbe() {
    app.probeX = null;
    invalidate();
  }

  function setParam(bind, value) {
    const incoming = interpretIncoming(bind, value);
    if (!incoming) return;
    if (incoming.viaSelector) selectChanging(incoming.key, incoming.value);
    else set(incoming.key, incoming.value);
  }

  function setVU(inLevel, outLevel) {
    app.meters = receiveLevels(app.meters, inLevel, outLevel);
    if (!metersAtRest(app.meters)) wake();
  }

  return {
    app,
    draw,
    change,
    selectChanging,
    pickCell,
    toggle,
    toggleMenu,
    pickMenu,
    beginKnobDrag,
    endDrag: () => endDrag(),
    resetKnob,
    trackPointer,
    clearTip: () => showTip(null),
    tick,
    setWake: (fn) => {
      wake = fn;
    },
    watchPart,
    unwatchPart,
    pause,
    resume,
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
