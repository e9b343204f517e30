// @ts-check
/** @type {Record<string, [string, string]>} */
export const TOOLTIP_TEXTS = {
  'input.gain': ['INPUT GAIN', 'Drives the level hitting the tape. Set it so the IN VU rides the 0 VU mark, then read the MARGIN pane for distance to the knee.'],
  'output.gain': ['OUTPUT GAIN', 'Makeup gain after the repro head. Bring the OUT VU back to the 0 VU mark so you judge tone, not loudness.'],
  transport: ['TRANSPORT', 'Supply and take-up reels — the small pack turns faster. Rotation rate reads off SPEED; the pink dashes are tape in motion.'],
  'glass.response': ['RESPONSE — VS PINK', 'The machine\u2019s own frequency response against the pink reference. Change SPEED or FORMAT and watch the head bump walk.'],
  'glass.margin': ['MARGIN — VS KNEE', 'The operating-level ladder: saturation knee, 0 VU reference and noise floor. The marker is your programme riding toward the knee.'],
  'tape.speed': ['SPEED — IPS', 'Transport speed. Faster tape moves the head bump down out of the bass and the HF corner up. The line beneath prints both.'],
  'tape.format': ['FORMAT — WIDTH', 'Tape width. Wider tape means a lower noise floor; the line beneath prints it in dBFS.'],
  'tape.flux': ['FLUX — nWb/m', 'Operating level relative to 250 nWb/m. Hotter flux raises the saturation knee — more headroom above 0 VU. The tape floor is a property of format and speed.'],
  'tape.drive': ['DRIVE', 'How hard the programme is pushed into the tape. LOW is unity; MID and HIGH add gain into the knee, compensated at the output.'],
  'tape.crosstalk': ['CROSSTALK', 'L↔R bleed between adjacent tracks. The one declared flavour control on the plate — no reference behind it.'],
  'tape.noise': ['NOISE', 'Trims the modelled format noise around its derived floor. 0.0 dB is the honest machine.'],
  'tape.hiss': ['HISS', 'Switches the format noise bed on or off entirely. Binary — a machine either hisses or it doesn\u2019t.'],
  'tape.wear': ['WEAR', 'One control folding flutter, HF-loss variance and slight azimuth drift, scaled by speed. NEW is a fresh relap; WORN is a tired machine.'],
  'help.tooltips': ['TOOLTIPS', 'You are using it. Hover any control for a one-line explanation; press again to switch the overlay off.'],
  'help.manual': ['MANUAL', 'Opens the full VELDMARK manual for this plugin.'],
  'os.live': ['OS LIVE', 'Oversampling while you play. Higher is cleaner and costs more CPU.'],
  'os.render': ['OS RENDER', 'Oversampling used for offline bounces, where CPU no longer matters.'],
  'os.global': ['GLOBAL', 'Applies this oversampling choice to every VELDMARK plugin in the session.'],
  'vu.ref': ['0 VU REF', 'Calibrates what dBFS the VU meters call 0 VU. \u221218 is the usual modern reference.'],
};

/** @param {string} key */
export function tooltipText(key) {
  const entry = Object.hasOwn(TOOLTIP_TEXTS, key) ? TOOLTIP_TEXTS[key] : null;
  return entry ? { title: entry[0], body: entry[1] } : null;
}
