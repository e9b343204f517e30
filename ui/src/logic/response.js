// @ts-check
// The response pane's display model: a bump-and-roll-off curve of the tape
// speed over 20 Hz to 20 kHz, eased between speeds in log frequency.
import { BUMPF, BUMPA, CORNER, MINUS } from './tables.js';
import { shortFrequency } from './notes.js';
import { clamp } from './knob.js';

/**
 * @typedef {{ bumpLog: number, cornerLog: number }} Ease
 * @typedef {{ bumpHz: number, bumpDb: number, cornerHz: number }} CurveParams
 * @typedef {{ path: string | null, time: number, label: string }} Ghost
 * @typedef {{ x: string, y: string }} Point
 * @typedef {{ x: number, y: number, text: string, side: 'right' | 'left', labelX: number, labelTop: number }} Probe
 */

export const PLOT_LEFT = 16;
export const PLOT_RIGHT = 416;
const PLOT_TOP = 8;
const PLOT_BOTTOM = 118;
const ZERO_Y = 52;
const PX_PER_DB = 5.2;
const EASE = 0.35;
const CURVE_POINTS = 65;
const HF_MARKER_MAX_HZ = 19500;
export const GHOST_MS = 340;
const PROBE_FLIP_X = 330;

/** @param {number} f Hz */
export function xOfHz(f) {
  return PLOT_LEFT + (400 * Math.log10(f / 20)) / 3;
}

/** @param {number} x */
export function hzOfX(x) {
  return 20 * 10 ** (((x - PLOT_LEFT) / 400) * 3);
}

/** @param {number} db */
export function yOfDb(db) {
  return clamp(ZERO_Y - PX_PER_DB * db, PLOT_TOP, PLOT_BOTTOM);
}

/** @param {number} f Hz @param {CurveParams} p @returns {number} dB */
export function responseDb(f, { bumpHz, bumpDb, cornerHz }) {
  const bump = bumpDb * Math.exp(-0.5 * ((Math.log10(f) - Math.log10(bumpHz)) / 0.16) ** 2);
  const lowEnd = f < 40 ? -26 * Math.log10(40 / f) ** 1.6 : 0;
  const highEnd = Math.max(-30, -3 * (f / cornerHz) ** 2);
  return bump + lowEnd + highEnd;
}

/** Where the eased bump and corner start at every mount: the 15 ips values. @returns {Ease} */
export function initialEase() {
  return { bumpLog: Math.log10(BUMPF[15]), cornerLog: Math.log10(CORNER[15]) };
}

/** @param {unknown} speed */
function known(speed) {
  return Object.hasOwn(BUMPF, String(speed));
}

/**
 * One page tick of the glide toward the speed's bump and corner; a speed
 * without table values holds the glide where it is.
 * @param {Ease} ease @param {unknown} speed @returns {Ease}
 */
export function easeToward(ease, speed) {
  if (!known(speed)) return ease;
  const s = /** @type {number} */ (speed);
  const bumpLog = ease.bumpLog + (Math.log10(BUMPF[s]) - ease.bumpLog) * EASE;
  const cornerLog = ease.cornerLog + (Math.log10(CORNER[s]) - ease.cornerLog) * EASE;
  // A glide that has arrived (within the last bit) gives back the same object.
  return bumpLog === ease.bumpLog && cornerLog === ease.cornerLog ? ease : { bumpLog, cornerLog };
}

/** The bump height follows the speed at once; null for a speed without table values. @param {Ease} ease @param {unknown} speed @returns {CurveParams | null} */
export function curveParams(ease, speed) {
  if (!known(speed)) return null;
  return { bumpHz: 10 ** ease.bumpLog, bumpDb: BUMPA[/** @type {number} */ (speed)], cornerHz: 10 ** ease.cornerLog };
}

/** @param {number} f @param {CurveParams} p @returns {Point} */
function pointAt(f, p) {
  return { x: xOfHz(f).toFixed(1), y: yOfDb(responseDb(f, p)).toFixed(1) };
}

/** @param {CurveParams} p */
export function curvePath(p) {
  let d = '';
  for (let i = 0; i < CURVE_POINTS; i++) {
    const { x, y } = pointAt(20 * 10 ** ((3 * i) / (CURVE_POINTS - 1)), p);
    d += i === 0 ? `M${x},${y}` : ` L ${x},${y}`;
  }
  return d;
}

/** @param {CurveParams} p */
export function curveMarkers(p) {
  return { bump: pointAt(p.bumpHz, p), hf: pointAt(Math.min(p.cornerHz, HF_MARKER_MAX_HZ), p) };
}

/** Opacity of a ghost `ageMs` old, or null once it has had its time. @param {number} ageMs */
export function ghostOpacity(ageMs) {
  if (ageMs >= GHOST_MS) return null;
  return Math.round(45 * (1 - (ageMs / GHOST_MS) ** 2)) / 100;
}

/** @param {number} x pointer x relative to the plot's left edge */
export function clampProbeX(x) {
  return clamp(x, PLOT_LEFT, PLOT_RIGHT);
}

/** "1.2k Hz · −0.4 dB": the sign of a value just below zero survives the rounding. @param {number} f @param {number} d */
export function probeText(f, d) {
  return `${shortFrequency(f)} Hz · ${d >= 0 ? '+' : MINUS}${Math.abs(d).toFixed(1)} dB`;
}

/** @param {number} x probe x @param {CurveParams} p @returns {Probe} */
export function probeAt(x, p) {
  const f = hzOfX(x);
  const d = responseDb(f, p);
  const y = yOfDb(d);
  const flipped = x > PROBE_FLIP_X;
  return {
    x,
    y,
    text: probeText(f, d),
    side: flipped ? 'left' : 'right',
    labelX: Math.round(flipped ? x - 8 : x + 8),
    labelTop: Math.round(clamp(y - 22, 4, 100)),
  };
}

/** @type {{ key: string, path: string, markers: { bump: Point, hf: Point } } | null} */
let lastCurve = null;

// A settled curve is the same at every tick, so the last one is kept.
/** @param {CurveParams} p */
function curveOf(p) {
  const key = `${p.bumpHz} ${p.bumpDb} ${p.cornerHz}`;
  if (!lastCurve || lastCurve.key !== key) lastCurve = { key, path: curvePath(p), markers: curveMarkers(p) };
  return lastCurve;
}

/**
 * Everything the response pane draws at time `now` (ms).
 * @param {{ ease: Ease, speed: unknown, ghost: Ghost | null, probeX: number | null, now: number }} s
 */
export function responseView({ ease, speed, ghost, probeX, now }) {
  const p = curveParams(ease, speed);
  const curve = p ? curveOf(p) : null;
  const opacity = ghost ? ghostOpacity(now - ghost.time) : null;
  return {
    path: curve ? curve.path : null,
    markers: curve ? curve.markers : null,
    ghost: ghost && opacity !== null ? { path: ghost.path, label: ghost.label, opacity } : null,
    probe: p && probeX !== null ? probeAt(probeX, p) : null,
  };
}
