// The panel's control state and the bind path of each key.

export const BIND_OF_KEY = {
  inputGain: 'input.gain',
  outputGain: 'output.gain',
  speed: 'tape.speed',
  format: 'tape.format',
  flux: 'tape.flux',
  drive: 'tape.drive',
  crosstalk: 'tape.crosstalk',
  noiseTrim: 'tape.noise',
  hiss: 'tape.hiss',
  wear: 'tape.wear',
  osLive: 'os.live',
  osRender: 'os.render',
  global: 'os.global',
  tooltips: 'help.tooltips',
  vuRef: 'vu.ref',
};

export function initialControlState() {
  return {
    inputGain: 0,
    outputGain: 0,
    speed: 15,
    format: 2,
    flux: 355,
    drive: 'MID',
    crosstalk: 70,
    noiseTrim: 0,
    hiss: true,
    wear: 8,
    osLive: '4×',
    osRender: '16×',
    global: false,
    tooltips: false,
    vuRef: -18,
  };
}
