import { test } from 'node:test';
import assert from 'node:assert/strict';
import { vuAngle, advanceMeter, tickMeters, initialMeters, receiveLevels, faceDescriptor, shownMeter, metersAtRest, NEEDLE_STEP_DEG } from '../../src/logic/vu.js';

const near = (actual, expected, tol, label) => assert.ok(Math.abs(actual - expected) <= tol, `${label}: ${actual}, expected ${expected}`);

test('angle map: every mark, between marks, beyond both ends', () => {
  const cases = [
    // VU, degrees
    [-20, -40], [-10, -27], [-7, -19.1], [-5, -12.2], [-3, -3.4], [0, 14.2], [3, 38.9],
    [-15, -33.5], [-8.5, -23.05], [-6, -15.65], [-4, -7.8], [-1.5, 5.4], [1.5, 26.55],
    [-60, -40], [-20.01, -40], [3.01, 38.9], [10, 38.9], [NaN, -40],
  ];
  for (const [vu, degrees] of cases) near(vuAngle(vu), degrees, 1e-9, `${vu} VU`);
});

function run(meter, target, ticks, startMs = 0) {
  let m = meter;
  const trail = [];
  for (let k = 1; k <= ticks; k++) {
    m = advanceMeter(m, target, startMs + 50 * k);
    trail.push(m);
  }
  return trail;
}

test('ballistics: a -10 to 0 step covers about 58 % in 5 ticks, 63 % in about 287 ms', () => {
  const trail = run({ display: -10, target: 0, peak: -10, peakTime: 0 }, 0, 6);
  near((trail[4].display + 10) / 10, 0.582, 0.001, 'after 5 ticks');
  // 287 ms lies between tick 5 (250 ms) and tick 6 (300 ms)
  assert.ok(trail[4].display < -3.68 && trail[5].display > -3.68);
});

test('peak hold: 0.9 s at the top, then 0.4 VU a tick until it meets the needle', () => {
  // Needle at +2 with its peak just raised at t = 0, then the level drops to -3.
  const trail = run({ display: 2, target: 2, peak: 2, peakTime: 0 }, -3, 40);
  const peakAt = (k) => trail[k - 1].peak;
  for (const k of [1, 10, 18]) assert.equal(peakAt(k), 2, `held at tick ${k} (${50 * k} ms)`);
  const falling = [[19, 1.6], [20, 1.2], [25, -0.8], [30, -2.8]];
  for (const [k, peak] of falling) near(peakAt(k), peak, 1e-9, `tick ${k}`);
  for (const k of [31, 35, 40]) assert.equal(peakAt(k), trail[k - 1].display, `meets the needle by tick ${k}`);
  const rising = advanceMeter(trail[39], 3, 5000);
  assert.deepEqual([rising.peak, rising.peakTime], [rising.display, 5000], 'a rising needle lifts the peak and restarts the hold');
});

test('face: marker and over-zone opacities at their thresholds', () => {
  const face = (display, peak) => faceDescriptor({ display, target: display, peak, peakTime: 0 }, 'INPUT');
  const cases = [
    // display, peak, over-zone opacity, peak opacity
    [0, 0, 0.35, 0.7],
    [0.01, 0.01, 1, 0.7],
    [-20, -18, 0.35, 0.2],
    [-20, -17.99, 0.35, 0.7],
    [10, 10, 1, 0.7],
  ];
  for (const [display, peak, over, marker] of cases) {
    const f = face(display, peak);
    assert.deepEqual([f.overOpacity, f.peakOpacity], [over, marker], `display ${display}, peak ${peak}`);
  }
  assert.deepEqual(face(-60, 10), { tag: 'INPUT', needleAngle: '-40.00', peakAngle: '38.90', peakOpacity: 0.7, overOpacity: 0.35 });
  const settled = run({ display: -5, target: 0, peak: -5, peakTime: 0 }, 0, 400).at(-1);
  assert.equal(faceDescriptor(settled, 'OUTPUT').overOpacity, 0.35, 'a target of exactly 0 leaves the over zone dim');
});

function idleRun(inputGain, ticks) {
  let meters = initialMeters();
  const shown = [];
  for (let k = 0; k < ticks; k++) {
    meters = tickMeters(meters, 1000 + 50 * k, inputGain, 0);
    shown.push(meters.input.display);
  }
  return { meters, shown };
}

test('idle motion sways around -1.2 VU and follows the input gain at 0.4 VU per dB', () => {
  const ticks = 360; // 18 s, two periods of the input sway
  const flat = idleRun(0, ticks).shown;
  const mean = flat.reduce((a, b) => a + b, 0) / ticks;
  near(mean, -1.2, 0.15, 'mean of the sway');
  assert.ok(Math.max(...flat) - Math.min(...flat) > 2, 'the needle really sways');
  const raised = idleRun(10, ticks).shown;
  near(raised[ticks - 1] - flat[ticks - 1], 4, 1e-6, '+10 dB of input gain');
  near(idleRun('not a number', 20).shown[19], idleRun(0, 20).shown[19], 0, 'a non-numeric gain moves it as 0 dB');
  const first = tickMeters(initialMeters(), 1000, 0, 0);
  assert.deepEqual([first.t, first.input.peak, first.input.peakTime], [0.05, first.input.display, 1000], 'the first tick sets the peak');
});

test('levels from the native side end the idle motion for good; a non-number keeps the last target', () => {
  let meters = receiveLevels(initialMeters(), 1.5, '-3');
  for (let k = 0; k < 200; k++) meters = tickMeters(meters, 50 * k, 24, 24);
  near(meters.input.display, 1.5, 1e-6, 'input settles on its target');
  near(meters.output.display, -3, 1e-6, 'output settles on its target');
  meters = receiveLevels(meters, NaN, 'loud');
  meters = tickMeters(meters, 10000, 0, 0);
  assert.equal(meters.live, true);
  assert.deepEqual([meters.input.target, meters.output.target], [1.5, -3]);
  assert.ok(Number.isFinite(meters.input.display) && Number.isFinite(meters.output.display));
});

test('drawn needle: moves by a visible step or on arrival, stands still while a level flickers in its last digit', () => {
  // The native side rounds to 0.1 VU; a tone at a rounding edge alternates.
  let meters = receiveLevels(initialMeters(), -0.1, -8);
  let shown = null;
  const drawn = [];
  for (let k = 0; k < 200; k++) {
    meters = receiveLevels(meters, k % 3 === 0 ? 0 : -0.1, -8);
    meters = tickMeters(meters, 50 * k, 0, 0);
    shown = shownMeter(shown, meters.input);
    drawn.push(faceDescriptor(shown, '').needleAngle);
  }
  const lastSecond = new Set(drawn.slice(-20));
  assert.equal(lastSecond.size, 1, `the flickering level leaves the needle standing: ${[...lastSecond]}`);
  assert.ok(Math.abs(vuAngle(shown.display) - vuAngle(meters.input.display)) < NEEDLE_STEP_DEG, 'within a step of the ballistic needle');

  // A steady level: the needle follows in visible steps and lands exactly.
  let m = { display: -10, target: -3, peak: -10, peakTime: 0 };
  let s = shownMeter(null, m);
  let steps = 0;
  for (let k = 1; Math.abs(m.target - m.display) >= 1e-3; k++) {
    m = advanceMeter(m, -3, 50 * k);
    const next = shownMeter(s, m);
    if (next !== s) {
      steps += 1;
      assert.ok(Math.abs(vuAngle(next.display) - vuAngle(s.display)) >= NEEDLE_STEP_DEG || Math.abs(m.target - m.display) < 1e-3, `tick ${k}: a visible step or the arrival`);
    }
    s = next;
  }
  assert.deepEqual([s.display, s.peak], [m.display, m.peak], 'drawn where the ballistics put it once arrived');
  assert.ok(steps > 10 && steps < 60, `${steps} drawn steps for the whole travel`);
});

test('meters at rest: arrived on live targets with the peaks down; never in the idle motion', () => {
  let meters = initialMeters();
  let now = 0;
  const tick = () => { meters = tickMeters(meters, (now += 50), 0, 0); };
  for (let k = 0; k < 400; k++) tick();
  assert.equal(metersAtRest(meters), false, 'the idle motion never rests');
  meters = receiveLevels(meters, 2, -12);
  let ticks = 0;
  for (; !metersAtRest(meters) && ticks < 1000; ticks++) tick();
  assert.ok(ticks > 20 && ticks < 200, `at rest after ${ticks} ticks`);
  meters = receiveLevels(meters, -10, -12);
  assert.equal(metersAtRest(meters), false, 'a new target moves the needle');
  for (let k = 0; k < 30; k++) tick();
  assert.ok(meters.input.peak > meters.input.display + 1 && !metersAtRest(meters), 'the peak on its way down keeps the meters moving');
  for (let k = 0; k < 100; k++) tick();
  assert.equal(metersAtRest(meters), true, 'until it has met the needle');
});
