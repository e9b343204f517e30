// @ts-check
// The margin pane: knee, 0 VU reference and noise floor on one dBFS ladder,
// with the programme level from the input meter riding toward the knee.
import { KNEE, DRVO, FLOORB, SPADJ } from './tables.js';
import { signedOneDecimal } from './notes.js';
import { clamp } from './knob.js';

/**
 * @typedef {{ knee: number, ref: number, drv: number, floor: number, programme: number, margin: number, sn: number, headroom: number }} MarginLevels
 * @typedef {'CLEAN' | 'WARM' | 'SAT'} MarginState
 */

// Allowance for programme peaks over the RMS level the meter shows.
const CREST = 6.8;
// A sine's RMS level below its peak, to turn VU into dBFS.
const RMS_OF_PEAK = 3.0103;
const SCALE_TOP = 8;
const SCALE_PX = 88;
const SCALE_DB = 72;
const ROW_GAP = 11;

/** @param {Record<string, number>} table @param {unknown} key */
function lookup(table, key) {
  return Object.hasOwn(table, String(key)) ? table[String(key)] : NaN;
}

/**
 * The ladder's levels for a control state and the input needle's VU, or
 * null when the state holds an option without table values.
 * @param {{ flux: unknown, vuRef: unknown, drive: unknown, format: unknown, speed: unknown, noiseTrim: unknown }} s
 * @param {number} inputVu
 * @returns {MarginLevels | null}
 */
export function marginLevels(s, inputVu) {
  const knee = lookup(KNEE, s.flux);
  const drv = lookup(DRVO, s.drive);
  const ref = Number(s.vuRef);
  const floor = lookup(FLOORB, s.format) + lookup(SPADJ, s.speed) + Number(s.noiseTrim) - drv;
  const programme = inputVu + ref - RMS_OF_PEAK + CREST + drv;
  if (![knee, drv, ref, floor, programme].every(Number.isFinite)) return null;
  return { knee, ref, drv, floor, programme, margin: programme - knee, sn: ref - floor, headroom: knee - ref - drv };
}

/** @param {number} margin @returns {MarginState} */
export function marginState(margin) {
  if (margin < -6) return 'CLEAN';
  return margin < -1.5 ? 'WARM' : 'SAT';
}

/** y of a dBFS level: 0 dBFS at 8, -72 dBFS at 96, anything beyond on the end lines. @param {number} level */
export function yOfDbfs(level) {
  return SCALE_TOP + (clamp(-level, 0, SCALE_DB) / SCALE_DB) * SCALE_PX;
}

/** The programme marker stays clear of the top edge. @param {number} programme */
export function programmeY(programme) {
  return clamp(yOfDbfs(programme), 10, 100);
}

/**
 * Tops (whole px) of the knee, reference and floor label rows, pushed apart
 * from the top down so that no two rows overlap.
 * @param {MarginLevels} l @returns {[number, number, number]}
 */
export function labelRowTops(l) {
  const a = yOfDbfs(l.knee) + 3;
  let b = yOfDbfs(l.ref) + 3;
  if (b - a < ROW_GAP) b = a + ROW_GAP;
  let c = yOfDbfs(l.floor) + 3;
  if (c - b < ROW_GAP) c = b + ROW_GAP;
  const top = (/** @type {number} */ anchor) => Math.round(anchor - 8);
  return [top(a), top(b), top(c)];
}

/** Ladder numbers as the rows print them, with an ordinary hyphen-minus. @param {number} level */
export function levelTexts(level) {
  return { tick: String(Math.round(level)), value: `${level.toFixed(1)} dBFS` };
}

/** @param {MarginLevels} l */
export function statusTexts(l) {
  return {
    margin: `${signedOneDecimal(l.margin)} dB TO KNEE`,
    state: marginState(l.margin),
    sn: `${l.sn.toFixed(1)} dB`,
    headroom: `${signedOneDecimal(l.headroom)} dB`,
  };
}

/**
 * Everything the margin pane draws, coordinates to one decimal; null when
 * the state holds an option without table values.
 * @param {Parameters<typeof marginLevels>[0]} s @param {number} inputVu
 */
export function marginView(s, inputVu) {
  const l = marginLevels(s, inputVu);
  if (!l) return null;
  const y = (/** @type {number} */ level) => yOfDbfs(level).toFixed(1);
  const p = programmeY(l.programme);
  const [kneeTop, refTop, floorTop] = labelRowTops(l);
  return {
    kneeY: y(l.knee),
    refY: y(l.ref),
    floorY: y(l.floor),
    windowHeight: Math.max(0, yOfDbfs(l.floor) - yOfDbfs(l.knee)).toFixed(1),
    programmeY: p.toFixed(1),
    rows: {
      knee: { top: kneeTop, ...levelTexts(l.knee) },
      ref: { top: refTop, ...levelTexts(l.ref) },
      floor: { top: floorTop, ...levelTexts(l.floor) },
    },
    status: statusTexts(l),
  };
}
