// @ts-check
// VU meters: needle ballistics, peak hold, idle motion and the scale's angle map.

/**
 * @typedef {{ display: number, target: number, peak: number | null, peakTime: number }} Meter
 * @typedef {{ live: boolean, t: number, input: Meter, output: Meter }} Meters
 * @typedef {{ tag: string, needleAngle: string, peakAngle: string, peakOpacity: number, overOpacity: number }} FaceDescriptor
 * @typedef {{ display: number, peak: number }} Shown
 */

/** Scale marks: VU value and needle angle in degrees (0 straight up, clockwise positive). */
export const VU_MARKS = [
  [-20, -40.0],
  [-10, -27.0],
  [-7, -19.1],
  [-5, -12.2],
  [-3, -3.4],
  [0, 14.2],
  [3, 38.9],
];

const TICK_S = 0.05;
const FOLLOW = 0.16;
const PEAK_HOLD_MS = 900;
const PEAK_FALL_PER_TICK = 0.4;
const IN_REST = -1.2;
const OUT_REST = -2.7;

/** @param {number} v VU */
export function vuAngle(v) {
  const first = VU_MARKS[0];
  const last = VU_MARKS[VU_MARKS.length - 1];
  const x = Math.min(last[0], Math.max(first[0], v));
  if (!(x > first[0])) return first[1]; // also for NaN
  const i = VU_MARKS.findIndex(([mark]) => mark >= x);
  const [v0, a0] = VU_MARKS[i - 1];
  const [v1, a1] = VU_MARKS[i];
  return a0 + ((x - v0) / (v1 - v0)) * (a1 - a0);
}

/** @param {number} rest @returns {Meter} */
function restingMeter(rest) {
  return { display: rest, target: rest, peak: null, peakTime: 0 };
}

/** @returns {Meters} */
export function initialMeters() {
  return { live: false, t: 0, input: restingMeter(IN_REST), output: restingMeter(OUT_REST) };
}

/** A gain that is not a number moves the idle needle as 0 dB would. @param {unknown} gain */
function gainDb(gain) {
  const g = Number(gain);
  return Number.isFinite(g) ? g : 0;
}

/**
 * The gentle sway the needles show until the native side sends levels.
 * @param {number} t page time in seconds
 * @param {unknown} inputGain dB
 * @param {unknown} outputGain dB
 */
export function idleTargets(t, inputGain, outputGain) {
  return {
    input: IN_REST + 1.4 * Math.sin(0.7 * t) + 0.4 * gainDb(inputGain),
    output: OUT_REST + 1.1 * Math.sin(0.9 * t + 0.5) + 0.4 * gainDb(outputGain),
  };
}

/**
 * One tick of one meter: the needle moves toward its target, then the peak
 * marker holds for 0.9 s and falls 0.4 VU a tick until it meets the needle.
 * @param {Meter} m @param {number} target @param {number} now page clock, ms
 * @returns {Meter}
 */
export function advanceMeter(m, target, now) {
  const display = m.display + (target - m.display) * FOLLOW;
  if (m.peak === null || display >= m.peak) return { display, target, peak: display, peakTime: now };
  const peak = now - m.peakTime > PEAK_HOLD_MS ? Math.max(display, m.peak - PEAK_FALL_PER_TICK) : m.peak;
  return { display, target, peak, peakTime: m.peakTime };
}

/**
 * The page tick for both meters.
 * @param {Meters} meters @param {number} now page clock, ms
 * @param {unknown} inputGain @param {unknown} outputGain
 * @returns {Meters}
 */
export function tickMeters(meters, now, inputGain, outputGain) {
  const { t } = meters;
  const targets = meters.live ? { input: meters.input.target, output: meters.output.target } : idleTargets(t, inputGain, outputGain);
  return {
    live: meters.live,
    t: t + TICK_S,
    input: advanceMeter(meters.input, targets.input, now),
    output: advanceMeter(meters.output, targets.output, now),
  };
}

/** A level that is not a finite number leaves that meter's target as it was. @param {number} previous @param {unknown} level */
function levelOr(previous, level) {
  const v = Number(level);
  return Number.isFinite(v) ? v : previous;
}

/**
 * New targets from the native side; from now on the meters are live.
 * @param {Meters} meters @param {unknown} inLevel @param {unknown} outLevel
 * @returns {Meters}
 */
export function receiveLevels(meters, inLevel, outLevel) {
  return {
    ...meters,
    live: true,
    input: { ...meters.input, target: levelOr(meters.input.target, inLevel) },
    output: { ...meters.output, target: levelOr(meters.output.target, outLevel) },
  };
}

// The needle and the peak marker are drawn anew only once they have moved by
// NEEDLE_STEP_DEG on the scale (0.3 px at the needle's tip) or when the
// needle has come to rest on its target: a level that flickers in its last
// digit then leaves them standing instead of costing a frame at every tick.
export const NEEDLE_STEP_DEG = 0.2;
const AT_REST_VU = 1e-3;

/**
 * The values a meter is drawn with after a tick, given those drawn before.
 * @param {Shown | null} shown @param {Meter} m @returns {Shown}
 */
export function shownMeter(shown, m) {
  const peak = m.peak ?? m.display;
  const moved = (/** @type {number} */ a, /** @type {number} */ b) => Math.abs(vuAngle(a) - vuAngle(b)) >= NEEDLE_STEP_DEG;
  const arrived = Math.abs(m.target - m.display) < AT_REST_VU;
  if (shown && !arrived && !moved(m.display, shown.display) && !moved(peak, shown.peak)) return shown;
  return shown && shown.display === m.display && shown.peak === peak ? shown : { display: m.display, peak };
}

/**
 * True when both needles have arrived at their pushed targets and the peak
 * markers have come down to them: another tick would move nothing. The idle
 * motion before the first levels never rests.
 * @param {Meters} meters
 */
export function metersAtRest(meters) {
  const atRest = (/** @type {Meter} */ m) => Math.abs(m.target - m.display) < AT_REST_VU && (m.peak ?? m.display) - m.display < AT_REST_VU;
  return meters.live && atRest(meters.input) && atRest(meters.output);
}

/** @param {{ display: number, peak: number | null }} m @param {string} tag @returns {FaceDescriptor} */
export function faceDescriptor(m, tag) {
  const peak = m.peak ?? m.display;
  return {
    tag,
    needleAngle: vuAngle(m.display).toFixed(2),
    peakAngle: vuAngle(peak).toFixed(2),
    peakOpacity: peak > -18 ? 0.7 : 0.2,
    overOpacity: m.display > 0 ? 1 : 0.35,
  };
}
