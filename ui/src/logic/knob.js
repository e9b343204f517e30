// @ts-check
import { MINUS } from './tables.js';

// 160 px of vertical travel covers a knob's whole range.
export const DRAG_SPAN_PX = 160;
// Bipolar knobs land on exactly zero inside this window.
export const ZERO_SNAP = 0.6;

/** @typedef {{ kind: 'bipolar' | 'sweep', min: number, max: number, reset: number, size: number }} KnobDef */

/** @type {Record<string, KnobDef>} */
export const KNOBS = {
  inputGain: { kind: 'bipolar', min: -24, max: 24, reset: 0, size: 104 },
  outputGain: { kind: 'bipolar', min: -24, max: 24, reset: 0, size: 104 },
  crosstalk: { kind: 'sweep', min: 0, max: 100, reset: 70, size: 56 },
  noiseTrim: { kind: 'bipolar', min: -12, max: 12, reset: 0, size: 56 },
  wear: { kind: 'sweep', min: 0, max: 100, reset: 0, size: 56 },
};

export const SEGMENT_COUNT = 33;
const SEGMENT_STEP = 270 / (SEGMENT_COUNT - 1);
const TOLERANCE = 0.62 * SEGMENT_STEP;
const CENTRE_SEGMENT = (SEGMENT_COUNT - 1) / 2;
const UNLIT = '#4f4f4f';
const RAMP_FROM = [0xf4, 0xc0, 0xd1];
const RAMP_TO = [0x99, 0x35, 0x56];

/** @param {number} v @param {number} lo @param {number} hi */
export function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

/** @param {KnobDef} knob @param {number} startValue @param {number} startY @param {number} y */
export function dragValue(knob, startValue, startY, y) {
  const travel = ((startY - y) / DRAG_SPAN_PX) * (knob.max - knob.min);
  const v = clamp(startValue + travel, knob.min, knob.max);
  if (knob.kind === 'bipolar' && Math.abs(v) < ZERO_SNAP) return 0;
  return v;
}

/** @param {number} v */
export function roundForReport(v) {
  const r = Math.round(v * 100) / 100;
  return r === 0 ? 0 : r; // never report -0
}

/** @param {number} k */
export function segmentAngle(k) {
  return -135 + SEGMENT_STEP * k;
}

/** @param {number} n */
function hex2(n) {
  return n.toString(16).padStart(2, '0');
}

/** @param {number} u */
export function rampColour(u) {
  return '#' + RAMP_FROM.map((c, i) => hex2(Math.round(c + (RAMP_TO[i] - c) * u))).join('');
}

/** @param {number} angle @param {number} a */
function bipolarSegment(angle, a) {
  const lit = a >= 0 ? angle >= -TOLERANCE && angle <= a + TOLERANCE : angle >= a - TOLERANCE && angle <= TOLERANCE;
  return lit ? rampColour(Math.min(1, Math.abs(angle) / 135)) : UNLIT;
}

/** @param {number} angle @param {number} a */
function sweepSegment(angle, a) {
  return angle <= a + TOLERANCE ? rampColour((angle + 135) / 270) : UNLIT;
}

// Colour of each of the 33 ring segments, first (-135 degrees) to last.
/** @param {KnobDef} knob @param {number} v @returns {string[]} */
export function ringColours(knob, v) {
  const colours = [];
  if (knob.kind === 'bipolar') {
    const a = (135 * v) / knob.max;
    for (let k = 0; k < SEGMENT_COUNT; k++) colours.push(bipolarSegment(segmentAngle(k), a));
    colours[CENTRE_SEGMENT] = Math.abs(v) < 0.1 ? '#ed93b1' : '#727272';
  } else {
    const a = -135 + 270 * clamp(v / knob.max, 0, 1);
    for (let k = 0; k < SEGMENT_COUNT; k++) colours.push(sweepSegment(segmentAngle(k), a));
  }
  return colours;
}

/** @param {number} v */
export function signedDbText(v) {
  if (Math.abs(v) < 0.05) return '0';
  return (v > 0 ? '+' : MINUS) + Math.abs(v).toFixed(1);
}

/** @param {number} v */
function gainReadout(v) {
  const text = signedDbText(v);
  if (text === '0') return { text, size: 28 };
  return { text, size: Math.abs(v) >= 10 ? 18 : 21 };
}

/** @param {number} v */
function wearWord(v) {
  if (v < 20) return 'NEW';
  return v < 60 ? 'PLAYED' : 'WORN';
}

/** @param {string} key @param {number} v @returns {{ text: string, size: number, letterSpacing?: number }} */
export function knobReadout(key, v) {
  switch (key) {
    case 'inputGain':
    case 'outputGain':
      return gainReadout(v);
    case 'noiseTrim':
      return { text: signedDbText(v), size: 11 };
    case 'crosstalk':
      return { text: String(Math.round(-80 + 0.4 * v) || 0), size: 11 };
    case 'wear':
      return { text: wearWord(v), size: 8.5, letterSpacing: 0.5 };
    default:
      return { text: '', size: 11 };
  }
}
