import { DRIVES } from './tables.js';

// How a native VK.setParam(bind, value) lands in the control state.
// `viaSelector` marks the values that take the same path as a click on
// their selector cell (ghost curve, change check, report back).
const INCOMING = {
  'tape.hiss': { key: 'hiss', read: Boolean },
  'tape.speed': { key: 'speed', read: Number, viaSelector: true },
  'tape.format': { key: 'format', read: Number, viaSelector: true },
  'tape.flux': { key: 'flux', read: Number },
  'tape.drive': { key: 'drive', read: driveFromIncoming },
  'help.tooltips': { key: 'tooltips', read: Boolean },
  'vu.ref': { key: 'vuRef', read: Number },
  'input.gain': { key: 'inputGain', read: asIs },
  'output.gain': { key: 'outputGain', read: asIs },
  'tape.crosstalk': { key: 'crosstalk', read: asIs },
  'tape.noise': { key: 'noiseTrim', read: asIs },
  'tape.wear': { key: 'wear', read: asIs },
  'os.live': { key: 'osLive', read: asIs },
  'os.render': { key: 'osRender', read: asIs },
  'os.global': { key: 'global', read: asIs },
};

function asIs(v) {
  return v;
}

// The native side sends the drive as its index 0, 1 or 2.
export function driveFromIncoming(v) {
  const text = String(v);
  return /^[0-2]$/.test(text) ? DRIVES[Number(text)] : text;
}

// Returns { key, value, viaSelector } or null for a path the page ignores.
export function interpretIncoming(bind, value) {
  const row = Object.hasOwn(INCOMING, bind) ? INCOMING[bind] : null;
  if (!row) return null;
  return { key: row.key, value: row.read(value), viaSelector: row.viaSelector === true };
}
