import { test } from 'node:test';
import assert from 'node:assert/strict';
import { report } from '../../src/panel/report.js';
import { createController, TRANSPORT_COAST_TICKS } from '../../src/panel/controller.js';
import { faceDescriptor } from '../../src/logic/vu.js';

function fakeWindow() {
  const listeners = {};
  const win = {
    reports: [],
    now: 1234,
    performance: { now: () => win.now },
    queueMicrotask: (fn) => queueMicrotask(fn),
    Element: class {},
    addEventListener: (type, fn) => ((listeners[type] ||= new Set()).add(fn)),
    removeEventListener: (type, fn) => listeners[type]?.delete(fn),
    dispatch: (type, event) => [...(listeners[type] || [])].forEach((fn) => fn(event)),
    listenerCount: (type) => listeners[type]?.size ?? 0,
  };
  // Reports and gestures in the order the bridge gets them.
  win.sequence = [];
  win.VK = {
    onParam: (bind, value) => {
      win.reports.push([bind, value]);
      win.sequence.push([bind, value]);
    },
    onGesture: (bind, begins) => win.sequence.push([begins ? 'begin' : 'end', bind]),
  };
  return win;
}

function setup() {
  const win = fakeWindow();
  let redraws = 0;
  const ctl = createController(win, () => redraws++);
  return { win, ctl, redraws: () => redraws };
}

test('report step looks VK.onParam up afresh and swallows its failures', () => {
  const win = {};
  assert.doesNotThrow(() => report(win, 'a', 1), 'no VK at all');
  win.VK = { onParam: () => { throw new Error('bridge down'); } };
  assert.doesNotThrow(() => report(win, 'a', 1));
  const seen = [];
  win.VK.onParam = (b, v) => seen.push([b, v]);
  report(win, 'tape.flux', 510);
  win.VK = { onParam: (b) => seen.push(['new', b]) };
  report(win, 'tape.hiss', false);
  assert.deepEqual(seen, [['tape.flux', 510], ['new', 'tape.hiss']]);
});

test('speed and format report only a real change; flux and drive always report', () => {
  const { win, ctl } = setup();
  ctl.selectChanging('speed', 15);
  ctl.selectChanging('format', 2);
  ctl.selectChanging('speed', 7.5);
  ctl.change('flux', 355);
  ctl.change('drive', 'MID');
  assert.deepEqual(win.reports, [['tape.speed', 7.5], ['tape.flux', 355], ['tape.drive', 'MID']]);
  assert.deepEqual(ctl.app.ghost, { path: null, time: 1234, label: '15 IPS' });
  ctl.selectChanging('format', 0.5);
  assert.equal(ctl.app.ghost.label, '2″');
});

test('native values: speed and format come back only when they differ, nothing else reports', () => {
  const { win, ctl } = setup();
  ctl.setParam('tape.speed', 7.5);
  ctl.setParam('tape.speed', 7.5);
  ctl.setParam('tape.format', 2);
  ctl.setParam('tape.format', '0.25');
  for (const [bind, value] of [['tape.flux', 510], ['tape.drive', 2], ['input.gain', 3], ['os.live', '2×'], ['os.global', true], ['vu.ref', -24], ['help.tooltips', true], ['tape.hiss', false], ['bogus', 1]]) {
    ctl.setParam(bind, value);
  }
  assert.deepEqual(win.reports, [['tape.speed', 7.5], ['tape.format', 0.25]]);
  const s = ctl.app.state;
  assert.deepEqual([s.speed, s.format, s.flux, s.drive, s.inputGain, s.osLive, s.global, s.vuRef, s.tooltips, s.hiss], [7.5, 0.25, 510, 'HIGH', 3, '2×', true, -24, true, false]);
});

test('menus: OS LIVE and OS RENDER exclude each other, 0 VU REF is independent', () => {
  const { win, ctl } = setup();
  const open = () => ({ ...ctl.app.menus });
  const steps = [
    ['osLive', { osLive: true, osRender: false, vuRef: false }],
    ['osRender', { osLive: false, osRender: true, vuRef: false }],
    ['vuRef', { osLive: false, osRender: true, vuRef: true }],
    ['osLive', { osLive: true, osRender: false, vuRef: true }],
    ['osLive', { osLive: false, osRender: false, vuRef: true }],
    ['vuRef', { osLive: false, osRender: false, vuRef: false }],
  ];
  for (const [menu, expected] of steps) {
    ctl.toggleMenu(menu);
    assert.deepEqual(open(), expected, `after toggling ${menu}`);
  }
  ctl.toggleMenu('osRender');
  ctl.pickMenu('osRender', '64×');
  assert.deepEqual([open().osRender, ctl.app.state.osRender], [false, '64×']);
  assert.deepEqual(win.reports, [['os.render', '64×']]);
});

test('knob drag follows window moves, reports every move and stops at release', () => {
  const { win, ctl } = setup();
  let prevented = false;
  ctl.beginKnobDrag('inputGain', { clientY: 400, preventDefault: () => { prevented = true; } });
  assert.ok(prevented, 'press suppresses the default action');
  for (const y of [390, 399, 300, 300, 1000]) win.dispatch('mousemove', { clientY: y });
  win.dispatch('mouseup', {});
  win.dispatch('mousemove', { clientY: 0 });
  assert.deepEqual(win.reports.map(([, v]) => v), [3, 0, 24, 24, -24]);
  assert.deepEqual([win.listenerCount('mousemove'), win.listenerCount('mouseup')], [0, 0]);
  ctl.resetKnob('wear');
  ctl.resetKnob('crosstalk');
  assert.deepEqual(win.reports.slice(-2), [['tape.wear', 0], ['tape.crosstalk', 70]]);
});

test('gestures: a drag from its first move to its release, each click, pick and reset one around its report', () => {
  const { win, ctl } = setup();
  const press = (key, y) => ctl.beginKnobDrag(key, { clientY: y, preventDefault: () => {} });
  const move = (y, buttons = 1) => win.dispatch('mousemove', { clientY: y, buttons });
  const cases = [
    ['drag', () => { press('wear', 400); move(390); ctl.setParam('tape.wear', 50); move(380); win.dispatch('mouseup', {}); },
      [['begin', 'tape.wear'], ['tape.wear', 14.25], ['tape.wear', 20.5], ['end', 'tape.wear']]],
    ['press without a move', () => { press('wear', 400); win.dispatch('mouseup', {}); }, []],
    ['double-click reset', () => ctl.resetKnob('crosstalk'), [['begin', 'tape.crosstalk'], ['tape.crosstalk', 70], ['end', 'tape.crosstalk']]],
    ['speed cell', () => ctl.pickCell('speed', 7.5), [['begin', 'tape.speed'], ['tape.speed', 7.5], ['end', 'tape.speed']]],
    ['the same speed', () => ctl.pickCell('speed', 7.5), []],
    ['the same flux', () => ctl.pickCell('flux', 355), [['begin', 'tape.flux'], ['tape.flux', 355], ['end', 'tape.flux']]],
    ['drive cell', () => ctl.pickCell('drive', 'LOW'), [['begin', 'tape.drive'], ['tape.drive', 'LOW'], ['end', 'tape.drive']]],
    ['hiss', () => ctl.toggle('hiss'), [['begin', 'tape.hiss'], ['tape.hiss', false], ['end', 'tape.hiss']]],
    ['global', () => ctl.toggle('global'), [['begin', 'os.global'], ['os.global', true], ['end', 'os.global']]],
    ['menu pick', () => ctl.pickMenu('osLive', '8×'), [['begin', 'os.live'], ['os.live', '8×'], ['end', 'os.live']]],
    ['tooltips, the page\'s own', () => ctl.toggle('tooltips'), [['help.tooltips', true]]],
    ['a pushed speed reported back', () => ctl.setParam('tape.speed', 30), [['tape.speed', 30]]],
  ];
  for (const [name, act, expected] of cases) {
    win.sequence.length = 0;
    act();
    assert.deepEqual(win.sequence, expected, name);
  }
});

test('a drag whose release the page never sees ends when the pointer or the page is lost', () => {
  const losses = [
    ['the window loses the focus', (win) => win.dispatch('blur', {})],
    ['a move with no button held', (win) => win.dispatch('mousemove', { clientY: 0, buttons: 0 })],
    ['the page is hidden or goes', (win, ctl) => ctl.endDrag()],
    ['a new press', (win, ctl) => ctl.beginKnobDrag('inputGain', { clientY: 0, preventDefault: () => {} })],
  ];
  for (const [name, lose] of losses) {
    const { win, ctl } = setup();
    ctl.beginKnobDrag('outputGain', { clientY: 400, preventDefault: () => {} });
    win.dispatch('mousemove', { clientY: 390, buttons: 1 });
    lose(win, ctl);
    win.dispatch('mousemove', { clientY: 300, buttons: 1 });
    ctl.endDrag();
    assert.deepEqual(win.sequence.filter(([kind, bind]) => bind === 'output.gain' && (kind === 'begin' || kind === 'end')), [['begin', 'output.gain'], ['end', 'output.gain']], name);
    assert.deepEqual(win.reports.filter(([bind]) => bind === 'output.gain'), [['output.gain', 3]], name);
  }
});

test('transport tick advances from the selected speed; a burst of changes is drawn once, a tick at once', async () => {
  const { ctl, redraws } = setup();
  ctl.draw();
  ctl.tick();
  assert.equal(redraws(), 2, 'a tick draws at once');
  for (const [bind, value] of [['tape.speed', 30], ['input.gain', 3], ['tape.flux', 250], ['os.live', '2×']]) ctl.setParam(bind, value);
  assert.equal(redraws(), 2, 'not yet: the burst is still running');
  await null;
  assert.equal(redraws(), 3, 'one redraw for the whole burst');
  ctl.tick();
  assert.deepEqual(Object.values(ctl.app.transport).map((v) => +v.toFixed(6)), [18.9, 41.4, -24.75]);
});

test('at rest nothing is drawn and the tick says so; the transport turns while anything else changes', async () => {
  const { win, ctl, redraws } = setup();
  let wakes = 0;
  ctl.setWake(() => wakes++);
  ctl.draw();
  ctl.setVU(-3, -5);
  assert.equal(wakes, 1, 'new levels wake the tick');
  let moving = true;
  let ticks = 0;
  for (; moving && ticks < 1000; ticks++) {
    win.now += 50;
    moving = ctl.tick();
  }
  assert.ok(ticks < 200, `came to rest after ${ticks} ticks`);
  const { transport } = ctl.app;
  const drawn = redraws();
  for (let k = 0; k < 10; k++) assert.equal(ctl.tick(), false);
  assert.equal(redraws(), drawn, 'a tick at rest draws nothing');
  assert.equal(ctl.app.transport, transport, 'the reels stand');
  ctl.setVU(-3, -5);
  assert.equal(wakes, 1, 'the same levels again wake nothing');
  ctl.setParam('input.gain', 3);
  await null;
  assert.equal(wakes, 2, 'a change wakes the tick');
  for (let k = 0; k < TRANSPORT_COAST_TICKS; k++) assert.equal(ctl.tick(), true, `coasting, tick ${k}`);
  assert.notEqual(ctl.app.transport, transport, 'the reels turned');
  assert.equal(ctl.tick(), false, 'and rest once nothing else has moved for a while');
});

test('hidden: nothing is drawn; shown again, the missed ticks are caught up and drawn at once', async () => {
  const { win, ctl, redraws } = setup();
  ctl.draw();
  ctl.pause();
  ctl.setVU(0, 0);
  ctl.setParam('input.gain', 6);
  await null;
  ctl.tick();
  assert.equal(redraws(), 1, 'nothing drawn while hidden');
  ctl.resume(40);
  assert.equal(redraws(), 2);
  assert.equal(ctl.app.state.inputGain, 6, 'a value pushed while hidden is shown');
  assert.ok(Math.abs(ctl.app.meters.input.display) < 0.02, `the needle is where 40 ticks take it: ${ctl.app.meters.input.display}`);
  assert.equal(ctl.app.view.faceIn.needleAngle, faceDescriptor(ctl.app.meters.input, '').needleAngle, 'drawn where it is');
});

test('ghost: the curve drawn last, replaced by a newer change, gone after 340 ms', async () => {
  const { win, ctl } = setup();
  ctl.draw();
  const at15 = ctl.app.lastCurve;
  ctl.setParam('tape.speed', 3.75);
  assert.deepEqual(ctl.app.ghost, { path: at15, time: 1234, label: '15 IPS' }, 'a native push starts the ghost too');
  await null;
  assert.notEqual(ctl.app.lastCurve, at15, 'the bump height switches at once');
  win.now += 100;
  ctl.tick();
  ctl.selectChanging('format', 1);
  assert.deepEqual(ctl.app.ghost, { path: ctl.app.lastCurve, time: 1334, label: '2″' }, 'a format change replaces it with the current curve');
  win.now += 339;
  ctl.draw();
  assert.equal(ctl.app.view.response.ghost.opacity, 0);
  win.now += 1;
  ctl.draw();
  assert.deepEqual([ctl.app.ghost, ctl.app.view.response.ghost], [null, null]);
});

test('a speed push that is not a number leaves the transport running', () => {
  const { win, ctl } = setup();
  ctl.tick();
  for (const bad of ['NaN', NaN, 'fast', undefined]) ctl.setParam('tape.speed', bad);
  ctl.setParam('tape.format', 'wide');
  ctl.tick();
  assert.deepEqual(win.reports, [], 'nothing reported');
  assert.deepEqual([ctl.app.state.speed, ctl.app.state.format, ctl.app.ghost], [15, 2, null], 'nothing shown');
  ctl.setParam('tape.speed', 30);
  ctl.tick();
  assert.deepEqual(Object.values(ctl.app.transport).map((v) => +v.toFixed(6)), [25.2, 55.2, -33]);
  assert.deepEqual(win.reports, [['tape.speed', 30]]);
});

test('meters: idle until the first levels, then only the pushed targets count', () => {
  const { win, ctl } = setup();
  ctl.app.state.inputGain = 10;
  for (let k = 0; k < 100; k++) ctl.tick();
  assert.ok(ctl.app.meters.input.display > 1.5, 'idle needle follows the input gain');
  ctl.setVU(-60, 10);
  ctl.setVU(-6, '2');
  for (let k = 0; k < 200; k++) {
    win.now += 50;
    ctl.tick();
  }
  const { faceIn, faceOut, margin } = ctl.app.view;
  assert.deepEqual([faceIn.needleAngle, faceOut.needleAngle, faceOut.overOpacity], ['-15.65', '30.67', 1]);
  assert.deepEqual([margin.status.margin, margin.status.state], ['\u22129.2 dB TO KNEE', 'CLEAN'], 'the programme follows the input needle');
});
