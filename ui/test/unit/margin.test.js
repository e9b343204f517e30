import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marginLevels, marginState, marginView, labelRowTops, yOfDbfs, programmeY } from '../../src/logic/margin.js';
import { initialControlState } from '../../src/logic/state.js';

const MINUS = '\u2212';
const near = (actual, expected, tol, label) => assert.ok(Math.abs(actual - expected) <= tol, `${label}: ${actual}, expected ${expected}`);
const withState = (changes) => ({ ...initialControlState(), ...changes });

test('ladder at the initial settings with the input needle at -1.2 VU', () => {
  const l = marginLevels(initialControlState(), -1.2);
  near(l.programme, -12.4, 0.05, 'programme dBFS');
  const v = marginView(initialControlState(), -1.2);
  assert.deepEqual(
    { knee: v.kneeY, ref: v.refY, floor: v.floorY, window: v.windowHeight, rows: v.rows, status: v.status },
    {
      knee: '17.8',
      ref: '30.0',
      floor: '89.9',
      window: '72.1',
      rows: {
        knee: { top: 13, tick: '-8', value: '-8.0 dBFS' },
        ref: { top: 25, tick: '-18', value: '-18.0 dBFS' },
        floor: { top: 85, tick: '-67', value: '-67.0 dBFS' },
      },
      status: { margin: `${MINUS}4.4 dB TO KNEE`, state: 'WARM', sn: '49.0 dB', headroom: '+7.0 dB' },
    },
  );
  assert.equal(v.programmeY, '23.2');
});

test('label rows are pushed apart from the top down', () => {
  const at250 = marginView(withState({ flux: 250 }), -1.2).rows;
  assert.deepEqual([at250.knee.top, at250.ref.top, at250.floor.top], [16, 27, 85], '250 nWb/m: reference row 11 px below the knee row');
  near(yOfDbfs(-18) - yOfDbfs(-11), 8.6, 0.05, 'unpushed distance at 250 nWb/m');
  assert.deepEqual(labelRowTops({ knee: -10, ref: -12, floor: -14 }), [15, 26, 37], 'a pushed reference row pushes the floor row on');
  assert.deepEqual(labelRowTops({ knee: -8, ref: -18, floor: -67 }), [13, 25, 85], 'rows far apart stay where they are');
});

test('the lowest floor lies on the bottom line and keeps its true texts', () => {
  const v = marginView(withState({ format: 2, speed: 3.75, noiseTrim: -12, drive: 'HIGH' }), -1.2);
  assert.equal(v.floorY, '96.0');
  assert.deepEqual([v.rows.floor.tick, v.rows.floor.value], ['-87', '-87.0 dBFS']);
  assert.equal(v.status.sn, '69.0 dB');
});

test('scale ends and the programme marker limits', () => {
  const ys = [[0, 8], [6, 8], [-36, 52], [-72, 96], [-100, 96]];
  for (const [level, y] of ys) assert.equal(yOfDbfs(level), y, `${level} dBFS`);
  const marker = [[-1.5, 10], [-1.7, 10.08], [0, 10], [-71, 94.78], [-80, 96]];
  for (const [programme, y] of marker) near(programmeY(programme), y, 0.01, `programme ${programme}`);
  const loud = marginView(initialControlState(), 10);
  assert.deepEqual([loud.programmeY, loud.status.state], ['10.0', 'SAT']);
  assert.equal(marginView(initialControlState(), -80).programmeY, '96.0');
});

test('margin states at their thresholds', () => {
  const cases = [[-20, 'CLEAN'], [-6.0001, 'CLEAN'], [-6, 'WARM'], [-1.5001, 'WARM'], [-1.5, 'SAT'], [4, 'SAT']];
  for (const [margin, state] of cases) assert.equal(marginState(margin), state, `${margin} dB`);
});

test('an option without table values draws no ladder', () => {
  for (const changes of [{ drive: 'Q' }, { flux: 300 }, { format: 3 }, { speed: 20 }, { vuRef: NaN }, { noiseTrim: 'x' }]) {
    assert.equal(marginView(withState(changes), -1.2), null, JSON.stringify(changes));
  }
});
