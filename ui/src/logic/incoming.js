// @ts-check
// How a native VK.setParam(bind, value) lands in the control state.
import { DRIVES } from './tables.js';
import { keyOfBind } from './state.js';

const SKIP = Symbol('skip');

/** @param {unknown} v */
const asIs = (v) => v;

// A speed or format that is not a number would stall the transport and the
// response glide for good, so such a value is dropped.
/** @param {unknown} v */
function finiteNumber(v) {
  if (typeof v !== 'number' && !(typeof v === 'string' && v.trim() !== '')) return SKIP;
  const n = Number(v);
  return Number.isFinite(n) ? n : SKIP;
}

/** The native side sends the drive as its index 0, 1 or 2. @param {unknown} v */
export function driveFromIncoming(v) {
  const text = String(v);
  return /^[0-2]$/.test(text) ? DRIVES[Number(text)] : text;
}

/** Readers for the keys that are not stored as they come. */
const READ = {
  hiss: Boolean,
  speed: finiteNumber,
  format: finiteNumber,
  flux: Number,
  drive: driveFromIncoming,
  tooltips: Boolean,
  vuRef: Number,
};

// Speed and format take the same path as a click on their selector cell
// (ghost curve, change check, report back).
const VIA_SELECTOR = new Set(['speed', 'format']);

/**
 * Returns { key, value, viaSelector }, or null for a path the page ignores
 * or a value it drops.
 * @param {string} bind @param {unknown} value
 */
export function interpretIncoming(bind, value) {
  const key = keyOfBind(bind);
  if (!key) return null;
  const read = Object.hasOwn(READ, key) ? READ[/** @type {keyof typeof READ} */ (key)] : asIs;
  const stored = read(value);
  if (stored === SKIP) return null;
  return { key, value: stored, viaSelector: VIA_SELECTOR.has(key) };
}
