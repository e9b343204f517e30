import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KNOBS, dragValue, roundForReport, ringColours, rampColour, segmentAngle, knobReadout } from '../../src/logic/knob.js';

const MINUS = '\u2212';

test('drag maps vertical travel to the knob range (160 px = full range, up increases)', () => {
  const cases = [
    // knob, start value, press y, pointer y, expected value
    ['inputGain', 0, 300, 290, 3],
    ['inputGain', 0, 300, 140, 24],
    ['inputGain', 0, 300, 460, -24],
    ['inputGain', 0, 300, 1000, -24],
    ['inputGain', 5, 300, 300, 5],
    ['outputGain', -10, 300, 310, -13],
    ['noiseTrim', 0, 300, 290, 1.5],
    ['noiseTrim', 12, 300, 200, 12],
    ['crosstalk', 70, 300, 284, 80],
    ['crosstalk', 70, 300, 500, 0],
    ['wear', 0, 300, 299.5, 0.3125],
    ['wear', 8, 300, 140, 100],
  ];
  for (const [name, v0, y0, y, expected] of cases) {
    assert.ok(Math.abs(dragValue(KNOBS[name], v0, y0, y) - expected) < 1e-9, `${name} from ${v0}, ${y0}->${y}`);
  }
});

test('bipolar knobs snap to exactly zero inside +-0.6, sweep knobs never snap', () => {
  // 1 px on a gain knob is 0.3 dB, so 0, 1 px land on zero and 2 px is the edge.
  const gainCases = [[0, 0], [1, 0], [-1, 0], [2, 0.6], [-2, -0.6], [3, 0.9]];
  for (const [px, expected] of gainCases) {
    const v = dragValue(KNOBS.inputGain, 0, 500, 500 - px);
    assert.ok(Math.abs(v - expected) < 1e-9, `${px} px gives ${v}`);
    if (expected === 0) assert.ok(Object.is(v, 0), `${px} px gives exactly +0`);
  }
  assert.equal(dragValue(KNOBS.noiseTrim, 3, 500, 520), 0, 'noise drag through zero');
  assert.ok(Math.abs(dragValue(KNOBS.wear, 0, 500, 499.5) - 0.3125) < 1e-12, 'wear keeps small values');
});

test('reports carry the value rounded to two decimals, never -0', () => {
  const cases = [[1.23456, 1.23], [-7.005001, -7.01], [23.999, 24], [-0.001, 0], [0.3125, 0.31]];
  for (const [v, expected] of cases) assert.ok(Object.is(roundForReport(v), expected), `${v} -> ${roundForReport(v)}`);
});

test('readout texts and sizes', () => {
  const cases = [
    ['inputGain', 0, '0', 28],
    ['inputGain', 0.04, '0', 28],
    ['inputGain', -0.049, '0', 28],
    ['inputGain', 3, '+3.0', 21],
    ['outputGain', -3.5, `${MINUS}3.5`, 21],
    ['inputGain', 9.96, '+10.0', 21],
    ['inputGain', 10, '+10.0', 18],
    ['outputGain', -24, `${MINUS}24.0`, 18],
    ['noiseTrim', 0, '0', 11],
    ['noiseTrim', -12, `${MINUS}12.0`, 11],
    ['noiseTrim', 10.5, '+10.5', 11],
    ['crosstalk', 70, '-52', 11],
    ['crosstalk', 0, '-80', 11],
    ['crosstalk', 100, '-40', 11],
    ['crosstalk', 200, '0', 11],
    ['wear', 0, 'NEW', 8.5],
    ['wear', 19.99, 'NEW', 8.5],
    ['wear', 20, 'PLAYED', 8.5],
    ['wear', 59.9, 'PLAYED', 8.5],
    ['wear', 60, 'WORN', 8.5],
  ];
  for (const [name, v, text, size] of cases) {
    const r = knobReadout(name, v);
    assert.deepEqual([r.text, r.size], [text, size], `${name} at ${v}`);
  }
  assert.equal(knobReadout('wear', 50).letterSpacing, 0.5);
});

test('segments sit 8.4375 degrees apart with segment 16 straight up', () => {
  assert.equal(segmentAngle(0), -135);
  assert.equal(segmentAngle(16), 0);
  assert.equal(segmentAngle(32), 135);
  assert.equal(segmentAngle(17) - segmentAngle(16), 8.4375);
});

test('pink ramp blends #F4C0D1 to #993556 channel by channel', () => {
  assert.deepEqual([rampColour(0), rampColour(0.5), rampColour(1), rampColour(0.0625)], ['#f4c0d1', '#c77b94', '#993556', '#eeb7c9']);
});

function litIndices(colours) {
  return colours.flatMap((c, k) => (c === '#4f4f4f' ? [] : [k]));
}

const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

test('segment ring lighting', () => {
  const cases = [
    // knob, value, lit segment indices
    ['inputGain', 0, [16]],
    ['inputGain', 1, [16, 17]],
    ['inputGain', -1, [15, 16]],
    ['inputGain', 24, range(16, 32)],
    ['inputGain', -24, range(0, 16)],
    ['inputGain', 40, range(16, 32)],
    ['noiseTrim', 6, range(16, 24)],
    ['crosstalk', 0, [0]],
    ['crosstalk', -10, [0]],
    ['crosstalk', 50, range(0, 16)],
    ['wear', 100, range(0, 32)],
    ['wear', 150, range(0, 32)],
  ];
  for (const [name, v, lit] of cases) assert.deepEqual(litIndices(ringColours(KNOBS[name], v)), lit, `${name} at ${v}`);
});

test('ring colours: centre segment glow and ramp positions', () => {
  const gain = (v) => ringColours(KNOBS.inputGain, v);
  assert.equal(gain(0)[16], '#ed93b1');
  assert.equal(gain(0.09)[16], '#ed93b1');
  assert.equal(gain(0.1)[16], '#727272');
  assert.equal(gain(-24)[16], '#727272');
  assert.equal(gain(1)[17], '#eeb7c9', 'lit colour follows |angle| / 135');
  assert.equal(gain(24)[32], '#993556');
  assert.equal(gain(-24)[0], '#993556');
  const sweep = ringColours(KNOBS.wear, 100);
  assert.deepEqual([sweep[0], sweep[16], sweep[32]], ['#f4c0d1', '#c77b94', '#993556']);
});
