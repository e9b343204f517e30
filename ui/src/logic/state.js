// @ts-check
// The panel's control state: each key with its bind path and initial value.

const CONTROLS = {
  inputGain: { bind: 'input.gain', initial: 0 },
  outputGain: { bind: 'output.gain', initial: 0 },
  speed: { bind: 'tape.speed', initial: 15 },
  format: { bind: 'tape.format', initial: 2 },
  flux: { bind: 'tape.flux', initial: 355 },
  drive: { bind: 'tape.drive', initial: 'MID' },
  crosstalk: { bind: 'tape.crosstalk', initial: 70 },
  noiseTrim: { bind: 'tape.noise', initial: 0 },
  hiss: { bind: 'tape.hiss', initial: true },
  wear: { bind: 'tape.wear', initial: 8 },
  osLive: { bind: 'os.live', initial: '4×' },
  osRender: { bind: 'os.render', initial: '16×' },
  global: { bind: 'os.global', initial: false },
  tooltips: { bind: 'help.tooltips', initial: false },
  vuRef: { bind: 'vu.ref', initial: -18 },
};

/** @typedef {keyof typeof CONTROLS} ControlKey */
/** @typedef {{ [K in ControlKey]: any }} ControlState */

const KEYS = /** @type {ControlKey[]} */ (Object.keys(CONTROLS));

/** @type {Record<ControlKey, string>} */
export const BIND_OF_KEY = /** @type {any} */ (Object.fromEntries(KEYS.map((k) => [k, CONTROLS[k].bind])));

/** @param {string} bind @returns {ControlKey | null} */
export function keyOfBind(bind) {
  return KEYS.find((k) => CONTROLS[k].bind === bind) ?? null;
}

/** @returns {ControlState} */
export function initialControlState() {
  return /** @type {ControlState} */ (Object.fromEntries(KEYS.map((k) => [k, CONTROLS[k].initial])));
}
