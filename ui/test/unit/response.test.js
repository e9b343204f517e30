import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  xOfHz, yOfDb, responseDb, initialEase, easeToward, curveParams, curvePath, curveMarkers,
  ghostOpacity, clampProbeX, probeText, probeAt, responseView,
} from '../../src/logic/response.js';

const MINUS = '\u2212';
const near = (actual, expected, tol, label) => assert.ok(Math.abs(actual - expected) <= tol, `${label}: ${actual}, expected ${expected}`);

function settledAt(speed) {
  let ease = initialEase();
  for (let k = 0; k < 200; k++) ease = easeToward(ease, speed);
  return curveParams(ease, speed);
}

test('plot coordinates: three decades over 400 px, 5.2 px per dB clamped to the plot', () => {
  const xs = [[20, 16], [100, 109.2], [1000, 242.5], [5000, 335.7], [10000, 375.9], [20000, 416]];
  for (const [f, x] of xs) near(xOfHz(f), x, 0.05, `${f} Hz`);
  const ys = [[0, 52], [-3, 67.6], [8.46, 8.01], [9, 8], [-12.69, 117.99], [-30, 118]];
  for (const [db, y] of ys) near(yOfDb(db), y, 0.01, `${db} dB`);
});

test('response model at its marks', () => {
  const slow = settledAt(3.75);
  const bump = curveMarkers(slow).bump;
  near(responseDb(slow.bumpHz, slow), 1.3, 0.05, 'bump marker at 3.75 ips sits in the low-end roll-off');
  assert.deepEqual(bump, { x: xOfHz(28).toFixed(1), y: yOfDb(responseDb(28, slow)).toFixed(1) });
  assert.ok(yOfDb(responseDb(15300, slow)) < 118, 'above the bottom line below 15.4 kHz');
  assert.equal(yOfDb(responseDb(15500, slow)), 118, 'on the bottom line from about 15.5 kHz');
  const fast = settledAt(30);
  assert.equal(curveMarkers(fast).hf.x, '414.5', 'HF marker held at 19.5 kHz at 30 ips');
  near(responseDb(19500, fast), -2.0, 0.05, '30 ips HF marker level');
  for (const speed of [3.75, 7.5, 15]) {
    const p = settledAt(speed);
    near(responseDb(p.cornerHz, p), -3.0, 0.01, `${speed} ips at its corner`);
    assert.equal(curveMarkers(p).hf.y, '67.6', `${speed} ips HF marker`);
  }
  near(responseDb(1e6, settledAt(15)), -30, 1e-9, 'the high end never falls below -30 dB');
});

test('curve path: 65 points from 20 Hz to 20 kHz, one decimal each', () => {
  const path = curvePath(curveParams(initialEase(), 15));
  const points = path.replace(/^M/, '').split(' L ');
  assert.equal(points.length, 65);
  assert.ok(points.every((pt) => /^\d+\.\d,\d+\.\d$/.test(pt)), path);
  assert.equal(points[0], '16.0,71.6', '20 Hz at 15 ips: -3.8 dB of low-end roll-off');
  assert.equal(points[64].split(',')[0], '416.0');
  assert.equal(points[32], '216.0,52.0', 'flat at 632 Hz');
});

test('easing: bump and corner glide in log frequency, the bump height switches at once', () => {
  let ease = initialEase();
  const startBump = Math.log10(55);
  const startCorner = Math.log10(18200);
  const covered = [];
  for (let k = 1; k <= 6; k++) {
    ease = easeToward(ease, 7.5);
    covered.push([(ease.bumpLog - startBump) / (Math.log10(38) - startBump), (ease.cornerLog - startCorner) / (Math.log10(12000) - startCorner)]);
  }
  const expected = [[1, 0.35], [2, 0.5775], [6, 0.9246]];
  for (const [k, fraction] of expected) {
    near(covered[k - 1][0], fraction, 1e-4, `bump after ${k} ticks`);
    near(covered[k - 1][1], fraction, 1e-4, `corner after ${k} ticks`);
  }
  assert.equal(curveParams(initialEase(), 7.5).bumpDb, 2.0, 'height of the new speed before any glide');
  assert.equal(easeToward(ease, 20), ease, 'a speed without table values holds the glide');
  assert.equal(curveParams(ease, 20), null);
});

test('ghost: fades over 340 ms, then is gone', () => {
  const cases = [[0, 0.45], [100, 0.41], [170, 0.34], [300, 0.1], [339, 0], [340, null], [1000, null]];
  for (const [age, opacity] of cases) assert.equal(ghostOpacity(age), opacity, `${age} ms`);
  const ghost = { path: 'M0,0', time: 1000, label: '15 IPS' };
  const at = (now) => responseView({ ease: initialEase(), speed: 15, ghost, probeX: null, now }).ghost;
  assert.deepEqual(at(1170), { path: 'M0,0', label: '15 IPS', opacity: 0.34 });
  assert.equal(at(1340), null);
});

test('probe: clamped to the plot, readout text and placement', () => {
  assert.deepEqual([-50, 16, 200, 416, 900].map(clampProbeX), [16, 16, 200, 416, 416]);
  const texts = [
    [1234, 0.04, '1.2k Hz · +0.0 dB'],
    [250, -0.04, `250 Hz · ${MINUS}0.0 dB`],
    [999.6, 0, '1000 Hz · +0.0 dB'],
    [20000, -12.34, `20k Hz · ${MINUS}12.3 dB`],
    [55, 1.37, '55 Hz · +1.4 dB'],
  ];
  for (const [f, d, text] of texts) assert.equal(probeText(f, d), text);
  const p = curveParams(initialEase(), 15);
  const cases = [
    // probe x, frequency text, side, label x
    [16, '20 Hz', 'right', 24],
    [330, '4.5k Hz', 'right', 338],
    [330.5, '4.6k Hz', 'left', 323],
    [416, '20k Hz', 'left', 408],
  ];
  for (const [x, freq, side, labelX] of cases) {
    const probe = probeAt(x, p);
    assert.ok(probe.text.startsWith(`${freq} · `), probe.text);
    assert.deepEqual([probe.side, probe.labelX, probe.labelTop], [side, labelX, Math.round(probe.y - 22)], `x ${x}`);
  }
  const tall = { bumpHz: 1000, bumpDb: 10, cornerHz: 18200 };
  assert.deepEqual([probeAt(242.5, tall).y, probeAt(242.5, tall).labelTop], [8, 4], 'readout kept 4 px below the top');
});
