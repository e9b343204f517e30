import { test } from 'node:test';
import assert from 'node:assert/strict';
import { interpretIncoming } from '../../src/logic/incoming.js';

test('VK.setParam mapping of every bind path', () => {
  const cases = [
    // bind, incoming value, state key, stored value, goes through the selector step
    ['tape.hiss', false, 'hiss', false, false],
    ['tape.hiss', 1, 'hiss', true, false],
    ['tape.hiss', 0, 'hiss', false, false],
    ['tape.speed', 7.5, 'speed', 7.5, true],
    ['tape.speed', '30.00', 'speed', 30, true],
    ['tape.format', 0.5, 'format', 0.5, true],
    ['tape.format', '0.25', 'format', 0.25, true],
    ['tape.flux', 510, 'flux', 510, false],
    ['tape.flux', '250', 'flux', 250, false],
    ['tape.drive', 0, 'drive', 'LOW', false],
    ['tape.drive', '1', 'drive', 'MID', false],
    ['tape.drive', 2, 'drive', 'HIGH', false],
    ['tape.drive', 'HIGH', 'drive', 'HIGH', false],
    ['tape.drive', 3, 'drive', '3', false],
    ['tape.drive', 'Q', 'drive', 'Q', false],
    ['help.tooltips', true, 'tooltips', true, false],
    ['help.tooltips', 0, 'tooltips', false, false],
    ['vu.ref', -24, 'vuRef', -24, false],
    ['vu.ref', '-27', 'vuRef', -27, false],
    ['input.gain', -3.5, 'inputGain', -3.5, false],
    ['output.gain', 30, 'outputGain', 30, false],
    ['tape.crosstalk', 12.25, 'crosstalk', 12.25, false],
    ['tape.noise', -12, 'noiseTrim', -12, false],
    ['tape.wear', 64, 'wear', 64, false],
    ['os.live', '8×', 'osLive', '8×', false],
    ['os.render', '128×', 'osRender', '128×', false],
    ['os.render', 'nonsense', 'osRender', 'nonsense', false],
    ['os.global', true, 'global', true, false],
    ['os.global', 0, 'global', 0, false],
  ];
  for (const [bind, value, key, stored, viaSelector] of cases) {
    assert.deepEqual(interpretIncoming(bind, value), { key, value: stored, viaSelector }, `${bind} <- ${JSON.stringify(value)}`);
  }
});

test('paths the page does not take are ignored', () => {
  for (const bind of ['brand.click', 'help.manual', '__warmup__', 'tape', '', 'toString', '__proto__', 'TAPE.SPEED']) {
    assert.equal(interpretIncoming(bind, 1), null, bind);
  }
});

test('a speed or format that is not a finite number is dropped', () => {
  const values = ['fast', NaN, Infinity, -Infinity, '', '  ', null, undefined, true, {}, [], '7.5 ips'];
  for (const bind of ['tape.speed', 'tape.format']) {
    for (const value of values) assert.equal(interpretIncoming(bind, value), null, `${bind} <- ${String(value)}`);
  }
  assert.deepEqual(interpretIncoming('tape.speed', ' 7.5 '), { key: 'speed', value: 7.5, viaSelector: true });
});
