import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPacer, MAX_CATCH_UP_TICKS } from '../../src/panel/pacer.js';

// A window whose interval timers run only when the test says so.
function fakeWindow() {
  const timers = new Map();
  const listeners = new Set();
  let next = 1;
  const win = {
    now: 0,
    performance: { now: () => win.now },
    setInterval: (fn) => { timers.set(next, fn); return next++; },
    clearInterval: (id) => timers.delete(id),
    document: {
      visibilityState: 'visible',
      addEventListener: (type, fn) => type === 'visibilitychange' && listeners.add(fn),
      removeEventListener: (type, fn) => listeners.delete(fn),
    },
    timers: () => timers.size,
    // Runs every live timer `count` times, 50 ms apart.
    run(count) {
      for (let k = 0; k < count; k++) {
        win.now += 50;
        [...timers.values()].forEach((fn) => fn());
      }
    },
    setVisibility(state) {
      win.document.visibilityState = state;
      listeners.forEach((fn) => fn());
    },
  };
  return win;
}

function fakeController() {
  const ctl = { ticks: 0, moving: true, log: [], wake: null };
  ctl.tick = () => { ctl.ticks += 1; return ctl.moving; };
  ctl.pause = () => ctl.log.push('pause');
  ctl.resume = (missed) => ctl.log.push(`resume ${missed}`);
  ctl.setWake = (fn) => { ctl.wake = fn; };
  return ctl;
}

test('hidden by the document or by the native side: no timer at all; shown again: caught up, then ticking', () => {
  for (const [hide, show] of [
    [(win) => win.setVisibility('hidden'), (win) => win.setVisibility('visible')],
    [(win, pacer) => pacer.setVisible(false), (win, pacer) => pacer.setVisible(true)],
  ]) {
    const win = fakeWindow();
    const ctl = fakeController();
    const pacer = createPacer(win, ctl, 50);
    win.run(3);
    assert.equal(ctl.ticks, 3);
    hide(win, pacer);
    assert.equal(win.timers(), 0, 'hidden: no timer left');
    win.now += 1000;
    ctl.wake();
    assert.equal(win.timers(), 0, 'nothing wakes a hidden panel');
    show(win, pacer);
    assert.deepEqual(ctl.log, ['pause', 'resume 20']);
    win.run(2);
    assert.equal(ctl.ticks, 5, 'ticking again');
    pacer.stop();
    assert.equal(win.timers(), 0);
  }
});

test('both must say visible; a long absence catches up a bounded number of ticks', () => {
  const win = fakeWindow();
  const ctl = fakeController();
  const pacer = createPacer(win, ctl, 50);
  pacer.setVisible(false);
  win.setVisibility('hidden');
  win.now += 60000;
  pacer.setVisible(true);
  assert.equal(win.timers(), 0, 'the document is still hidden');
  win.setVisibility('visible');
  assert.deepEqual(ctl.log, ['pause', `resume ${MAX_CATCH_UP_TICKS}`]);
  assert.equal(win.timers(), 1);
});

test('at rest the timer stops until woken; a panel mounted hidden starts paused', () => {
  const win = fakeWindow();
  const ctl = fakeController();
  createPacer(win, ctl, 50);
  ctl.moving = false;
  win.run(1);
  assert.equal(win.timers(), 0, 'nothing moves: no timer');
  win.run(5);
  assert.equal(ctl.ticks, 1);
  ctl.moving = true;
  ctl.wake();
  ctl.wake();
  assert.equal(win.timers(), 1, 'woken once, one timer');
  win.run(2);
  assert.equal(ctl.ticks, 3);

  const hiddenWin = fakeWindow();
  hiddenWin.document.visibilityState = 'hidden';
  const hiddenCtl = fakeController();
  createPacer(hiddenWin, hiddenCtl, 50);
  assert.deepEqual([hiddenWin.timers(), hiddenCtl.log], [0, ['pause']]);
});
