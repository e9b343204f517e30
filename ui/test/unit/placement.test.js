import { test } from 'node:test';
import assert from 'node:assert/strict';
import { placeTip } from '../../src/logic/tooltip.js';
import { initialTransport, advanceTransport } from '../../src/logic/transport.js';

const rect = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height });

test('tooltip placement: below near the top, above elsewhere, x clamped to the plate', () => {
  const plate = rect(0, 40, 1024, 704);
  const cases = [
    // region, expected anchor
    [rect(982, 116, 26, 26), { x: 915, y: 110, above: false }],
    [rect(332, 116, 360, 236), { x: 512, y: 320, above: false }],
    [rect(64, 280, 104, 104), { x: 116, y: 232, above: true }],
    [rect(0, 159.6, 40, 10), { x: 109, y: 138, above: false }],
    [rect(200, 160, 101, 20), { x: 251, y: 112, above: true }],
    [rect(896, 700, 64, 34), { x: 915, y: 652, above: true }],
  ];
  for (const [region, expected] of cases) assert.deepEqual(placeTip(region, plate), expected, JSON.stringify(region));
});

test('transport: reel angles wrap at 360, the dash offset keeps falling', () => {
  let t = initialTransport();
  assert.deepEqual(t, { supplyAngle: 0, takeupAngle: 0, dashOffset: 0 });
  t = advanceTransport(t, 15);
  assert.deepEqual([t.supplyAngle, t.takeupAngle, t.dashOffset].map((v) => +v.toFixed(6)), [6.3, 13.8, -8.25]);
  for (let i = 1; i < 100; i++) t = advanceTransport(t, 15);
  // 100 ticks at 15 ips: 630 and 1380 degrees, 825 px of tape
  assert.deepEqual([t.supplyAngle, t.takeupAngle, t.dashOffset].map((v) => +v.toFixed(6)), [270, 300, -825]);
  for (let i = 0; i < 10; i++) t = advanceTransport(t, 3.75);
  assert.deepEqual([t.supplyAngle, t.takeupAngle, t.dashOffset].map((v) => +v.toFixed(6)), [285.75, 334.5, -845.625]);
});
