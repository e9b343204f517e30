import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shortFrequency, speedNote, formatNote, fluxNote, driveNote, transportReadout, vuRefLabel, signedOneDecimal } from '../../src/logic/notes.js';

const MINUS = '\u2212';

test('short form of a frequency', () => {
  const cases = [[7500, '7.5k'], [12000, '12k'], [18200, '18.2k'], [24000, '24k'], [1000, '1k'], [1050, '1.1k'], [950.4, '950'], [55, '55'], [27.6, '28']];
  for (const [f, text] of cases) assert.equal(shortFrequency(f), text, `${f}`);
});

test('selector note lines', () => {
  const cases = [
    [speedNote(3.75), `BUMP 28 Hz · HF ${MINUS}3 @ 7.5k`],
    [speedNote(7.5), `BUMP 38 Hz · HF ${MINUS}3 @ 12k`],
    [speedNote(15), `BUMP 55 Hz · HF ${MINUS}3 @ 18.2k`],
    [speedNote(30), `BUMP 110 Hz · HF ${MINUS}3 @ 24k`],
    [formatNote(2, 15), 'NOISE -64.0 dBFS'],
    [formatNote(1, 3.75), 'NOISE -66.0 dBFS'],
    [formatNote(0.5, 7.5), 'NOISE -59.0 dBFS'],
    [formatNote(0.25, 30), 'NOISE -51.0 dBFS'],
    [fluxNote(250), '+0.0 dB REL 250'],
    [fluxNote(355), '+3.0 dB REL 250'],
    [fluxNote(510), '+6.2 dB REL 250'],
    [driveNote('LOW'), '+0.0 dB INTO TAPE'],
    [driveNote('MID'), '+3.0 dB INTO TAPE'],
    [driveNote('HIGH'), '+6.0 dB INTO TAPE'],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
});

test('a value outside the option lists leaves its note blank', () => {
  assert.deepEqual([speedNote(9), formatNote(3, 15), formatNote(2, 9), fluxNote(300), driveNote('Q')], ['', '', '', '', '']);
});

test('signs use U+2212 for negatives and + for zero and above', () => {
  assert.deepEqual([signedOneDecimal(0), signedOneDecimal(-1.25), signedOneDecimal(6.2)], ['+0.0', `${MINUS}1.3`, '+6.2']);
});

test('transport readout and 0 VU REF labels', () => {
  const cases = [
    [transportReadout(15, 2), 'RUN · 15 IPS · 2 IN'],
    [transportReadout(3.75, 0.5), 'RUN · 3¾ IPS · 1/2 IN'],
    [transportReadout(7.5, 0.25), 'RUN · 7½ IPS · 1/4 IN'],
    [transportReadout(30, 1), 'RUN · 30 IPS · 1 IN'],
    [vuRefLabel(-18), `${MINUS}18 dB`],
    [vuRefLabel(-30), `${MINUS}30 dB`],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
});
