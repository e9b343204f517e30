import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { SPEEDS, FORMATS, FLUXES, DRIVES, BUMPF, BUMPA, CORNER, SPADJ, FLOORB, KNEE, DRVO } from '../../src/logic/tables.js';

const HEADER = fileURLToPath(new URL('../../../dsp/TapeTables.h', import.meta.url));

// Reads the `constexpr float kName[kNumX] { 1.0f, -2.5f, ... }` arrays of the
// plug-in's table header, each holding as many values as its count
// `constexpr int kNumX = n;` says.
function nativeTables() {
  const text = readFileSync(HEADER, 'utf8');
  const counts = Object.fromEntries([...text.matchAll(/constexpr int (kNum\w+)\s*=\s*(\d+);/g)].map(([, name, n]) => [name, Number(n)]));
  const tables = {};
  for (const [, name, count, body] of text.matchAll(/constexpr float (k\w+)\[(kNum\w+)\]\s*\{([^}]*)\}/g)) {
    const values = body.split(',').map((v) => Number(v.trim().replace(/f$/, '')));
    assert.equal(values.length, counts[count], `${name}[${count}]`);
    tables[name] = values;
  }
  return tables;
}

test("the page's tape constants equal the plug-in's tables", () => {
  const native = nativeTables();
  const pairs = [
    // native table, page option list, page table by option (null: the option list itself)
    ['kSpeedIps', SPEEDS, null],
    ['kBumpHz', SPEEDS, BUMPF],
    ['kBumpDb', SPEEDS, BUMPA],
    ['kCornerHz', SPEEDS, CORNER],
    ['kFloorSpeedDb', SPEEDS, SPADJ],
    ['kFormatIn', FORMATS, null],
    ['kFloorBaseDb', FORMATS, FLOORB],
    ['kFluxNwb', FLUXES, null],
    ['kKneeDbFS', FLUXES, KNEE],
    ['kDriveDb', DRIVES, DRVO],
  ];
  for (const [name, options, byOption] of pairs) {
    assert.ok(native[name], `${name} found in TapeTables.h`);
    const page = options.map((o) => (byOption ? byOption[o] : o));
    assert.deepEqual(page, native[name], name);
  }
});
