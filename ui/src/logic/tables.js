// @ts-check
// Per-option constants of the tape selectors. They mirror the native vk::tape
// tables; the flux offset (FLUXO) exists only on the page.

export const SPEEDS = [3.75, 7.5, 15, 30];
export const FORMATS = [2, 1, 0.5, 0.25];
export const FLUXES = [250, 355, 510];
export const DRIVES = ['LOW', 'MID', 'HIGH'];

/** @type {Record<number, string>} */
export const SPLBL = { 3.75: '3¾', 7.5: '7½', 15: '15', 30: '30' };
/** @type {Record<number, number>} */
export const BUMPF = { 3.75: 28, 7.5: 38, 15: 55, 30: 110 };
/** @type {Record<number, number>} */
export const BUMPA = { 3.75: 2.6, 7.5: 2.0, 15: 1.4, 30: 0.9 };
/** @type {Record<number, number>} */
export const CORNER = { 3.75: 7500, 7.5: 12000, 15: 18200, 30: 24000 };
/** @type {Record<number, number>} */
export const SPADJ = { 3.75: -5, 7.5: -2, 15: 0, 30: 1 };

/** @type {Record<number, string>} */
export const FMTLBL = { 2: '2″', 1: '1″', 0.5: '½″', 0.25: '¼″' };
/** @type {Record<number, string>} */
export const FMTRD = { 2: '2 IN', 1: '1 IN', 0.5: '1/2 IN', 0.25: '1/4 IN' };
/** @type {Record<number, number>} */
export const FLOORB = { 2: -64, 1: -61, 0.5: -57, 0.25: -52 };

/** @type {Record<number, number>} */
export const FLUXO = { 250: 0, 355: 3.0, 510: 6.2 };
/** @type {Record<number, number>} */
export const KNEE = { 250: -11.0, 355: -8.0, 510: -4.8 };

/** @type {Record<string, number>} */
export const DRVO = { LOW: 0, MID: 3.0, HIGH: 6.0 };

export const OS_LIVE_TOKENS = ['Off', '2×', '4×', '8×', '16×'];
export const OS_RENDER_TOKENS = ['Off', '2×', '4×', '8×', '16×', '32×', '64×', '128×'];
export const VU_REFS = [-18, -21, -24, -27, -30];

export const MINUS = '\u2212';
