// @ts-check
import { BUMPF, CORNER, FLOORB, SPADJ, FLUXO, DRVO, SPLBL, FMTRD, MINUS } from './tables.js';

/** @param {number} x */
export function signedOneDecimal(x) {
  return (x >= 0 ? '+' : MINUS) + Math.abs(x).toFixed(1);
}

// 7500 -> "7.5k", 12000 -> "12k", 950.4 -> "950"
/** @param {number} f */
export function shortFrequency(f) {
  if (f >= 1000) return String(Math.round(f / 100) / 10) + 'k';
  return String(Math.round(f));
}

// An option that is not in the table (only possible from an unvalidated
// native value) leaves its note blank rather than printing NaN.
/** @param {...unknown} values */
function known(...values) {
  return values.every((v) => typeof v === 'number' && Number.isFinite(v));
}

/** @param {number} speed */
export function speedNote(speed) {
  const bump = BUMPF[speed];
  const corner = CORNER[speed];
  if (!known(bump, corner)) return '';
  return `BUMP ${Math.round(bump)} Hz · HF ${MINUS}3 @ ${shortFrequency(corner)}`;
}

/** @param {number} format @param {number} speed */
export function formatNote(format, speed) {
  const floor = FLOORB[format];
  const adjust = SPADJ[speed];
  if (!known(floor, adjust)) return '';
  return `NOISE ${(floor + adjust).toFixed(1)} dBFS`;
}

/** @param {number} flux */
export function fluxNote(flux) {
  const offset = FLUXO[flux];
  return known(offset) ? `${signedOneDecimal(offset)} dB REL 250` : '';
}

/** @param {string} drive */
export function driveNote(drive) {
  const offset = DRVO[drive];
  return known(offset) ? `${signedOneDecimal(offset)} dB INTO TAPE` : '';
}

/** @param {number} speed @param {number} format */
export function transportReadout(speed, format) {
  return `RUN · ${SPLBL[speed] ?? speed} IPS · ${FMTRD[format] ?? format}`;
}

/** @param {number} ref */
export function vuRefLabel(ref) {
  return `${MINUS}${Math.abs(ref)} dB`;
}
